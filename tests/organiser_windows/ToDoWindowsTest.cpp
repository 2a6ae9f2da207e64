// The to-do list and its form offscreen over a real data file: a new item's
// defaults and numbers, the done toggle, the priority check, the category
// pick, an item another program adds and the hand-over to a message task.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

#include "../ui/MnemonicCheck.h"
#include "../ui/TableWindowsFixture.h"
#include "dictionary/Dictionary.h"
#include "dictionary/Settings.h"
#include "organiser/windows/ToDoWindows.h"
#include "platform/data/Table.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Services.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/ProcedureThread.h"
#include "scheduler/TaskMessage.h"

namespace kr::organiser {
namespace {

using test::Pump;
using test::WaitFor;

// Fixture for the to-do window tests. Each test starts with an empty to-do table, the three
// categories General, Home and Work, user "ann", and the clock fixed by the constructor. Windows
// are opened with OpenList and driven through the helpers, and the tests read back what was stored
// with Items and Find. OpenList must run before Rows, Cell or SelectRow, because those use list_.
class ToDoWindowsTest : public test::TableWindowsTest {
protected:
    // Tests compare stored stamps with exactly this date and time, and move it later with
    // clock_.Set.
    ToDoWindowsTest() : TableWindowsTest(MakeDate(3, 4, 2025), MakeTime(9, 30)) {}
    void SetUp() override {
        TableWindowsTest::SetUp();
        // Both tables must be created and open before the category records below can be added.
        CreateAndOpen({&todo(), &cat()});
        // Added in this order. The pick test selects row 2 of the category list and expects
        // "Work".
        for (const char* c : {"General", "Home", "Work"}) {
            // Clearing first keeps the previous category's fields out of the next record.
            cat().Clear();
            cat().Rec<Categories>().Category = c;
            ASSERT_EQ(cat().Add(), 0);
        }
        // New items are expected to carry "ann" as NetworkUser, and the multi-user list title
        // names this user.
        Options().UserID = "ann";
    }
    void TearDown() override {
        // The base teardown runs first. The wizard, the popup responder and MultiUser are then
        // reset so a test that set them leaves nothing behind for the next one.
        TableWindowsTest::TearDown();
        SetMessageWizard({});
        InstallPopupResponder({});
        Options().MultiUser = 0;
    }
    static data::Table& todo() { return data::TableOf(TodoDef()); }
    static data::Table& cat() { return data::TableOf(CategoriesDef()); }
    static void Type(QWidget* w, const char* name, const std::string& text) { TypeInto(w, name, text); }
    // Writes straight into the table, so the form's defaults are not applied. Priority is narrowed
    // to uint8_t, so values above 255 wrap. A failed ASSERT here returns only from this helper,
    // not from the test.
    void AddItem(const std::string& what, const std::string& category, int priority = 5) {
        todo().Clear();
        Todo& t = todo().Rec<Todo>();
        t.ToDo = what;
        t.Category = category;
        t.Priority = static_cast<uint8_t>(priority);
        ASSERT_EQ(todo().Add(), 0);
    }
    // Collects items by walking the category key once for each of the three categories, in that
    // order. An item whose category is not one of them is never returned.
    static std::vector<Todo> Items() {
        std::vector<Todo> out;
        std::vector<int64_t> rows;
        for (const char* c : {"General", "Home", "Work"})
            todo().ForEachMatch(TodoDef().key("TDO:KeyCategory"), {TodoDef().field("TDO:Category")}, {Value(c)},
                                [&](int64_t, const void* r) {
                                    out.push_back(*static_cast<const Todo*>(r));
                                    return true;
                                });
        return out;
    }
    // Returns a pointer into items, or null when no description matches. It stays valid only while
    // that vector lives. Calls on the temporary from Items() use it within the same expression.
    static const Todo* Find(const std::vector<Todo>& items, const std::string& what) {
        for (const Todo& t : items)
            if (t.ToDo.str() == what) return &t;
        return nullptr;
    }
    // The titles the tests expect, "To Do Items" and "To Do List - ann", both begin with "To Do".
    QWidget* OpenList() {
        Start("BrowseToDoList", [] { BrowseToDoList(); });
        QWidget* w = WindowTitled("To Do");
        list_ = Child<QTableView>(w, "list");
        return w;
    }
    // -1 tells "no list opened" apart from an empty list, which gives 0.
    int Rows() const { return list_ ? list_->model()->rowCount() : -1; }
    // Reads the displayed text. The tests use column 2 for the description, 3 for the category and
    // 4 for the completion.
    QString Cell(int row, int column) const { return list_->model()->index(row, column).data().toString(); }
    void SelectRow(int row) {
        // Focus is given before selecting, and events are pumped afterwards, so the window can act
        // on the selection before the next click.
        list_->setFocus();
        list_->selectRow(row);
        Pump(20);
    }
    // Adds an item through the list's form: New, a description, OK.
    void NewItem(QWidget* list, const std::string& what) {
        Click(list, "insert");
        QWidget* f = WindowTitled("New To Do Item");
        ASSERT_NE(f, nullptr);
        Type(f, "todo", what);
        ASSERT_TRUE(OkCloses(f)) << Shown();
    }
    // Presses OK on a form and waits for it to close (it is deleted then).
    static bool OkCloses(QWidget* f) {
        QPointer<QWidget> p = f;
        Click(f, "ok");
        // QPointer becomes null once the form is deleted, so both closing paths count. It returns
        // false if neither happens before WaitFor gives up.
        return WaitFor([p] { return !p || !p->isVisible(); });
    }
    QTableView* list_ = nullptr;
};

TEST_F(ToDoWindowsTest, AltLettersOfTheListAndTheFormReachTheirControls) {
    QWidget* list = OpenList();
    ASSERT_NE(list, nullptr);
    // Each problem is a non-fatal failure, so every bad Alt letter is listed, not only the first.
    for (const std::string& problem : test::MnemonicProblems(list)) ADD_FAILURE() << "list: " << problem;
    Click(list, "insert");
    QWidget* f = WindowTitled("New To Do Item");
    ASSERT_NE(f, nullptr);
    for (const std::string& problem : test::MnemonicProblems(f)) ADD_FAILURE() << "form: " << problem;
}

TEST_F(ToDoWindowsTest, NewItemsGetGeneralPriorityFiveAndNumbersNeverReused) {
    // Added through the table, not the form. Buy milk still gets number 1 below, so this item does
    // not raise the numbering.
    AddItem("Old one", "Home");
    QWidget* w = OpenList();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "To Do Items");
    NewItem(w, "Buy milk");
    NewItem(w, "Call Bob");
    auto items = Items();
    ASSERT_EQ(items.size(), 3u);
    const Todo* milk = Find(items, "Buy milk");
    ASSERT_NE(milk, nullptr);
    EXPECT_EQ(milk->Category, "General");
    EXPECT_EQ(milk->Priority, 5);
    EXPECT_EQ(milk->NetworkUser, "ann");
    EXPECT_EQ(milk->LastChangeDate, MakeDate(3, 4, 2025));
    // Two items are saved through the form, so the numbers are 1 and then 2.
    EXPECT_EQ(milk->OriginalID, 1);
    EXPECT_EQ(Find(items, "Call Bob")->OriginalID, 2);
    EXPECT_EQ(Rows(), 3);

    // Delete "Buy milk" through the form, then add one more: its number
    // follows the highest, not the count of rows.
    for (int r = 0; r < Rows(); ++r)
        if (Cell(r, 2) == "Buy milk") SelectRow(r);
    Click(w, "del");
    QWidget* f = WindowTitled("Delete To Do Item");
    ASSERT_NE(f, nullptr);
    // Either a read-only or a disabled field counts as "shown but not editable".
    EXPECT_TRUE(Child<QLineEdit>(f, "todo")->isReadOnly() || !Child<QLineEdit>(f, "todo")->isEnabled());
    Click(f, "ok");
    // The deletion is waited for rather than checked at once.
    ASSERT_TRUE(WaitFor([&] { return Rows() == 2; })) << Shown();
    NewItem(w, "Pay rent");
    // After the delete, the highest stored number is 2, so Pay rent gets 2 + 1 = 3 and the freed 1
    // is not used again.
    EXPECT_EQ(Find(Items(), "Pay rent")->OriginalID, 3);
}

TEST_F(ToDoWindowsTest, ButtonsThatNeedARowWaitForTheFirstItem) {
    QWidget* w = OpenList();
    ASSERT_NE(w, nullptr);
    // With no rows, the toggle, change and delete buttons must be greyed.
    for (const char* name : {"toggle0", "change", "del"})
        EXPECT_FALSE(Child<QPushButton>(w, name)->isEnabled()) << name;
    NewItem(w, "Water plants");
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
    for (const char* name : {"toggle0", "change", "del"})
        EXPECT_TRUE(Child<QPushButton>(w, name)->isEnabled()) << name;
}

TEST_F(ToDoWindowsTest, ToggleStampsTheCompletionAndTogglingBackKeepsIt) {
    AddItem("Water plants", "General");
    QWidget* w = OpenList();
    ASSERT_NE(w, nullptr);
    SelectRow(0);
    // The first toggle stamps the completion with the fixed start date and 9:30.
    Click(w, "toggle0");
    Todo t = Items()[0];
    EXPECT_EQ(t.Done, 1);
    EXPECT_EQ(t.CompletionDate, MakeDate(3, 4, 2025));
    EXPECT_EQ(t.CompletionTime, MakeTime(9, 30));
    EXPECT_FALSE(Cell(0, 4).isEmpty());  // the list shows the completion

    // The clock moves to MakeDate(3, 5, 2025) 10:00. Toggling back must leave the earlier stamp of
    // MakeDate(3, 4, 2025) 9:30 untouched.
    clock_.Set(MakeDate(3, 5, 2025), MakeTime(10, 0));
    SelectRow(0);
    Click(w, "toggle0");
    t = Items()[0];
    EXPECT_EQ(t.Done, 0);
    EXPECT_EQ(t.CompletionDate, MakeDate(3, 4, 2025));
    EXPECT_EQ(t.CompletionTime, MakeTime(9, 30));
}

TEST_F(ToDoWindowsTest, PriorityElevenIsRefusedWithTheFocusKept) {
    QWidget* w = OpenList();
    ASSERT_NE(w, nullptr);
    Click(w, "insert");
    QWidget* f = WindowTitled("New To Do Item");
    ASSERT_NE(f, nullptr);
    Type(f, "todo", "Too urgent");
    Type(f, "priority", "11");
    // Priority 11 is out of range, so OK must keep the form open, keep the focus on the field,
    // show the range message and store nothing.
    Click(f, "ok");
    Pump(50);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Child<QLineEdit>(f, "priority"));
    EXPECT_NE(Shown().find("between 1 and 10"), std::string::npos) << Shown();
    EXPECT_TRUE(Items().empty());
    // Ten is accepted.
    Type(f, "priority", "10");
    ASSERT_TRUE(OkCloses(f)) << Shown();
    ASSERT_EQ(Items().size(), 1u);
    EXPECT_EQ(Items()[0].Priority, 10);

    // Ctrl+' in the next form brings back the focused field of the last
    // item saved.
    Click(w, "insert");
    f = WindowTitled("New To Do Item");
    ASSERT_NE(f, nullptr);
    auto* priority = Child<QLineEdit>(f, "priority");
    // A fresh form starts at the default of 5, whatever the last saved item had.
    EXPECT_EQ(priority->text(), "5");
    priority->setFocus();
    // Ctrl+' is pressed on the focused priority field and must bring back 10 from the item saved
    // just before.
    QTest::keyClick(priority, Qt::Key_Apostrophe, Qt::ControlModifier);
    EXPECT_EQ(priority->text(), "10");
}

TEST_F(ToDoWindowsTest, DoneInTheFormStampsOnlyAnItemThatWasOpen) {
    AddItem("File taxes", "General");
    QWidget* w = OpenList();
    ASSERT_NE(w, nullptr);
    SelectRow(0);
    Click(w, "change");
    QWidget* f = WindowTitled("Edit To Do Item");
    ASSERT_NE(f, nullptr);
    Click(f, "done");
    // Ticking Done fills the completion date in the form at once, before OK.
    EXPECT_FALSE(Child<QLineEdit>(f, "date")->text().isEmpty());
    ASSERT_TRUE(OkCloses(f)) << Shown();
    EXPECT_EQ(Items()[0].CompletionDate, MakeDate(3, 4, 2025));
    // Saving through the form leaves the item with a nonzero number, even though it was added
    // straight into the table.
    EXPECT_NE(Items()[0].OriginalID, 0);

    // Already done when the form opens: un-ticking and ticking again keeps it.
    clock_.Set(MakeDate(3, 9, 2025), MakeTime(11, 0));
    SelectRow(0);
    Click(w, "change");
    f = WindowTitled("Edit To Do Item");
    Click(f, "done");
    Click(f, "done");
    ASSERT_TRUE(OkCloses(f)) << Shown();
    EXPECT_EQ(Items()[0].Done, 1);
    EXPECT_EQ(Items()[0].CompletionDate, MakeDate(3, 4, 2025));
}

TEST_F(ToDoWindowsTest, PickedCategoryNarrowsTheCategoryTabAndIsTheNextDefault) {
    AddItem("Report", "Work");
    AddItem("Slides", "Work");
    AddItem("Dishes", "Home");
    QWidget* w = OpenList();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Rows(), 3);
    // Tab index 3 is the category tab this test narrows. The list shows 3 rows before the pick.
    Child<QTabWidget>(w, "sheet")->setCurrentIndex(3);
    Pump(20);
    Click(w, "pick");
    QWidget* s = WindowTitled("Select a Category");
    ASSERT_NE(s, nullptr);
    auto* cats = Child<QTableView>(s, "list");
    cats->setFocus();
    // Row 2 is Work in the General, Home, Work order.
    cats->selectRow(2);  // General, Home, Work
    Pump(20);
    Click(s, "select");
    // Only Report and Slides remain, so the list narrows from 3 rows to 2.
    ASSERT_TRUE(WaitFor([&] { return Rows() == 2; })) << Rows();
    EXPECT_EQ(Cell(0, 3), "Work");
    EXPECT_EQ(Cell(1, 3), "Work");

    NewItem(w, "Budget");
    // The picked category becomes the new item's default, so the narrowed list grows to 3.
    EXPECT_EQ(Find(Items(), "Budget")->Category, "Work");
    EXPECT_EQ(Rows(), 3);

    // Back on the Done tab every item shows again.
    Child<QTabWidget>(w, "sheet")->setCurrentIndex(0);
    Pump(20);
    // Index 0 shows all four items: the three added directly plus Budget.
    EXPECT_EQ(Rows(), 4);
}

TEST_F(ToDoWindowsTest, ItemFromTheMessageProgramShowsAfterTheRefreshAndSecondStartBringsItForward) {
    QWidget* w = OpenList();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Rows(), 0);
    TaskMessageCopy m;
    m.Title = "Dentist";
    m.Message = "Book a check-up";
    std::string error;
    // The item is written while the list is already open. The list still shows 0 rows until the
    // second start below.
    ASSERT_EQ(AddMessageToToDo(m, &error), 0) << error;
    // A second start brings the open list forward and refreshes it; no
    // second list opens.
    Start("BrowseToDoList", [] { BrowseToDoList(); });
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; })) << Rows();
    EXPECT_EQ(Cell(0, 2), "Dentist");
    EXPECT_EQ(Cell(0, 3), "General");
    // Counts visible top-level windows with the list's title. Exactly one must remain.
    int lists = 0;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible() && t->windowTitle() == "To Do Items") ++lists;
    EXPECT_EQ(lists, 1);
}

TEST_F(ToDoWindowsTest, TransferToScheduleHandsTheItemToTheMessageWizard) {
    AddItem("Renew passport", "Home", 3);
    std::optional<Schedule> handed;
    SetMessageWizard([&](const Schedule& s) { handed = s; });
    // With multi-user on, the title ends in the user name, so "To Do List - ann" is expected.
    Options().MultiUser = 1;  // the title names the user
    QWidget* w = OpenList();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "To Do List - ann");
    SelectRow(0);
    bool transferEnabled = false;
    // The responder receives the popup's entries, notes whether the transfer entry is enabled, and
    // returns its number to choose it. Returning 0 chooses nothing.
    InstallPopupResponder([&](const std::vector<PopupItem>& items) {
        for (const PopupItem& i : items)
            if (i.text == "Transfer to Schedule") {
                transferEnabled = i.enabled;
                return i.number;
            }
        return 0;
    });
    // The mouse popup is aimed at the centre of row 0, column 2, so it is raised over the selected
    // item.
    const QPoint at = list_->visualRect(list_->model()->index(0, 2)).center();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list_->mapToGlobal(at));
    QApplication::sendEvent(list_, &menu);
    EXPECT_TRUE(transferEnabled);
    ASSERT_TRUE(WaitFor([&] { return handed.has_value(); })) << Shown();
    EXPECT_EQ(handed->Description, "Renew passport");
    EXPECT_EQ(handed->Category, "Home");
    EXPECT_NE(handed->Message.find("Priority 3"), std::string::npos);
    // The handed schedule is dated one day after the fixed start date, and its message carries the
    // item's priority 3.
    EXPECT_EQ(handed->Date, MakeDate(3, 4, 2025) + 1);
}

}  // namespace
}  // namespace kr::organiser

namespace kr::organiser {
namespace {

// A list that opened empty offers "Transfer to Schedule" and the toggle
// in its popup once the first item is added, and greys them again when the
// last one is deleted.
TEST_F(ToDoWindowsTest, PopupOffersTheRowItemsOnceTheFirstItemIsAdded) {
    // A do-nothing wizard is installed. The responder below only records the entries' states and
    // returns 0, so no entry ever runs.
    SetMessageWizard([](const Schedule&) {});
    QWidget* w = OpenList();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(Rows(), 0);
    std::map<std::string, bool> enabled;
    InstallPopupResponder([&](const std::vector<PopupItem>& items) {
        for (const PopupItem& i : items) enabled[i.text] = i.enabled;
        return 0;
    });
    const auto ask = [&] {
        enabled.clear();
        // A keyboard popup at (5, 5) needs no row under the point, so it also works while the list
        // is empty.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(5, 5), list_->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(list_, &menu);
        Pump(20);
    };
    ask();
    // The map's operator[] gives false for an entry that is not offered at all. Each EXPECT_FALSE
    // here therefore also passes if the entry is missing.
    EXPECT_FALSE(enabled["Transfer to Schedule"]);
    NewItem(w, "Renew passport");
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
    ask();
    EXPECT_TRUE(enabled["Transfer to Schedule"]);
    EXPECT_TRUE(enabled["&Toggle Done Status"]);
    SelectRow(0);
    Click(w, "del");
    QWidget* f = WindowTitled("Delete To Do Item");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(OkCloses(f));
    // The popup is asked again only after the last row has gone, so it reflects the empty list.
    ASSERT_TRUE(WaitFor([&] { return Rows() == 0; })) << Shown();
    ask();
    EXPECT_FALSE(enabled["Transfer to Schedule"]);
    EXPECT_FALSE(enabled["&Toggle Done Status"]);
}

// An item changed by another program while its form is open: OK writes
// nothing over it, says "Record Was Not Updated" and shows the stored item;
// the history key brings back what was typed, and OK then stores that.
TEST_F(ToDoWindowsTest, ItemChangedWhileItsFormIsOpenIsShownAndTheTypedTextRecalled) {
    AddItem("Buy milk", "Home");
    QWidget* list = OpenList();
    ASSERT_NE(list, nullptr);
    SelectRow(0);
    Click(list, "change");
    QWidget* f = WindowTitled("Edit To Do Item");
    ASSERT_NE(f, nullptr) << Shown();
    Type(f, "todo", "Buy oat milk");

    // The other writer.
    ASSERT_EQ(todo().Set(TodoDef().key("TDO:KeyCategory")), 0);
    ASSERT_EQ(todo().Next(), 0);
    todo().Rec<Todo>().ToDo = "Buy milk today";
    ASSERT_EQ(todo().Put(), 0);

    // The count is taken before OK, so the check below needs exactly one new message, the
    // not-updated notice.
    const size_t before = responder_.shown().size();
    Click(f, "ok");
    Pump(20);
    ASSERT_EQ(responder_.shown().size(), before + 1) << Shown();
    EXPECT_EQ(responder_.shown().back().request.title, "Record Was Not Updated");
    ASSERT_TRUE(f->isVisible());
    auto* text = Child<QLineEdit>(f, "todo");
    // The form now shows the stored text, not what was typed.
    EXPECT_EQ(text->text(), "Buy milk today");
    EXPECT_EQ(Items()[0].ToDo, "Buy milk today");
    text->setFocus();
    // Ctrl+' on the description field brings back "Buy oat milk", the text typed before the
    // refused OK. The second OK then stores it.
    QTest::keyClick(text, Qt::Key_Apostrophe, Qt::ControlModifier);
    EXPECT_EQ(text->text(), "Buy oat milk");
    ASSERT_TRUE(OkCloses(f)) << Shown();
    EXPECT_EQ(Items()[0].ToDo, "Buy oat milk");
}

}  // namespace
}  // namespace kr::organiser

namespace kr::organiser {
namespace {

TEST_F(ToDoWindowsTest, NotesAndResolutionTheUserDidNotChangeAreStoredByteForByte) {
    AddItem("Call the bank", "Home");
    // Written by another program with CR LF line ends.
    ASSERT_EQ(todo().Set(TodoDef().key("TDO:KeyCategory")), 0);
    ASSERT_EQ(todo().Next(), 0);
    // Written with CR LF line ends through the table, so the form never sees how these fields were
    // produced.
    todo().Rec<Todo>().Notes = "Ask for:\r\n- the statement\r\n- the card\r\n";
    todo().Rec<Todo>().Resolution = "Done\r\nby phone";
    ASSERT_EQ(todo().Put(), 0);
    ASSERT_EQ(Items()[0].Resolution, "Done\r\nby phone");

    QWidget* list = OpenList();
    ASSERT_NE(list, nullptr);
    SelectRow(0);
    Click(list, "change");
    QWidget* f = WindowTitled("Edit To Do Item");
    ASSERT_NE(f, nullptr) << Shown();
    // Only the description is changed. The notes and the resolution must come back byte for byte,
    // with their CR LF intact.
    Type(f, "todo", "Call the bank today");
    ASSERT_TRUE(OkCloses(f)) << Shown();
    ASSERT_EQ(Items().size(), 1u);
    EXPECT_EQ(Items()[0].ToDo, "Call the bank today");
    EXPECT_EQ(Items()[0].Notes, "Ask for:\r\n- the statement\r\n- the card\r\n");
    EXPECT_EQ(Items()[0].Resolution, "Done\r\nby phone");

    // Changed by the user: stored as the editor holds it.
    SelectRow(0);
    Click(list, "change");
    f = WindowTitled("Edit To Do Item");
    ASSERT_NE(f, nullptr) << Shown();
    auto* notes = Child<QPlainTextEdit>(f, "notes");
    ASSERT_NE(notes, nullptr);
    // The notes are now edited, so they are stored as the editor holds them. The untouched
    // resolution keeps its CR LF.
    notes->setPlainText("Ask for the card");
    ASSERT_TRUE(OkCloses(f)) << Shown();
    EXPECT_EQ(Items()[0].Notes, "Ask for the card");
    EXPECT_EQ(Items()[0].Resolution, "Done\r\nby phone");
}

}  // namespace
}  // namespace kr::organiser
