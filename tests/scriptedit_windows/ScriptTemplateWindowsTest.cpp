// The template list offscreen over a real data file: a template made with
// its form; its items made, changed, ordered and deleted with the item form
// and cleared, without touching a task's items; the printed template.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

#include "PrintedText.h"
#include "ScriptWindowsFixture.h"
#include "UiTestSupport.h"
#include "dictionary/Dictionary.h"
#include "platform/data/Database.h"
#include "platform/data/TableImpl.h"
#include "dictionary/Settings.h"
#include "platform/runtime/Services.h"
#include "platform/ui/ProcedureThread.h"
#include "platform/ui/ReportPreview.h"
#include "platform/ui/Requests.h"
#include "scriptedit/ScriptItems.h"
#include "scriptedit/ScriptSequencer.h"
#include "scriptedit/ScriptTemplates.h"
#include "platform/runtime/ProcedureContext.h"
#include "scriptedit/ScriptText.h"
#include "scriptedit/windows/ScriptWindows.h"
#include "tasks/windows/TaskWindows.h"
#include "tests/runner/RunnerTestSupport.h"

namespace kr {
namespace {

using test::WindowTitled;
using test::ButtonText;

// Fixture over the script-window fixture that also opens the two template data files, so each test
// can store templates and items directly and also through the windows.
class ScriptTemplateWindowsTest : public test::ScriptWindowsTest {
protected:
    void SetUp() override {
        ScriptWindowsTest::SetUp();
        // The task's script is seeded with one EXIT item; later checks compare ScriptToText() with
        // "EXIT\r\n" to show that template edits left the task's items alone.
        TextToScript("EXIT\r\n");
        // Both files must open at the benign level, and the ASSERT stops the test in SetUp if
        // either does not.
        ASSERT_EQ(ScriptTemplates_File().Open(), data::kLevelBenign);
        ASSERT_EQ(ScriptTemplateDetails_File().Open(), data::kLevelBenign);
    }
    void TearDown() override {
        // Windows close first, then the injected choosers are cleared so a lambda holding a
        // finished test's locals cannot be called later; the detail file closes before the
        // template file, the reverse of SetUp.
        test::CloseAllWindows();
        tasks::SetFileChooser(nullptr);
        scriptedit::SetMessageChooser(nullptr);
        ScriptTemplateDetails_File().Close();
        ScriptTemplates_File().Close();
        ScriptWindowsTest::TearDown();
    }
    // A template with items of the given actions, stored directly.
    int32_t MakeTemplate(const std::string& description, const std::vector<std::string>& actions) {
        // The buffer is reset to a default record before Description is set, so no field left by
        // an earlier insert or window goes into the new template.
        ScriptTemplates_File().rec() = ScriptTemplates();
        ScriptTemplates_File().rec().Description = description;
        EXPECT_EQ(ScriptTemplates_File().Insert(), data::kLevelBenign);
        // Wiz_ID is read back from the buffer after Insert, so the tests expect the insert to fill
        // in the new key.
        const int32_t wiz = ScriptTemplates_File().rec().Wiz_ID;
        for (const std::string& a : actions) {
            ScriptTemplateDetails d;
            d.Wiz_ID = wiz;
            d.Action = a;
            // Only Set Value items get the path "NAME"; every other action gets an empty path, and
            // each Command is the action plus " command", e.g. "Set Value command", which the
            // concurrent-edit test compares against.
            d.Path = a == "Set Value" ? "NAME" : "";
            d.Command = a + " command";
            // The tests expect the items numbered 1, 2, 3 in the order given, e.g. {"Send Email",
            // "Set Value"} gives "1:Send Email 2:Set Value ".
            EXPECT_EQ(InsertTemplateItemNumbered(d), 0);
        }
        return wiz;
    }
    // The template's items as "sequence:action" in order.
    static std::string Shown(int32_t wiz) {
        // Each item adds "sequence:action " with a trailing space, so two items read "1:Send Keys
        // 2:Set Value " and a template without items gives "".
        std::string out;
        for (const ScriptTemplateDetails& d : ReadTemplateItems(wiz))
            out += std::to_string(d.Sequence) + ":" + d.Action.str() + " ";
        return out;
    }
    QWidget* OpenList() {
        // The answer callback is ignored; the list opens asynchronously, so it is found by its
        // title with a wait.
        scriptedit::BrowseScriptTemplates([](int) {});
        QWidget* list = nullptr;
        EXPECT_TRUE(test::WaitFor([&] { return (list = WindowTitled("Script Templates")) != nullptr; }));
        return list;
    }
    // The template form from the list's button, over its highlighted row.
    QWidget* OpenForm(QWidget* list, const QString& button, const QString& title, int row = 0) {
        // A negative row skips selection, as "&New" needs no highlighted template; Pump lets the
        // selection reach the buttons before the click.
        if (row >= 0) list->findChild<QTableView*>()->selectRow(row);
        test::Pump();
        ButtonText(list, button)->click();
        QWidget* form = nullptr;
        EXPECT_TRUE(test::WaitFor([&] { return (form = WindowTitled(title)) != nullptr; }));
        return form;
    }
    // The item form from one of the template form's item buttons.
    QWidget* OpenItem(QWidget* form, const QString& button, const QString& title, int row = -1) {
        // The default of -1 leaves the item table's selection as it is; a given row is highlighted
        // first, which decides the item Edit and Delete open and the item New inserts after.
        if (row >= 0) form->findChild<QTableView*>()->selectRow(row);
        test::Pump();
        ButtonText(form, button)->click();
        QWidget* item = nullptr;
        EXPECT_TRUE(test::WaitFor([&] { return (item = WindowTitled(title)) != nullptr; }));
        return item;
    }
    // A button of the item form's current tab (several tabs have "&Browse"
    // and "Advanced").
    static QAbstractButton* TabButton(QWidget* item, const QString& text) {
        // Only the current tab's widget is searched, so a same-named button on another tab is
        // never picked.
        return ButtonText(item->findChild<QTabWidget*>()->currentWidget(), text);
    }
    static QLineEdit* Entry(QWidget* item, int n) {
        // Index n counts the current tab's line edits in findChildren order; on the Start Program
        // tab 0 is the program and 1 its folder, on the Set Value tab 0 is the path and 1 the
        // value.
        return item->findChild<QTabWidget*>()->currentWidget()->findChildren<QLineEdit*>()[n];
    }
    static void Close(QWidget* w, const QString& button = "&OK") {
        // The title is taken before the click because the widget may be gone afterwards; waiting
        // until no window carries it shows the form accepted the press, and the title is printed
        // if the wait times out.
        const QString title = w->windowTitle();
        ButtonText(w, button)->click();
        EXPECT_TRUE(test::WaitFor([&] { return WindowTitled(title) == nullptr; })) << title.toStdString();
        test::Pump();
    }
};

TEST_F(ScriptTemplateWindowsTest, MadeInItsFormAndListed) {
    // The frame's "&Script Templates" starts it by name.
    scriptedit::RegisterScriptWindows();
    // Registration makes the list reachable by procedure name, as the frame's menu starts it.
    EXPECT_TRUE(IsProcedureRegistered("BrowseScriptTemplates"));
    scriptedit::BrowseScriptTemplates([](int) {});
    QWidget* list = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (list = WindowTitled("Script Templates")) != nullptr; }));
    // With the list open the global wizard mode is 1; closing the list at the end puts it back to
    // 0.
    EXPECT_EQ(scriptedit::GlobalScriptWizardMode(), 1);
    // No template row is highlighted yet, so Copy starts disabled.
    EXPECT_FALSE(ButtonText(list, "Cop&y")->isEnabled());
    ButtonText(list, "&New")->click();
    QWidget* form = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (form = WindowTitled("New Script Template")) != nullptr; }));
    form->findChildren<QLineEdit*>()[0]->setText("Open the editor");
    ButtonText(form, "&OK")->click();
    auto* view = list->findChild<QTableView*>();
    // The list refreshes after the form closes, so the new row is waited for rather than read at
    // once.
    ASSERT_TRUE(test::WaitFor([&] { return view->model()->rowCount() == 1; }));
    view->selectRow(0);
    test::Pump();
    // The form has closed, so the list is again the window found by its own title.
    ASSERT_EQ(WindowTitled("Script Templates"), list);
    ButtonText(list, "&Edit")->click();
    ASSERT_TRUE(test::WaitFor([&] { return (form = WindowTitled("Edit Script Template")) != nullptr; }));
    EXPECT_EQ(form->findChildren<QLineEdit*>()[0]->text(), "Open the editor");
    // The second line edit of the template form holds the path, checked again on the Copy and
    // Delete forms.
    form->findChildren<QLineEdit*>()[1]->setText("/home/u/editor.krs");
    ButtonText(form, "&OK")->click();
    ASSERT_TRUE(test::WaitFor([&] { return WindowTitled("Edit Script Template") == nullptr; }));
    // Copy makes a new template primed with the highlighted one.
    ASSERT_TRUE(ButtonText(list, "Cop&y")->isEnabled());
    ButtonText(list, "Cop&y")->click();
    ASSERT_TRUE(test::WaitFor([&] { return (form = WindowTitled("New Script Template")) != nullptr; }));
    EXPECT_EQ(form->findChildren<QLineEdit*>()[1]->text(), "/home/u/editor.krs");
    ButtonText(form, "Cancel")->click();
    ASSERT_TRUE(test::WaitFor([&] { return WindowTitled("New Script Template") == nullptr; }));
    // Cancel on the copy form stored nothing, so only the one template is listed.
    EXPECT_EQ(view->model()->rowCount(), 1);
    view->selectRow(0);
    test::Pump();
    ButtonText(list, "&Delete")->click();
    ASSERT_TRUE(test::WaitFor([&] { return (form = WindowTitled("Delete Script Template")) != nullptr; }));
    // The Delete form shows the stored template, path included, before OK removes it.
    EXPECT_EQ(form->findChildren<QLineEdit*>()[1]->text(), "/home/u/editor.krs");
    ButtonText(form, "&OK")->click();
    ASSERT_TRUE(test::WaitFor([&] { return view->model()->rowCount() == 0; }));
    ButtonText(list, "Cl&ose")->click();
    ASSERT_TRUE(test::WaitFor([&] { return WindowTitled("Script Templates") == nullptr; }));
    EXPECT_EQ(scriptedit::GlobalScriptWizardMode(), 0);

}

TEST_F(ScriptTemplateWindowsTest, ItemsAreMadeChangedOrderedAndDeletedInTheItemFormOfANewTemplate) {
    // What the task's item buffer holds must not change while a template's
    // items are edited.
    Scripting taskItem = Item("Start Program");
    taskItem.ID = 5;
    taskItem.Command = "/usr/bin/task-own";
    Scripting_File().rec() = taskItem;
    std::vector<std::string> dialogs;
    // Every file dialog is recorded by title and answers "/opt/tools/editor", so Browse fills the
    // program and its folder without a real dialog.
    tasks::SetFileChooser([&](QWidget*, const std::string& title, const std::string&, const QStringList&) {
        dialogs.push_back(title);
        return std::optional<std::string>("/opt/tools/editor");
    });
    QWidget* list = OpenList();
    QWidget* form = OpenForm(list, "&New", "New Script Template", -1);
    // An item needs a description first: the template is stored for it.
    ButtonText(form, "&New")->click();
    test::Pump();
    // New on a template without a description shows a message and opens no item form.
    ASSERT_FALSE(responder_.shown().empty());
    EXPECT_EQ(responder_.shown().back().request.text, "Description must be entered.");
    EXPECT_EQ(WindowTitled("New Script Action"), nullptr);
    form->findChildren<QLineEdit*>()[0]->setText("Open the editor");

    // A Start Program item: the program dialog and the options fill the
    // template's item.
    QWidget* item = OpenItem(form, "&New", "New Script Action");
    qobject_cast<QRadioButton*>(ButtonText(item, "Start Program"))->click();
    TabButton(item, "&Browse")->click();
    test::Pump();
    ASSERT_EQ(dialogs, std::vector<std::string>{"Select a Program"});
    EXPECT_EQ(Entry(item, 0)->text(), "/opt/tools/editor");
    // The folder is taken from the chosen program: "/opt/tools/editor" gives "/opt/tools".
    EXPECT_EQ(Entry(item, 1)->text(), "/opt/tools");
    TabButton(item, "Advanced")->click();
    QWidget* advanced = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (advanced = WindowTitled("Advanced...")) != nullptr; }));
    // The first check box of Advanced is later read as the leading "1" of the item's
    // DDEApplicationName.
    advanced->findChildren<QCheckBox*>()[0]->click();
    Close(advanced);
    Close(item);
    // Closing the first item form stored the template, so its key is in the buffer and must be
    // nonzero.
    const int32_t wiz = ScriptTemplates_File().rec().Wiz_ID;
    ASSERT_NE(wiz, 0);
    ASSERT_EQ(Shown(wiz), "1:Start Program ");

    // No action is chosen here, so the item keeps the form's default, which the expected order
    // shows as Send Keys.
    item = OpenItem(form, "&New", "New Script Action");
    Entry(item, 0)->setText("abc");
    Close(item);
    // A new item goes after the highlighted one.
    item = OpenItem(form, "&New", "New Script Action", 0);
    qobject_cast<QRadioButton*>(ButtonText(item, "Set Value"))->click();
    Entry(item, 0)->setText("NAME");
    Close(item);
    // Items are stored after the form closes, so the order is polled and printed on failure.
    ASSERT_TRUE(test::WaitFor([&] { return Shown(wiz) == "1:Start Program 2:Set Value 3:Send Keys "; })) << Shown(wiz);

    // Row 2 is the Send Keys item typed as "abc"; its keystrokes are changed to "xyz".
    item = OpenItem(form, "&Edit", "Edit Script Action", 2);
    EXPECT_EQ(Entry(item, 0)->text(), "abc");
    Entry(item, 0)->setText("xyz");
    Close(item);
    // The moves and a delete, which closes the gap.
    form->findChild<QTableView*>()->selectRow(2);
    test::Pump();
    // Top moves row 2 to the front and shifts the others down: "1:Send Keys 2:Start Program 3:Set
    // Value ".
    ButtonText(form, "Top")->click();
    test::Pump();
    EXPECT_EQ(Shown(wiz), "1:Send Keys 2:Start Program 3:Set Value ");
    // The queued Yes answers the delete form's confirmation.
    responder_.Answer(kButtonYes);
    // Row 1 is Start Program; deleting it renumbers Set Value from 3 to 2.
    item = OpenItem(form, "De&lete", "Delete Script Action", 1);
    Close(item);
    ASSERT_TRUE(test::WaitFor([&] { return Shown(wiz) == "1:Send Keys 2:Set Value "; })) << Shown(wiz);
    Close(form);

    // The template is listed once, with its items as they were edited.
    auto* view = list->findChild<QTableView*>();
    ASSERT_TRUE(test::WaitFor([&] { return view->model()->rowCount() == 1; }));
    const std::vector<ScriptTemplateDetails> items = ReadTemplateItems(wiz);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Keystrokes, "xyz");
    // Storing an item also records the current user and a change date.
    EXPECT_EQ(items[0].NetworkUser.str(), Options().UserID.get());
    EXPECT_NE(items[0].LastChangeDate, 0);
    EXPECT_EQ(items[1].Path, "NAME");

    // The Start Program item, before it was deleted, carried the chosen
    // program and "wait for program end"; made again in a second template
    // it is checked in the table.
    QWidget* second = OpenForm(list, "&New", "New Script Template", -1);
    second->findChildren<QLineEdit*>()[0]->setText("Start the editor");
    item = OpenItem(second, "&New", "New Script Action");
    qobject_cast<QRadioButton*>(ButtonText(item, "Start Program"))->click();
    TabButton(item, "&Browse")->click();
    test::Pump();
    TabButton(item, "Advanced")->click();
    ASSERT_TRUE(test::WaitFor([&] { return (advanced = WindowTitled("Advanced...")) != nullptr; }));
    advanced->findChildren<QCheckBox*>()[0]->click();
    Close(advanced);
    Close(item);
    const int32_t wiz2 = ScriptTemplates_File().rec().Wiz_ID;
    const std::vector<ScriptTemplateDetails> started = ReadTemplateItems(wiz2);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].Command, "/opt/tools/editor");
    EXPECT_EQ(started[0].Path, "/opt/tools");
    // The checked "wait for program end" box is stored as the first character, "1".
    EXPECT_EQ(started[0].DDEApplicationName.str().substr(0, 1), "1");
    // Cancel removes the new template again, with its item.
    Close(second, "Cancel");
    // Cancel on the new template form deletes the template's items along with it.
    EXPECT_TRUE(ReadTemplateItems(wiz2).empty());
    ASSERT_TRUE(test::WaitFor([&] { return view->model()->rowCount() == 1; }));

    // Nothing reached the task: its buffer and its one item are as they were.
    EXPECT_EQ(Scripting_File().rec().Command, "/usr/bin/task-own");
    EXPECT_EQ(ScriptToText(), "EXIT\r\n");
}

// A template item another writer changed while its form was open: OK writes
// nothing, says "Record Was Not Updated" and shows the stored item (it kept
// the typed values, so a second OK wrote over the other writer); the second
// OK then stores what the form shows.
TEST_F(ScriptTemplateWindowsTest, AnItemChangedWhileItsFormIsOpenIsShownAsStored) {
    // Three Set Value items; row 1 of the item table is sequence 2.
    const int32_t wiz = MakeTemplate("Fill", {"Set Value", "Set Value", "Set Value"});
    QWidget* list = OpenList();
    QWidget* form = OpenForm(list, "&Edit", "Edit Script Template");
    QWidget* item = OpenItem(form, "&Edit", "Edit Script Action", 1);
    ASSERT_NE(item, nullptr);
    {
        // Another procedure thread has its own cursor on the detail table and acts as the other
        // writer, storing "other" in sequence 2 behind the open form.
        const int other = NewProcedureThreadNumber();
        ProcedureThreadScope scope(other);
        data::Table& t = data::TableOf(ScriptTemplateDetailsDef());
        // Set(nullptr) starts the walk at the first record; Next returns 0 while records remain
        // and the loop stops at the match.
        ASSERT_EQ(t.Set(nullptr), 0);
        while (t.Next() == 0)
            if (t.Rec<ScriptTemplateDetails>().Wiz_ID == wiz && t.Rec<ScriptTemplateDetails>().Sequence == 2) {
                t.Rec<ScriptTemplateDetails>().Command = "other";
                ASSERT_EQ(t.Put(), 0);
                break;
            }
        data::EndProcedureThread(other);
    }
    // Joins the stored commands in order, each followed by "|".
    auto commands = [&] {
        std::string out;
        for (const ScriptTemplateDetails& d : ReadTemplateItems(wiz)) out += d.Command.str() + "|";
        return out;
    };
    // Entry 1 on the Set Value tab is the value, which becomes Command; "mine" is typed over it.
    Entry(item, 1)->setText("mine");
    const size_t shown = responder_.shown().size();
    ButtonText(item, "&OK")->click();
    // Exactly one more message must be shown, and the item form stays open.
    test::Pump(30);
    ASSERT_EQ(responder_.shown().size(), shown + 1);
    EXPECT_EQ(responder_.shown().back().request.title, "Record Was Not Updated");
    ASSERT_NE(WindowTitled("Edit Script Action"), nullptr);
    // The form reloaded the stored item, so "mine" is replaced by the other writer's "other" and
    // nothing of it is stored.
    EXPECT_EQ(Entry(item, 1)->text(), "other");
    EXPECT_EQ(commands(), "Set Value command|other|Set Value command|");
    // The second OK stores what the form now shows, "other", so the stored commands do not change.
    Close(item);
    EXPECT_EQ(commands(), "Set Value command|other|Set Value command|");
}

TEST_F(ScriptTemplateWindowsTest, ClearAllAndAChosenMessageKeepToTheEditorsOwnItems) {
    const int32_t wiz = MakeTemplate("Mail the report", {"Send Email", "Set Value"});
    // The chooser answers at once with message 42, a subject with trailing spaces and an address.
    scriptedit::SetMessageChooser([](QWidget*, std::function<void(std::optional<scriptedit::ChosenMessage>)> chosen) {
        chosen(scriptedit::ChosenMessage{42, "Weekly report   ", "boss@example.com"});
    });
    // The task's buffer holds a Send Email item with EmailID 0; the chosen message must reach only
    // the template's item.
    Scripting_File().rec() = Item("Send Email");
    QWidget* list = OpenList();
    QWidget* form = OpenForm(list, "&Edit", "Edit Script Template");
    QWidget* item = OpenItem(form, "&Edit", "Edit Script Action", 0);
    ButtonText(item, "Select &Message")->click();
    test::Pump();
    Close(item);
    ScriptTemplateDetails mail = ReadTemplateItems(wiz)[0];
    EXPECT_EQ(mail.EmailID, 42);
    EXPECT_EQ(mail.WindowTitleToCheckFor, "Weekly report - boss@example.com");
    EXPECT_EQ(Scripting_File().rec().EmailID, 0);

    // No keeps the items; Yes deletes the template's and not the task's.
    responder_.Answer(kButtonNo);
    // The queued No answers Clear's question, so both items stay.
    ButtonText(form, "Clear")->click();
    test::Pump();
    EXPECT_EQ(ReadTemplateItems(wiz).size(), 2u);
    // A delete failing half-way shows in the progress window and keeps the
    // item not reached.
    ASSERT_EQ(ScriptTemplateDetails_File().UseFile(), 0);
    // UseFile gives access to the file's database so a trigger can be put on its table.
    auto db = ScriptTemplateDetails_File().File().impl().database();
    // storedAs holds the table name after the "\\!" separator, which the trigger below names.
    const std::string stored = ScriptTemplateDetailsDef().storedAs;
    // The trigger aborts any delete of a Set Value row, so Clear removes Send Email and then fails
    // on the second item.
    ASSERT_EQ(db->Exec("CREATE TEMP TRIGGER fail_delete BEFORE DELETE ON main.\"" +
                       stored.substr(stored.find("\\!") + 2) +
                       "\" WHEN old.Action = 'Set Value' BEGIN SELECT RAISE(ABORT, 'injected failure'); END"),
              0);
    responder_.Answer(kButtonYes);
    ButtonText(form, "Clear")->click();
    QWidget* progress = nullptr;
    QAbstractButton* close = nullptr;
    // The progress window's Close button shows only once processing ends; the one failure is
    // listed under "errors".
    ASSERT_TRUE(test::WaitFor([&] {
        progress = WindowTitled("Processing Records");
        return progress && (close = ButtonText(progress, "Cl&ose")) != nullptr && close->isVisible();
    }));
    EXPECT_EQ(progress->findChild<QListWidget*>("errors")->count(), 1);
    close->click();
    ASSERT_TRUE(test::WaitFor([&] { return form->findChild<QTableView*>()->model()->rowCount() == 1; }));
    // The item not reached keeps its sequence 2; no renumbering follows the failed delete.
    EXPECT_EQ(Shown(wiz), "2:Set Value ");
    // Without the trigger the next Clear deletes the remaining item.
    ASSERT_EQ(db->Exec("DROP TRIGGER fail_delete"), 0);
    responder_.Answer(kButtonYes);
    ButtonText(form, "Clear")->click();
    ASSERT_TRUE(test::WaitFor([&] { return ReadTemplateItems(wiz).empty(); }));
    // The list refills once the progress window has closed.
    EXPECT_TRUE(test::WaitFor([&] { return form->findChild<QTableView*>()->model()->rowCount() == 0; }));
    // Clear is disabled once the template has no items.
    EXPECT_TRUE(test::WaitFor([&] { return !ButtonText(form, "Clear")->isEnabled(); }));
    EXPECT_EQ(ScriptToText(), "EXIT\r\n");
    Close(form);

    // While the template list is open, a task's script list clears and adds
    // the task's items only.
    const int32_t other = MakeTemplate("Kept", {"Send Keys"});
    ASSERT_EQ(scriptedit::GlobalScriptWizardMode(), 1);
    // The task's script list Clear and New act on the task's items; the "Kept" template's item is
    // still there at the end.
    scriptedit::BrowseScripting();
    QWidget* script = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (script = WindowTitled("Scripting - General: Weekly report N/A")) != nullptr; }));
    responder_.Answer(kButtonYes);
    ButtonText(script, "Clear")->click();
    ASSERT_TRUE(test::WaitFor([&] { return ScriptToText().empty(); }));
    item = OpenItem(script, "&New", "New Script Action");
    Entry(item, 0)->setText("typed");
    Close(item);
    // The new item keeps the default Send Keys action and is stored for the task as "KEYS typed".
    EXPECT_EQ(ScriptToText(), "KEYS typed\r\n");
    EXPECT_EQ(Shown(other), "1:Send Keys ");
}

TEST_F(ScriptTemplateWindowsTest, ThePrintedTemplateListsItsItemsInOrder) {
    // A second template whose only item is Send Keys must not appear in the first template's
    // print.
    const int32_t wiz = MakeTemplate("Nightly copy", {"Set Value", "Start Program", "Exit Script"});
    MakeTemplate("Other template", {"Send Keys"});
    // The report is printed to a PDF in the test folder and its text returned.
    const std::string text = test::PrintedText(scriptedit::MakeScriptTemplateReport(wiz, "Nightly copy"),
                                               (dir_ / "template.pdf").string(), responder_);
    EXPECT_NE(text.find("Nightly copy"), std::string::npos) << text;
    // Each action is searched from the previous one's position after "Details", so a wrong order
    // fails the find.
    std::size_t at = text.find("Details");
    ASSERT_NE(at, std::string::npos) << text;
    for (const ScriptTemplateDetails& d : ReadTemplateItems(wiz)) {
        const std::size_t line = text.find(d.Action.str(), at);
        ASSERT_NE(line, std::string::npos) << d.Action.str() << "\n" << text;
        // The first 20 characters of the item's description, made from the template item as a
        // script item, must follow its action line.
        const std::string details = DescribeScriptItem(ScriptItemOfTemplate(d)).substr(0, 20);
        EXPECT_NE(text.find(details, line), std::string::npos) << details << "\n" << text;
        at = line;
    }
    // Send Keys occurs only in the other template, so its absence shows the print holds only this
    // template's items.
    EXPECT_EQ(text.find("Send Keys"), std::string::npos) << text;
}

}  // namespace
}  // namespace kr
