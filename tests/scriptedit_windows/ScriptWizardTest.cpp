// The script wizard offscreen over real data files: a new task filled from a
// template, the When page's reactions and required fields, view and delete
// of an existing task, and the hot-key mode's Cancel that must keep the key's
// script.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>

#include "EnterSweep.h"
#include "UiTestSupport.h"
#include "dictionary/Dictionary.h"
#include "platform/data/Database.h"
#include "platform/data/TableImpl.h"
#include "platform/data/WriteFault.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Picture.h"
#include "dictionary/Settings.h"
#include "platform/runtime/IniFile.h"
#include "platform/runtime/Services.h"
#include "platform/ui/ProcedureThread.h"
#include "platform/ui/Requests.h"
#include "scriptedit/ScriptText.h"
#include "scriptedit/TemplateTokens.h"
#include "scriptedit/windows/ScriptWindows.h"
#include "tasks/windows/TaskWindows.h"
#include "tests/runner/RunnerTestSupport.h"

namespace kr {
namespace {

using test::WindowTitled;
using test::ButtonText;

// Collects the Action of every Scripting record whose SCR:ID equals taskID, read straight from the
// table through the SCR:KeyID key, with trailing padding clipped. The tests compare these lists
// both by size and by exact order, so the placement checks rely on the order in which ForEachMatch
// visits the records.
std::vector<std::string> ItemActions(int32_t taskID) {
    std::vector<std::string> out;
    TableOf(ScriptingDef()).ForEachMatch(ScriptingDef().key("SCR:KeyID"), {ScriptingDef().field("SCR:ID")},
                                         {Value(taskID)}, [&](int64_t, const void* rec) {
                                             // The record is cast to Scripting because the table
                                             // comes from ScriptingDef. Returning true keeps the
                                             // walk going, so every match is collected.
                                             out.push_back(ClipRight(static_cast<const Scripting*>(rec)->Action.str()));
                                             return true;
                                         });
    return out;
}

// Each test runs with the schedule, scripting and both template files open and the script windows
// registered. Message boxes go to a scripted responder, so a test can read what was shown.
class ScriptWizardTest : public test::RunnerFixture {
protected:
    void SetUp() override {
        RunnerFixture::SetUp();
        // An ASSERT inside SetUp ends the test before any window opens if one of the four files
        // fails to open.
        ASSERT_EQ(Schedule_File().Open(), data::kLevelBenign);
        ASSERT_EQ(Scripting_File().Open(), data::kLevelBenign);
        ASSERT_EQ(ScriptTemplates_File().Open(), data::kLevelBenign);
        ASSERT_EQ(ScriptTemplateDetails_File().Open(), data::kLevelBenign);
        scriptedit::RegisterScriptWindows();
    }
    void TearDown() override {
        // Windows close before their files, so no window is still up when the files it reads are
        // closed.
        test::CloseAllWindows();
        ScriptTemplateDetails_File().Close();
        ScriptTemplates_File().Close();
        Scripting_File().Close();
        Schedule_File().Close();
        RunnerFixture::TearDown();
    }
    // Inserts one template header, then reads the Wiz_ID that the insert assigned. It adds one
    // detail per action, with Sequence counting from 1, so {"Exit Script", "Exit Script"} gives
    // details 1 and 2 under the new Wiz_ID. A failed ASSERT here returns only from this helper.
    void AddTemplate(const char* description, std::vector<const char*> actions) {
        // Resetting the buffer keeps fields from an earlier insert out of the new template.
        ScriptTemplates_File().rec() = ScriptTemplates();
        ScriptTemplates_File().rec().Description = description;
        ASSERT_EQ(ScriptTemplates_File().Insert(), data::kLevelBenign);
        const int32_t wiz = ScriptTemplates_File().rec().Wiz_ID;
        int32_t seq = 0;
        for (const char* a : actions) {
            ScriptTemplateDetails d;
            d.Wiz_ID = wiz;
            d.Sequence = ++seq;
            d.Action = a;
            // UseFile must return 0 before the detail buffer and File().Add are used. It is
            // checked on every pass of the loop.
            ASSERT_EQ(ScriptTemplateDetails_File().UseFile(), 0);
            ScriptTemplateDetails_File().rec() = d;
            ASSERT_EQ(ScriptTemplateDetails_File().File().Add(), 0);
        }
    }
    // The new script task wizard, shown over the task it reserved (in the
    // task buffer).
    static QWidget* OpenNewWizard() {
        // With a zero request the wizard opens as the New wizard. The view and delete tests set
        // kViewRecord and kDeleteRecord instead.
        GlobalRequest() = 0;
        scriptedit::Wizard_Script();
        QWidget* w = nullptr;
        // The wizard may appear only after later events, so the title is polled. On timeout this
        // records a failure and returns null, which callers ASSERT against.
        EXPECT_TRUE(test::WaitFor([&] { return (w = WindowTitled("New Script Task Wizard")) != nullptr; }));
        return w;
    }
    // Picks the wizard's only template and adds it to the script.
    static void AddTheTemplate(QWidget* w) {
        // The list fills asynchronously. This helper expects exactly one template row.
        auto* templates = w->findChild<QTableView*>("templates");
        ASSERT_TRUE(test::WaitFor([&] { return templates->model()->rowCount() == 1; }));
        templates->selectRow(0);
        // Pumping delivers the selection before Add reads the highlighted template.
        test::Pump();
        // The wait below allows 60 s for the progress window to go away. If that window has not
        // appeared yet, the wait ends at once, so callers then wait for the rows or stored items
        // themselves.
        ButtonText(w, "&Add template to script")->click();
        // The items are added in the progress window.
        ASSERT_TRUE(test::WaitFor([] { return WindowTitled("Processing Records") == nullptr; }, 60000));
    }
    // messages_ is declared after responder_, so it is built after the responder it points to and
    // destroyed before it.
    ScriptedResponder responder_;
    ScopedMessageService messages_{&responder_};
};

TEST_F(ScriptWizardTest, MakesARunProgramTaskFromATemplate) {
    // Two identical actions let the item count alone show that the template was copied.
    AddTemplate("Two steps", {"Exit Script", "Exit Script"});
    EXPECT_TRUE(IsProcedureRegistered("Wizard:Script"));
    // No window has the template files open: the wizard's list must still
    // fetch the highlighted template.
    ScriptTemplateDetails_File().Close();
    // Both template files are now closed, while the wizard's template list must still work.
    ScriptTemplates_File().Close();
    // An answer of an earlier copy is asked again in a new wizard.
    TemplateAnswers::Global().Store("NAME", "Alice");
    // The answer is stored under "NAME" and looked up below as "Name". Once the New wizard is up,
    // Find must return false.
    QWidget* w = OpenNewWizard();
    EXPECT_FALSE(TemplateAnswers::Global().Find("Name"));
    ASSERT_NE(w, nullptr);
    // The wizard reserves its task before showing, so the new ID is already in the Schedule
    // buffer. Zero would mean nothing was reserved.
    const int32_t id = Schedule_File().rec().ID;
    ASSERT_NE(id, 0);
    auto* items = w->findChild<QTableView*>("items");
    // Enter goes on from the first page: Next, the default button, has the
    // focus rather than the template list.
    EXPECT_TRUE(test::WaitFor([&] { return ButtonText(w, "&Next")->hasFocus(); }));
    ASSERT_NO_FATAL_FAILURE(AddTheTemplate(w));
    ASSERT_TRUE(test::WaitFor([&] { return items->model()->rowCount() == 2; }));
    // The count is checked both in the view and in the stored items of the reserved task.
    EXPECT_EQ(ItemActions(id).size(), 2u);
    // A real Return key event goes to the focus widget instead of a click, so this proves that
    // Enter activates Next.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    ASSERT_EQ(w->focusWidget(), ButtonText(w, "&Next"));
    QApplication::sendEvent(w->focusWidget(), &enter);
    test::Pump();
    // Page 1 is the When page.
    EXPECT_EQ(w->findChild<QStackedWidget*>()->currentIndex(), 1);
    // The last Monday of the month; Month End greys the day boxes at once.
    w->findChild<QAbstractButton*>("type2")->click();
    // Six clicks toggle every weekday except Monday. The stored task checked below must keep
    // Monday alone.
    for (const char* d : {"Sunday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"})
        w->findChild<QCheckBox*>(d)->click();
    auto* monthEnd = w->findChild<QCheckBox*>("monthEnd");
    monthEnd->click();
    test::Pump();
    EXPECT_FALSE(w->findChild<QCheckBox*>("Monday")->isEnabled());
    // Unticking Month End restores the weekday boxes, so the stored task keeps the weekday choice
    // rather than month end.
    monthEnd->click();
    test::Pump();
    EXPECT_TRUE(w->findChild<QCheckBox*>("Monday")->isEnabled());
    // Two more Next clicks reach the last page, where Next must be disabled.
    for (int i = 0; i < 2; ++i) ButtonText(w, "&Next")->click();
    EXPECT_FALSE(ButtonText(w, "&Next")->isEnabled());
    w->findChild<QLineEdit*>("description")->setText("Nightly clean-up");
    ButtonText(w, "&Finish")->click();
    ASSERT_TRUE(test::WaitFor([&] { return WindowTitled("New Script Task Wizard") == nullptr; }));

    // The buffer is reset and only the ID set, so the SCH:KeyID fetch loads exactly the reserved
    // task.
    Schedule_File().rec() = Schedule();
    Schedule_File().rec().ID = id;
    ASSERT_EQ(Schedule_File().Fetch("SCH:KeyID"), data::kLevelBenign);
    const Schedule& s = Schedule_File().rec();
    // A script task is stored as a Run Program task with Command "N/A", in the General category,
    // and enabled.
    EXPECT_EQ(Trim(s.TaskType.str()), "Run Program");
    EXPECT_EQ(Trim(s.Command.str()), "N/A");
    EXPECT_EQ(Trim(s.Description.str()), "Nightly clean-up");
    EXPECT_EQ(Trim(s.Category.str()), "General");
    EXPECT_EQ(s.Disabled, 0);
    EXPECT_EQ(s.Monday, 1);
    EXPECT_EQ(s.Sunday + s.Tuesday + s.Wednesday + s.Thursday + s.Friday + s.Saturday, 0);
    EXPECT_EQ(ItemActions(id).size(), 2u);
    // The template files closed earlier are reopened, so TearDown closes open files.
    ASSERT_EQ(ScriptTemplates_File().Open(), data::kLevelBenign);
    ASSERT_EQ(ScriptTemplateDetails_File().Open(), data::kLevelBenign);
}

// Driven with the mouse and Enter: after each Next and Back the focus is off
// Cancel and Enter presses what it should; on the last page Enter finishes.
TEST_F(ScriptWizardTest, EnterFollowsTheDefaultButtonAfterEachStepAndFinishesOnTheLastPage) {
    AddTemplate("Two steps", {"Exit Script", "Exit Script"});
    QWidget* w = OpenNewWizard();
    ASSERT_NE(w, nullptr);
    ASSERT_NO_FATAL_FAILURE(AddTheTemplate(w));
    auto* pages = w->findChild<QStackedWidget*>();
    auto* next = w->findChild<QPushButton*>("next");
    auto* back = w->findChild<QPushButton*>("back");
    auto* finish = w->findChild<QPushButton*>("finish");
    auto* cancel = w->findChild<QPushButton*>("cancel");
    ASSERT_TRUE(pages && next && back && finish && cancel);
    // Each string the sweep returns is one failed expectation about focus or the Enter target on
    // some page. Each is reported separately.
    for (const std::string& f : test::SweepWizardPages(w, pages, next, back, finish, cancel)) ADD_FAILURE() << f;
    // A description is given before the Enter-to-Finish run, because the last page's Finish needs
    // one.
    w->findChild<QLineEdit*>("description")->setText("Nightly clean-up");
    for (const std::string& f : test::EnterToFinish(w, next, finish, cancel)) ADD_FAILURE() << f;
    EXPECT_TRUE(test::WaitFor([&] { return WindowTitled("New Script Task Wizard") == nullptr; }));
}

TEST_F(ScriptWizardTest, CancelLeavesNeitherTaskNorItems) {
    AddTemplate("Two steps", {"Exit Script", "Exit Script"});
    QWidget* w = OpenNewWizard();
    ASSERT_NE(w, nullptr);
    const int32_t id = Schedule_File().rec().ID;
    ASSERT_NO_FATAL_FAILURE(AddTheTemplate(w));
    // The wait is on stored items rather than view rows, because the template is added through the
    // progress window.
    ASSERT_TRUE(test::WaitFor([&] { return ItemActions(id).size() == 2; }));
    ButtonText(w, "Cancel")->click();
    ASSERT_TRUE(test::WaitFor([&] { return WindowTitled("New Script Task Wizard") == nullptr; }));
    // Cancel must remove both the copied items and the task that the wizard reserved. TryFetch is
    // used where a miss is the expected result.
    EXPECT_TRUE(ItemActions(id).empty());
    Schedule_File().rec() = Schedule();
    Schedule_File().rec().ID = id;
    EXPECT_NE(Schedule_File().TryFetch("SCH:KeyID"), data::kLevelBenign);
}

TEST_F(ScriptWizardTest, HotKeyCancelRestoresTheItems) {
    // The key's existing task with two items.
    Schedule& t = Schedule_File().rec();
    t = Schedule();
    t.TaskType = "Hot Key";
    t.Category = "Hot Key";
    t.Description = "Hot Key Ctrl-F5";
    t.Command = "N/A";
    ASSERT_EQ(Schedule_File().Insert(), data::kLevelBenign);
    const int32_t id = t.ID;
    // TextToScript turns the two EXIT lines into items for the task in the buffer, and the next
    // line checks that two resulted.
    TextToScript("EXIT\r\nEXIT\r\n");
    ASSERT_EQ(ItemActions(id).size(), 2u);
    AddTemplate("One step", {"Exit Script"});

    int response = 0;
    ASSERT_TRUE(tasks::HasScriptWizardOpener());
    // The callback records the wizard's response. Zero means there is no answer yet.
    tasks::OpenScriptWizard(2, [&](int r) { response = r; });
    QWidget* w = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (w = WindowTitled("Hot Key Script Wizard")) != nullptr; }));
    // The script is edited on the Command page, and Next leads on.
    EXPECT_TRUE(ButtonText(w, "&Next")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(AddTheTemplate(w));
    // The two existing items plus the one-step template make three.
    ASSERT_TRUE(test::WaitFor([&] { return ItemActions(id).size() == 3; }));
    ButtonText(w, "Cancel")->click();
    ASSERT_TRUE(test::WaitFor([&] { return response != 0; }));
    // Cancel must report kRequestCancelled and bring the item count back to the two from before
    // the wizard. The task itself must still be fetchable.
    EXPECT_EQ(response, kRequestCancelled);
    EXPECT_EQ(ItemActions(id).size(), 2u);
    Schedule_File().rec() = Schedule();
    Schedule_File().rec().ID = id;
    EXPECT_EQ(Schedule_File().Fetch("SCH:KeyID"), data::kLevelBenign);
}

// An existing task with a two-item script, for view and delete.
int32_t AddScriptTask(const char* description) {
    // Builds a complete Run Program task in the buffer: Day of Week on Monday, dated today, Time
    // 100. It inserts the task and gives it two EXIT items. EXPECT is used rather than ASSERT
    // because gtest's ASSERT needs a void function.
    Schedule& t = Schedule_File().rec();
    t = Schedule();
    t.TaskType = "Run Program";
    t.Command = "N/A";
    t.Category = "General";
    t.Description = description;
    t.ScheduleType = "Day of Week";
    t.Monday = 1;
    t.Date = Today();
    t.Time = 100;
    EXPECT_EQ(Schedule_File().Insert(), data::kLevelBenign);
    const int32_t id = t.ID;
    TextToScript("EXIT\r\nEXIT\r\n");
    return id;
}

bool TaskExists(int32_t id) {
    // Loads the task into the Schedule buffer as a side effect. Callers read Schedule_File().rec()
    // right after a true result.
    Schedule_File().rec() = Schedule();
    Schedule_File().rec().ID = id;
    return Schedule_File().TryFetch("SCH:KeyID") == data::kLevelBenign;
}

TEST_F(ScriptWizardTest, WhenPageOrdinalsRepeatWarningAndRequiredFields) {
    QWidget* w = OpenNewWizard();
    ASSERT_NE(w, nullptr);
    const int32_t id = Schedule_File().rec().ID;
    auto* pages = w->findChild<QStackedWidget*>("pages");
    auto* picture = w->findChild<QLabel*>("picture");
    ASSERT_NE(picture, nullptr);
    ButtonText(w, "&Next")->click();
    ASSERT_EQ(pages->currentIndex(), 1);
    // Helpers: click pumps events after clicking, and enter fills a line edit the way finished
    // typing would.
    auto child = [w](const char* name) { return w->findChild<QWidget*>(name); };
    auto click = [w](const char* name) {
        w->findChild<QAbstractButton*>(name)->click();
        test::Pump();
    };
    auto enter = [w](const char* name, const QString& text) {
        auto* e = w->findChild<QLineEdit*>(name);
        e->setText(text);
        e->setModified(true);  // as typing leaves it
        // setText alone never emits editingFinished, so the signal is raised by hand to reach the
        // wizard's handler.
        emit e->editingFinished();
        test::Pump();
    };

    // Day of Month: the ordinals and Month End show; Month End greys every
    // other box and stays enabled itself.
    click("type2");
    // isVisibleTo(w) checks visibility relative to the wizard, whether or not the offscreen window
    // itself counts as shown.
    EXPECT_TRUE(child("1st")->isVisibleTo(w));
    EXPECT_TRUE(child("monthEnd")->isVisibleTo(w));
    click("monthEnd");
    // With Month End ticked, the ordinals and every weekday box must be greyed. Month End itself
    // must stay enabled.
    for (const char* name : {"1st", "Last", "Monday", "Sunday"}) EXPECT_FALSE(child(name)->isEnabled()) << name;
    EXPECT_TRUE(child("monthEnd")->isEnabled());
    click("monthEnd");
    for (const char* name : {"1st", "Last", "Monday"}) EXPECT_TRUE(child(name)->isEnabled()) << name;

    // Monthly: Repeat and the offset, enabled only for a twice-monthly repeat.
    click("type3");
    // type3 is the Monthly type.
    auto* repeat = w->findChild<QComboBox*>("repeat");
    EXPECT_TRUE(repeat->isVisibleTo(w));
    EXPECT_EQ(repeat->currentText(), "Once");
    EXPECT_FALSE(child("offset")->isEnabled());
    // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user pick
    // would emit it.
    repeat->setCurrentIndex(1);
    emit repeat->activated(1);
    test::Pump();
    EXPECT_TRUE(child("offset")->isEnabled());
    repeat->setCurrentIndex(0);
    emit repeat->activated(0);
    test::Pump();
    EXPECT_FALSE(child("offset")->isEnabled());
    // Weekday boxes are hidden for the Monthly type.
    EXPECT_FALSE(child("Monday")->isVisibleTo(w));

    // A warning after the task is refused and cleared.
    click("type0");
    // type0 is the type that ends up stored as "Once" below. The date is saved so it can be
    // restored later.
    const QString date = w->findChild<QLineEdit*>("date")->text();
    // The warning date equals the task date and 11:59PM lies after the task time. The wizard must
    // refuse the warning with one message and empty both fields.
    enter("warnDate", w->findChild<QLineEdit*>("date")->text());
    enter("warnTime", "11:59PM");
    ASSERT_FALSE(responder_.shown().empty());
    EXPECT_EQ(responder_.shown().back().request.text, "Advanced Warning cannot be after scheduled task.");
    EXPECT_TRUE(w->findChild<QLineEdit*>("warnDate")->text().isEmpty());
    EXPECT_TRUE(w->findChild<QLineEdit*>("warnTime")->text().isEmpty());

    // No next date: the default warning has nothing to go by and stays
    // off; Finish names the date and brings its page back.
    PutIniValue(Options().ININame.get(), "Warning", "Active", "1");
    // These INI values switch on the default advance warning. The last check of the test shows
    // their effect once a date is given.
    PutIniValue(Options().ININame.get(), "Warning", "Date", "1");
    // Emptying the date leaves the default warning nothing to count from, so the warning field
    // must stay empty.
    enter("date", "");
    EXPECT_TRUE(w->findChild<QLineEdit*>("warnDate")->text().isEmpty());
    ButtonText(w, "&Next")->click();
    // The picture is shown only when an image actually loaded, so the check holds with or without
    // one.
    EXPECT_EQ(picture->isVisible(), !picture->pixmap().isNull());
    ButtonText(w, "&Next")->click();
    ASSERT_EQ(pages->currentIndex(), 3);
    // The message count is taken first, so the check below looks only at what Finish showed.
    const size_t before = responder_.shown().size();
    ButtonText(w, "&Finish")->click();
    test::Pump();
    ASSERT_GT(responder_.shown().size(), before);
    EXPECT_EQ(responder_.shown().back().request.text, "\"Next Date to Perform Task\" must be entered.");
    EXPECT_EQ(responder_.shown().back().request.title, "Missing Information");
    // The failed Finish must return to page 1, hide the picture, disable Finish there and keep the
    // wizard open.
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_FALSE(picture->isVisible());
    EXPECT_FALSE(ButtonText(w, "&Finish")->isEnabled());
    ASSERT_NE(WindowTitled("New Script Task Wizard"), nullptr);
    // Restoring the date lets the two Next clicks and Finish succeed.
    enter("date", date);
    ButtonText(w, "&Next")->click();
    ButtonText(w, "&Next")->click();
    ButtonText(w, "&Finish")->click();
    ASSERT_TRUE(test::WaitFor([&] { return WindowTitled("New Script Task Wizard") == nullptr; }));
    // TaskExists leaves the fetched task in the buffer for the two checks that follow.
    ASSERT_TRUE(TaskExists(id));
    EXPECT_EQ(Trim(Schedule_File().rec().ScheduleType.str()), "Once");
    // The date given again brings the default warning a day ahead.
    EXPECT_EQ(Schedule_File().rec().AdvanceWarnDate, Today() - 1);
}

TEST_F(ScriptWizardTest, ItemsGoAfterTheHighlightedOneAndTemplatesAtTheEnd) {
    AddTemplate("Two exits", {"Exit Script", "Exit Script"});
    QWidget* w = OpenNewWizard();
    ASSERT_NE(w, nullptr);
    const int32_t id = Schedule_File().rec().ID;
    auto* templates = w->findChild<QTableView*>("templates");
    auto* items = w->findChild<QTableView*>("items");
    ASSERT_TRUE(test::WaitFor([&] { return templates->model()->rowCount() == 1; }));
    templates->selectRow(0);
    test::Pump();
    // The same two-item template is added twice, giving 2 rows and then 4.
    for (int rows : {2, 4}) {
        ButtonText(w, "&Add template to script")->click();
        ASSERT_TRUE(test::WaitFor([&] { return items->model()->rowCount() == rows; }));
    }
    // A new item with the second of four highlighted becomes the third.
    items->selectRow(1);
    // Row 1, the second item, is highlighted before Add.
    test::Pump();
    ButtonText(w, "Add")->click();
    QWidget* form = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (form = WindowTitled("New Script Action")) != nullptr; }));
    // ButtonText returns a QAbstractButton, and the cast reaches the radio button that chooses the
    // action type.
    qobject_cast<QRadioButton*>(ButtonText(form, "Set Value"))->click();
    // The first line edit on the form's current tab takes the value "new".
    form->findChild<QTabWidget*>()->currentWidget()->findChildren<QLineEdit*>()[0]->setText("new");
    ButtonText(form, "&OK")->click();
    // The new item lands right after the highlighted second item, at index 2, and the later items
    // move down.
    const std::vector<std::string> placed = {"Exit Script", "Exit Script", "Set Value", "Exit Script", "Exit Script"};
    // On failure, the actual stored order is printed.
    EXPECT_TRUE(test::WaitFor([&] { return ItemActions(id) == placed; })) << ::testing::PrintToString(ItemActions(id));
    // The template goes after the last item, whatever is highlighted.
    items->selectRow(0);
    test::Pump();
    ButtonText(w, "&Add template to script")->click();
    // 5 items plus 2 from the template make 7. Set Value still at index 2 shows that the template
    // went to the end rather than after the highlighted row 0.
    ASSERT_TRUE(test::WaitFor([&] { return ItemActions(id).size() == 7; }));
    EXPECT_EQ(ItemActions(id)[2], "Set Value");
    ButtonText(w, "Cancel")->click();
    ASSERT_TRUE(test::WaitFor([&] { return WindowTitled("New Script Task Wizard") == nullptr; }));
    // Cancel must discard all seven items of the reserved task.
    EXPECT_TRUE(ItemActions(id).empty());
}

TEST_F(ScriptWizardTest, TemplateItemsAreAddedInTheProgressWindowAndAFailedOneIsShown) {
    // Set Value in the middle is the one action that the trigger below rejects.
    AddTemplate("Three steps", {"Exit Script", "Set Value", "Exit Script"});
    QWidget* w = OpenNewWizard();
    ASSERT_NE(w, nullptr);
    const int32_t id = Schedule_File().rec().ID;
    // The data file refuses the middle item.
    ASSERT_EQ(Scripting_File().UseFile(), 0);
    // UseFile opens the scripting file so its database handle can be reached.
    auto db = Scripting_File().File().impl().database();
    const std::string stored = ScriptingDef().storedAs;
    // The table name is the part of storedAs after the \! marker, quoted for SQL. The TEMP trigger
    // aborts every insert whose Action is 'Set Value'. Exec returns 0 on success.
    ASSERT_EQ(db->Exec("CREATE TEMP TRIGGER fail_add BEFORE INSERT ON main.\"" + stored.substr(stored.find("\\!") + 2) +
                       "\" WHEN new.Action = 'Set Value' BEGIN SELECT RAISE(ABORT, 'injected failure'); END"),
              0);
    auto* templates = w->findChild<QTableView*>("templates");
    ASSERT_TRUE(test::WaitFor([&] { return templates->model()->rowCount() == 1; }));
    templates->selectRow(0);
    test::Pump();
    ButtonText(w, "&Add template to script")->click();
    // The window stays with the failure until it is read.
    QWidget* progress = nullptr;
    // The window must stay open with a visible Close after the failure. The wait ends only when
    // the window exists and shows that button.
    QAbstractButton* close = nullptr;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            progress = WindowTitled("Processing Records");
            return progress && (close = ButtonText(progress, "Cl&ose")) != nullptr && close->isVisible();
        },
        60000));
    auto* errors = progress->findChild<QListWidget*>("errors");
    ASSERT_EQ(errors->count(), 1);
    // Only the first 24 characters are compared, so the database's own error text is not pinned.
    EXPECT_EQ(errors->item(0)->text().left(24), "Error adding script item");
    close->click();
    auto* items = w->findChild<QTableView*>("items");
    // The failure of one item must not stop the other two from being added.
    ASSERT_TRUE(test::WaitFor([&] { return items->model()->rowCount() == 2; }));
    EXPECT_EQ(ItemActions(id), (std::vector<std::string>{"Exit Script", "Exit Script"}));
    // The trigger is TEMP and would last as long as the connection, so it is dropped before the
    // test ends.
    ASSERT_EQ(db->Exec("DROP TRIGGER fail_add"), 0);
    ButtonText(w, "Cancel")->click();
    ASSERT_TRUE(test::WaitFor([&] { return WindowTitled("New Script Task Wizard") == nullptr; }));
}

TEST_F(ScriptWizardTest, ViewShowsTheTaskReadOnlyAndCloseChangesNothing) {
    const int32_t id = AddScriptTask("Nightly clean-up");
    // The view request opens the wizard on the task that AddScriptTask left in the buffer.
    GlobalRequest() = kViewRecord;
    int response = 0;
    scriptedit::Wizard_Script([&](int r) { response = r; });
    QWidget* w = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (w = WindowTitled("View Script Task Wizard")) != nullptr; }));
    auto* finish = w->findChild<QAbstractButton*>("finish");
    auto* close = w->findChild<QAbstractButton*>("cancel");
    // In view mode the Cancel button becomes Close and takes the focus.
    EXPECT_EQ(close->text(), "Cl&ose");
    EXPECT_TRUE(test::WaitFor([&] { return close->hasFocus(); }));
    EXPECT_FALSE(ButtonText(w, "Add")->isEnabled());
    EXPECT_FALSE(ButtonText(w, "Delete All")->isEnabled());
    // Every page stays read-only; Finish stays hidden.
    for (int page = 1; page <= 3; ++page) {
        // Each of pages 1 to 3 is checked: Finish stays hidden and disabled, and the focus stays
        // on Close.
        ButtonText(w, "&Next")->click();
        test::Pump();
        EXPECT_FALSE(finish->isVisible()) << page;
        EXPECT_FALSE(finish->isEnabled()) << page;
        EXPECT_TRUE(close->hasFocus()) << page;
    }
    EXPECT_TRUE(w->findChild<QLineEdit*>("description")->isReadOnly());
    EXPECT_EQ(w->findChild<QLineEdit*>("description")->text(), "Nightly clean-up");
    EXPECT_FALSE(w->findChild<QCheckBox*>("alarm")->isEnabled());
    EXPECT_FALSE(w->findChild<QAbstractButton*>("wavBrowse")->isEnabled());
    close->click();
    ASSERT_TRUE(test::WaitFor([&] { return response != 0; }));
    // Close answers as a cancel, and the checks after it show that the task and its two items are
    // unchanged.
    EXPECT_EQ(response, kRequestCancelled);
    EXPECT_EQ(ItemActions(id).size(), 2u);
    ASSERT_TRUE(TaskExists(id));
    EXPECT_EQ(Trim(Schedule_File().rec().Description.str()), "Nightly clean-up");
    EXPECT_EQ(Schedule_File().rec().Monday, 1);
}

TEST_F(ScriptWizardTest, DeleteShowsTheTaskReadOnlyAndFinishRemovesItWithItsScript) {
    const int32_t id = AddScriptTask("Old job");
    GlobalRequest() = kDeleteRecord;
    scriptedit::Wizard_Script();
    QWidget* w = nullptr;
    // The delete request opens under the Edit title, read-only, with Cancel rather than Close.
    ASSERT_TRUE(test::WaitFor([&] { return (w = WindowTitled("Edit Script Task Wizard")) != nullptr; }));
    auto* cancel = w->findChild<QAbstractButton*>("cancel");
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_TRUE(test::WaitFor([&] { return cancel->hasFocus(); }));
    EXPECT_TRUE(w->findChild<QLineEdit*>("description")->isReadOnly());
    EXPECT_FALSE(ButtonText(w, "Add")->isEnabled());
    // Cancel keeps task and script.
    cancel->click();
    // The first pass cancels, and both the task and its script must survive.
    ASSERT_TRUE(test::WaitFor([&] { return WindowTitled("Edit Script Task Wizard") == nullptr; }));
    EXPECT_TRUE(TaskExists(id));
    EXPECT_EQ(ItemActions(id).size(), 2u);

    // The second open uses the same request again. TaskExists above left the task in the buffer.
    GlobalRequest() = kDeleteRecord;
    scriptedit::Wizard_Script();
    ASSERT_TRUE(test::WaitFor([&] { return (w = WindowTitled("Edit Script Task Wizard")) != nullptr; }));
    // Three Next clicks reach the last page, where Finish is visible in delete mode.
    for (int i = 0; i < 3; ++i) ButtonText(w, "&Next")->click();
    auto* finish = w->findChild<QAbstractButton*>("finish");
    EXPECT_TRUE(finish->isVisible());
    finish->click();
    ASSERT_TRUE(test::WaitFor([&] { return WindowTitled("Edit Script Task Wizard") == nullptr; }))
        << [&] {
               std::string all;
               for (const auto& m : responder_.shown()) all += m.request.title + ": " + m.request.text + "\n";
               return all;
           }();
    // Finish must remove the task and every one of its items.
    EXPECT_FALSE(TaskExists(id));
    EXPECT_TRUE(ItemActions(id).empty());
}

TEST_F(ScriptWizardTest, AlarmBoxTakesTheProgramIniFileAndTheWavFieldKeepsItsOwnInTheSettings) {
    const std::string ini = Options().ININame.get();
    // The INI and the settings store get different files, so each check shows which source was
    // read.
    PutIniValue(ini, "Settings", "LastWAVFile", "/sounds/ini.wav");
    PutSetting("LastWAVFile", "/sounds/store.wav");
    QWidget* w = OpenNewWizard();
    ASSERT_NE(w, nullptr);
    // The alarm box and the WAV field are on the last page.
    for (int i = 0; i < 3; ++i) ButtonText(w, "&Next")->click();
    auto* wav = w->findChild<QLineEdit*>("wavFile");
    EXPECT_FALSE(wav->isEnabled());
    // Ticking the alarm fills the empty file from the program INI.
    w->findChild<QAbstractButton*>("alarm")->click();
    // With the field empty, ticking the alarm enables it and fills it from the program INI, not
    // from the store.
    test::Pump();
    EXPECT_TRUE(wav->isEnabled());
    EXPECT_EQ(wav->text(), "/sounds/ini.wav");
    // A file typed into the field becomes the settings store's last file;
    // the program INI keeps its own.
    wav->setText("/sounds/typed.wav");
    // setModified and editingFinished stand in for typing, as in the When page test.
    wav->setModified(true);
    emit wav->editingFinished();
    test::Pump();
    // The typed file goes to the settings store, while the INI's LastWAVFile keeps
    // /sounds/ini.wav.
    EXPECT_EQ(GetSetting("LastWAVFile", "", ini), "/sounds/typed.wav");
    EXPECT_EQ(GetIniValue(ini, "Settings", "LastWAVFile", ""), "/sounds/ini.wav");
    // Emptied and left, the field takes the store's file back.
    wav->setText("");
    // An empty field on leaving is refilled from the store, which now holds typed.wav.
    wav->setModified(true);
    emit wav->editingFinished();
    test::Pump();
    EXPECT_EQ(wav->text(), "/sounds/typed.wav");
    ButtonText(w, "Cancel")->click();
    ASSERT_TRUE(test::WaitFor([&] { return WindowTitled("New Script Task Wizard") == nullptr; }));
}

TEST_F(ScriptWizardTest, ScriptListAddsAPickedTemplate) {
    AddTemplate("Two steps", {"Exit Script", "Exit Script"});
    // The task exists only in the buffer, with ID 5. TextToScript gives it one EXIT item, and the
    // list's title carries its description and command.
    Schedule& t = Schedule_File().rec();
    t = Schedule();
    t.ID = 5;
    t.Description = "Weekly report";
    t.Command = "N/A";
    TextToScript("EXIT\r\n");
    // No window has the template files open: Select must still fetch the
    // highlighted template.
    ScriptTemplateDetails_File().Close();
    // Both template files are closed, while Select must still fetch the template.
    ScriptTemplates_File().Close();
    scriptedit::BrowseScripting();
    QWidget* list = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (list = WindowTitled("Scripting - : Weekly report N/A")) != nullptr; }));
    ButtonText(list, "&Template")->click();
    QWidget* templates = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (templates = WindowTitled("Script Templates")) != nullptr; }));
    auto* view = templates->findChild<QTableView*>();
    ASSERT_TRUE(test::WaitFor([&] { return view->model()->rowCount() == 1; }));
    view->selectRow(0);
    test::Pump();
    ButtonText(templates, "&Select")->click();
    // The one existing item plus two from the template make three, and the template window must
    // close after Select.
    ASSERT_TRUE(test::WaitFor([&] { return ItemActions(5).size() == 3; }));
    EXPECT_EQ(WindowTitled("Script Templates"), nullptr);
    ASSERT_EQ(ScriptTemplates_File().Open(), data::kLevelBenign);
    ASSERT_EQ(ScriptTemplateDetails_File().Open(), data::kLevelBenign);
}

// A new script task due on a Saturday it excepts, moved to the next day,
// finished while the file refuses each write k in turn (once, and for
// good): the task is never stored skip-marked without its Monday copy and
// the copy's script; a refused Finish stores nothing, says so once and
// leaves the wizard open, and Finish then stores it all.
TEST_F(ScriptWizardTest, AShiftTheFileRefusedStoresNothingAndFinishAgainStoresTaskAndCopy) {
    AddTemplate("Two steps", {"Exit Script", "Exit Script"});
    // Steps forward from tomorrow until the day number mod 7 is 6, the test's Saturday. For
    // example, a remainder of 3 for tomorrow moves it 3 days on.
    int32_t saturday = Today() + 1;
    while (saturday % 7 != 6) ++saturday;
    // The test's tasks have small IDs; raw reads leave the buffer alone.
    const auto stored = [](const char* type) {
        // Scans IDs 1 to 60 without touching the record buffer. It keeps enabled tasks whose
        // trimmed ScheduleType equals type.
        std::vector<Schedule> out;
        for (int id = 1; id <= 60; ++id)
            TableOf(ScheduleDef()).ForEachMatch(ScheduleDef().key("SCH:KeyID"), {ScheduleDef().field("SCH:ID")},
                                                {Value(id)}, [&](int64_t, const void* r) {
                                                    const auto* s = static_cast<const Schedule*>(r);
                                                    if (!s->Disabled && Trim(s->ScheduleType.str()) == type)
                                                        out.push_back(*s);
                                                    return true;
                                                });
        return out;
    };
    // Deletes every item and task with IDs 1 to 60, so each round starts empty. Row numbers are
    // gathered first and deleted after the walk, so no row is removed while the table is being
    // walked.
    const auto removeAll = [] {
        for (int id = 1; id <= 60; ++id) {
            for (const data::TableDef* def : {&ScriptingDef(), &ScheduleDef()}) {
                const bool items = def == &ScriptingDef();
                std::vector<int64_t> rows;
                data::TableOf(*def).ForEachMatch(def->key(items ? "SCR:KeyID" : "SCH:KeyID"),
                                           {def->field(items ? "SCR:ID" : "SCH:ID")}, {Value(id)},
                                           [&](int64_t row, const void*) {
                                               rows.push_back(row);
                                               return true;
                                           });
                for (int64_t row : rows) ASSERT_EQ(data::TableOf(*def).DeleteRow(row), 0);
            }
        }
    };
    const auto expectNeverSkippedWithoutItsCopy = [&](const std::string& what) {
        // The rule checked: at most one Monthly task. An unmarked task has no Once copy. A
        // skip-marked task has exactly one, linked by ExceptionLink, with two items, dated
        // saturday + 2, because next-day shifting from Saturday passes the excepted Sunday and
        // lands on Monday.
        const std::vector<Schedule> tasks = stored("Monthly"), copies = stored("Once");
        ASSERT_LE(tasks.size(), 1u) << what;
        if (tasks.empty() || !tasks[0].SkipNextTime) {
            EXPECT_TRUE(copies.empty()) << what << ": a copy without the task's skip mark";
            return;
        }
        ASSERT_EQ(copies.size(), 1u) << what << ": skip-marked, its copy missing";
        EXPECT_EQ(tasks[0].ExceptionLink, copies[0].ID) << what;
        EXPECT_EQ(copies[0].Date, saturday + 2) << what;
        EXPECT_EQ(ItemActions(copies[0].ID).size(), 2u) << what << ": the copy's script";
    };
    const auto open = [&]() -> QWidget* {
        // Builds the same wizard state each round: template added, Monthly, due on the Saturday,
        // weekends excepted with the Next day shift, and a description on the last page.
        QWidget* w = OpenNewWizard();
        if (!w) return nullptr;
        AddTheTemplate(w);
        ButtonText(w, "&Next")->click();
        w->findChild<QAbstractButton*>("type3")->click();  // Monthly
        auto* date = w->findChild<QLineEdit*>("date");
        date->setText(QString::fromStdString(Format(Value(saturday), "@d3")));
        emit date->editingFinished();
        w->findChild<QAbstractButton*>("except")->click();
        QWidget* except = nullptr;
        // If the Exceptions window does not appear, this returns null, which the caller's
        // ASSERT_NE catches.
        if (!test::WaitFor([&] { return (except = WindowTitled("Exceptions")) != nullptr; })) return nullptr;
        except->findChild<QAbstractButton*>("shift2")->click();  // "Next day"
        except->findChild<QAbstractButton*>("weekends")->click();
        except->findChild<QAbstractButton*>("close")->click();
        test::WaitFor([] { return WindowTitled("Exceptions") == nullptr; });
        for (int i = 0; i < 2; ++i) ButtonText(w, "&Next")->click();
        w->findChild<QLineEdit*>("description")->setText("Weekly backup");
        return w;
    };
    const auto closed = [] { return WindowTitled("New Script Task Wizard") == nullptr; };

    QWidget* w = open();
    ASSERT_NE(w, nullptr);
    // A clean Finish is counted first. Its number of writes bounds k in the fault loop below.
    data::CountWrites();
    ButtonText(w, "&Finish")->click();
    ASSERT_TRUE(test::WaitFor(closed));
    const int64_t writes = data::WritesCounted();
    data::ClearWriteFault();
    ASSERT_EQ(stored("Monthly").size(), 1u);
    // With no faults, the Saturday run must be skip-marked and its Monday copy stored.
    ASSERT_EQ(stored("Monthly")[0].SkipNextTime, 1) << "a clean Finish shifts the run";
    expectNeverSkippedWithoutItsCopy("clean finish");
    // At least two writes give the loop more than one point at which to fail.
    ASSERT_GE(writes, 2);

    // count 1 refuses write k once. Count 0 refuses it from then on, as the failure text says.
    for (const int64_t count : {int64_t{1}, int64_t{0}}) {
        for (int64_t k = 1; k <= writes; ++k) {
            const std::string what =
                "write " + std::to_string(k) + " of " + std::to_string(writes) + (count ? ", once" : ", for good");
            // Clearing the earlier round keeps stored() counting only this round's task and copy.
            removeAll();
            w = open();
            ASSERT_NE(w, nullptr) << what;
            const size_t before = responder_.shown().size();
            // Write k of the Finish fails with a disk-full cause.
            data::SetWriteFault(data::WriteFaultCause::DiskFull, k, count);
            ButtonText(w, "&Finish")->click();
            // A refused Finish leaves the wizard open, so this short wait is allowed to time out.
            test::WaitFor(closed, 500);
            data::ClearWriteFault();
            // The rule is checked after every fault, whether or not Finish completed.
            expectNeverSkippedWithoutItsCopy(what);
            // When the wizard closed despite the fault, exactly one Monthly task must be stored.
            if (closed()) {
                EXPECT_EQ(stored("Monthly").size(), 1u) << what;
                continue;
            }
            // A refused Finish must show exactly one message and store neither the task nor its
            // copy.
            EXPECT_EQ(responder_.shown().size(), before + 1) << what;
            EXPECT_TRUE(stored("Monthly").empty()) << what;
            EXPECT_TRUE(stored("Once").empty()) << what;
            // With the fault cleared, a second Finish must store the skip-marked task and its
            // copy.
            ButtonText(w, "&Finish")->click();
            ASSERT_TRUE(test::WaitFor(closed)) << what;
            ASSERT_EQ(stored("Monthly").size(), 1u) << what;
            EXPECT_EQ(stored("Monthly")[0].SkipNextTime, 1) << what;
            expectNeverSkippedWithoutItsCopy(what + ", then Finish");
        }
    }
}

}  // namespace
}  // namespace kr
