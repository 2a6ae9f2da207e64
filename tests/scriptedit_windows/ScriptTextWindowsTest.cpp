// The script as text offscreen over a real data file: edited in the text
// window from the script list and from the schedule list, the reference
// window's clipboard, search and replace, and the warnings before a text
// deletes what it cannot show.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

#include "ScriptWindowsFixture.h"
#include "UiTestSupport.h"
#include "dictionary/Dictionary.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Services.h"
#include "platform/ui/ProcedureThread.h"
#include "platform/ui/Requests.h"
#include "scriptedit/ScriptSequencer.h"
#include "scriptedit/ScriptText.h"
#include "scriptedit/windows/ScriptWindows.h"
#include "tasks/windows/TaskWindows.h"
#include "tests/runner/RunnerTestSupport.h"
#include "tests/support/OtherProgram.h"

namespace kr {
namespace {

using test::WindowTitled;
using test::ButtonText;

class ScriptTextWindowsTest : public test::ScriptWindowsTest {
protected:
    void SetUp() override {
        ScriptWindowsTest::SetUp();
        // Each test starts with three task items: KEYS one, WAIT 3 and EXIT.
        TextToScript("KEYS one\r\nWAIT 3\r\nEXIT\r\n");
    }
    QWidget* OpenText() {
        // response_ is reset so the waits below see when the window's answer arrives; the callback
        // stores that answer.
        response_ = 0;
        scriptedit::ScriptEditAsText([this](int r) { response_ = r; });
        QWidget* w = nullptr;
        EXPECT_TRUE(test::WaitFor([&] { return (w = WindowTitled("Scripting:  Edit As Text")) != nullptr; }));
        return w;
    }
    // In the text window a button opened: the script it shows, replaced by
    // the typed one and OK pressed.
    static void ReplaceInTextWindow(const char* shown, const char* typed) {
        // The window shows lines ending in "\n", while the stored script text ends lines in
        // "\r\n"; callers wrap this in ASSERT_NO_FATAL_FAILURE so a failed ASSERT here stops the
        // test.
        QWidget* w = nullptr;
        ASSERT_TRUE(test::WaitFor([&] { return (w = WindowTitled("Scripting:  Edit As Text")) != nullptr; }));
        auto* text = w->findChild<QPlainTextEdit*>();
        EXPECT_EQ(text->toPlainText(), shown);
        text->setPlainText(typed);
        ButtonText(w, "&OK")->click();
        ASSERT_TRUE(test::WaitFor([&] { return WindowTitled("Scripting:  Edit As Text") == nullptr; }));
    }
};

TEST_F(ScriptTextWindowsTest, EditedInTheTextWindowFromTheListAndShownThere) {
    scriptedit::BrowseScripting();
    QWidget* list = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (list = WindowTitled("Scripting - General: Weekly report N/A")) != nullptr; }));
    auto* view = list->findChild<QTableView*>();
    ButtonText(list, "Edit as &Text")->click();
    // "WAIT 3 Notepad" adds a window title to the second item, stored in WaitForWindow.
    ASSERT_NO_FATAL_FAILURE(ReplaceInTextWindow("KEYS one\nWAIT 3\nEXIT\n", "KEYS one\nWAIT 3 Notepad\nEXIT\n"));
    const std::vector<Scripting> items = ReadScriptItems(5);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].WaitForWindow, "Notepad");
    ASSERT_TRUE(test::WaitFor([&] {
        // Column 1 of row 1 shows the WAIT item's details; the list refreshes later, so it is
        // polled.
        return view->model()->index(1, 1).data().toString().contains("Notepad");
    }));

    // Script to clipboard and back.
    ButtonText(list, "Script to Clipboard")->click();
    // The clipboard copy ends lines in "\r\n" and writes the WAIT item's "Both" mode, which the
    // typed line left out.
    EXPECT_EQ(Clipboard().Text(), "KEYS one\r\nWAIT Both 3 Notepad\r\nEXIT\r\n");
    // "EXIT" without a line ending replaces all three items with one Exit Script item.
    Clipboard().SetText("EXIT");
    ButtonText(list, "Clipboard to Script")->click();
    ASSERT_TRUE(test::WaitFor([&] { return view->model()->rowCount() == 1; }));
    EXPECT_EQ(ReadScriptItems(5)[0].Action, "Exit Script");
}

TEST_F(ScriptTextWindowsTest, EditedFromTheScheduleList) {
    // The task is listed on today's tab of the schedule list.
    Schedule t = Schedule_File().rec();
    t.TaskType = "Run Program";
    t.ScheduleType = "Once";
    t.Date = Today();
    t.Time = ClockTime();
    Schedule_File().rec() = t;
    ASSERT_EQ(Schedule_File().Insert(), data::kLevelBenign);
    const int32_t task = Schedule_File().rec().ID;
    // The new task gets the same three lines the text window is then expected to show; task 5's
    // three items stay as they are.
    TextToScript("KEYS one\r\nWAIT 3\r\nEXIT\r\n");
    scriptedit::RegisterScriptWindows();
    Start("BrowseSchedule", [] { tasks::BrowseSchedule(); });
    QWidget* list = nullptr;
    ASSERT_TRUE(test::WaitFor([&] {
        // The title is matched on its start only; the last visible match is kept.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().startsWith("Scheduled Tasks")) list = w;
        return list != nullptr;
    }));
    // The schedule list's table and button are found by object name, "list" and "editText".
    auto* view = list->findChild<QTableView*>("list");
    ASSERT_TRUE(test::WaitFor([&] { return view->model()->rowCount() == 1; }));
    view->selectRow(0);
    test::Pump();
    list->findChild<QAbstractButton*>("editText")->click();
    ASSERT_NO_FATAL_FAILURE(ReplaceInTextWindow("KEYS one\nWAIT 3\nEXIT\n", "KEYS one\nSET NAME done\nEXIT\n"));
    const std::vector<Scripting> items = ReadScriptItems(task);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].Action, "Set Value");
    EXPECT_EQ(items[1].Path, "NAME");
    EXPECT_EQ(items[1].Command, "done");
    EXPECT_EQ(items[2].Action, "Exit Script");
    // Task 5 kept its three items, so the text reached only the highlighted task.
    EXPECT_EQ(ReadScriptItems(5).size(), 3u);

    // The list closed before the text window's answer arrives stays closed.
    list->findChild<QAbstractButton*>("editText")->click();
    QWidget* w = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (w = WindowTitled("Scripting:  Edit As Text")) != nullptr; }));
    // OK on the unchanged text, then the list closes before the answer is handled; after pumping,
    // the task still has its three items.
    ButtonText(w, "&OK")->click();
    list->close();
    test::Pump(100);
    EXPECT_EQ(ReadScriptItems(task).size(), 3u);
}

TEST_F(ScriptTextWindowsTest, CancelKeepsTheScriptAndReplacedTextIsStored) {
    QWidget* w = OpenText();
    auto* text = w->findChild<QPlainTextEdit*>();
    // Cancel stores nothing even though the text was cut to one line.
    text->setPlainText("EXIT");
    ButtonText(w, "Cancel")->click();
    ASSERT_TRUE(test::WaitFor([&] { return response_ != 0; }));
    EXPECT_EQ(ReadScriptItems(5).size(), 3u);

    w = OpenText();
    text = w->findChild<QPlainTextEdit*>();
    ButtonText(w, "Search/&Replace")->click();
    auto edits = w->findChildren<QLineEdit*>();
    // The Search/Replace button shows exactly two line edits, search first and replacement second.
    ASSERT_EQ(edits.size(), 2);
    edits[0]->setText("one");
    edits[1]->setText("two words");
    // Replace All changes every "one"; only the first line has it.
    ButtonText(w, "Replace &All")->click();
    EXPECT_EQ(text->toPlainText(), "KEYS two words\nWAIT 3\nEXIT\n");
    ButtonText(w, "&OK")->click();
    // kRequestCompleted arrives once the text is stored, so the keystrokes can be read back.
    ASSERT_TRUE(test::WaitFor([&] { return response_ == kRequestCompleted; }));
    EXPECT_EQ(ReadScriptItems(5)[0].Keystrokes, "two words");
}

TEST_F(ScriptTextWindowsTest, WarnsBeforeDeletingWhatTheTextCannotShow) {
    Scripting other;
    other.ID = 5;
    other.Sequence = 10;
    other.Action = "Other";
    ASSERT_EQ(InsertScriptItemAt(other), 0);
    Scripting quoted;
    quoted.ID = 5;
    quoted.Sequence = 11;
    quoted.Action = "Set Value";
    quoted.Path = "V";
    quoted.Command = "5\" disk";
    ASSERT_EQ(InsertScriptItemAt(quoted), 0);
    QWidget* w = OpenText();
    QString note;
    for (QLabel* l : w->findChildren<QLabel*>()) note += l->text();
    EXPECT_TRUE(note.contains("Line(s) 4 hold a double quote")) << note.toStdString();
    EXPECT_TRUE(note.contains("1 script item(s) cannot be shown")) << note.toStdString();
    // Two answers are queued in order: Yes to the first question, No to keeping back the "Other"
    // item.
    responder_.Answer(kButtonYes);
    responder_.Answer(kButtonNo);  // keep the "Other" item: nothing stored
    ButtonText(w, "&OK")->click();
    test::Pump(100);
    // Nothing was stored: the three seeded items plus the two inserted here, and the window stays
    // open.
    EXPECT_EQ(ReadScriptItems(5).size(), 5u);
    ASSERT_NE(WindowTitled("Scripting:  Edit As Text"), nullptr);

    // An empty text stores nothing, so nothing is asked: only "Nothing to save.".
    const std::size_t before = responder_.shown().size();
    // An empty text stores nothing, so the two warnings are not asked again; only one message is
    // shown.
    w->findChild<QPlainTextEdit*>()->clear();
    ButtonText(w, "&OK")->click();
    ASSERT_TRUE(test::WaitFor([&] { return response_ == kRequestCompleted; }));
    ASSERT_EQ(responder_.shown().size(), before + 1);
    EXPECT_EQ(responder_.shown().back().request.text, "Nothing to save.");
    EXPECT_EQ(ReadScriptItems(5).size(), 5u);
}

TEST_F(ScriptTextWindowsTest, OkOverAScriptAnotherProgramChangedKeepsItsItemsAndShowsThem) {
    data::Table& items = data::TableOf(ScriptingDef());
    // Unchanged text over an item another program changed and one it added:
    // nothing is written, one box, the window shows what is stored.
    QWidget* w = OpenText();
    auto* text = w->findChild<QPlainTextEdit*>();
    ASSERT_EQ(text->toPlainText(), "KEYS one\nWAIT 3\nEXIT\n");
    // OtherProgramWrites fills {table} and returns "" when the statement succeeds.
    ASSERT_EQ(test::OtherProgramWrites(items, "UPDATE {table} SET Keystrokes = 'theirs' WHERE ID = 5 AND Sequence = 1"),
              "");
    ASSERT_EQ(test::OtherProgramWrites(items, "INSERT INTO {table}(ID, Sequence, Action) VALUES (5, 9, 'Exit Script')"),
              "");
    // The responder is cleared so the single box is counted from zero.
    responder_.clear();
    ButtonText(w, "&OK")->click();
    test::Pump(100);
    ASSERT_EQ(responder_.shown().size(), 1u);
    EXPECT_EQ(responder_.shown()[0].request.title, "Record Was Not Updated");
    ASSERT_NE(WindowTitled("Scripting:  Edit As Text"), nullptr);
    // The window shows what is stored: the changed first item and the Exit Script added at
    // sequence 9 after the others.
    EXPECT_EQ(text->toPlainText(), "KEYS theirs\nWAIT 3\nEXIT\nEXIT\n");
    std::vector<Scripting> stored = ReadScriptItems(5);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0].Keystrokes, "theirs");

    // OK again over what it now shows stores the text.
    text->setPlainText("KEYS mine\nEXIT\n");
    ButtonText(w, "&OK")->click();
    ASSERT_TRUE(test::WaitFor([&] { return response_ == kRequestCompleted; }));
    stored = ReadScriptItems(5);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].Keystrokes, "mine");

    // An item another program deleted is not put back either.
    w = OpenText();
    text = w->findChild<QPlainTextEdit*>();
    // The deleted sequence 2 is the EXIT item; OK over the unchanged text does not write it back,
    // leaving one item.
    ASSERT_EQ(test::OtherProgramWrites(items, "DELETE FROM {table} WHERE ID = 5 AND Sequence = 2"), "");
    ButtonText(w, "&OK")->click();
    test::Pump(100);
    EXPECT_EQ(ReadScriptItems(5).size(), 1u);
    EXPECT_EQ(text->toPlainText(), "KEYS mine\n");
}

TEST_F(ScriptTextWindowsTest, ReferenceBuildsOnTheClipboard) {
    // The built line starts from the clipboard's text.
    Clipboard().SetText("KEYS ");
    scriptedit::ScriptTextReference();
    QWidget* w = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (w = WindowTitled("Edit Script as Text: Reference")) != nullptr; }));
    auto* built = w->findChild<QLineEdit*>();
    EXPECT_EQ(built->text(), "KEYS ");
    auto combos = w->findChildren<QComboBox*>();
    ASSERT_EQ(combos.size(), 4);  // modifier, key, value, commands
    combos[0]->setCurrentText("CtrlShift");
    combos[1]->setCurrentText("F5");
    // Append adds the modifier and key in brackets; "KEYS " followed by them gives
    // "KEYS[CtrlShift-F5]", without the trailing space.
    ButtonText(w, "&Append")->click();
    combos[2]->setCurrentText("TODAY");
    ButtonText(w, "A&ppend")->click();
    EXPECT_EQ(built->text(), "KEYS[CtrlShift-F5][TODAY]");
    // Every command template reads back through the text reader.
    for (int i = 0; i < combos[3]->count(); ++i) {
        // Task 5 is passed as the ID; each command template must parse without messages.
        const ParsedScriptText p = ParseScriptText(combos[3]->itemText(i).toStdString(), 5);
        EXPECT_TRUE(p.messages.empty()) << combos[3]->itemText(i).toStdString();
    }
    // Index 2 is the WAIT template; Replace puts it in place of the whole built line.
    combos[3]->setCurrentIndex(2);
    ButtonText(w, "Replace")->click();
    EXPECT_EQ(built->text(), "WAIT Or 999 window_title optional_contents");
    const Scripting wait = ParseScriptText(built->text().toStdString(), 5).items[0];
    // The parsed "Or" lands in DDEApplicationName and 999 in SecondsToWait.
    EXPECT_EQ(wait.DDEApplicationName, "Or");
    EXPECT_EQ(wait.SecondsToWait, 999);
    ButtonText(w, "Cl&ose")->click();
    ASSERT_TRUE(test::WaitFor([&] { return WindowTitled("Edit Script as Text: Reference") == nullptr; }));
    // Closing the reference window leaves the built line on the clipboard.
    EXPECT_EQ(Clipboard().Text(), "WAIT Or 999 window_title optional_contents");
}

}  // namespace
}  // namespace kr
