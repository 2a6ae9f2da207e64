// The item form and the script list offscreen over a real data file: every
// action made in the form lands in the fields its action keeps, a long
// message survives open and OK, an item left on "Other" and a task without
// an ID are refused, the list places, moves and renumbers items, the
// script prints (read back from PDF) and a long script is cleared.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "PrintedText.h"
#include "ScriptWindowsFixture.h"
#include "UiTestSupport.h"
#include "dictionary/Dictionary.h"
#include "platform/data/Database.h"
#include "platform/data/TableImpl.h"
#include "platform/runtime/Services.h"
#include "platform/runtime/ProcedureContext.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Requests.h"
#include "scriptedit/ScriptBatch.h"
#include "scriptedit/ScriptCopy.h"
#include "scriptedit/ScriptItemRules.h"
#include "scriptedit/ScriptItems.h"
#include "scriptedit/ScriptSequencer.h"
#include "scriptedit/windows/ScriptWindows.h"
#include "tasks/TaskReservation.h"
#include "tests/runner/RunnerTestSupport.h"

namespace kr {
namespace {

using test::WindowTitled;
using test::ButtonText;

// Keys as the keyboard gives them to the control with the focus.
void Key(QWidget* to, int key, const QString& text = {}) {
    // The press and the release go straight to the given widget through sendEvent, so they reach
    // it at once and whether or not it holds the focus; a text control inserts the text argument.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
}
void Type(QWidget* to, const QString& text) {
    // Each character goes as the key code of its upper-case form with the character itself as
    // text; for "Setup" that is Key_S with "S", then Key_E with "e", and so on, so the control
    // receives the case as typed.
    for (QChar c : text) Key(to, c.toUpper().unicode(), QString(c));
}

// Searches only the page the form's tab widget currently shows, so a control of the same type on a
// hidden tab never shifts the indexes the cases use.
template <class T>
QList<T*> OnTab(QWidget* form) {
    // The index order callers rely on is the order findChildren returns, so [0], [1] and so on are
    // fixed by how the page builds its controls.
    return form->findChild<QTabWidget*>()->currentWidget()->findChildren<T*>();
}

// Fixture for the item form and the script list, built on the shared script-windows fixture.
class ScriptEditWindowsTest : public test::ScriptWindowsTest {
protected:
    void SetUp() override {
        ScriptWindowsTest::SetUp();
        // The schedule record's Command starts empty; the list tests then expect browsing to show
        // it, and store it, as "N/A".
        Schedule_File().rec().Command = "";
    }
};

// How each action is filled in its tab, and the item it must give.
struct ActionCase {
    // Text of the radio button that picks the action; it is also the Action value the stored item
    // must carry.
    const char* action;
    // Fills the controls of the tab the radio button brings up; an empty body leaves every control
    // at its default.
    std::function<void(QWidget* form)> fill;
    // Sets, on a freshly primed item, just the fields this action must change from the priming.
    std::function<void(Scripting& expected)> expect;
};

// Adds one item per action through a new form each time and compares every stored field with what
// the priming and the case's expectation give.
TEST_F(ScriptEditWindowsTest, EveryActionMadeInTheFormIsStoredInItsFields) {
    // The line edits of the current tab, in the order the later index numbers refer to.
    auto entries = [](QWidget* f) { return OnTab<QLineEdit>(f); };
    std::vector<ActionCase> cases = {
        {"Send Keys", [&](QWidget* f) { entries(f)[0]->setText("hello[ENTER]"); },
         [](Scripting& e) { e.Keystrokes = "hello[ENTER]"; }},
        {"Set Focus", [&](QWidget* f) { OnTab<QComboBox>(f)[0]->setEditText("Editor*"); },
         [](Scripting& e) { e.FocusOnWindow = "Editor*"; }},
        {"Wait",
         [&](QWidget* f) {
             // Both a number of seconds and a window title are given, so the form offers a joiner
             // between them.
             OnTab<QSpinBox>(f)[0]->setValue(30);
             OnTab<QComboBox>(f)[0]->setEditText("Setup");
         },
         [](Scripting& e) {
             e.SecondsToWait = 30;
             e.WaitForWindow = "Setup";
             // The joiner between seconds and window is kept in DDEApplicationName, and "Both" is
             // what it holds when left untouched.
             e.DDEApplicationName = "Both";
         }},
        {"Display Message",
         [&](QWidget* f) {
             entries(f)[0]->setText("Title");
             OnTab<QPlainTextEdit>(f)[0]->setPlainText("Body text");
             OnTab<QCheckBox>(f)[0]->setChecked(true);
             entries(f)[1]->setText("OK");
         },
         [](Scripting& e) {
             // Display Message keeps its title in DDEApplicationTopic, its body in
             // DDEApplicationName, the checked box as SecondsToWait 1 and the button text in
             // FocusOnWindow.
             e.DDEApplicationTopic = "Title";
             e.DDEApplicationName = "Body text";
             e.SecondsToWait = 1;
             e.FocusOnWindow = "OK";
         }},
        {"If Window...",
         [&](QWidget* f) {
             // The second entry of the first combo stores "Does not exist".
             OnTab<QComboBox>(f)[0]->setCurrentIndex(1);
             OnTab<QComboBox>(f)[1]->setEditText("Error*");
         },
         [](Scripting& e) {
             e.WindowExistance = "Does not exist";
             e.WindowTitleToCheckFor = "Error*";
         }},
        {"If Time Elapsed...", [&](QWidget* f) { OnTab<QSpinBox>(f)[0]->setValue(60); },
         [](Scripting& e) {
             // Only the time is filled, so "Greater than" is the comparison the form stores by
             // default.
             e.IfTimeElapsed = "Greater than";
             e.TimeElapsed = 60;
         }},
        {"If Value...",
         [&](QWidget* f) {
             entries(f)[0]->setText("COUNT");
             // The operator is kept in WindowTitleToCheckFor and the value it is compared with in
             // WaitForWindow.
             OnTab<QComboBox>(f)[0]->setCurrentText("<>");
             entries(f)[1]->setText("3");
         },
         [](Scripting& e) {
             e.Command = "COUNT";
             e.WindowTitleToCheckFor = "<>";
             e.WaitForWindow = "3";
         }},
        {"...End If", [](QWidget*) {}, [](Scripting&) {}},
        {"Start Program",
         [&](QWidget* f) {
             entries(f)[0]->setText("/usr/bin/true");
             entries(f)[1]->setText("/tmp");
         },
         [](Scripting& e) {
             e.Command = "/usr/bin/true";
             e.Path = "/tmp";
             // This value is expected although the case fills nothing for it; it is set again when
             // the primed item is built.
             e.DDEApplicationName = "0210";
         }},
        {"Close Program", [&](QWidget* f) { entries(f)[0]->setText("gedit"); },
         [](Scripting& e) { e.Command = "gedit"; }},
        {"Start Script",
         [&](QWidget* f) {
             entries(f)[0]->setText("/tmp/next.krs");
             // The third entry of the mode combo stores "Append" in Path.
             OnTab<QComboBox>(f)[0]->setCurrentIndex(2);
         },
         [](Scripting& e) {
             e.Command = "/tmp/next.krs";
             e.Path = "Append";
         }},
        {"DDE",
         [&](QWidget* f) {
             entries(f)[0]->setText("app");
             entries(f)[1]->setText("topic");
             entries(f)[2]->setText("cmd");
         },
         [](Scripting& e) {
             e.DDEApplicationName = "app";
             e.DDEApplicationTopic = "topic";
             e.DDECommand = "cmd";
         }},
        {"Send Email", [](QWidget*) {}, [](Scripting&) {}},
        {"Set Value",
         [&](QWidget* f) {
             entries(f)[0]->setText("GREETING");
             entries(f)[1]->setText("hello");
         },
         [](Scripting& e) {
             // Set Value keeps the name in Path and the value in Command.
             e.Path = "GREETING";
             e.Command = "hello";
         }},
        {"Exit Script", [](QWidget*) {}, [](Scripting&) {}},
        {"File Actions",
         [&](QWidget* f) {
             OnTab<QComboBox>(f)[0]->setCurrentText("FTP Upload");
             // setCurrentText does not emit activated, since Qt emits that signal only for a
             // user's choice, so it is emitted by hand for the form to react to the choice.
             OnTab<QComboBox>(f)[0]->activated(OnTab<QComboBox>(f)[0]->currentIndex());
             entries(f)[0]->setText("/tmp/a.txt");
             entries(f)[1]->setText("/in/a.txt");
             entries(f)[2]->setText("ftp.example");
             entries(f)[3]->setText("anna");
             entries(f)[4]->setText("secret");
         },
         [](Scripting& e) {
             e.DDEType = "FTP Upload";
             e.Command = "/tmp/a.txt";
             e.Path = "/in/a.txt";
             e.DDEApplicationName = "ftp.example";
             // User name and password share one field: the name padded with spaces to 128
             // characters (4 + 124), then the password, which is why the check below reads from
             // offset 128.
             e.DDEApplicationTopic = std::string("anna") + std::string(124, ' ') + "secret";
         }},
    };
    // Every case opens its own insert form, so each one adds a new item at the end of task 5's
    // script.
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.action);
        QWidget* form = OpenForm(kInsertRecord, "New Script Action");
        ASSERT_NE(form, nullptr);
        auto* radio = qobject_cast<QRadioButton*>(ButtonText(form, c.action));
        ASSERT_NE(radio, nullptr);
        // Clicking the radio button both picks the action and brings up the tab whose controls
        // fill uses.
        radio->click();
        c.fill(form);
        // Ok presses OK, and the request must come back completed before the stored item is read.
        Ok(form);
        ASSERT_EQ(response_, kRequestCompleted);
        // The newest item is the last one, because no list highlight puts it anywhere else.
        const Scripting stored = Items().back();
        EXPECT_EQ(stored.Action, c.action);
        // The item takes the current task's ID, 5, the same ID the other tests add items under,
        // and OriginalID starts equal to it.
        EXPECT_EQ(stored.ID, 5);
        EXPECT_EQ(stored.OriginalID, 5);
        // The change date is stamped when the item is stored, so it only has to be set, not equal
        // to anything.
        EXPECT_NE(stored.LastChangeDate, 0);
        // The item as the contract gives it, from a new item's priming.
        Scripting want;
        // The expected item begins as a new item of task 5 would be primed, so only the case's own
        // fields differ.
        PrimeNewScriptItem(want, 5);
        want.Action = c.action;
        if (want.Action == "Start Program") want.DDEApplicationName = "0210";
        c.expect(want);
        // The one-line descriptions must agree first, then each field is compared on its own.
        EXPECT_EQ(DescribeScriptItem(stored), DescribeScriptItem(want));
        // Sequence grows from case to case, the user and change stamps are set at store time and
        // OriginalID was checked above, so these fields are skipped.
        for (const data::FieldDef& fd : ScriptingDef().fields) {
            const std::string n = fd.name;
            if (n == "SCR:Sequence" || n == "SCR:NetworkUser" || n == "SCR:LastChangeDate" ||
                n == "SCR:LastChangeTime" || n == "SCR:OriginalID")
                continue;
            // A field with no getter has nothing to compare.
            if (!fd.get) continue;
            // Each field is compared as text, with its name in the failure message.
            EXPECT_EQ(fd.get(&stored).toText(), fd.get(&want).toText()) << n;
        }
        // These direct checks repeat some fields by name, so a failure points at the field even
        // when the descriptions also differ.
        if (std::string(c.action) == "Send Keys") { EXPECT_EQ(stored.Keystrokes, "hello[ENTER]"); }
        if (std::string(c.action) == "Wait") { EXPECT_EQ(stored.DDEApplicationName, "Both"); }
        if (std::string(c.action) == "Display Message") {
            EXPECT_EQ(stored.DDEApplicationName, "Body text");
            EXPECT_EQ(stored.DDEApplicationTopic, "Title");
            EXPECT_EQ(stored.SecondsToWait, 1);
        }
        if (std::string(c.action) == "If Window...") { EXPECT_EQ(stored.WindowExistance, "Does not exist"); }
        if (std::string(c.action) == "If Time Elapsed...") { EXPECT_EQ(stored.IfTimeElapsed, "Greater than"); }
        if (std::string(c.action) == "If Value...") { EXPECT_EQ(stored.WindowTitleToCheckFor, "<>"); }
        if (std::string(c.action) == "Start Program") { EXPECT_EQ(stored.DDEApplicationName, "0210"); }
        if (std::string(c.action) == "Start Script") { EXPECT_EQ(stored.Path, "Append"); }
        if (std::string(c.action) == "Set Value") { EXPECT_EQ(stored.Path, "GREETING"); }
        if (std::string(c.action) == "File Actions") {
            EXPECT_EQ(stored.DDEType, "FTP Upload");
            EXPECT_EQ(stored.DDEApplicationName, "ftp.example");
            // The password must start right after the 128-character padded user name.
            EXPECT_EQ(stored.DDEApplicationTopic.str().substr(128), "secret");
        }
    }
    // One item per case means no store replaced an earlier item.
    EXPECT_EQ(Items().size(), cases.size());
    // Sequences run 1, 2, ... in order of insertion, so the last equals the number of cases.
    EXPECT_EQ(Items().back().Sequence, static_cast<int32_t>(cases.size()));
}

// A window title typed into the Wait tab's combo counts once the field is
// left with Tab, as a chosen one does: "Either"/"Both" comes on at once.
TEST_F(ScriptEditWindowsTest, AWaitWindowTypedAndLeftWithTabLetsEitherBeChosen) {
    QWidget* form = OpenForm(kInsertRecord, "New Script Action");
    ASSERT_NE(form, nullptr);
    // Focus changes only take effect in the active window, so the form is activated and the test
    // waits for it.
    form->activateWindow();
    ASSERT_TRUE(test::WaitFor([&] { return form->isActiveWindow(); }));
    qobject_cast<QRadioButton*>(ButtonText(form, "Wait"))->click();
    // Lets the tab switch caused by the radio button be processed before its controls are looked
    // up.
    test::Pump();
    auto* seconds = OnTab<QSpinBox>(form)[0];
    seconds->setFocus();
    seconds->setValue(30);
    // The window title is typed into the combo's own line edit, as a user would type it.
    QLineEdit* title = OnTab<QComboBox>(form)[0]->lineEdit();
    title->setFocus();
    test::Pump();
    auto* either = qobject_cast<QRadioButton*>(ButtonText(form, "Either"));
    ASSERT_NE(either, nullptr);
    // With only seconds given, the joiner buttons stay off.
    EXPECT_FALSE(either->isEnabled()) << "seconds alone have no joiner";
    Type(title, "Setup");
    // Leaving the field with Tab is what makes the typed title count.
    Key(title, Qt::Key_Tab);
    test::Pump();
    ASSERT_TRUE(either->isEnabled()) << "the typed title did not count";
    // Once the joiner comes on, "Both" is the one checked.
    EXPECT_TRUE(qobject_cast<QRadioButton*>(ButtonText(form, "Both"))->isChecked());
    either->click();
    Ok(form);
    ASSERT_EQ(Items().size(), 1u);
    EXPECT_EQ(Items()[0].WaitForWindow, "Setup");
    // The chosen joiner is stored in DDEApplicationName.
    EXPECT_EQ(Items()[0].DDEApplicationName, "Either");
}

// The form opens on the tab with the key pick lists; each Append adds one bracketed code to the
// end of the keystrokes line.
TEST_F(ScriptEditWindowsTest, KeyCodesAppendThroughThePickLists) {
    QWidget* form = OpenForm(kInsertRecord, "New Script Action");
    ASSERT_NE(form, nullptr);
    auto combos = OnTab<QComboBox>(form);
    // A modifier and a key give "[CtrlAlt-DELETE]".
    combos[0]->setCurrentText("CtrlAlt");
    combos[1]->setCurrentText("DELETE");
    ButtonText(form, "Append")->click();
    // The first modifier entry gives no modifier, so only "[F5]" is added.
    combos[0]->setCurrentIndex(0);
    combos[1]->setCurrentText("F5");
    ButtonText(form, "Append")->click();
    // The third list has its own button, "A&ppend", and adds "[TODAY]".
    combos[2]->setCurrentText("TODAY");
    ButtonText(form, "A&ppend")->click();
    EXPECT_EQ(OnTab<QLineEdit>(form)[0]->text(), "[CtrlAlt-DELETE][F5][TODAY]");
}

TEST_F(ScriptEditWindowsTest, ALongMessageSurvivesOpenAndOk) {
    Scripting m = Item("Display Message");
    // The body is 255 characters long, 200 'a' then 55 'z', so a cut anywhere in it shows in the
    // comparison.
    m.DDEApplicationName = std::string(200, 'a') + std::string(55, 'z');
    m.DDEApplicationTopic = std::string(120, 't');
    AddItem(5, m);
    // The item is put in the record buffer and fetched by its key, so the change form opens on it.
    Scripting_File().rec() = Items()[0];
    ASSERT_EQ(Scripting_File().TryFetch(ScriptingDef().key("SCR:KeyID")), data::kLevelBenign);
    QWidget* form = OpenForm(kChangeRecord, "Edit Script Action");
    ASSERT_NE(form, nullptr);
    Ok(form);
    ASSERT_EQ(response_, kRequestCompleted);
    // Opening the form and pressing OK must give back both texts whole.
    EXPECT_EQ(Items()[0].DDEApplicationName.str(), m.DDEApplicationName.str());
    EXPECT_EQ(Items()[0].DDEApplicationTopic.str(), m.DDEApplicationTopic.str());
}

TEST_F(ScriptEditWindowsTest, AnItemLeftOnOtherIsRefusedAndATaskWithoutIDCannotStore) {
    AddItem(5, Item("Other"));
    Scripting_File().rec() = Items()[0];
    ASSERT_EQ(Scripting_File().TryFetch(ScriptingDef().key("SCR:KeyID")), data::kLevelBenign);
    QWidget* form = OpenForm(kChangeRecord, "Edit Script Action");
    ASSERT_NE(form, nullptr);
    // OK is clicked directly rather than through Ok, because the form has to stay open after the
    // refusal.
    ButtonText(form, "&OK")->click();
    // Gives the refusal message time to show before it is checked.
    test::Pump(100);
    EXPECT_TRUE(responder_.sawText("\"Other\" script item not recorded correctly.  Re-enter."));
    EXPECT_TRUE(form->isVisible());
    ButtonText(form, "Cancel")->click();
    // Cancel ends the request; the wait lets the response arrive before the next form opens.
    test::WaitFor([&] { return response_ != 0; });

    // A task with ID 0 cannot take script items, so the new form warns and disables OK.
    Schedule_File().rec().ID = 0;
    form = OpenForm(kInsertRecord, "New Script Action");
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(responder_.sawText("Unable to attach script to scheduled item.  Schedule ID is 0."));
    EXPECT_FALSE(ButtonText(form, "&OK")->isEnabled());
    ButtonText(form, "Cancel")->click();
    test::WaitFor([&] { return response_ != 0; });
    // Nothing was stored under ID 0.
    EXPECT_EQ(Items(0).size(), 0u);
}

TEST_F(ScriptEditWindowsTest, ListPlacesNewAndCopiedItemsAfterTheHighlightedOneMovesAndRenumbers) {
    for (const char* a : {"one", "two", "three", "four", "five"}) {
        Scripting s = Item("Set Value");
        s.Path = a;
        AddItem(5, s);
    }
    // Opens the list for the current task; its title carries the task name and Command.
    scriptedit::BrowseScripting();
    QWidget* list = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (list = WindowTitled("Scripting - General: Weekly report N/A")) != nullptr; }));
    // The empty Command was stored as "N/A" when the list opened.
    EXPECT_EQ(Schedule_File().rec().Command, "N/A");
    auto* view = list->findChild<QTableView*>();
    // Each item as its sequence and Path, in stored order, for example "1one 2two ".
    auto path = [&] {
        std::string s;
        for (const Scripting& i : Items()) s += std::to_string(i.Sequence) + i.Path.str() + " ";
        return s;
    };
    // Row 1 is "two", so the new item goes right after it and everything below moves down one.
    view->selectRow(1);
    test::Pump();
    ButtonText(list, "&New")->click();
    QWidget* form = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (form = WindowTitled("New Script Action")) != nullptr; }));
    qobject_cast<QRadioButton*>(ButtonText(form, "Set Value"))->click();
    OnTab<QLineEdit>(form)[0]->setText("new");
    ButtonText(form, "&OK")->click();
    ASSERT_TRUE(test::WaitFor([&] { return Items().size() == 6; }));
    // Lets the list finish renumbering before the sequences are read.
    test::Pump(100);
    EXPECT_EQ(path(), "1one 2two 3new 4three 5four 6five ");

    // Row 5 is "five"; Top moves it to the first place and renumbers the rest from 2.
    view->selectRow(5);
    test::Pump();
    ButtonText(list, "Top")->click();
    test::Pump();
    EXPECT_EQ(path(), "1five 2one 3two 4new 5three 6four ");

    // Row 1 is now "one"; the answer is set before Delete so the confirmation it asks for is met
    // with Yes.
    view->selectRow(1);
    test::Pump();
    responder_.Answer(kButtonYes);
    ButtonText(list, "&Delete")->click();
    ASSERT_TRUE(test::WaitFor([&] { return (form = WindowTitled("Delete Script Action")) != nullptr; }));
    ButtonText(form, "&OK")->click();
    // Deleting the item at sequence 2 renumbers the rest, so "two" moves from 3 to 2.
    ASSERT_TRUE(test::WaitFor([&] { return Items().size() == 5 && Items()[1].Sequence == 2; }));
    EXPECT_EQ(path(), "1five 2two 3new 4three 5four ");

    // Copy of the last item: an identical item right after it.
    view->selectRow(4);
    test::Pump();
    ButtonText(list, "Cop&y")->click();
    ASSERT_TRUE(test::WaitFor([&] { return (form = WindowTitled("New Script Action")) != nullptr; }));
    ButtonText(form, "&OK")->click();
    ASSERT_TRUE(test::WaitFor([&] { return Items().size() == 6; }));
    EXPECT_EQ(path(), "1five 2two 3new 4three 5four 6four ");
    EXPECT_EQ(Items()[5].Action, "Set Value");
}

// The list's own popup items in order ("-" for a separator), "~" before an
// item that is off.
std::vector<std::string> OwnPopupItems(QWidget* list) {
    std::vector<PopupItem> seen;
    InstallPopupResponder([&](const std::vector<PopupItem>& items) {
        seen = items;
        return 0;
    });
    auto* view = list->findChild<QTableView*>();
    // A right click at (5, 5) in the table, with the matching global position.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), view->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view, &menu);
    // Removes the recorder so later popups are answered normally again.
    InstallPopupResponder({});
    std::vector<std::string> own;
    bool started = false;
    for (const PopupItem& i : seen) {
        // Items before "&Template" are not the list's own; from there at most ten are kept.
        started = started || i.text == "&Template";
        // Example: a separator gives "-", a disabled Copy gives "~Cop&y".
        if (started && own.size() < 10) own.push_back(i.separator ? "-" : (i.enabled ? "" : "~") + i.text);
    }
    return own;
}

TEST_F(ScriptEditWindowsTest, ListPopupOffersTemplateEditAsTextAndCopyBetweenSeparators) {
    scriptedit::BrowseScripting();
    QWidget* list = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (list = WindowTitled("Scripting - General: Weekly report N/A")) != nullptr; }));
    // Empty: Copy is off, as its button is.
    EXPECT_EQ(OwnPopupItems(list), (std::vector<std::string>{"&Template", "-", "Edit as &Text", "-", "&Print", "-",
                                                             "&Import", "E&xport", "~Cop&y", "&New"}));
    AddItem(5, Item("Set Value"));
    // The list is closed and opened again so it shows the item just added.
    ButtonText(list, "Cl&ose")->click();
    ASSERT_TRUE(test::WaitFor([&] { return WindowTitled("Scripting - General: Weekly report N/A") == nullptr; }));
    scriptedit::BrowseScripting();
    ASSERT_TRUE(test::WaitFor([&] { return (list = WindowTitled("Scripting - General: Weekly report N/A")) != nullptr; }));
    EXPECT_EQ(OwnPopupItems(list), (std::vector<std::string>{"&Template", "-", "Edit as &Text", "-", "&Print", "-",
                                                             "&Import", "E&xport", "Cop&y", "&New"}));
    // Copy from the popup copies the highlighted item.
    InstallPopupResponder([](const std::vector<PopupItem>& items) {
        for (const PopupItem& i : items)
            if (i.text == "Cop&y") return i.number;
        return 0;
    });
    auto* view = list->findChild<QTableView*>();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), view->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view, &menu);
    InstallPopupResponder({});
    QWidget* form = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (form = WindowTitled("New Script Action")) != nullptr; }));
    ButtonText(form, "&OK")->click();
    ASSERT_TRUE(test::WaitFor([&] { return Items().size() == 2; }));
    EXPECT_EQ(Items()[1].Action, "Set Value");
}

TEST_F(ScriptEditWindowsTest, ThePrintedScriptReadsBackFromPdf) {
    Scripting keys = Item("Send Keys");
    keys.Keystrokes = "abc";
    AddItem(5, keys);
    Scripting set = Item("Set Value");
    set.Path = "NAME";
    set.Command = "value";
    AddItem(5, set);
    const std::string text =
        test::PrintedText(scriptedit::MakeScriptReport(5, "Weekly report"), (dir_ / "script.pdf").string(), responder_);
    EXPECT_NE(text.find("Weekly report"), std::string::npos) << text;
    EXPECT_NE(text.find("Send Keys"), std::string::npos) << text;
    // The first ten characters of the first item's description must appear in the printed text.
    EXPECT_NE(text.find(DescribeScriptItem(Items()[0]).substr(0, 10)), std::string::npos) << text;
    EXPECT_NE(text.find("Set Value"), std::string::npos) << text;
    // Items print in sequence order.
    EXPECT_LT(text.find("Send Keys"), text.find("Set Value"));
}

// An item another writer changed while its form was open: OK writes nothing,
// says "Record Was Not Updated" and shows the stored item (it kept the typed
// values, so a second OK wrote over the other writer); the second OK then
// stores what the form shows.
TEST_F(ScriptEditWindowsTest, AnItemChangedWhileItsFormIsOpenIsShownAsStored) {
    for (const char* a : {"one", "two", "three"}) {
        Scripting s = Item("Set Value");
        s.Path = a;
        AddItem(5, s);
    }
    scriptedit::BrowseScripting();
    QWidget* list = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (list = WindowTitled("Scripting - General: Weekly report N/A")) != nullptr; }));
    auto* view = list->findChild<QTableView*>();
    view->selectRow(1);
    test::Pump();
    ButtonText(list, "&Edit")->click();
    QWidget* form = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (form = WindowTitled("Edit Script Action")) != nullptr; }));
    ASSERT_EQ(OnTab<QLineEdit>(form)[0]->text(), "two");
    {
        // A second procedure thread with its own table buffer plays the other writer, so its
        // change does not pass through the open form.
        const int other = NewProcedureThreadNumber();
        ProcedureThreadScope scope(other);
        data::Table& t = data::TableOf(ScriptingDef());
        // Set(nullptr) starts a scan from the first record; Next returns 0 while there are records
        // left.
        ASSERT_EQ(t.Set(nullptr), 0);
        while (t.Next() == 0)
            if (t.Rec<Scripting>().Path.str() == "two") {
                t.Rec<Scripting>().Path = "other";
                ASSERT_EQ(t.Put(), 0);
                break;
            }
    }
    // The form now holds a value that differs from both the one loaded and the one stored.
    OnTab<QLineEdit>(form)[0]->setText("mine");
    // Counts the messages shown so far, so the single new one can be found.
    const size_t shown = responder_.shown().size();
    ButtonText(form, "&OK")->click();
    test::Pump(30);
    // Exactly one message follows the first OK.
    ASSERT_EQ(responder_.shown().size(), shown + 1);
    EXPECT_EQ(responder_.shown().back().request.title, "Record Was Not Updated");
    ASSERT_TRUE(form->isVisible());
    // The form has reloaded the stored value, so the typed "mine" is gone.
    EXPECT_EQ(OnTab<QLineEdit>(form)[0]->text(), "other");
    auto paths = [&] {
        std::string p;
        for (const Scripting& i : Items()) p += i.Path.str() + " ";
        return p;
    };
    // The first OK wrote nothing: the other writer's value stays.
    EXPECT_EQ(paths(), "one other three ");
    ButtonText(form, "&OK")->click();
    ASSERT_TRUE(test::WaitFor([&] { return WindowTitled("Edit Script Action") == nullptr; }));
    EXPECT_EQ(paths(), "one other three ");
}

TEST_F(ScriptEditWindowsTest, ClearAllAsksThenDeletesALongScriptAndShowsAFailureHalfWay) {
    // One transaction for the set-up.
    ASSERT_EQ(Scripting_File().UseFile(), 0);
    ASSERT_EQ(data::Logout({&Scripting_File().File()}), 0);
    for (int i = 1; i <= 1000; ++i) {
        Scripting s = Item("Send Keys");
        s.ID = 5;
        s.Sequence = i;
        ASSERT_EQ(InsertScriptItemAt(s), 0);
    }
    ASSERT_EQ(data::Commit(), 0);
    Scripting other = Item("Wait");
    // An item of another task, 6, must survive clearing task 5.
    AddItem(6, other);
    // With No the callback reports false and nothing is deleted.
    responder_.Answer(kButtonNo);
    bool cleared = true;
    scriptedit::ClearAllScriptItems([&](bool c) { cleared = c; });
    EXPECT_FALSE(cleared);
    EXPECT_EQ(Items().size(), 1000u);
    responder_.Answer(kButtonYes);
    int done = 0;
    // done stays 0 until the callback runs, then 1 means cleared and 2 means not.
    scriptedit::ClearAllScriptItems([&](bool c) { done = c ? 1 : 2; });
    // Deleting 1000 items may take long, so the wait allows up to 60 seconds.
    ASSERT_TRUE(test::WaitFor([&] { return done != 0; }, 60000));
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(responder_.sawText("Delete all script items for the current task?"));
    EXPECT_EQ(Items().size(), 0u);
    EXPECT_EQ(Items(6).size(), 1u);

    // A delete that fails half-way: the progress window stays with the
    // failure until it is read, and the items not reached stay.
    ASSERT_EQ(data::Logout({&Scripting_File().File()}), 0);
    for (int i = 1; i <= 1000; ++i) {
        Scripting s = Item("Send Keys");
        s.ID = 5;
        s.Sequence = i;
        ASSERT_EQ(InsertScriptItemAt(s), 0);
    }
    ASSERT_EQ(data::Commit(), 0);
    // The trigger goes on the file's own database connection, where the delete runs.
    auto db = Scripting_File().File().impl().database();
    // The table name is the part of storedAs after "\!".
    const std::string stored = ScriptingDef().storedAs;
    // The trigger aborts the delete of the row whose Sequence is 500.
    ASSERT_EQ(db->Exec("CREATE TEMP TRIGGER fail_delete BEFORE DELETE ON main.\"" +
                       stored.substr(stored.find("\\!") + 2) +
                       "\" WHEN old.Sequence = 500 BEGIN SELECT RAISE(ABORT, 'injected failure'); END"),
              0);
    responder_.Answer(kButtonYes);
    done = 0;
    scriptedit::ClearAllScriptItems([&](bool c) { done = c ? 1 : 2; });
    QAbstractButton* close = nullptr;
    // The process counts as finished only once its Close button shows, since the window stays
    // until the failure is read.
    ASSERT_TRUE(test::WaitFor(
        [&] {
            QWidget* w = WindowTitled("Processing Records");
            return w && (close = ButtonText(w, "Cl&ose")) != nullptr && close->isVisible();
        },
        60000));
    close->click();
    ASSERT_TRUE(test::WaitFor([&] { return done != 0; }));
    EXPECT_EQ(done, 2);
    // Items 1 to 499 went before the abort, so 1000 − 499 = 501 are left, 500 to 1000.
    EXPECT_EQ(Items().size(), 501u);
}

}  // namespace
}  // namespace kr

namespace kr {
namespace {

// The progress window of a whole-script process, once it shows.
QWidget* ProgressWindow(const char* userText) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* user = w->findChild<QLabel*>("userText");
        if (w->isVisible() && w->windowTitle() == "Processing Records" && user && user->text() == userText) return w;
    }
    return nullptr;
}

TEST_F(ScriptEditWindowsTest, ALongCopyShowsItsProgressAndCancelKeepsTheItemsCopiedWhole) {
    // Whole-script processes show their progress in this window.
    scriptedit::InstallScriptProcessWindow();
    constexpr int kItems = 1500;
    // The 1500 items are added straight to the file between Begin and End.
    ScriptBatch batch;
    batch.Begin();
    for (int i = 1; i <= kItems; ++i) {
        Scripting s;
        s.ID = 5;
        s.Sequence = i;
        s.Action = "Send Keys";
        s.Keystrokes = "keys " + std::to_string(i);
        s.FocusOnWindow = "Window " + std::to_string(i);
        Scripting_File().rec() = s;
        ASSERT_EQ(Scripting_File().File().Add(), 0);
    }
    batch.End();

    // Cancel once the window has shown some progress.
    bool shown = false;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        QWidget* w = ProgressWindow("Copying Script");
        if (!w) return;
        shown = true;
        if (w->findChild<QLabel*>("percent")->text() == "0% Completed") return;
        w->findChild<QPushButton*>("cancel")->click();
        cancel.stop();
    });
    cancel.start(5);
    // The timer fires during CopyScript, so the copy runs the event loop while it works.
    EXPECT_EQ(CopyScript(5, 9), ProcessState::Cancelled);
    cancel.stop();
    EXPECT_TRUE(shown);
    const std::vector<Scripting> copied = Items(9);
    // Cancel came part way: some items but not all were copied.
    EXPECT_GT(copied.size(), 0u);
    EXPECT_LT(copied.size(), static_cast<size_t>(kItems));
    // Copied items are numbered 1, 2, ... without gaps, and each carries all its fields.
    for (size_t i = 0; i < copied.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(copied[i].Sequence, static_cast<int32_t>(i + 1));
        EXPECT_EQ(copied[i].Action.str(), "Send Keys");
        EXPECT_EQ(copied[i].Keystrokes.str(), "keys " + n);
        EXPECT_EQ(copied[i].FocusOnWindow.str(), "Window " + n);
    }
    // The source script is left whole.
    EXPECT_EQ(Items(5).size(), static_cast<size_t>(kItems));
    // The window is gone once the copy returns.
    EXPECT_EQ(ProgressWindow("Copying Script"), nullptr);

    // The delete runs in the same window, here to its end.
    bool deleting = false;
    QTimer watch;
    // Records whether the delete window appeared at any time during DeleteScript.
    QObject::connect(&watch, &QTimer::timeout, [&] { deleting = deleting || ProgressWindow("Deleting Script"); });
    watch.start(5);
    EXPECT_EQ(DeleteScript(9), ProcessState::Finished);
    watch.stop();
    EXPECT_TRUE(deleting);
    EXPECT_TRUE(Items(9).empty());
    EXPECT_EQ(Items(5).size(), static_cast<size_t>(kItems));
}

TEST_F(ScriptEditWindowsTest, ACancelledDeleteOfANewTasksItemsKeepsItsPlaceholder) {
    scriptedit::InstallScriptProcessWindow();
    ScriptBatch batch;
    batch.Begin();
    for (int i = 1; i <= 1500; ++i) {
        Scripting s;
        s.ID = 5;
        s.Sequence = i;
        s.Action = "Wait";
        Scripting_File().rec() = s;
        ASSERT_EQ(Scripting_File().File().Add(), 0);
    }
    batch.End();
    // A new task copied from task 5: its ID reserved, the script copied.
    Schedule_File().rec() = Schedule();
    const int32_t id = tasks::ReserveTaskID();
    ASSERT_NE(id, 0);
    // The new task gets a full copy of task 5's 1500 items.
    ASSERT_EQ(CopyScript(5, id), ProcessState::Finished);
    ASSERT_EQ(Items(id).size(), 1500u);

    // Its insert is cancelled, and so is the delete of its items.
    QTimer cancel;
    // Cancels the delete of the new task's items once it has made some progress.
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        QWidget* w = ProgressWindow("Deleting Script");
        if (!w || w->findChild<QLabel*>("percent")->text() == "0% Completed") return;
        w->findChild<QPushButton*>("cancel")->click();
        cancel.stop();
    });
    cancel.start(5);
    // Releasing the reserved task deletes its items; the timer cancels that delete part way.
    tasks::ReleaseReservedTask(id);
    cancel.stop();
    const size_t left = Items(id).size();
    EXPECT_GT(left, 0u);
    EXPECT_LT(left, 1500u);
    // The placeholder stays, disabled, so the items left are never handed
    // to the next new task.
    bool kept = false;
    // Looks up the new task's schedule record by its ID and notes whether it is disabled.
    data::TableOf(ScheduleDef()).ForEachMatch(ScheduleDef().key("SCH:KeyID"), {ScheduleDef().field("SCH:ID")},
                                              {Value(id)}, [&](int64_t, const void* r) {
                                                  kept = static_cast<const Schedule*>(r)->Disabled == 1;
                                                  return true;
                                              });
    EXPECT_TRUE(kept);
    // Reset again, so the next reservation starts from a default record.
    Schedule_File().rec() = Schedule();
    // The kept placeholder still holds its ID, so a new reservation gets a different one.
    EXPECT_NE(tasks::ReserveTaskID(), id);
}

}  // namespace
}  // namespace kr
