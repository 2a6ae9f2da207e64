// The hot-key list and form over a real data file, offscreen: the key text
// built from the boxes and split back, the description taken from the key,
// a key without a key name or too long for its field refused, the delete
// flow with the key's task.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "../ui/EnterSweep.h"
#include "../ui/UiTestSupport.h"
#include "dictionary/Dictionary.h"
#include "dictionary/OpenTable.h"
#include "dictionary/OrganiserTables.h"
#include "dictionary/SchedulingTables.h"
#include "organiser/windows/HotKeyWindows.h"
#include "platform/data/Table.h"
#include "platform/runtime/Services.h"
#include "platform/ui/FieldHistory.h"
#include "platform/ui/ProcedureThread.h"
#include "platform/ui/Requests.h"
#include "scriptedit/ScriptText.h"
#include "scriptedit/windows/ScriptWindows.h"
#include "tests/support/OtherProgram.h"

namespace kr::test {
namespace {

// Fixture shared by every test here. Each test starts with a fresh dictionary, the configuration
// table open and a scripted responder standing in for message boxes. The temporary folder lives
// from before SetUp until after TearDown.
class HotKeyWindowsTest : public ::testing::Test {
protected:
    // The iteration count is set before any table is opened. The ASSERT on the configuration table
    // ends the test at once if that table cannot be opened.
    void SetUp() override {
        data::SetKeyDerivationIterations(64);
        InstallMessageService(&responder_);
        DictionaryInit();
        ASSERT_EQ(OpenTable(ConfigurationDef()), 0);
    }
    // Undoes SetUp in reverse order, closing windows before tables, and resets the iteration count
    // and message service so the next test starts from the same state.
    void TearDown() override {
        CloseAllWindows();
        data::TableOf(ConfigurationDef()).Close();
        DictionaryKill();
        data::CloseIdleFiles();
        InstallMessageService(nullptr);
        data::SetKeyDerivationIterations(0);
    }
    // These return the tables bound to their dictionary definitions. The helpers below open a
    // table around each use and leave it closed afterwards.
    static data::Table& Keys() { return data::TableOf(SysHotKeysDef()); }
    static data::Table& Tasks() { return data::TableOf(ScheduleDef()); }

    // Resets the record buffer first so no field from an earlier record carries over. The
    // description "about <key>" differs from the key text, and task 0 is the default for a key
    // with no task.
    void AddKey(const std::string& key, const std::string& action, int32_t task = 0) {
        ASSERT_EQ(OpenTable(Keys()), 0);
        SysHotKeys& r = Keys().Rec<SysHotKeys>();
        r = SysHotKeys();
        r.HotKey = key;
        r.Active = 1;
        r.Action = action;
        r.Description = "about " + key;
        r.ID = task;
        ASSERT_EQ(Keys().Add(), 0);
        Keys().Close();
    }
    // The new ID is the record count plus one, so in an empty table the first task gets 1 and the
    // second gets 2. The ID is copied out of the record buffer before the table closes.
    int32_t AddTask(const std::string& category) {
        EXPECT_EQ(OpenTable(Tasks()), 0);
        Schedule& s = Tasks().Rec<Schedule>();
        s = Schedule();
        s.ID = static_cast<int32_t>(Tasks().Records()) + 1;
        s.Description = "task";
        s.Category = category;
        EXPECT_EQ(Tasks().Add(), 0);
        const int32_t id = s.ID;
        Tasks().Close();
        return id;
    }
    // Uses EXPECT rather than ASSERT, so a failed open is reported but a count is still returned.
    int64_t Count(data::Table& t) {
        EXPECT_EQ(OpenTable(t), 0);
        const int64_t n = t.Records();
        t.Close();
        return n;
    }
    // Runs BrowseHotKeys through Start under the browse procedure and waits until its window is
    // open. Callers get nullptr if it never opened.
    BrowseHotKeysWindow* OpenList() {
        BrowseHotKeysWindow* w = nullptr;
        Start(kBrowseHotKeysProcedure, [&w] { w = BrowseHotKeys(); });
        EXPECT_TRUE(WaitFor([&] { return w && w->IsOpen(); }));
        return w;
    }
    // The form publishes itself in the static current while open. Tests later wait for current to
    // become nullptr as the sign that the form has closed.
    UpdateHotKeysWindow* Form() {
        EXPECT_TRUE(WaitFor([] { return UpdateHotKeysWindow::current && UpdateHotKeysWindow::current->IsOpen(); }));
        return UpdateHotKeysWindow::current;
    }
    // MatchFixedString finds the list item by its whole text, ignoring case. The pump lets the
    // form react to the new selection before the test reads its key text.
    static void Choose(UpdateHotKeysWindow* f, const char* key) {
        const auto items = f->Layout().keyName->findItems(key, Qt::MatchFixedString);
        ASSERT_FALSE(items.isEmpty());
        f->Layout().keyName->setCurrentItem(items.first());
        Pump(20);
    }

    TempFolder folder_;
    // Records every message request shown and answers each with whatever was last queued through
    // Answer.
    ScriptedResponder responder_;
};

TEST_F(HotKeyWindowsTest, NewKeyIsBuiltFromTheBoxesAndNamedByItsText) {
    BrowseHotKeysWindow* w = OpenList();
    w->Layout().insert->click();
    UpdateHotKeysWindow* f = Form();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Title(), "New Hot Key");
    // The table's default key "CtrlShift" opens with both boxes ticked.
    EXPECT_TRUE(f->Layout().ctrl->isChecked());
    EXPECT_TRUE(f->Layout().shift->isChecked());
    EXPECT_TRUE(f->Layout().typeType->isChecked());
    f->Layout().ctrl->click();
    f->Layout().win->click();
    Choose(f, "Z");
    EXPECT_EQ(f->KeyText(), "Win-Shift-Z");
    EXPECT_EQ(f->Layout().keyText->text().toStdString(), "Win-Shift-Z");
    // "Text" shows the text tab and hides the task tab.
    EXPECT_TRUE(f->Layout().sheet->isTabVisible(1));
    EXPECT_FALSE(f->Layout().sheet->isTabVisible(2));
    f->Layout().text->setPlainText("Kind regards");
    f->Layout().ok->click();
    // The form clearing current is the sign that OK saved and closed it.
    ASSERT_TRUE(WaitFor([] { return UpdateHotKeysWindow::current == nullptr; }));
    Pump(30);
    ASSERT_EQ(OpenTable(Keys()), 0);
    SysHotKeys& r = Keys().Rec<SysHotKeys>();
    // A lookup sets the key field in the buffer and calls Get on the HOT:K_HotKey key; 0 means the
    // record was found.
    r.HotKey = "Win-Shift-Z";
    ASSERT_EQ(Keys().Get(SysHotKeysDef().key("HOT:K_HotKey")), 0);
    // No description was typed, so the stored description is the key text. QuickText joins the key
    // and the text with " : ".
    EXPECT_EQ(r.Description.str(), "Win-Shift-Z");
    EXPECT_EQ(r.QuickText.str(), "Win-Shift-Z : Kind regards");
    EXPECT_EQ(r.Action.str(), "Text");
    EXPECT_EQ(r.Text, "Kind regards");
    Keys().Close();
}

// The form's steps with the mouse and Enter: after each Next and Back the
// focus is off Cancel and Enter presses what it should; on the last tab
// Enter presses OK, which saves the key.
TEST_F(HotKeyWindowsTest, EnterFollowsTheDefaultButtonAfterEachStepAndSavesOnTheLastTab) {
    BrowseHotKeysWindow* w = OpenList();
    w->Layout().insert->click();
    UpdateHotKeysWindow* f = Form();
    ASSERT_NE(f, nullptr);
    Choose(f, "Z");
    f->Layout().text->setPlainText("Kind regards");
    QWidget* win = f->Window();
    auto* pages = f->Layout().sheet->findChild<QStackedWidget*>();
    ASSERT_NE(pages, nullptr);
    const auto& l = f->Layout();
    // Each sweep returns a list of fault strings. Reporting each one with ADD_FAILURE lets the
    // test carry on and list every fault.
    for (const std::string& fault : test::SweepWizardPages(win, pages, l.next, l.back, l.ok, l.cancel))
        ADD_FAILURE() << fault;
    for (const std::string& fault : test::EnterToFinish(win, l.next, l.ok, l.cancel)) ADD_FAILURE() << fault;
    EXPECT_TRUE(WaitFor([] { return UpdateHotKeysWindow::current == nullptr; }));
}

TEST_F(HotKeyWindowsTest, HistoryKeyRecallsEachFieldOfTheLastKeySaved) {
    FieldHistoryCopy::For("UpdateHotKeys").Clear();  // as at program start
    // Ctrl+apostrophe is the recall keystroke, sent to whichever control has to fetch its last
    // saved value.
    auto key = [](QWidget* control) { QTest::keyClick(control, Qt::Key_Apostrophe, Qt::ControlModifier); };
    BrowseHotKeysWindow* w = OpenList();
    w->Layout().insert->click();
    UpdateHotKeysWindow* f = Form();
    ASSERT_NE(f, nullptr);
    key(f->Layout().description);  // nothing saved yet in this run
    EXPECT_EQ(f->Layout().description->text(), "");
    // Each field is moved off its default before saving: Win-Shift-Z, Active unticked, a
    // description, Copy as the type and a text. The recall can then be seen to restore each one.
    f->Layout().ctrl->click();
    f->Layout().win->click();
    Choose(f, "Z");
    f->Layout().active->click();
    f->Layout().description->setText("Greeting");
    f->Layout().typeCopy->click();
    f->Layout().text->setPlainText("Kind regards");
    f->Layout().ok->click();
    ASSERT_TRUE(WaitFor([] { return UpdateHotKeysWindow::current == nullptr; }));
    Pump(30);

    w->Layout().insert->click();
    f = Form();
    ASSERT_NE(f, nullptr);
    const auto& ui = f->Layout();
    // A new form starts from the defaults again; nothing is recalled until the key is pressed.
    EXPECT_TRUE(ui.active->isChecked());
    // A single recall on the key list restores the modifier boxes as well as the key name.
    key(ui.keyName);
    EXPECT_EQ(f->KeyText(), "Win-Shift-Z");
    EXPECT_EQ(ui.keyText->text().toStdString(), "Win-Shift-Z");
    // Recall on a choice control restores the saved choice, not the one the key was sent to. Task
    // recalls Text and Paste recalls Copy.
    for (QWidget* c : std::initializer_list<QWidget*>{ui.active, ui.actionTask, ui.description, ui.typePaste, ui.text})
        key(c);
    EXPECT_FALSE(ui.active->isChecked());
    EXPECT_TRUE(ui.actionText->isChecked());
    EXPECT_EQ(ui.description->text().toStdString(), "Greeting");
    EXPECT_TRUE(ui.typeCopy->isChecked());
    EXPECT_EQ(ui.text->toPlainText().toStdString(), "Kind regards");
    // Saved under another key, the recalled values are what is stored.
    Choose(f, "Y");
    ui.ok->click();
    ASSERT_TRUE(WaitFor([] { return UpdateHotKeysWindow::current == nullptr; }));
    Pump(30);
    ASSERT_EQ(OpenTable(Keys()), 0);
    SysHotKeys& r = Keys().Rec<SysHotKeys>();
    r.HotKey = "Win-Shift-Y";
    ASSERT_EQ(Keys().Get(SysHotKeysDef().key("HOT:K_HotKey")), 0);
    // Active is 0 because the recalled unticked state was saved.
    EXPECT_EQ(r.Active, 0);
    EXPECT_EQ(r.Description.str(), "Greeting");
    EXPECT_EQ(r.TextType.str(), "Copy");
    EXPECT_EQ(r.Text, "Kind regards");
    Keys().Close();
}

TEST_F(HotKeyWindowsTest, EditSplitsTheKeyAndRefusesOneTooLong) {
    AddKey("Ctrl-Alt-F5", "Text");
    BrowseHotKeysWindow* w = OpenList();
    // The pump lets the selection reach the window before Change reads it.
    w->List().Select(0);
    Pump(20);
    w->Layout().change->click();
    UpdateHotKeysWindow* f = Form();

    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Title(), "Edit Hot Key");
    // The stored "Ctrl-Alt-F5" is split back into two ticked boxes and the F5 list item.
    EXPECT_TRUE(f->Layout().ctrl->isChecked());
    EXPECT_TRUE(f->Layout().alt->isChecked());
    EXPECT_FALSE(f->Layout().shift->isChecked());
    EXPECT_FALSE(f->Layout().win->isChecked());
    ASSERT_NE(f->Layout().keyName->currentItem(), nullptr);
    EXPECT_EQ(f->Layout().keyName->currentItem()->text().toStdString(), "F5");

    // Without a key the modifiers alone could never be registered.
    f->Layout().keyName->setCurrentItem(nullptr);
    f->Layout().ok->click();
    Pump(50);
    // A refused OK leaves the same form open, and the last message shown names the reason.
    ASSERT_EQ(UpdateHotKeysWindow::current, f);
    ASSERT_FALSE(responder_.shown().empty());
    EXPECT_EQ(responder_.shown().back().request.title, "Missing Information");

    // Win-Ctrl-Alt-Shift-INSERT has 25 characters: cut to 20 it would grab
    // another key, so OK refuses it.
    f->Layout().shift->click();
    f->Layout().win->click();
    Choose(f, "INSERT");
    f->Layout().ok->click();
    Pump(50);
    ASSERT_EQ(UpdateHotKeysWindow::current, f);
    ASSERT_FALSE(responder_.shown().empty());
    EXPECT_EQ(responder_.shown().back().request.title, "Hot Key Too Long");
    // After both refusals and a Cancel, there is still one record and it is still found under its
    // old key, so the stored record is unchanged.
    f->Layout().cancel->click();
    ASSERT_TRUE(WaitFor([] { return UpdateHotKeysWindow::current == nullptr; }));
    ASSERT_EQ(OpenTable(Keys()), 0);
    ASSERT_EQ(Keys().Records(), 1);
    Keys().Rec<SysHotKeys>().HotKey = "Ctrl-Alt-F5";
    EXPECT_EQ(Keys().Get(SysHotKeysDef().key("HOT:K_HotKey")), 0);
    Keys().Close();
}

TEST_F(HotKeyWindowsTest, DeleteAsksAndTakesTheKeysTaskAlong) {
    // The first task is in the hot-key category and belongs to Ctrl-F5. The "Work" task is
    // unrelated, and Ctrl-F6 is a text key with task ID 0.
    const int32_t task = AddTask(kHotKeyTaskCategory);
    AddTask("Work");
    AddKey("Ctrl-F5", "Task", task);
    AddKey("Ctrl-F6", "Text");
    BrowseHotKeysWindow* w = OpenList();

    // No: neither the key nor its task goes.
    w->List().Select(0);
    Pump(20);
    // The answer is queued before the click, so the confirmation put up by Delete receives No.
    responder_.Answer(kButtonNo);
    w->Layout().del->click();
    Pump(50);
    ASSERT_EQ(responder_.shown().size(), 1u);
    EXPECT_EQ(responder_.shown()[0].request.title, "Confirm Delete");
    EXPECT_EQ(responder_.shown()[0].request.text, "Are you sure you want to delete the highlighted record?");
    EXPECT_EQ(Count(Keys()), 2);
    EXPECT_EQ(Count(Tasks()), 2);

    responder_.Answer(kButtonYes);
    w->Layout().del->click();
    Pump(50);
    EXPECT_EQ(Count(Keys()), 1);
    EXPECT_EQ(Count(Tasks()), 1);
    ASSERT_EQ(OpenTable(Tasks()), 0);
    Tasks().Rec<Schedule>().ID = task;
    // A non-zero result from Get means the key's task record is gone.
    EXPECT_NE(Tasks().Get(ScheduleDef().key("SCH:KeyID")), 0);
    Tasks().Close();

    // A text key has no task: the user's task stays.
    w->List().Select(0);
    Pump(20);
    responder_.Answer(kButtonYes);
    w->Layout().del->click();
    Pump(50);
    EXPECT_EQ(Count(Keys()), 0);
    EXPECT_EQ(Count(Tasks()), 1);
}

TEST_F(HotKeyWindowsTest, TaskKeyIsMadeByTheScriptWizardAndSavedOnFinish) {
    // Registers the script windows so that Next on a Task action can open the script wizard.
    scriptedit::RegisterScriptWindows();
    BrowseHotKeysWindow* w = OpenList();
    w->Layout().insert->click();
    UpdateHotKeysWindow* f = Form();
    ASSERT_NE(f, nullptr);
    f->Layout().ctrl->click();
    f->Layout().win->click();
    Choose(f, "Z");
    ASSERT_TRUE(f->Layout().actionTask->isEnabled());
    f->Layout().actionTask->click();
    Pump(20);
    // With Task chosen, Next opens the wizard as a separate top-level window. It is found by its
    // title, keeping the last visible match.
    f->Layout().next->click();
    QWidget* wizard = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && t->windowTitle() == "Hot Key Script Wizard") wizard = t;
        return wizard != nullptr;
    }));
    QPushButton* finish = nullptr;
    // The button text carries the "&" mnemonic marker, so it is matched as "&Finish".
    for (QPushButton* b : wizard->findChildren<QPushButton*>())
        if (b->text() == "&Finish") finish = b;
    ASSERT_NE(finish, nullptr);
    finish->click();
    // Finished, the wizard hands the task to the form, which saves itself.
    ASSERT_TRUE(WaitFor([] { return UpdateHotKeysWindow::current == nullptr; }));
    Pump(30);
    ASSERT_EQ(OpenTable(Keys()), 0);
    SysHotKeys& r = Keys().Rec<SysHotKeys>();
    r.HotKey = "Win-Shift-Z";
    ASSERT_EQ(Keys().Get(SysHotKeysDef().key("HOT:K_HotKey")), 0);
    EXPECT_EQ(r.Action.str(), "Task");
    // For a task key, the key's ID field holds the task's ID; a non-zero value shows the wizard
    // created a task.
    const int32_t task = r.ID;
    Keys().Close();
    ASSERT_NE(task, 0);
    ASSERT_EQ(OpenTable(Tasks()), 0);
    Schedule& s = Tasks().Rec<Schedule>();
    s.ID = task;
    ASSERT_EQ(Tasks().Get(ScheduleDef().key("SCH:KeyID")), 0);
    EXPECT_EQ(ClipRight(s.TaskType.str()), "Hot Key");
    // The task's description is "Hot Key " followed by the key text. Date and Disabled stay 0.
    EXPECT_EQ(ClipRight(s.Description.str()), "Hot Key Win-Shift-Z");
    EXPECT_EQ(ClipRight(s.Category.str()), "Hot Key");
    EXPECT_EQ(s.Date, 0);
    EXPECT_EQ(s.Disabled, 0);
    Tasks().Close();
}

// The script wizard opened from the form of a key with a task: the list's
// Change and the form's Next onto the Task tab.
class HotKeyTaskWizardTest : public HotKeyWindowsTest {
protected:
    // Expects the first listed key to have a task. Change opens its form, and Next opens the
    // wizard on that task. Returns nullptr if the form or wizard never appears, so callers ASSERT
    // on the result.
    QWidget* OpenWizardOnTheKeysTask() {
        scriptedit::RegisterScriptWindows();
        BrowseHotKeysWindow* w = OpenList();
        w->List().Select(0);
        Pump(20);
        w->Layout().change->click();
        UpdateHotKeysWindow* f = Form();
        EXPECT_NE(f, nullptr);
        if (!f) return nullptr;
        f->Layout().next->click();
        QWidget* wizard = nullptr;
        EXPECT_TRUE(WaitFor([&] {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->isVisible() && t->windowTitle() == "Hot Key Script Wizard") wizard = t;
            return wizard != nullptr;
        }));
        return wizard;
    }
    // Clicks every button whose text matches, not just the first.
    static void Click(QWidget* wizard, const char* text) {
        for (QPushButton* b : wizard->findChildren<QPushButton*>())
            if (b->text() == text) b->click();
    }
    // Reads the task by ID and returns a copy taken from the buffer before the table closes.
    Schedule StoredTask(int32_t id) {
        EXPECT_EQ(OpenTable(Tasks()), 0);
        Schedule& s = Tasks().Rec<Schedule>();
        s.ID = id;
        EXPECT_EQ(Tasks().Get(ScheduleDef().key("SCH:KeyID")), 0);
        const Schedule out = s;
        Tasks().Close();
        return out;
    }
};

TEST_F(HotKeyTaskWizardTest, FinishOverATaskAnotherProgramChangedIsRefusedAndShowsTheStoredTask) {
    const int32_t task = AddTask("Hot Key");
    AddKey("Ctrl-Alt-F6", "Task", task);
    QWidget* wizard = OpenWizardOnTheKeysTask();
    ASSERT_NE(wizard, nullptr);
    // The other program's write runs against the same table while the wizard holds its own copy.
    // An empty result is expected from it.
    ASSERT_EQ(OtherProgramWrites(Tasks(), "UPDATE {table} SET Category = 'Theirs', Message = 'their message', "
                                          "Disabled = 1, NoHistory = 1 WHERE ID = " + std::to_string(task)),
              "");
    // Clearing the responder makes the message from Finish the only one counted.
    responder_.clear();
    Click(wizard, "&Finish");
    Pump(50);
    ASSERT_EQ(responder_.shown().size(), 1u);
    // Finish is refused because the stored task changed after the wizard read it. The wizard stays
    // open and the other program's values remain in the record.
    EXPECT_EQ(responder_.shown()[0].request.title, "Record Was Not Updated");
    EXPECT_TRUE(wizard->isVisible());
    Schedule s = StoredTask(task);
    EXPECT_EQ(ClipRight(s.Category.str()), "Theirs");
    EXPECT_EQ(s.Message, "their message");
    EXPECT_EQ(s.Disabled, 1);

    // Finished again over what it now shows: the other program's message,
    // Disabled and "No History" stay.
    Click(wizard, "&Finish");
    // The second Finish succeeds and also closes the form, which saves itself.
    ASSERT_TRUE(WaitFor([] { return UpdateHotKeysWindow::current == nullptr; }));
    s = StoredTask(task);
    EXPECT_EQ(s.Message, "their message");
    EXPECT_EQ(s.Disabled, 1);
    EXPECT_EQ(s.NoHistory, 1);
    EXPECT_EQ(ClipRight(s.TaskType.str()), "Hot Key");
}

TEST_F(HotKeyTaskWizardTest, CancelKeepsTheItemsAnotherProgramStoredMeanwhile) {
    const int32_t task = AddTask("Hot Key");
    AddKey("Ctrl-Alt-F7", "Task", task);
    // The scripting table is opened for ReplaceScriptItems and closed again once the items are
    // read back. The empty result means the parsed item "KEYS one" was stored without errors.
    ASSERT_EQ(OpenTable(data::TableOf(ScriptingDef())), 0);
    ASSERT_TRUE(ReplaceScriptItems(task, ParseScriptText("KEYS one\r\n", task).items).empty());
    QWidget* wizard = OpenWizardOnTheKeysTask();
    ASSERT_NE(wizard, nullptr);
    // The other program adds an Exit Script item at sequence 2 and changes the keystrokes of
    // sequence 1 while the wizard is open.
    ASSERT_EQ(OtherProgramWrites(data::TableOf(ScriptingDef()),
                                 "INSERT INTO {table}(ID, Sequence, Action) VALUES (" + std::to_string(task) +
                                     ", 2, 'Exit Script')"),
              "");
    ASSERT_EQ(OtherProgramWrites(data::TableOf(ScriptingDef()),
                                 "UPDATE {table} SET Keystrokes = 'theirs' WHERE Sequence = 1 AND ID = " +
                                     std::to_string(task)),
              "");
    Click(wizard, "Cancel");
    Pump(50);
    // After Cancel, both of the other program's changes are still stored: two items, with "theirs"
    // as the first item's keystrokes.
    const std::vector<Scripting> items = ReadScriptItems(task);
    data::TableOf(ScriptingDef()).Close();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Keystrokes, "theirs");
    EXPECT_EQ(ClipRight(items[1].Action.str()), "Exit Script");
}

TEST_F(HotKeyWindowsTest, TaskOfAKeyNotSavedIsRemovedOnCancel) {
    scriptedit::RegisterScriptWindows();
    BrowseHotKeysWindow* w = OpenList();
    w->Layout().insert->click();
    UpdateHotKeysWindow* f = Form();
    ASSERT_NE(f, nullptr);
    // Too long a key: the form's own OK after the wizard is refused.
    f->Layout().win->setChecked(true);
    f->Layout().alt->setChecked(true);
    Choose(f, "INSERT");
    f->Layout().actionTask->click();
    Pump(20);
    f->Layout().next->click();
    QWidget* wizard = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && t->windowTitle() == "Hot Key Script Wizard") wizard = t;
        return wizard != nullptr;
    }));
    // Finish stores the task before the form's own save is refused. That is why one task exists
    // while the form is still open.
    for (QPushButton* b : wizard->findChildren<QPushButton*>())
        if (b->text() == "&Finish") b->click();
    ASSERT_TRUE(WaitFor([&] {
        return !responder_.shown().empty() && responder_.shown().back().request.title == "Hot Key Too Long";
    }));
    EXPECT_EQ(Count(Tasks()), 1);
    ASSERT_EQ(UpdateHotKeysWindow::current, f);
    // Cancelling the unsaved form removes the task the wizard stored, leaving no tasks.
    f->Layout().cancel->click();
    ASSERT_TRUE(WaitFor([] { return UpdateHotKeysWindow::current == nullptr; }));
    Pump(30);
    EXPECT_EQ(Count(Tasks()), 0);
}

}  // namespace
}  // namespace kr::test
