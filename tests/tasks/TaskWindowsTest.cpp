// The task-maintenance windows offscreen over a real data file: a new task
// with only a description, edit, view, delete with its script, a copy from
// the categories window (its script under a new ID), a cancelled insert, the
// calendar over a Day of Week task, the exceptions' weekday overrides and a
// holiday that moves with Easter; the schedule list's tabs, active-only,
// refresh on a schedule change, single instance and scripting check.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QImage>
#include <QKeySequence>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "../ui/EnterSweep.h"
#include "../ui/MnemonicCheck.h"
#include "../ui/TableWindowsFixture.h"
#include "StoredRows.h"
#include "dictionary/Dictionary.h"
#include "dictionary/EventLog.h"
#include "platform/data/Errors.h"
#include "platform/data/Table.h"
#include "platform/data/TableImpl.h"
#include "platform/data/Database.h"
#include "platform/data/DataFileCheck.h"
#include "platform/data/WriteFault.h"
#include <sqlite3.h>
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Picture.h"
#include "dictionary/Settings.h"
#include "platform/runtime/IniFile.h"
#include "platform/runtime/ProcedureContext.h"
#include "platform/runtime/Services.h"
#include "platform/ui/FieldHistory.h"
#include "platform/ui/ProcedureThread.h"
#include "platform/ui/QueryWizard.h"
#include "platform/ui/Requests.h"
#include "scheduler/DateValues.h"
#include "scheduler/TaskMessage.h"
#include "scheduler/TimerCycle.h"
#include "platform/data/ListQuery.h"
#include "platform/ui/BrowseList.h"
#include "platform/ui/FieldHistory.h"
#include "scheduler/windows/Main.h"
#include "platform/ui/PopupMenu.h"
#include "tasks/ScheduleRows.h"
#include "tasks/TaskReservation.h"
#include "tasks/windows/TaskWindows.h"

namespace kr::tasks {
namespace {

using test::Pump;
using test::WaitFor;

class TaskWindowsTest : public test::TableWindowsTest {
protected:
    TaskWindowsTest() : TableWindowsTest(MakeDate(7, 1, 2024), MakeTime(8, 0)) {}
    void SetUp() override {
        TableWindowsTest::SetUp();
        CreateAndOpen({&sch(), &scr()});
        CopySourceID() = 0;
    }
    static data::Table& sch() { return data::TableOf(ScheduleDef()); }
    static data::Table& scr() { return data::TableOf(ScriptingDef()); }
    static void Type(QWidget* w, const char* name, const std::string& text) {
        if (QLineEdit* e = TypeInto(w, name, text)) e->editingFinished();
    }
    // Starts a window on a procedure thread of its own and waits for it.
    static QWidget* StartWindow(const char* thread, std::function<void()> open, const QString& title) {
        Start(thread, std::move(open));
        return WindowTitled(title);
    }
    // Presses a form's or wizard's button and waits until every task editor
    // has closed.
    ::testing::AssertionResult ClickCloses(QWidget* w, const char* button) {
        Click(w, button);
        if (WaitFor([] { return OpenTaskEditors() == 0; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << button << "\" left a task editor open; messages:\n" << Shown();
    }
    int32_t AddTask(const std::string& description, const std::string& category = "General") {
        sch().Clear();
        Schedule& s = sch().Rec<Schedule>();
        s.ID = ++lastId_;
        s.Description = description;
        s.Category = category;
        s.TaskType = "Display Message";
        s.ScheduleType = "Day of Week";
        s.Monday = 1;
        s.Date = MakeDate(7, 8, 2024);
        s.Time = MakeTime(9, 0);
        s.Message = "Hello";
        s.Command = "N/A";
        EXPECT_EQ(sch().Add(), 0);
        return s.ID;
    }
    void AddItem(int32_t task, int32_t seq) {
        scr().Clear();
        scr().Rec<Scripting>().ID = task;
        scr().Rec<Scripting>().Sequence = seq;
        scr().Rec<Scripting>().Action = "Wait";
        EXPECT_EQ(scr().Add(), 0);
    }
    static std::vector<Schedule> Tasks() {
        // The tests' tasks have small IDs.
        std::vector<Schedule> out;
        for (int id = 1; id <= 50; ++id)
            sch().ForEachMatch(ScheduleDef().key("SCH:KeyID"), {ScheduleDef().field("SCH:ID")}, {Value(id)},
                               [&](int64_t, const void* r) {
                                   out.push_back(*static_cast<const Schedule*>(r));
                                   return true;
                               });
        return out;
    }
    // Deletes a task and its script items.
    static void DeleteTaskWithScript(int32_t id) {
        std::vector<int64_t> rows;
        scr().ForEachMatch(ScriptingDef().key("SCR:KeyID"), {ScriptingDef().field("SCR:ID")}, {Value(id)},
                           [&](int64_t row, const void*) {
                               rows.push_back(row);
                               return true;
                           });
        for (int64_t row : rows) ASSERT_EQ(scr().DeleteRow(row), 0);
        sch().Clear();
        sch().Rec<Schedule>().ID = id;
        ASSERT_EQ(sch().Get(ScheduleDef().key("SCH:KeyID")), 0);
        ASSERT_EQ(sch().Delete(), 0);
    }
    static int Items(int32_t task) {
        int n = 0;
        scr().ForEachMatch(ScriptingDef().key("SCR:KeyID"), {ScriptingDef().field("SCR:ID")}, {Value(task)},
                           [&](int64_t, const void*) {
                               ++n;
                               return true;
                           });
        return n;
    }
    // Opens the task form on a thread of its own with the request and a
    // buffer loaded with the task (0: cleared).
    QWidget* OpenForm(int request, int32_t task) {
        Start("TaskFormTest", [=] {
            Schedule& SCH = Schedule_File().rec();
            SCH = Schedule();
            for (const Schedule& s : Tasks())
                if (s.ID == task) SCH = s;
            GlobalRequest() = request;
            UpdateSchedule([](int r) { lastResponse = r; });
        });
        return WindowTitled(request == kInsertRecord ? "New Task" : request == kViewRecord ? "View" : "Edit Task");
    }

    static inline int lastResponse = 0;
    int32_t lastId_ = 0;
};

TEST_F(TaskWindowsTest, NewTaskWithOnlyADescriptionGetsTheDefaultsAndCancelLeavesNothing) {
    // Cancel first: the reserved placeholder goes again.
    QWidget* w = OpenForm(kInsertRecord, 0);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(Tasks().size(), 1u) << Shown();  // the disabled placeholder
    EXPECT_EQ(Tasks()[0].Disabled, 1);
    EXPECT_EQ(OpenTaskEditors(), 1);
    EXPECT_TRUE(TaskHeldByEditor(Tasks()[0].ID));  // history expiry passes over it
    ASSERT_TRUE(ClickCloses(w, "cancel"));
    EXPECT_TRUE(Tasks().empty());

    w = OpenForm(kInsertRecord, 0);
    ASSERT_NE(w, nullptr);
    Type(w, "description", "Water the plants");
    EXPECT_EQ(w->windowTitle(), "New Task  (Water the plants)");
    // The message, required for a task that shows one, starts as the description.
    Click(w, "ok");
    EXPECT_EQ(OpenTaskEditors(), 1);
    Child<QWidget>(w, "message")->setFocus();
    Pump(20);
    ASSERT_TRUE(ClickCloses(w, "ok"));
    const auto tasks = Tasks();
    ASSERT_EQ(tasks.size(), 1u);
    const Schedule& s = tasks[0];
    EXPECT_EQ(s.Description, "Water the plants");
    EXPECT_EQ(s.TaskType, "Both");
    EXPECT_EQ(s.ScheduleType, "Day of Week");
    EXPECT_EQ(s.Category, "General");
    EXPECT_EQ(s.Command, "N/A");
    EXPECT_EQ(s.Message, "Water the plants");
    EXPECT_EQ(s.Every, 1);
    EXPECT_EQ(s.EveryType, "hour(s)");
    EXPECT_EQ(s.Warn, 1);
    EXPECT_EQ(s.EveryLast, 1);
    EXPECT_EQ(s.Sunday + s.Monday + s.Saturday, 3);
    EXPECT_EQ(s.Disabled, 0);
    EXPECT_EQ(s.Date, MakeDate(7, 1, 2024));
    EXPECT_NE(s.Time, 0);
}

TEST_F(TaskWindowsTest, EditViewAndDeleteWithItsScript) {
    const int32_t id = AddTask("Backup");
    AddItem(id, 1);
    AddItem(id, 2);
    QWidget* w = OpenForm(kChangeRecord, id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Edit Task  (Backup)");
    Type(w, "description", "Backup nightly");
    ASSERT_TRUE(ClickCloses(w, "ok"));
    EXPECT_EQ(Tasks()[0].Description, "Backup nightly");

    w = OpenForm(kViewRecord, id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "View Task  (Backup nightly)");
    EXPECT_TRUE(Child<QLineEdit>(w, "description")->isReadOnly());
    EXPECT_FALSE(Child<QAbstractButton>(w, "ok")->isVisible());
    EXPECT_EQ(Child<QAbstractButton>(w, "cancel")->text(), "Cl&ose");
    ASSERT_TRUE(ClickCloses(w, "cancel"));

    Start("TaskFormTest", [=] {
        Schedule_File().rec() = Tasks()[0];
        GlobalRequest() = kDeleteRecord;
        UpdateSchedule();
    });
    w = WindowTitled("Edit Task");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(Child<QLineEdit>(w, "description")->isReadOnly());
    ASSERT_TRUE(ClickCloses(w, "ok"));
    EXPECT_TRUE(Tasks().empty());
    EXPECT_EQ(Items(id), 0);
}

TEST_F(TaskWindowsTest, CopyFromTheCategoriesWindowGetsANewIDWithTheScript) {
    Categories_File().Open();
    Categories_File().rec().Category = "General";
    ASSERT_EQ(Categories_File().Insert(), data::kLevelBenign);
    Categories_File().Close();
    const int32_t source = AddTask("Report", "General");
    for (int i = 1; i <= 3; ++i) AddItem(source, i);
    AddTask("Hidden", "General");
    {
        // A disabled task never shows in the category's list.
        auto all = Tasks();
        sch().Clear();
        sch().Rec<Schedule>() = all[1];
        sch().Rec<Schedule>().Disabled = 1;
        ASSERT_EQ(sch().Get(ScheduleDef().key("SCH:KeyID")), 0);
        sch().Rec<Schedule>().Disabled = 1;
        ASSERT_EQ(sch().Put(), 0);
    }
    QWidget* list = StartWindow("BrowseScheduleCategories", [] { BrowseScheduleCategories(); }, "Task Categories");
    ASSERT_NE(list, nullptr);
    auto* tasks = Child<QTableView>(list, "tasks");
    ASSERT_NE(tasks, nullptr);
    EXPECT_EQ(Child<QTableView>(list, "categories")->model()->rowCount(), 1);
    EXPECT_EQ(tasks->model()->rowCount(), 1);
    // Xplore shows the four list columns; ID and Category wait in its table.
    int shown = 0;
    for (int i = 0; i < tasks->model()->columnCount(); ++i) shown += !tasks->isColumnHidden(i);
    EXPECT_EQ(shown, 4);
    Click(list, "taskCopy");
    QWidget* form = WindowTitled("New Task");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "New Task  (Report)");
    ASSERT_TRUE(ClickCloses(form, "ok"));
    const auto all = Tasks();
    ASSERT_EQ(all.size(), 3u);
    const Schedule& copy = all.back();
    EXPECT_NE(copy.ID, source);
    EXPECT_EQ(copy.Description, "Report");
    EXPECT_EQ(copy.TaskType, "Display Message");
    EXPECT_EQ(copy.Message, "Hello");
    EXPECT_EQ(Items(copy.ID), 3);
    EXPECT_EQ(Items(source), 3);
    for (const auto& m : responder_.shown()) EXPECT_NE(m.request.text, "Schedule IDs should not match.");

    // A cancelled copy leaves neither the placeholder nor the copied items.
    Click(list, "taskCopy");
    form = WindowTitled("New Task");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Tasks().size(), 4u);
    ASSERT_TRUE(ClickCloses(form, "cancel"));
    EXPECT_EQ(Tasks().size(), 3u);
    int items = 0;
    for (const Schedule& s : Tasks()) items += Items(s.ID);
    EXPECT_EQ(items, 6);
}

// A category gone from the file since the list read it: its click finds it
// gone and the list shows the categories stored, with no message, and the
// task list follows the category highlighted then.
TEST_F(TaskWindowsTest, ACategoryGoneFromTheFileLeavesTheListWithoutAMessage) {
    Categories_File().Open();
    for (const char* c : {"General", "Home", "Work"}) {
        Categories_File().rec().Category = c;
        ASSERT_EQ(Categories_File().Insert(), data::kLevelBenign);
    }
    Categories_File().Close();
    AddTask("Report", "Work");
    QWidget* w = StartWindow("BrowseScheduleCategories", [] { BrowseScheduleCategories(); }, "Task Categories");
    ASSERT_NE(w, nullptr);
    auto* categories = Child<QTableView>(w, "categories");
    auto* tasks = Child<QTableView>(w, "tasks");
    ASSERT_EQ(categories->model()->rowCount(), 3);
    data::Table& cat = data::TableOf(CategoriesDef());
    int64_t home = 0;
    cat.ForEachMatch(CategoriesDef().key("CAT:KeyCategory"), {CategoriesDef().field("CAT:Category")}, {Value("Home")},
                     [&](int64_t row, const void*) {
                         home = row;
                         return false;
                     });
    ASSERT_NE(home, 0);
    ASSERT_EQ(cat.DeleteRow(home), 0);
    categories->selectRow(1);
    ASSERT_TRUE(WaitFor([&] { return categories->model()->rowCount() == 2; }));
    Pump(50);
    EXPECT_TRUE(responder_.shown().empty()) << Shown();
    EXPECT_EQ(categories->currentIndex().data().toString(), "Work");
    ASSERT_TRUE(WaitFor([&] { return tasks->model()->rowCount() == 1; }));
}

TEST_F(TaskWindowsTest, DialogsKeepTheCurrentFolderAndCancelChangesNothing) {
    const std::string cwd = std::filesystem::current_path().string();
    std::vector<std::string> starts;
    std::optional<std::string> answer = "/opt/tools/run-me";
    SetFileChooser([&](QWidget*, const std::string&, const std::string& start, const QStringList&) {
        starts.push_back(start);
        return answer;
    });
    const int32_t id = AddTask("Files");
    QWidget* w = OpenForm(kChangeRecord, id);
    ASSERT_NE(w, nullptr);
    Click(w, "browseProgram");
    EXPECT_EQ(Child<QLineEdit>(w, "command")->text(), "/opt/tools/run-me");
    EXPECT_EQ(Child<QLineEdit>(w, "path")->text(), "/opt/tools");
    Click(w, "alarm");
    answer = "/media/sounds/Ring.WAV";
    Click(w, "wavBrowse");
    EXPECT_EQ(Child<QLineEdit>(w, "wavFile")->text(), "/media/sounds/Ring.WAV");
    EXPECT_EQ(GetIniValue("kr98.INI", "Defaults", "WAVPath"), "/media/sounds");
    answer.reset();  // cancelled: nothing changes
    Click(w, "wavBrowse");
    EXPECT_EQ(Child<QLineEdit>(w, "wavFile")->text(), "/media/sounds/Ring.WAV");
    EXPECT_EQ(GetIniValue("kr98.INI", "Defaults", "WAVPath"), "/media/sounds");
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0], cwd);             // no start folder in the task yet
    EXPECT_EQ(starts[2], "/media/sounds");  // the folder last chosen
    EXPECT_EQ(std::filesystem::current_path().string(), cwd);
    SetFileChooser({});
    Click(w, "cancel");
}

TEST_F(TaskWindowsTest, OkKeepsAWarningAlreadyShownUnlessTheMomentChanged) {
    PutIniValue("kr98.INI", "Warning", "Active", "1");
    PutIniValue("kr98.INI", "Warning", "Date", "0");
    PutIniValue("kr98.INI", "Warning", "Time", "2160000");  // six hours
    const int32_t id = AddTask("Warned");
    {
        auto all = Tasks();
        sch().Clear();
        sch().Rec<Schedule>() = all[0];
        ASSERT_EQ(sch().Get(ScheduleDef().key("SCH:KeyID")), 0);
        Schedule& s = sch().Rec<Schedule>();
        s.AdvanceWarnDate = MakeDate(7, 7, 2024);  // set by the user, already shown
        s.AdvanceWarnTime = MakeTime(12, 0);
        s.AdvanceWarned = 1;
        ASSERT_EQ(sch().Put(), 0);
    }
    QWidget* w = OpenForm(kChangeRecord, id);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ClickCloses(w, "ok"));
    EXPECT_EQ(Tasks()[0].AdvanceWarnDate, MakeDate(7, 7, 2024));
    EXPECT_EQ(Tasks()[0].AdvanceWarnTime, MakeTime(12, 0));
    EXPECT_EQ(Tasks()[0].AdvanceWarned, 1);

    // A new time just after midnight: warned six hours before, the evening before.
    w = OpenForm(kChangeRecord, id);
    ASSERT_NE(w, nullptr);
    Type(w, "time", "12:30AM");
    ASSERT_TRUE(ClickCloses(w, "ok"));
    const Schedule s = Tasks()[0];
    EXPECT_EQ(s.Time, MakeTime(0, 30));
    EXPECT_EQ(s.AdvanceWarnDate, s.Date - 1);
    EXPECT_EQ(s.AdvanceWarnTime, MakeTime(18, 30));
    EXPECT_EQ(s.AdvanceWarned, 0);
}

TEST_F(TaskWindowsTest, CalendarGreysTheDaysADayOfWeekTaskDoesNotAllow) {
    int32_t chosen = -1;
    Start("CalendarTest", [&] {
        Schedule& SCH = Schedule_File().rec();
        SCH = Schedule();
        SCH.ScheduleType = "Day of Week";
        SCH.Monday = 1;
        Calendar(MakeDate(7, 10, 2024), "", "", [&](int32_t d) { chosen = d; });
    });
    QWidget* w = WindowTitled("Day of Week");
    ASSERT_NE(w, nullptr);
    int enabled = 0;
    for (int i = 0; i < 42; ++i) {
        auto* b = Child<QPushButton>(w, QString("day%1").arg(i).toLatin1().constData());
        if (b->isEnabled()) {
            ++enabled;
            EXPECT_EQ(Weekday(MakeDate(7, b->text().toInt(), 2024)), 1);
        }
    }
    EXPECT_EQ(enabled, 5);
    // Monday 15 July.
    for (int i = 0; i < 42; ++i) {
        auto* b = Child<QPushButton>(w, QString("day%1").arg(i).toLatin1().constData());
        if (b->text() == "15") b->click();
    }
    ASSERT_TRUE(WaitFor([&] { return chosen != -1; }));
    EXPECT_EQ(chosen, MakeDate(7, 15, 2024));
}

TEST_F(TaskWindowsTest, CalendarShowsOnlyTheMonthsDays) {
    // July 2024 begins on a Monday: the Sunday before the 1st and the days
    // after the 31st have no button on show.
    Start("CalendarDays", [] {
        Schedule_File().rec() = Schedule();
        Calendar(MakeDate(7, 10, 2024), "None", "", {});
    });
    QWidget* w = WindowTitled("Select Date");
    ASSERT_NE(w, nullptr);
    std::vector<int> shown;
    for (int i = 0; i < 42; ++i) {
        auto* b = Child<QPushButton>(w, QString("day%1").arg(i).toLatin1().constData());
        if (b->isVisible()) shown.push_back(b->text().toInt());
    }
    ASSERT_EQ(shown.size(), 31u);
    EXPECT_EQ(shown.front(), 1);
    EXPECT_EQ(shown.back(), 31);
}

TEST_F(TaskWindowsTest, ExceptionsKeepTheirWeekdayOverrides) {
    std::string result;
    bool closed = false;
    Start("ExceptTest", [&] {
        Schedule& SCH = Schedule_File().rec();
        SCH = Schedule();
        SCH.ExceptOther = "Y     Y";
        UpdateSchedule_ExceptionsWindow([&] {
            closed = true;
            result = Schedule_File().rec().ExceptOther.str() + "|" + Schedule_File().rec().ShiftType.str();
        });
    });
    QWidget* w = WindowTitled("Exceptions");
    ASSERT_NE(w, nullptr);
    // A blank shift type shows, and keeps, the first choice.
    EXPECT_TRUE(Child<QRadioButton>(w, "shift0")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(w, "Sunday")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(w, "Saturday")->isChecked());
    EXPECT_FALSE(Child<QLineEdit>(w, "begin")->isEnabled());
    Click(w, "weekends");
    EXPECT_FALSE(Child<QCheckBox>(w, "weekdays")->isEnabled());
    Click(w, "timeRange");
    EXPECT_TRUE(Child<QLineEdit>(w, "begin")->isEnabled());
    Click(w, "Saturday");
    Click(w, "close");
    ASSERT_TRUE(WaitFor([&] { return closed; }));
    EXPECT_EQ(result, "Y|Skip (to next valid");  // kept without trailing blanks
}

// A task excepting weekends and holidays, due on a Saturday before a Monday
// holiday, shifted to the next day: the form's OK applies the exceptions
// with the holidays of the file, and the one-off copy lands on the Tuesday.
// The holiday test the OK builds must hold its dates for as long as it is
// used (under AddressSanitizer a test over a set already gone fails here).
TEST_F(TaskWindowsTest, OkShiftsAWeekendRunPastAHolidayMonday) {
    clock_.Set(MakeDate(12, 12, 2026), MakeTime(8, 0));
    Holidays_File().Open();
    Holidays_File().rec() = Holidays();
    Holidays_File().rec().HolidayDate = MakeDate(12, 21, 2026);
    Holidays_File().rec().Holiday = "Day off";
    Holidays_File().rec().HolidayType = "Once";
    ASSERT_EQ(Holidays_File().Insert(), data::kLevelBenign);
    Holidays_File().Close();

    const int32_t id = AddTask("Monthly report");
    {
        auto all = Tasks();
        sch().Clear();
        sch().Rec<Schedule>() = all[0];
        ASSERT_EQ(sch().Get(ScheduleDef().key("SCH:KeyID")), 0);
        Schedule& s = sch().Rec<Schedule>();
        s.ScheduleType = "Monthly";
        s.Monday = 0;
        s.Date = MakeDate(12, 19, 2026);  // a Saturday
        s.ExceptWeekends = 1;
        s.ExceptHolidays = 1;
        s.ShiftType = "Next Day";
        ASSERT_EQ(sch().Put(), 0);
    }
    QWidget* w = OpenForm(kChangeRecord, id);
    ASSERT_NE(w, nullptr);
    // What the form does once the store has written is not looked at here:
    // only what the shift stored.
    Click(w, "ok");
    ASSERT_TRUE(WaitFor([this] { return Tasks().size() == 2u; })) << Shown();
    const auto tasks = Tasks();
    const Schedule& task = tasks[0].ID == id ? tasks[0] : tasks[1];
    const Schedule& copy = tasks[0].ID == id ? tasks[1] : tasks[0];
    EXPECT_EQ(task.Date, MakeDate(12, 19, 2026));
    EXPECT_EQ(task.SkipNextTime, 1);
    EXPECT_EQ(task.ExceptionLink, copy.ID);
    EXPECT_EQ(copy.ScheduleType, "Once");
    EXPECT_EQ(copy.Date, MakeDate(12, 22, 2026)) << "the copy is due " << Format(Value(copy.Date), "@D2");
    EXPECT_EQ(copy.Time, MakeTime(9, 0));
    EXPECT_EQ(copy.SkipNextTime, 0);
}

TEST_F(TaskWindowsTest, AltLettersOfTheCategoryHolidayAndExceptionWindowsReachTheirControls) {
    struct Case {
        const char* title;
        std::function<void()> open;
    };
    const std::vector<Case> cases = {
        {"Task Categories", [] { BrowseScheduleCategories(); }},
        {"New Category",
         [] {
             GlobalRequest() = kInsertRecord;
             UpdateCategories();
         }},
        {"Select a Category",
         [] {
             GlobalRequest() = kSelectRecord;
             SelectCategories();
         }},
        {"Exceptions", [] { UpdateSchedule_ExceptionsWindow(); }},
        {"New Holiday",
         [] {
             GlobalRequest() = kInsertRecord;
             UpdateHolidays();
         }},
        {"Holidays", [] { BrowseHolidays(); }},
        {"New Task",
         [] {
             GlobalRequest() = kInsertRecord;
             UpdateSchedule();
         }},
    };
    for (const Case& c : cases) {
        Start(c.title, c.open);
        QWidget* w = WindowTitled(c.title);
        ASSERT_NE(w, nullptr) << c.title;
        for (const std::string& problem : test::MnemonicProblems(w)) ADD_FAILURE() << c.title << ": " << problem;
        test::CloseAllWindows();
        Pump(50);
    }
}

TEST_F(TaskWindowsTest, HolidayTurnedEasterMovesWithEaster) {
    clock_.Set(MakeDate(1, 10, 2024), MakeTime(8, 0));
    Start("HolidayTest", [] {
        Holidays_File().Open();
        Holidays_File().rec() = Holidays();
        Holidays_File().Close();
        GlobalRequest() = kInsertRecord;
        UpdateHolidays();
    });
    QWidget* w = WindowTitled("New Holiday");
    ASSERT_NE(w, nullptr);
    Type(w, "date", "1/1/23");
    Type(w, "name", "Good Friday");
    Click(w, "type0");
    Click(w, "type2");  // Easter
    Click(w, "ok");
    Pump(50);
    std::vector<Holidays> rows;
    data::TableOf(HolidaysDef()).ForEachMatch(HolidaysDef().key("HOL:KeyHolidayDate"),
                                              {HolidaysDef().field("HOL:HolidayType")}, {Value("Easter")},
                                              [&](int64_t, const void* r) {
                                                  rows.push_back(*static_cast<const Holidays*>(r));
                                                  return true;
                                              });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].HolidayDate, EasterDate(2024) - 2);
    EXPECT_EQ(rows[0].HolidayType, "Easter");

    // The list shows it; a second holiday on that date is refused.
    QWidget* list = StartWindow("BrowseHolidays", [] { BrowseHolidays(); }, "Holidays");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Child<QTableView>(list, "list")->model()->rowCount(), 1);

    // A new holiday: the history key fills the name from the one just saved;
    // the same date again is refused by the unique key and the form stays.
    Click(list, "insert");
    QWidget* form = WindowTitled("New Holiday");
    ASSERT_NE(form, nullptr);
    Child<QLineEdit>(form, "name")->setFocus();
    QTest::keyClick(Child<QLineEdit>(form, "name"), Qt::Key_Apostrophe, Qt::ControlModifier);
    EXPECT_EQ(Child<QLineEdit>(form, "name")->text(), "Good Friday");
    Type(form, "date", "3/29/24");
    Click(form, "ok");
    Pump(50);
    EXPECT_TRUE(form->isVisible());
    bool refused = false;
    for (const auto& m : responder_.shown())
        if (m.request.text.find("Missing") == std::string::npos && m.request.title != "Missing Information") refused = true;
    EXPECT_TRUE(refused) << Shown();
    EXPECT_EQ(Child<QTableView>(list, "list")->model()->rowCount(), 1);
}

TEST_F(TaskWindowsTest, HolidayFormRecallsTheLastSavedHolidayWithTheHistoryKey) {
    FieldHistoryCopy::For("UpdateHolidays").Clear();  // as at program start
    auto open = [this] {
        Start("HolidayTest", [] {
            Holidays_File().Open();
            Holidays_File().rec() = Holidays();
            Holidays_File().Close();
            GlobalRequest() = kInsertRecord;
            UpdateHolidays();
        });
        return WindowTitled("New Holiday");
    };
    auto key = [](QWidget* control) {
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Apostrophe, Qt::ControlModifier);
    };
    // The form deletes itself once closed: watched through a guard.
    QPointer<QWidget> w = open();
    ASSERT_NE(w, nullptr);
    key(Child<QLineEdit>(w, "name"));  // nothing saved yet in this run
    EXPECT_EQ(Child<QLineEdit>(w, "name")->text(), "");
    Type(w, "date", "12/25/24");
    Type(w, "name", "Christmas Day");
    Click(w, "type3");
    const QString savedDate = Child<QLineEdit>(w, "date")->text();  // as the date picture shows it
    Click(w, "ok");
    // The form deletes itself once closed: watched through a guarded pointer.
    ASSERT_TRUE(WaitFor([form = QPointer<QWidget>(w)] { return !form || !form->isVisible(); }));

    // A new holiday takes the name and type back, and is saved with them.
    w = open();
    ASSERT_NE(w, nullptr);
    key(Child<QLineEdit>(w, "date"));
    EXPECT_EQ(Child<QLineEdit>(w, "date")->text(), savedDate);
    key(Child<QLineEdit>(w, "name"));
    key(Child<QRadioButton>(w, "type0"));
    EXPECT_EQ(Child<QLineEdit>(w, "name")->text(), "Christmas Day");
    EXPECT_TRUE(Child<QRadioButton>(w, "type3")->isChecked());
    Type(w, "date", "12/26/24");
    Click(w, "ok");
    // The form deletes itself once closed: watched through a guarded pointer.
    ASSERT_TRUE(WaitFor([form = QPointer<QWidget>(w)] { return !form || !form->isVisible(); }));
    std::vector<Holidays> rows;
    data::TableOf(HolidaysDef()).ForEachMatch(HolidaysDef().key("HOL:KeyHolidayDate"),
                                              {HolidaysDef().field("HOL:HolidayType")}, {Value("Once")},
                                              [&](int64_t, const void* r) {
                                                  rows.push_back(*static_cast<const Holidays*>(r));
                                                  return true;
                                              });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].HolidayDate, MakeDate(12, 26, 2024));
    EXPECT_EQ(rows[1].Holiday, "Christmas Day");
    EXPECT_EQ(rows[1].HolidayType, "Once");
}

// A holiday changed by another writer while its form is open: OK writes
// nothing over it, says "Record Was Not Updated", shows the stored holiday
// and the history key brings back what was typed; OK then stores that.
TEST_F(TaskWindowsTest, HolidayChangedWhileItsFormIsOpenIsShownAndTheTypedValuesRecalled) {
    data::Table& hol = data::TableOf(HolidaysDef());
    CreateAndOpen({&hol});
    auto stored = [&] {
        hol.Clear();
        hol.Rec<Holidays>().HolidayDate = MakeDate(12, 25, 2024);
        EXPECT_EQ(hol.Get(HolidaysDef().key("HOL:KeyHolidayDate")), 0);
        return hol.Rec<Holidays>();
    };
    hol.Clear();
    hol.Rec<Holidays>().HolidayDate = MakeDate(12, 25, 2024);
    hol.Rec<Holidays>().Holiday = "Christmas";
    hol.Rec<Holidays>().HolidayType = "Once";
    ASSERT_EQ(hol.Add(), 0);

    QWidget* list = StartWindow("BrowseHolidays", [] { BrowseHolidays(); }, "Holidays");
    ASSERT_NE(list, nullptr);
    Child<QTableView>(list, "list")->selectRow(0);
    Pump(20);
    Click(list, "change");
    QWidget* form = WindowTitled("Edit Holiday");
    ASSERT_NE(form, nullptr) << Shown();
    Type(form, "name", "Christmas Day");

    // Another writer renames it meanwhile.
    stored();
    hol.Rec<Holidays>().Holiday = "Xmas";
    ASSERT_EQ(hol.Put(), 0);

    const size_t before = responder_.shown().size();
    Click(form, "ok");
    Pump(20);
    ASSERT_EQ(responder_.shown().size(), before + 1) << Shown();
    EXPECT_EQ(responder_.shown().back().request.title, "Record Was Not Updated");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(stored().Holiday, "Xmas");
    auto* name = Child<QLineEdit>(form, "name");
    EXPECT_EQ(name->text(), "Xmas");
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Apostrophe, Qt::ControlModifier);
    EXPECT_EQ(name->text(), "Christmas Day");
    QPointer<QWidget> open(form);
    Click(form, "ok");
    ASSERT_TRUE(WaitFor([&] { return !open || !open->isVisible(); })) << Shown();
    EXPECT_EQ(stored().Holiday, "Christmas Day");
}

}  // namespace
}  // namespace kr::tasks

namespace kr::tasks {
namespace {

class ScheduleListTest : public TaskWindowsTest {
protected:
    void SetTask(int32_t id, const std::function<void(Schedule&)>& change) {
        sch().Clear();
        sch().Rec<Schedule>().ID = id;
        ASSERT_EQ(sch().Get(ScheduleDef().key("SCH:KeyID")), 0);
        change(sch().Rec<Schedule>());
        ASSERT_EQ(sch().Put(), 0);
    }
    static int Rows(QTableView* v) { return v->model()->rowCount(); }
    static QString Cell(QTableView* v, int row, int column) {
        return v->model()->index(row, column).data().toString();
    }
    // The special event wizard over task `source`, as the lists open it.
    static QWidget* OpenSpecialEvent(const char* thread, int32_t source) {
        Start(thread, [source] {
            for (const Schedule& s : Tasks())
                if (s.ID == source) Schedule_File().rec() = s;
            GlobalRequest() = kInsertRecord;
            UpdateSchedule_SpecialEventWizard();
        });
        return WindowTitled("Special Event Wizard");
    }
    static int Visible(const QString& title) {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == title) ++n;
        return n;
    }
    // The list's rows in order: each description, "*" after a task that ran.
    static std::string Listed(QTableView* v) {
        std::string out;
        for (int r = 0; r < Rows(v); ++r) {
            if (r) out += "|";
            out += Cell(v, r, 5).toStdString() + (Cell(v, r, 7).isEmpty() ? "" : "*");
        }
        return out;
    }
    static int32_t IdAt(QTableView* v, int row) { return Cell(v, row, 10).trimmed().toInt(); }
    // Another program's connection to the data file runs `sql` with %T the
    // Schedule table.
    static void Elsewhere(std::string sql) {
        sqlite3* db = nullptr;
        const std::string path = sch().FilePath();
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        data::KeyConnection(db, path, kOwnerPassword);
        sqlite3_stmt* st = nullptr;
        std::string table;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' AND sql LIKE '%ExceptionLink%'",
                               -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sql.replace(sql.find("%T"), 2, "\"" + table + "\"");
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
};

TEST_F(ScheduleListTest, TabsActiveOnlyRefreshAndSingleInstance) {
    const int32_t today = MakeDate(7, 1, 2024);
    const int32_t a = AddTask("Today shown");
    const int32_t b = AddTask("Today disabled");
    const int32_t c = AddTask("Next week");
    SetTask(a, [&](Schedule& s) { s.Date = today; });
    SetTask(b, [&](Schedule& s) {
        s.Date = today;
        s.Disabled = 1;
    });
    SetTask(c, [&](Schedule& s) { s.Date = today + 7; });

    QWidget* w = StartWindow("BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks");
    ASSERT_NE(w, nullptr);
    auto* list = Child<QTableView>(w, "list");
    auto* sheet = Child<QTabWidget>(w, "sheet");
    ASSERT_TRUE(list && sheet);
    // The day tab shows today's tasks; its caption is the day.
    EXPECT_EQ(sheet->currentIndex(), 0);
    EXPECT_EQ(Rows(list), 2);
    EXPECT_EQ(DefaultTaskDate(), std::to_string(today));
    Click(w, "activeOnly");
    EXPECT_EQ(Rows(list), 1);
    EXPECT_EQ(Cell(list, 0, 5), "Today shown");
    EXPECT_FALSE(Child<QPushButton>(w, "activeOnly")->isEnabled());
    Click(w, "showAll");
    EXPECT_EQ(Rows(list), 2);
    sheet->setCurrentIndex(1);
    Pump(20);
    EXPECT_EQ(Rows(list), 3);

    // A second start brings the open list forward and shows no second one.
    Start("BrowseSchedule2", [] { BrowseSchedule(); });
    Pump(100);
    EXPECT_EQ(Visible("Scheduled Tasks"), 1);

    // A change the scheduler reports (1090) shows at once.
    SetTask(c, [](Schedule& s) {
        s.Description = "Moved by the timer";
        s.LastRunDate = MakeDate(6, 30, 2024);
    });
    BrowseScheduleThreads().PostToAll(kEventRefreshList);
    ASSERT_TRUE(WaitFor([&] { return Cell(list, 2, 5) == "Moved by the timer"; }));
    EXPECT_FALSE(Cell(list, 2, 7).isEmpty());
}

TEST_F(ScheduleListTest, ActionsNeedARowAndScriptingNeedsAScriptType) {
    const int32_t msg = AddTask("Message only");
    const int32_t prog = AddTask("Program");
    SetTask(prog, [](Schedule& s) {
        s.TaskType = "Run Program";
        s.Date = MakeDate(7, 9, 2024);
    });
    int opened = 0;
    SetScriptListOpener([&](int32_t task, std::function<void()> done) {
        ++opened;
        EXPECT_EQ(task, prog);
        EXPECT_EQ(GlobalRequest(), kChangeRecord);
        done();
    });
    QWidget* w = StartWindow("BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks");
    ASSERT_NE(w, nullptr);
    auto* list = Child<QTableView>(w, "list");
    // Nothing due today: the day tab is empty and every action on a task is off.
    EXPECT_EQ(Rows(list), 0);
    for (const char* name : {"copy", "execute", "scripting", "quick", "special", "change", "delete"})
        EXPECT_FALSE(Child<QPushButton>(w, name)->isEnabled()) << name;
    EXPECT_FALSE(Child<QPushButton>(w, "editText")->isEnabled());

    Child<QTabWidget>(w, "sheet")->setCurrentIndex(1);
    Pump(20);
    ASSERT_EQ(Rows(list), 2);
    EXPECT_TRUE(Child<QPushButton>(w, "execute")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(w, "scripting")->isEnabled());
    list->selectRow(0);  // the message task, first by date
    Pump(20);
    EXPECT_EQ(Cell(list, 0, 5), "Message only");
    Click(w, "scripting");
    ASSERT_TRUE(WaitFor([&] { return !responder_.shown().empty(); }));
    EXPECT_EQ(responder_.shown().back().request.text, "This schedule type does not support scripting.");
    EXPECT_EQ(opened, 0);
    list->selectRow(1);
    Pump(20);
    Click(w, "scripting");
    ASSERT_TRUE(WaitFor([&] { return opened == 1; }));
    (void)msg;
    SetScriptListOpener({});
}

TEST_F(ScheduleListTest, EditScriptAsTextOpensForAMessageTaskToo) {
    AddTask("Message only");
    int opened = 0;
    SetScriptTextOpener([&](std::function<void()> done) {
        ++opened;
        EXPECT_EQ(GlobalRequest(), kChangeRecord);
        done();
    });
    QWidget* w = StartWindow("BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks");
    ASSERT_NE(w, nullptr);
    Child<QTabWidget>(w, "sheet")->setCurrentIndex(1);
    Pump(20);
    auto* list = Child<QTableView>(w, "list");
    ASSERT_EQ(Rows(list), 1);
    list->selectRow(0);
    Pump(20);
    Click(w, "editText");
    ASSERT_TRUE(WaitFor([&] { return opened == 1; })) << Shown();
    for (const auto& m : responder_.shown()) EXPECT_NE(m.request.text, kNoScriptingMessage);
    SetScriptTextOpener({});
}

TEST_F(ScheduleListTest, TheListOpensEvenWhenTheScheduleTableWillNot) {
    AddTask("Unreachable");
    Options().GlobalUseLog = 1;
    // The stored layout of Schedule no longer matches: it cannot open.
    auto db = scr().impl().database();
    ASSERT_TRUE(db);
    const std::string stored = ScheduleDef().storedAs;
    const auto setLayout = [&](const std::string& layout) {
        return db->Exec("UPDATE __tables SET layout = '" + layout + "' WHERE name = '" +
                        stored.substr(stored.find("\\!") + 2) + "'");
    };
    ASSERT_EQ(setLayout("changed"), 0);
    sch().Close();
    QWidget* w = StartWindow("BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks");
    ASSERT_NE(w, nullptr) << Shown();
    EXPECT_EQ(Rows(Child<QTableView>(w, "list")), 0);
    std::ifstream log(EventLogPath());
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("File not open error"), std::string::npos) << text;
    EXPECT_NE(text.find("File not open: "), std::string::npos) << text;
    test::CloseAllWindows();
    Pump(50);
    Options().GlobalUseLog = 0;
    ASSERT_EQ(setLayout(data::Table::LayoutOf(ScheduleDef())), 0);
    ASSERT_EQ(sch().Open(), 0);  // the fixture closes it again
}

TEST_F(ScheduleListTest, ExecuteLetsTheTasksScriptRunWhileTheSchedulerIsInactive) {
    const int32_t prog = AddTask("Program");
    SetTask(prog, [](Schedule& s) { s.TaskType = "Run Program"; });
    ScriptsRequested() = false;
    // The runner queues the script: by then the cycle must be told to run it.
    std::atomic<int> ran{0};
    std::atomic<bool> requestedWhenRun{false};
    SetExecuteTaskRunner([&](const Schedule&) {
        requestedWhenRun = ScriptsRequested().load();
        ++ran;
    });
    QWidget* w = StartWindow("BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks");
    ASSERT_NE(w, nullptr);
    Child<QTabWidget>(w, "sheet")->setCurrentIndex(1);
    Pump(20);
    auto* list = Child<QTableView>(w, "list");
    ASSERT_EQ(Rows(list), 1);
    list->selectRow(0);
    Pump(20);
    Click(w, "execute");
    ASSERT_TRUE(WaitFor([&] { return ran == 1; }));
    EXPECT_TRUE(requestedWhenRun);
    EXPECT_TRUE(ScriptsRequested());
    SetExecuteTaskRunner({});
    ScriptsRequested() = false;
}

TEST_F(ScheduleListTest, ExploreFiltersNarrowTheListAndCopyGetsANewTask) {
    const int32_t today = MakeDate(7, 1, 2024);
    Categories_File().Open();
    for (const char* cat : {"General", "Work"}) {
        Categories_File().rec().Category = cat;
        ASSERT_EQ(Categories_File().Insert(), data::kLevelBenign);
    }
    Categories_File().Close();
    const int32_t a = AddTask("Today general");
    const int32_t b = AddTask("Today work", "Work");
    const int32_t c = AddTask("Same month next year");
    const int32_t d = AddTask("A hot key");
    const int32_t e = AddTask("Tomorrow disabled");
    SetTask(a, [&](Schedule& s) { s.Date = today; });
    SetTask(b, [&](Schedule& s) { s.Date = today; });
    SetTask(c, [&](Schedule& s) { s.Date = MakeDate(7, 20, 2025); });
    SetTask(d, [&](Schedule& s) {
        s.Date = today;
        s.TaskType = "Hot Key";
    });
    SetTask(e, [&](Schedule& s) {
        s.Date = today + 1;
        s.Disabled = 1;
    });
    AddItem(a, 1);

    QWidget* w = StartWindow("ExploreSchedule", [] { ExploreSchedule(); }, "Explore Schedule");
    ASSERT_NE(w, nullptr);
    auto* list = Child<QTableView>(w, "list");
    auto* day = Child<QComboBox>(w, "day");
    auto* status = Child<QComboBox>(w, "status");
    auto* category = Child<QComboBox>(w, "category");
    ASSERT_TRUE(list && day && status && category);
    EXPECT_EQ(category->count(), 3);  // All, General, Work
    EXPECT_EQ(day->currentText(), "Today");
    EXPECT_EQ(Rows(list), 2);  // never the hot key
    category->setCurrentText("Work");
    Pump(20);
    ASSERT_EQ(Rows(list), 1);
    EXPECT_EQ(Cell(list, 0, 5), "Today work");
    category->setCurrentText("All");
    day->setCurrentText("Tomorrow");
    Pump(20);
    EXPECT_EQ(Rows(list), 1);
    EXPECT_EQ(DefaultTaskDate(), std::to_string(today + 1));
    status->setCurrentText("Active");
    Pump(20);
    EXPECT_EQ(Rows(list), 0);
    status->setCurrentText("All");
    day->setCurrentText("This Month");
    Pump(20);
    EXPECT_EQ(Rows(list), 3);  // not the same month of next year
    day->setCurrentText("All");
    Pump(20);
    EXPECT_EQ(Rows(list), 4);

    // Custom asks for the range.
    day->setCurrentText("Custom");
    QWidget* range = WindowTitled("Enter Date Range");
    ASSERT_NE(range, nullptr);
    Click(range, "startOnly");
    EXPECT_FALSE(Child<QLineEdit>(range, "end")->isEnabled());
    Type(range, "start", Format(Value(MakeDate(7, 20, 2025)), data::ApplyDatePicture("@d17", "d3")));
    Click(range, "ok");
    ASSERT_TRUE(WaitFor([&] { return Rows(list) == 1; }));
    EXPECT_EQ(Cell(list, 0, 5), "Same month next year");

    // A copy is a new task with the script, never the source under its own number.
    day->setCurrentText("Today");
    Pump(20);
    list->selectRow(0);
    Pump(20);
    ASSERT_EQ(Cell(list, 0, 5), "Today general");
    Click(w, "copy");
    QWidget* form = WindowTitled("New Task");
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(ClickCloses(form, "ok"));
    const auto all = Tasks();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_NE(all.back().ID, a);
    EXPECT_EQ(all.back().Description, "Today general");
    EXPECT_EQ(Items(all.back().ID), 1);
    EXPECT_EQ(Items(a), 1);
}

// The query wizard's first field is the category record's name, joined to
// each task by its category: a query on it selects each task by its own
// category's record (one that names no category record has an empty one),
// on every tab of both lists; a query the list cannot apply is told and
// left out of force.
TEST_F(ScheduleListTest, QueryByTheCategoryRecordSelectsEachTaskByItsOwnCategory) {
    SetQueryWizardTexts();  // as the program does at start-up
    const int32_t today = MakeDate(7, 1, 2024);
    Categories_File().Open();
    for (const char* cat : {"General", "Reminders"}) {
        Categories_File().rec().Category = cat;
        ASSERT_EQ(Categories_File().Insert(), data::kLevelBenign);
    }
    // The thread's category record holds one of them, as after a lookup.
    Categories_File().rec().Category = "Reminders";
    Categories_File().Close();
    const int32_t a = AddTask("Call mum", "Reminders");
    const int32_t b = AddTask("Pay bills", "General");
    const int32_t c = AddTask("Water plants", "reminders");  // the category's key ignores case
    const int32_t d = AddTask("No such category", "Gone");
    for (int32_t id : {a, b, c, d}) SetTask(id, [&](Schedule& s) { s.Date = today; });
    AddItem(a, 1);

    struct Case {
        const char* thread;
        std::function<void()> open;
        QString title;
        std::vector<int> tabs;  // Scheduled Tasks: Day, All by Date, Selected
    };
    for (const Case& k : {Case{"BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks", {0, 1, 3}},
                          Case{"ExploreSchedule", [] { ExploreSchedule(); }, "Explore Schedule", {}}}) {
        SCOPED_TRACE(k.title.toStdString());
        QWidget* w = StartWindow(k.thread, k.open, k.title);
        ASSERT_NE(w, nullptr);
        auto* list = Child<QTableView>(w, "list");
        ASSERT_NE(list, nullptr);
        auto* sheet = Child<QTabWidget>(w, "sheet");
        auto shown = [&] {
            std::set<std::string> out;
            for (int r = 0; r < Rows(list); ++r) out.insert(Cell(list, r, 5).toStdString());
            return out;
        };
        ASSERT_EQ(Rows(list), 4);
        auto query = [&](const std::function<void(QueryWizardDialog*)>& fill) {
            Click(w, "query");
            QueryWizardDialog* q = nullptr;
            EXPECT_TRUE(WaitFor([&] {
                q = w->findChild<QueryWizardDialog*>();
                return q && q->isVisible();
            }));
            if (!q) return;
            fill(q);
            q->finishButton->click();
            EXPECT_TRUE(WaitFor([&] { return !q->isVisible(); })) << Shown();
            Pump(20);
        };
        query([](QueryWizardDialog* q) {
            ASSERT_EQ(q->field->itemText(0), "Category - Category Name");
            q->field->setCurrentIndex(0);
            q->operation->setCurrentIndex(q->operation->findText("Is Equal To"));
            q->value->setCurrentText("Reminders");
            q->andButton->click();
        });
        const std::set<std::string> reminders = {"Call mum", "Water plants"};
        EXPECT_EQ(shown(), reminders) << Shown();
        EXPECT_TRUE(Child<QPushButton>(w, "reset")->isEnabled());
        for (int tab : k.tabs) {
            sheet->setCurrentIndex(tab);
            Pump(20);
            EXPECT_EQ(shown(), reminders) << "tab " << tab;
        }
        // The task whose category has no record has an empty one.
        Click(w, "reset");
        query([](QueryWizardDialog* q) {
            q->field->setCurrentIndex(0);
            q->operation->setCurrentIndex(q->operation->findText("Is NOT Equal To"));
            q->value->setCurrentText("Reminders");
            q->andButton->click();
        });
        EXPECT_EQ(shown(), (std::set<std::string>{"Pay bills", "No such category"}));
        Click(w, "reset");
        EXPECT_EQ(Rows(list), 4);

        // A script item's field in a part that has no single value per task:
        // the list says so and keeps showing what it showed.
        const std::size_t before = responder_.shown().size();
        query([](QueryWizardDialog* q) {
            q->manualButton->click();
            q->manual->setPlainText("LEN(CLIP(SCR:Action)) > 2");
        });
        ASSERT_TRUE(WaitFor([&] { return responder_.shown().size() > before; })) << Shown();
        EXPECT_EQ(responder_.shown().back().request.title, "Invalid Query");
        EXPECT_EQ(Rows(list), 4);
        EXPECT_FALSE(Child<QPushButton>(w, "reset")->isEnabled());
        test::CloseAllWindows();
        ASSERT_TRUE(WaitFor([&] { return Visible(k.title) == 0; }));
    }
}

}  // namespace
}  // namespace kr::tasks

namespace kr::tasks {
namespace {

TEST_F(ScheduleListTest, QuickStartMakesAnEnabledOneOffCopyWithTheScript) {
    clock_.Set(MakeDate(7, 1, 2024), MakeTime(23, 58));
    const int32_t source = AddTask("Nightly");
    SetTask(source, [](Schedule& s) {
        s.Date = MakeDate(7, 1, 2024);
        s.Disabled = 1;
        s.Completed = 1;
        s.SkipNextTime = 1;
        s.AdvanceWarned = 1;
        s.AdvanceWarnDate = MakeDate(6, 30, 2024);
    });
    AddItem(source, 1);
    AddItem(source, 2);
    int choice = 7;  // past the delays: nothing happens
    InstallPopupResponder([&](const std::vector<PopupItem>&) { return choice; });
    QWidget* w = StartWindow("BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks");
    ASSERT_NE(w, nullptr);
    auto* list = Child<QTableView>(w, "list");
    ASSERT_EQ(Rows(list), 1);
    list->selectRow(0);
    Pump(20);
    Click(w, "quick");
    EXPECT_EQ(Tasks().size(), 1u);
    choice = 1;  // 5 minutes
    Click(w, "quick");
    InstallPopupResponder({});
    const auto all = Tasks();
    ASSERT_EQ(all.size(), 2u) << Shown();
    const Schedule& copy = all.back();
    EXPECT_NE(copy.ID, source);
    EXPECT_EQ(copy.Description, "Nightly");
    EXPECT_EQ(copy.ScheduleType, "Once");
    // 23:58 plus five minutes and a second runs tomorrow.
    EXPECT_EQ(copy.Date, MakeDate(7, 2, 2024));
    EXPECT_EQ(copy.Time, MakeTime(0, 3, 1));
    EXPECT_EQ(copy.Disabled, 0);
    EXPECT_EQ(copy.Completed, 0);
    EXPECT_EQ(copy.SkipNextTime, 0);
    EXPECT_EQ(copy.AdvanceWarned, 0);
    EXPECT_EQ(copy.AdvanceWarnDate, 0);
    EXPECT_EQ(Items(copy.ID), 2);
    EXPECT_EQ(Items(source), 2);
    EXPECT_EQ(all.front().Disabled, 1);  // the source stays as it was
}

}  // namespace
}  // namespace kr::tasks

namespace kr::tasks {
namespace {

TEST_F(ScheduleListTest, BirthdayWizardNeedsADateStoresTheReminderAndCancelLeavesNothing) {
    // Cancel: the reserved placeholder goes again.
    QWidget* w = StartWindow("Birthdays1", [] { Wizard_NewBirthdays(); }, "Birthday/Anniversary Wizard");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Tasks().size(), 1u);
    ASSERT_TRUE(ClickCloses(w, "cancel"));
    EXPECT_TRUE(Tasks().empty());

    w = StartWindow("Birthdays2", [] { Wizard_NewBirthdays(); }, "Birthday/Anniversary Wizard");
    ASSERT_NE(w, nullptr);
    Type(w, "name", "Ann");
    // No date: the wizard stays on its first page.
    Click(w, "next");
    EXPECT_EQ(Child<QStackedWidget>(w, "pages")->currentIndex(), 0);
    ASSERT_FALSE(responder_.shown().empty());
    Type(w, "date", Format(Value(MakeDate(3, 14, 1960)), "@d3"));
    Click(w, "next");
    EXPECT_EQ(Child<QStackedWidget>(w, "pages")->currentIndex(), 1);
    EXPECT_EQ(Child<QLineEdit>(w, "description")->text(), "Birthday: Ann");
    Click(w, "anniversary");
    EXPECT_EQ(Child<QLineEdit>(w, "description")->text(), "Anniversary: Ann");
    ASSERT_TRUE(ClickCloses(w, "finish"));
    const auto all = Tasks();
    ASSERT_EQ(all.size(), 1u);
    const Schedule& s = all[0];
    EXPECT_EQ(s.Description, "Anniversary: Ann");
    EXPECT_EQ(s.Message, "It's Ann's anniversary today!\r\n\r\n[= AGE(DATE(3,14,1960),TODAY())]");
    EXPECT_EQ(s.ScheduleType, "Yearly");
    EXPECT_EQ(s.Category, "Reminders");
    EXPECT_EQ(s.Date, MakeDate(3, 14, 2025));  // the clock is 1 July 2024
    EXPECT_EQ(s.Disabled, 0);
    bool reminders = false;
    Categories_File().Open();
    Categories_File().File().ForEachMatch(CategoriesDef().key("CAT:KeyCategory"),
                                          {CategoriesDef().field("CAT:Category")}, {Value("Reminders")},
                                          [&](int64_t, const void*) { return !(reminders = true); });
    Categories_File().Close();
    EXPECT_TRUE(reminders);
}

}  // namespace
}  // namespace kr::tasks

namespace kr::tasks {
namespace {

TEST_F(ScheduleListTest, SpecialEventCopiesTheTaskWithItsScriptAndCanSkipTheSource) {
    const int32_t source = AddTask("Staff meeting");
    SetTask(source, [](Schedule& s) { s.Date = MakeDate(7, 1, 2024); });
    AddItem(source, 1);
    AddItem(source, 2);
    QWidget* w = StartWindow("BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks");
    ASSERT_NE(w, nullptr);
    auto* list = Child<QTableView>(w, "list");
    ASSERT_EQ(Rows(list), 1);
    list->selectRow(0);
    Pump(20);

    // Cancel leaves nothing behind.
    Click(w, "special");
    QWidget* wiz = WindowTitled("Special Event Wizard");
    ASSERT_NE(wiz, nullptr);
    ASSERT_TRUE(ClickCloses(wiz, "cancel"));
    EXPECT_EQ(Tasks().size(), 1u);

    Click(w, "special");
    wiz = WindowTitled("Special Event Wizard");
    ASSERT_NE(wiz, nullptr);
    auto* pages = Child<QStackedWidget>(wiz, "pages");
    // A message task passes over the Command page both ways.
    Click(wiz, "next");
    EXPECT_EQ(pages->currentIndex(), 2);
    Click(wiz, "back");
    EXPECT_EQ(pages->currentIndex(), 0);
    Type(wiz, "description", "Staff meeting (moved)");
    Click(wiz, "next");
    Click(wiz, "next");
    EXPECT_EQ(pages->currentIndex(), 3);
    Type(wiz, "date", Format(Value(MakeDate(7, 3, 2024)), "@d3"));
    Click(wiz, "skipSource");
    Click(wiz, "next");
    EXPECT_EQ(pages->currentIndex(), 4);
    ASSERT_TRUE(ClickCloses(wiz, "finish"));
    const auto all = Tasks();
    ASSERT_EQ(all.size(), 2u) << Shown();
    const Schedule& src = all.front();
    const Schedule& copy = all.back();
    EXPECT_EQ(src.ID, source);
    EXPECT_EQ(src.SkipNextTime, 1);
    EXPECT_EQ(src.Description, "Staff meeting");
    EXPECT_NE(copy.ID, source);
    EXPECT_EQ(copy.Description, "Staff meeting (moved)");
    EXPECT_EQ(copy.Date, MakeDate(7, 3, 2024));
    EXPECT_EQ(copy.SkipNextTime, 0);
    EXPECT_EQ(copy.OriginalID, source);
    EXPECT_EQ(Items(copy.ID), 2);
    EXPECT_EQ(Items(source), 2);
}

// A daily message task that ran today at 07:59 through the timer cycle: the
// task itself moves to tomorrow, and today's row of the list is the
// history copy of the run (completed, disabled).
class RanTaskTest : public ScheduleListTest {
protected:
    int32_t AddRanTask() {
        const int32_t id = AddTask("Daily note");
        SetTask(id, [&](Schedule& s) {
            s.Date = MakeDate(7, 1, 2024);
            s.Time = MakeTime(7, 59);
            s.Sunday = s.Monday = s.Tuesday = s.Wednesday = s.Thursday = s.Friday = s.Saturday = 1;
            s.OriginalID = s.ID;
            s.Warn = 0;
        });
        TimerCycle cycle;
        cycle.hooks().showTaskMessage = [](const Schedule&) {};
        cycle.hooks().notifyWindowThreads = [] {};
        cycle.settings() = CycleSettings();
        cycle.Start();
        for (int i = 0; i < 8; ++i) cycle.TimerTick();
        cycle.Stop();
        return id;
    }
    // The history row of the run: today's completed copy of the task.
    int32_t HistoryOf(int32_t task) {
        for (const Schedule& s : Tasks())
            if (s.ID != task && s.OriginalID == task && s.Completed) return s.ID;
        return 0;
    }
    static Schedule TaskOf(int32_t id) {
        for (const Schedule& s : Tasks())
            if (s.ID == id) return s;
        return Schedule();
    }
};

TEST_F(RanTaskTest, SpecialEventFromTheHistoryRowRunsAndSkipsTheTaskThatStillRuns) {
    const int32_t task = AddRanTask();
    const int32_t history = HistoryOf(task);
    ASSERT_NE(history, 0) << "the task did not run";
    ASSERT_EQ(TaskOf(task).Date, MakeDate(7, 2, 2024));
    ASSERT_EQ(TaskOf(history).Disabled, 1);

    QWidget* w = StartWindow("BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks");
    ASSERT_NE(w, nullptr);
    auto* list = Child<QTableView>(w, "list");
    // Today's tab holds the one row of today: the run's history copy.
    ASSERT_EQ(Rows(list), 1);
    list->selectRow(0);
    Pump(20);
    Click(w, "special");
    QWidget* wiz = WindowTitled("Special Event Wizard");
    ASSERT_NE(wiz, nullptr);
    Click(wiz, "next");
    auto* text = Child<QPlainTextEdit>(wiz, "text");
    ASSERT_NE(text, nullptr);
    text->setPlainText("Tea with the new team");
    Click(wiz, "next");
    Type(wiz, "time", "8:02AM");
    auto* skip = Child<QCheckBox>(wiz, "skipSource");
    ASSERT_TRUE(skip->isEnabled());
    Click(wiz, "skipSource");
    Click(wiz, "next");
    // Page 5 shows the new task enabled.
    EXPECT_FALSE(Child<QCheckBox>(wiz, "disable")->isChecked());
    ASSERT_TRUE(ClickCloses(wiz, "finish"));

    ASSERT_EQ(Tasks().size(), 3u) << Shown();
    const Schedule event = Tasks().back();
    EXPECT_NE(event.ID, task);
    EXPECT_NE(event.ID, history);
    EXPECT_EQ(event.Message, "Tea with the new team");
    EXPECT_EQ(event.Date, MakeDate(7, 1, 2024));
    EXPECT_EQ(event.Time, MakeTime(8, 2));
    EXPECT_EQ(event.Completed, 0);
    EXPECT_EQ(event.Disabled, 0);
    EXPECT_EQ(event.Skipped, 0);
    EXPECT_EQ(event.SkipNextTime, 0);
    EXPECT_EQ(event.OriginalID, task);
    // The skip mark is on the task's next regular run, not on its history.
    EXPECT_EQ(TaskOf(task).SkipNextTime, 1);
    EXPECT_EQ(TaskOf(history).SkipNextTime, 0);
    // The list shows the event as still to come.
    EXPECT_EQ(ScheduleStateIcon(event), ScheduleStateIcon(Schedule()));
}

TEST_F(RanTaskTest, SpecialEventFromAHistoryRowWithoutItsTaskOffersNoSkip) {
    const int32_t task = AddRanTask();
    const int32_t history = HistoryOf(task);
    ASSERT_NE(history, 0) << "the task did not run";
    // The task ends: once it has completed, and then when it is deleted.
    SetTask(task, [](Schedule& s) {
        s.Completed = 1;
        s.Disabled = 1;
    });
    for (bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "task deleted" : "task completed");
        if (deleted) {
            sch().Clear();
            sch().Rec<Schedule>().ID = task;
            ASSERT_EQ(sch().Get(ScheduleDef().key("SCH:KeyID")), 0);
            ASSERT_EQ(sch().Delete(), 0);
        }
        const size_t before = Tasks().size();
        QWidget* wiz = OpenSpecialEvent(deleted ? "SpecialDeleted" : "SpecialCompleted", history);
        ASSERT_NE(wiz, nullptr);
        auto* skip = Child<QCheckBox>(wiz, "skipSource");
        EXPECT_FALSE(skip->isEnabled());
        EXPECT_FALSE(skip->isChecked());
        EXPECT_NE(skip->toolTip().indexOf(deleted ? "no longer exists" : "is completed"), -1)
            << skip->toolTip().toStdString();
        for (int i = 0; i < 3; ++i) Click(wiz, "next");
        EXPECT_FALSE(Child<QCheckBox>(wiz, "disable")->isChecked());
        ASSERT_TRUE(ClickCloses(wiz, "finish"));
        const auto all = Tasks();
        ASSERT_EQ(all.size(), before + 1) << Shown();
        EXPECT_EQ(all.back().Completed, 0);
        EXPECT_EQ(all.back().Disabled, 0);
        EXPECT_EQ(TaskOf(history).SkipNextTime, 0);
    }
}

// The task form opened from the schedule list stays open while its task
// runs from the timer; OK then must not put the old date back (the task
// would run a second time): the form says the record was not updated, shows
// the stored next run and stays open; the task ran once.
TEST_F(RanTaskTest, TaskFormOpenAcrossItsRunDoesNotPutTheOldDateBack) {
    const int32_t task = AddTask("Daily note");
    SetTask(task, [&](Schedule& s) {
        s.Date = MakeDate(7, 1, 2024);
        s.Time = MakeTime(8, 1);
        s.Sunday = s.Monday = s.Tuesday = s.Wednesday = s.Thursday = s.Friday = s.Saturday = 1;
        s.OriginalID = s.ID;
        s.Warn = 0;
    });
    QWidget* w = StartWindow("BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks");
    ASSERT_NE(w, nullptr);
    auto* list = Child<QTableView>(w, "list");
    ASSERT_EQ(Rows(list), 1);
    list->selectRow(0);
    Pump(20);
    Click(w, "change");
    QWidget* form = WindowTitled("Edit Task");
    ASSERT_NE(form, nullptr) << Shown();

    int runs = 0;
    {
        clock_.Set(MakeDate(7, 1, 2024), MakeTime(8, 1));
        TimerCycle cycle;
        cycle.hooks().showTaskMessage = [&](const Schedule& s) { runs += s.ID == task; };
        cycle.hooks().notifyWindowThreads = [] {};
        cycle.settings() = CycleSettings();
        cycle.Start();
        for (int i = 0; i < 8; ++i) cycle.TimerTick();
        ASSERT_EQ(runs, 1);
        ASSERT_EQ(TaskOf(task).Date, MakeDate(7, 2, 2024));

        const size_t before = responder_.shown().size();
        QPointer<QWidget> open(form);
        Click(form, "ok");
        Pump(20);
        EXPECT_EQ(responder_.shown().size(), before + 1) << Shown();
        if (responder_.shown().size() > before) {
            EXPECT_EQ(responder_.shown().back().request.title, "Record Was Not Updated");
        }
        EXPECT_TRUE(open && open->isVisible());
        EXPECT_EQ(TaskOf(task).Date, MakeDate(7, 2, 2024));
        EXPECT_EQ(TaskOf(task).Time, MakeTime(8, 1));
        if (open) {
            EXPECT_EQ(OpenTaskEditors(), 1);
            EXPECT_EQ(Child<QLineEdit>(form, "date")->text().toStdString(),
                      Format(Value(MakeDate(7, 2, 2024)), "@" + Options().GlobalDateFormat.get()));
            // The form now shows what is stored: a second OK keeps the next run.
            ASSERT_TRUE(ClickCloses(form, "ok"));
        }
        EXPECT_EQ(TaskOf(task).Date, MakeDate(7, 2, 2024));
        clock_.Set(MakeDate(7, 1, 2024), MakeTime(8, 2));
        for (int i = 0; i < 8; ++i) cycle.TimerTick();
        cycle.Stop();
    }
    EXPECT_EQ(runs, 1);
}

// A task form opened from a list and left open across the day's change,
// after its Exceptions were changed (kept only in the record buffer): the
// list refills with the new day's tasks behind the form. OK stores the
// form's own task with the exceptions set, and no other task changes.
TEST_F(RanTaskTest, TaskFormOpenAcrossTheDayChangeWritesItsOwnTaskWithItsExceptions) {
    struct Case {
        const char* thread;
        void (*open)();
        const char* title;
    };
    for (const Case& c : {Case{"BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks"},
                          Case{"ExploreSchedule", [] { ExploreSchedule(); }, "Explore Schedule"}}) {
        SCOPED_TRACE(c.title);
        clock_.Set(MakeDate(7, 1, 2024), MakeTime(23, 57));
        for (const Schedule& t : Tasks()) {
            sch().Rec<Schedule>().ID = t.ID;
            ASSERT_EQ(sch().Get(ScheduleDef().key("SCH:KeyID")), 0);
            ASSERT_EQ(sch().Delete(), 0);
        }
        auto every = [](Schedule& s) {
            s.Sunday = s.Monday = s.Tuesday = s.Wednesday = s.Thursday = s.Friday = s.Saturday = 1;
            s.Warn = 0;
            s.ShiftType = "Next day";
            s.ExceptWeekends = 1;
        };
        const int32_t evening = AddTask("Evening note");
        SetTask(evening, [&](Schedule& s) {
            every(s);
            s.Date = MakeDate(7, 1, 2024);
            s.Time = MakeTime(23, 59);
        });
        for (const char* d : {"Morning call", "Lunch reminder"}) {
            const int32_t id = AddTask(d);
            SetTask(id, [&](Schedule& s) {
                every(s);
                s.Date = MakeDate(7, 2, 2024);
                s.Message = std::string("Live: ") + d;
            });
        }
        QWidget* w = StartWindow(c.thread, c.open, c.title);
        ASSERT_NE(w, nullptr);
        if (auto* day = Child<QComboBox>(w, "day")) day->setCurrentText("Today");
        Pump(20);
        auto* list = Child<QTableView>(w, "list");
        ASSERT_EQ(Rows(list), 1);
        list->selectRow(0);
        Pump(20);
        Click(w, "change");
        QWidget* form = WindowTitled("Edit Task");
        ASSERT_NE(form, nullptr) << Shown();
        Click(form, "except");
        QWidget* except = WindowTitled("Exceptions");
        ASSERT_NE(except, nullptr);
        Click(except, "shift1");  // "Previous day"
        Click(except, "weekends");
        Click(except, "close");
        Pump(20);

        // Midnight: the list's timer refills it with the new day's tasks.
        std::map<int32_t, std::string> others;
        for (const Schedule& t : Tasks())
            if (t.ID != evening) others[t.ID] = t.Description.str() + "|" + t.Message;
        const test::StoredRowsMap before = test::StoredRows(sch());
        clock_.Set(MakeDate(7, 2, 2024), MakeTime(0, 0, 30));
        ASSERT_TRUE(WaitFor([&] { return Rows(list) == 2; }, 5000));

        Type(form, "description", "Evening note, edited");
        ASSERT_TRUE(ClickCloses(form, "ok"));
        const Schedule stored = TaskOf(evening);
        EXPECT_EQ(stored.Description.str(), "Evening note, edited");
        EXPECT_EQ(stored.ShiftType.str(), "Previous day");
        EXPECT_EQ(stored.ExceptWeekends, 0);
        std::string changed;
        for (const Schedule& t : Tasks())
            if (t.ID != evening && others[t.ID] != t.Description.str() + "|" + t.Message) changed += t.Description.str();
        EXPECT_EQ(changed, "");
        // Every other task's row is as it was.
        test::StoredRowsMap after = test::StoredRows(sch());
        test::StoredRowsMap beforeOthers = before;
        for (auto* m : {&beforeOthers, &after})
            for (auto it = m->begin(); it != m->end();)
                it = it->second.find("SCH:ID=" + std::to_string(evening) + "\x1f") != std::string::npos ? m->erase(it)
                                                                                                      : std::next(it);
        EXPECT_EQ(test::RowsChanged(beforeOthers, after), "");
        Click(w, "close");
        ASSERT_TRUE(WaitFor([&] { return Visible(c.title) == 0; }));
    }
}

// What the Scheduled Tasks list is sent while a task form is open over it
// (the timer's notice after a run, a wizard's Finish, the tray's Restore,
// the day's change) and what another program changed meanwhile show once
// the form has answered, with one refill for many notices; a task another
// program deleted leaves the list without a message.
TEST_F(RanTaskTest, TheListCatchesUpAfterItsTaskFormOnWhatItWasSentMeanwhile) {
    const int32_t daily = AddTask("Daily note");
    SetTask(daily, [&](Schedule& s) {
        s.Date = MakeDate(7, 1, 2024);
        s.Time = MakeTime(8, 1);
        s.Sunday = s.Monday = s.Tuesday = s.Wednesday = s.Thursday = s.Friday = s.Saturday = 1;
        s.OriginalID = s.ID;
        s.Warn = 0;
    });
    const int32_t other = AddTask("Other task");  // 8 July
    const int32_t rent = AddTask("Rent");
    SetTask(rent, [](Schedule& s) { s.Date = MakeDate(7, 9, 2024); });
    QWidget* w = StartWindow("BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks");
    ASSERT_NE(w, nullptr);
    auto* list = Child<QTableView>(w, "list");
    auto* sheet = Child<QTabWidget>(w, "sheet");
    sheet->setCurrentIndex(1);  // all by date
    Pump(20);
    ASSERT_EQ(Listed(list), "Daily note|Other task|Rent");
    int refills = 0;
    QObject::connect(list->model(), &QAbstractItemModel::modelReset, list, [&] { ++refills; });
    auto edit = [&](const QString& description) -> QWidget* {
        for (int r = 0; r < Rows(list); ++r)
            if (Cell(list, r, 5) == description) list->selectRow(r);
        Pump(20);
        Click(w, "change");
        return WindowTitled("Edit Task");
    };
    const size_t told = responder_.shown().size();

    // The task runs and the timer tells the lists.
    QWidget* form = edit("Other task");
    ASSERT_NE(form, nullptr) << Shown();
    clock_.Set(MakeDate(7, 1, 2024), MakeTime(8, 1));
    {
        TimerCycle cycle;
        cycle.hooks().showTaskMessage = [](const Schedule&) {};
        cycle.hooks().notifyWindowThreads = [] { NotifyWindowThreads(); };
        cycle.settings() = CycleSettings();
        cycle.Start();
        for (int i = 0; i < 8; ++i) cycle.TimerTick();
        cycle.Stop();
    }
    ASSERT_EQ(TaskOf(daily).Date, MakeDate(7, 2, 2024));
    Pump(100);
    EXPECT_EQ(Listed(list), "Daily note|Other task|Rent") << "the list holds still under its form";
    ASSERT_TRUE(ClickCloses(form, "cancel"));
    EXPECT_TRUE(WaitFor([&] { return Listed(list) == "Daily note*|Daily note*|Other task|Rent"; })) << Listed(list);

    // A wizard on another thread finishes a new task.
    form = edit("Other task");
    ASSERT_NE(form, nullptr) << Shown();
    QWidget* wizard = StartWindow("Birthdays", [] { Wizard_NewBirthdays(); }, "Birthday/Anniversary Wizard");
    ASSERT_NE(wizard, nullptr);
    Type(wizard, "name", "Ann");
    Type(wizard, "date", Format(Value(MakeDate(3, 14, 1960)), "@d3"));
    Click(wizard, "next");
    Click(wizard, "finish");
    ASSERT_TRUE(WaitFor([] { return OpenTaskEditors() == 1; })) << Shown();
    ASSERT_TRUE(ClickCloses(form, "cancel"));
    EXPECT_TRUE(WaitFor([&] { return Listed(list) == "Daily note*|Daily note*|Other task|Rent|Birthday: Ann"; }))
        << Listed(list);

    // Another program renames a task; the tray's Restore tells the lists,
    // three times over.
    form = edit("Other task");
    ASSERT_NE(form, nullptr) << Shown();
    Elsewhere("UPDATE %T SET Description = 'Rent, renamed elsewhere' WHERE ID = " + std::to_string(rent));
    refills = 0;
    for (int i = 0; i < 3; ++i) NotifyWindowThreads();
    Pump(100);
    EXPECT_EQ(refills, 0) << "the list holds still under its form";
    ASSERT_TRUE(ClickCloses(form, "cancel"));
    EXPECT_TRUE(WaitFor([&] {
        return Listed(list) == "Daily note*|Daily note*|Other task|Rent, renamed elsewhere|Birthday: Ann";
    })) << Listed(list);
    Pump(100);
    EXPECT_EQ(refills, 1) << "one refill stands for every notice";

    // Another program deletes the task the form is open on, then another
    // task the list still shows, which is clicked.
    form = edit("Other task");
    ASSERT_NE(form, nullptr) << Shown();
    Elsewhere("DELETE FROM %T WHERE ID = " + std::to_string(other));
    ASSERT_TRUE(ClickCloses(form, "cancel"));
    EXPECT_TRUE(WaitFor([&] { return Listed(list) == "Daily note*|Daily note*|Rent, renamed elsewhere|Birthday: Ann"; }))
        << Listed(list);
    Elsewhere("DELETE FROM %T WHERE ID = " + std::to_string(rent));
    list->selectRow(0);
    Pump(20);
    ASSERT_EQ(Cell(list, 2, 5), "Rent, renamed elsewhere");
    list->selectRow(2);
    EXPECT_TRUE(WaitFor([&] { return Listed(list) == "Daily note*|Daily note*|Birthday: Ann"; })) << Listed(list);
    Pump(50);
    EXPECT_EQ(responder_.shown().size(), told) << Shown();
    {
        // The buffer holds the task highlighted now.
        ProcedureThreadScope scope(ThreadOfObject(w));
        EXPECT_EQ(Schedule_File().rec().ID, IdAt(list, list->currentIndex().row()));
    }

    // The day's change, on the day tab, with the form open on today's run.
    sheet->setCurrentIndex(0);
    Pump(20);
    ASSERT_EQ(Listed(list), "Daily note*");
    form = edit("Daily note");
    ASSERT_NE(form, nullptr) << Shown();
    clock_.Set(MakeDate(7, 2, 2024), MakeTime(0, 0, 30));
    Pump(1500);
    ASSERT_TRUE(ClickCloses(form, "cancel"));
    // The day's run gives way to the task itself, due today.
    EXPECT_TRUE(WaitFor([&] { return Listed(list) == "Daily note*" && IdAt(list, 0) == daily; })) << Listed(list);
    EXPECT_EQ(responder_.shown().size(), told) << Shown();
}

// The advance warning shown while the task form is open only marks the task
// warned: OK stores the edit and keeps the mark, so the warning does not
// come again for the same run.
TEST_F(RanTaskTest, AdvanceWarningMarkedWhileTheFormIsOpenKeepsTheMarkAndStoresTheEdit) {
    const int32_t task = AddTask("Team call");
    SetTask(task, [&](Schedule& s) {
        s.Date = MakeDate(7, 1, 2024);
        s.Time = MakeTime(9, 0);
        s.AdvanceWarnDate = MakeDate(7, 1, 2024);
        s.AdvanceWarnTime = MakeTime(8, 0);
        s.AdvanceWarned = 0;
    });
    QWidget* w = StartWindow("BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks");
    ASSERT_NE(w, nullptr);
    auto* list = Child<QTableView>(w, "list");
    ASSERT_EQ(Rows(list), 1);
    list->selectRow(0);
    Pump(20);
    Click(w, "change");
    QWidget* form = WindowTitled("Edit Task");
    ASSERT_NE(form, nullptr) << Shown();
    Type(form, "description", "Team call (room 2)");

    // The daily jobs' mark, as they store it: the task read and put at once.
    SetTask(task, [](Schedule& s) { s.AdvanceWarned = 1; });

    const size_t before = responder_.shown().size();
    ASSERT_TRUE(ClickCloses(form, "ok"));
    EXPECT_EQ(responder_.shown().size(), before) << Shown();
    EXPECT_EQ(TaskOf(task).Description, "Team call (room 2)");
    EXPECT_EQ(TaskOf(task).AdvanceWarned, 1);
    EXPECT_EQ(TaskOf(task).Date, MakeDate(7, 1, 2024));
}

}  // namespace
}  // namespace kr::tasks

namespace kr::tasks {
namespace {

// The wizards list the stored categories though no other window has the
// Categories table open.
TEST_F(ScheduleListTest, WizardsListTheCategoriesWhenNothingElseHasTheTableOpen) {
    Categories_File().Open();
    for (const char* cat : {"General", "Garden"}) {
        Categories_File().rec().Category = cat;
        ASSERT_EQ(Categories_File().Insert(), data::kLevelBenign);
    }
    Categories_File().Close();
    ASSERT_FALSE(data::TableOf(CategoriesDef()).IsOpen());
    QWidget* w = StartWindow("CatWizard", [] { Wizard_Message(); }, "New Message Task Wizard");
    ASSERT_NE(w, nullptr);
    EXPECT_GE(Child<QComboBox>(w, "category")->findText("Garden"), 0);
    ASSERT_TRUE(ClickCloses(w, "cancel"));

    ASSERT_FALSE(data::TableOf(CategoriesDef()).IsOpen());
    w = OpenSpecialEvent("CatEvent", AddTask("Staff meeting"));
    ASSERT_NE(w, nullptr);
    EXPECT_GE(Child<QComboBox>(w, "category")->findText("Garden"), 0);
    ASSERT_TRUE(ClickCloses(w, "cancel"));
}

TEST_F(ScheduleListTest, MessageWizardKeepsAToDoItemsTextsAndCancelLeavesNothing) {
    QWidget* w = StartWindow("Message1", [] { Wizard_Message(); }, "New Message Task Wizard");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Tasks().size(), 1u);  // the reserved placeholder
    ASSERT_TRUE(ClickCloses(w, "cancel"));
    EXPECT_TRUE(Tasks().empty());

    Schedule todo;
    todo.Description = "Call the bank";
    todo.Message = "Ask about the card\r\nPriority 1\r\n";
    todo.Category = "Errands";
    todo.Date = MakeDate(7, 2, 2024);
    todo.Time = MakeTime(8, 0);
    w = StartWindow("Message2", [todo] { Wizard_Message(todo); }, "New Message Task Wizard");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Child<QLineEdit>(w, "description")->text(), "Call the bank");
    auto* pages = Child<QStackedWidget>(w, "pages");
    Click(w, "next");
    EXPECT_EQ(pages->currentIndex(), 1);
    Click(w, "next");
    EXPECT_EQ(pages->currentIndex(), 2);
    EXPECT_FALSE(Child<QPushButton>(w, "next")->isEnabled());
    ASSERT_TRUE(ClickCloses(w, "finish"));
    const auto all = Tasks();
    ASSERT_EQ(all.size(), 1u) << Shown();
    const Schedule& s = all[0];
    EXPECT_EQ(s.Description, "Call the bank");
    EXPECT_EQ(s.Message, "Ask about the card\r\nPriority 1\r\n");
    EXPECT_EQ(s.Category, "General");  // the wizard's default replaces only the category
    EXPECT_EQ(s.TaskType, "Display Message");
    EXPECT_EQ(s.Date, MakeDate(7, 2, 2024));
    EXPECT_EQ(s.Disabled, 0);
}

}  // namespace
}  // namespace kr::tasks

namespace kr::tasks {
namespace {

TEST_F(ScheduleListTest, GeneralAndProgramWizardsFollowTheirPagesAndCancelDropsTheScript) {
    QWidget* w = StartWindow("General", [] { Wizard_GeneralTask(); }, "Add Task Wizard");
    ASSERT_NE(w, nullptr);
    auto* pages = Child<QStackedWidget>(w, "pages");
    ASSERT_EQ(pages->count(), 6);
    // Items made for the reserved task through the script list go on cancel.
    ASSERT_EQ(Tasks().size(), 1u);
    AddItem(Tasks()[0].ID, 1);
    Click(w, "taskType1");  // Display Message
    Click(w, "next");
    EXPECT_EQ(pages->currentIndex(), 1);
    Click(w, "next");
    EXPECT_EQ(pages->currentIndex(), 3);  // the Command page is passed over
    Click(w, "back");
    EXPECT_EQ(pages->currentIndex(), 1);
    const int32_t reserved = Tasks()[0].ID;
    ASSERT_TRUE(ClickCloses(w, "cancel"));
    EXPECT_TRUE(Tasks().empty());
    EXPECT_EQ(Items(reserved), 0);

    w = StartWindow("Program", [] { Wizard_Program(); }, "New Program Task Wizard");
    ASSERT_NE(w, nullptr);
    pages = Child<QStackedWidget>(w, "pages");
    ASSERT_EQ(pages->count(), 4);
    Type(w, "command", "/bin/true");
    for (int i = 0; i < 3; ++i) Click(w, "next");
    EXPECT_EQ(pages->currentIndex(), 3);
    Type(w, "description", "Nothing at all");
    ASSERT_TRUE(ClickCloses(w, "finish"));
    const auto all = Tasks();
    ASSERT_EQ(all.size(), 1u) << Shown();
    EXPECT_EQ(all[0].TaskType, "Run Program");
    EXPECT_EQ(all[0].Command, "/bin/true");
    EXPECT_EQ(all[0].Description, "Nothing at all");
    EXPECT_EQ(all[0].Disabled, 0);
}

}  // namespace
}  // namespace kr::tasks

namespace kr::tasks {
namespace {

// What is wrong with a wizard's Alt keys: an "&" label on a page that moves
// to no control. A letter shared on one page is no fault (Alt moves the
// focus between the controls that share it).
std::vector<std::string> AltKeyProblems(QWidget* w) {
    std::vector<std::string> problems;
    auto* pages = w->findChild<QStackedWidget*>("pages");
    if (!pages) return {"no pages"};
    for (int i = 0; i < pages->count(); ++i)
        for (QLabel* l : pages->widget(i)->findChildren<QLabel*>())
            if (!QKeySequence::mnemonic(l->text()).isEmpty() && !l->buddy())
                problems.push_back(QString("page %1: \"%2\" has no control").arg(i + 1).arg(l->text()).toStdString());
    return problems;
}

TEST_F(ScheduleListTest, BirthdayWizardsAltKeysReachTheirControlsAndBack) {
    QWidget* w = StartWindow("BirthdayKeys", [] { Wizard_NewBirthdays(); }, "Birthday/Anniversary Wizard");
    ASSERT_NE(w, nullptr);
    const auto problems = AltKeyProblems(w);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);

    // Pressed for real: Alt+M moves to the message; on the alarm page Alt+B
    // is both Back and the WAV file's Browse, so it moves the focus between
    // them and presses neither.
    w->activateWindow();
    ASSERT_TRUE(WaitFor([w] { return QApplication::activeWindow() == w; }));
    Type(w, "name", "Ann");
    Type(w, "date", Format(Value(MakeDate(3, 14, 1960)), "@d3"));
    Click(w, "next");
    auto* pages = Child<QStackedWidget>(w, "pages");
    ASSERT_EQ(pages->currentIndex(), 1);
    QTest::keyClick(w, Qt::Key_M, Qt::AltModifier);
    Pump(20);
    EXPECT_EQ(QApplication::focusWidget(), Child<QPlainTextEdit>(w, "message"));
    Click(w, "next");
    ASSERT_EQ(pages->currentIndex(), 2);
    if (!Child<QCheckBox>(w, "alarm")->isChecked()) Click(w, "alarm");
    QTest::keyClick(w, Qt::Key_B, Qt::AltModifier);
    Pump(300);  // longer than a button's animated click
    EXPECT_EQ(pages->currentIndex(), 2);
    auto* back = Child<QPushButton>(w, "back");
    auto* browse = Child<QPushButton>(w, "wavBrowse");
    EXPECT_TRUE(QApplication::focusWidget() == back || QApplication::focusWidget() == browse);
    const QWidget* first = QApplication::focusWidget();
    QTest::keyClick(w, Qt::Key_B, Qt::AltModifier);
    Pump(300);
    EXPECT_NE(QApplication::focusWidget(), first);
    EXPECT_EQ(pages->currentIndex(), 2);
}

TEST_F(ScheduleListTest, BirthdayWizardGivesNextTheDefaultBackFromTheLastPage) {
    QWidget* w = StartWindow("BirthdayDefault", [] { Wizard_NewBirthdays(); }, "Birthday/Anniversary Wizard");
    ASSERT_NE(w, nullptr);
    std::set<QString> captions;
    for (QGroupBox* g : w->findChildren<QGroupBox*>()) captions.insert(g->title());
    EXPECT_TRUE(captions.count("When"));
    EXPECT_TRUE(captions.count("Occasion"));
    Type(w, "name", "Ann");
    Type(w, "date", Format(Value(MakeDate(3, 14, 1960)), "@d3"));
    auto* next = Child<QPushButton>(w, "next");
    auto* finish = Child<QPushButton>(w, "finish");
    Click(w, "next");
    EXPECT_TRUE(finish->isDefault());
    Click(w, "next");
    EXPECT_TRUE(finish->isDefault());
    Click(w, "back");
    EXPECT_EQ(Child<QStackedWidget>(w, "pages")->currentIndex(), 1);
    EXPECT_TRUE(next->isDefault());
    EXPECT_FALSE(finish->isDefault());
    ASSERT_TRUE(ClickCloses(w, "cancel"));
}

TEST_F(ScheduleListTest, BirthdayWizardKeepsEditedTextsAndItsHistoryKeyCopiesTheLastReminder) {
    FieldHistoryCopy::For("Wizard:NewBirthdays").Clear();
    const auto ditto = [](QWidget* c) {
        c->setFocus();
        QTest::keyClick(c, Qt::Key_Apostrophe, Qt::ControlModifier);
        Pump(20);
    };
    const auto firstPage = [this](QWidget* w, const char* name) {
        Type(w, "name", name);
        Type(w, "date", Format(Value(MakeDate(3, 14, 1960)), "@d3"));
        Click(w, "next");
    };

    // Texts edited on the Details page are what Finish stores.
    QWidget* w = StartWindow("Birthdays1", [] { Wizard_NewBirthdays(); }, "Birthday/Anniversary Wizard");
    ASSERT_NE(w, nullptr);
    auto* description = Child<QLineEdit>(w, "description");
    auto* message = Child<QPlainTextEdit>(w, "message");
    // Nothing saved yet in this run: the key leaves the field alone.
    firstPage(w, "Ann");
    ditto(message);
    EXPECT_EQ(message->toPlainText(), "It's Ann's birthday today!\n\nAge: [= AGE(DATE(3,14,1960),TODAY())]");
    Type(w, "description", "Ann's 65th");
    message->setPlainText("Buy flowers\nCall at noon");
    Click(w, "next");
    Click(w, "alarm");
    Type(w, "wavFile", "/tmp/bells.wav");
    ASSERT_TRUE(ClickCloses(w, "finish"));
    auto all = Tasks();
    ASSERT_EQ(all.size(), 1u) << Shown();
    EXPECT_EQ(all[0].Description, "Ann's 65th");
    EXPECT_EQ(all[0].Message, "Buy flowers\r\nCall at noon");
    EXPECT_EQ(all[0].AlarmFile, "/tmp/bells.wav");

    // The next reminder copies those fields with Ctrl+'.
    w = StartWindow("Birthdays2", [] { Wizard_NewBirthdays(); }, "Birthday/Anniversary Wizard");
    ASSERT_NE(w, nullptr);
    description = Child<QLineEdit>(w, "description");
    message = Child<QPlainTextEdit>(w, "message");
    firstPage(w, "Bob");
    EXPECT_EQ(description->text(), "Birthday: Bob");
    ditto(message);
    EXPECT_EQ(message->toPlainText(), "Buy flowers\nCall at noon");
    ditto(description);
    EXPECT_EQ(description->text(), "Ann's 65th");
    Click(w, "next");
    auto* alarm = Child<QCheckBox>(w, "alarm");
    ASSERT_FALSE(alarm->isChecked());
    ditto(alarm);
    EXPECT_TRUE(alarm->isChecked());
    Type(w, "wavFile", "/tmp/other.wav");
    ditto(Child<QLineEdit>(w, "wavFile"));
    EXPECT_EQ(Child<QLineEdit>(w, "wavFile")->text(), "/tmp/bells.wav");
    ASSERT_TRUE(ClickCloses(w, "finish"));
    all = Tasks();
    ASSERT_EQ(all.size(), 2u) << Shown();
    EXPECT_EQ(all[1].Description, "Ann's 65th");
    EXPECT_EQ(all[1].Message, "Buy flowers\r\nCall at noon");
    EXPECT_EQ(all[1].Alarm, 1);
    EXPECT_EQ(all[1].AlarmFile, "/tmp/bells.wav");
}

TEST_F(ScheduleListTest, SpecialEventFinishKeepsTheWarningTheUserSetAndWarnsOnce) {
    PutIniValue("kr98.INI", "Warning", "Active", "1");
    PutIniValue("kr98.INI", "Warning", "Date", "1");
    PutIniValue("kr98.INI", "Warning", "Time", "0");
    const int32_t source = AddTask("Staff meeting");  // Mondays, 8 July 2024 09:00
    SetTask(source, [](Schedule& s) {
        s.AdvanceWarnDate = MakeDate(7, 7, 2024);
        s.AdvanceWarnTime = MakeTime(9, 0);
        s.AdvanceWarned = 1;
    });
    QWidget* w = OpenSpecialEvent("SpecialWarning", source);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 2; ++i) Click(w, "next");
    ASSERT_EQ(Child<QStackedWidget>(w, "pages")->currentIndex(), 3);
    // A Wednesday: warned once; the default warning is the day before.
    auto* warnDate = Child<QLineEdit>(w, "warnDate");
    const QString sourceWarning = warnDate->text();
    Type(w, "date", Format(Value(MakeDate(7, 10, 2024)), "@d3"));
    Pump(20);
    EXPECT_NE(warnDate->text(), sourceWarning);
    Type(w, "warnDate", Format(Value(MakeDate(7, 5, 2024)), "@d3"));
    Click(w, "next");
    ASSERT_TRUE(ClickCloses(w, "finish"));
    const auto all = Tasks();
    ASSERT_EQ(all.size(), 2u) << Shown();
    const Schedule& copy = all.back();
    EXPECT_EQ(copy.Date, MakeDate(7, 10, 2024));
    EXPECT_EQ(copy.AdvanceWarnDate, MakeDate(7, 5, 2024));
    EXPECT_EQ(copy.AdvanceWarned, 0);  // its own warning is yet to come
    // The schedule it does not show is the source's, to the letter.
    EXPECT_EQ(copy.ScheduleType, "Day of Week");
    EXPECT_EQ(copy.Monday, 1);
    EXPECT_EQ(copy.MonthRepeat, "");
    EXPECT_EQ(copy.EveryType, "");
    int warned = 0;
    for (const auto& m : responder_.shown()) warned += m.request.text == "Date given does not match schedule type.";
    EXPECT_EQ(warned, 1) << Shown();
}

TEST_F(ScheduleListTest, SpecialEventWizardViewsATaskReadOnlyAndItsAltKeysReachTheirControls) {
    const int32_t source = AddTask("Staff meeting");
    SetTask(source, [](Schedule& s) {
        s.TaskType = "Both";
        s.Command = "/bin/true";
    });
    const auto open = [source](int request) {
        Start("SpecialView", [source, request] {
            for (const Schedule& s : Tasks())
                if (s.ID == source) Schedule_File().rec() = s;
            GlobalRequest() = request;
            UpdateSchedule_SpecialEventWizard([](int r) { lastResponse = r; });
        });
    };

    // An insert: every page's Alt keys reach their controls.
    open(kInsertRecord);
    QWidget* w = WindowTitled("Special Event Wizard (Rescheduling)");
    ASSERT_NE(w, nullptr);
    const auto problems = AltKeyProblems(w);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    ASSERT_TRUE(ClickCloses(w, "cancel"));

    // A view, and a delete alike: read-only through every page, no Finish,
    // "Cl&ose" with the focus, Enter on the last page closes, nothing stored.
    for (int request : {kViewRecord, kDeleteRecord}) {
        SCOPED_TRACE(request);
        open(request);
        w = WindowTitled("View Event Wizard (Rescheduling)");
        ASSERT_NE(w, nullptr);
        auto* cancel = Child<QPushButton>(w, "cancel");
        auto* finish = Child<QPushButton>(w, "finish");
        EXPECT_EQ(cancel->text(), "Cl&ose");
        EXPECT_TRUE(WaitFor([cancel] { return cancel->hasFocus(); }));
        EXPECT_TRUE(Child<QLineEdit>(w, "description")->isReadOnly());
        EXPECT_FALSE(Child<QRadioButton>(w, "message")->isEnabled());
        EXPECT_FALSE(Child<QComboBox>(w, "category")->isEnabled());
        auto* pages = Child<QStackedWidget>(w, "pages");
        for (int i = 0; i < 4; ++i) Click(w, "next");
        EXPECT_EQ(pages->currentIndex(), 4);
        EXPECT_FALSE(finish->isVisible());
        EXPECT_FALSE(finish->isEnabled());
        EXPECT_FALSE(Child<QPushButton>(w, "wavBrowse")->isEnabled());
        EXPECT_FALSE(Child<QCheckBox>(w, "disable")->isEnabled());
        EXPECT_TRUE(cancel->isDefault());
        QTest::keyClick(Child<QCheckBox>(w, "noHistory"), Qt::Key_Return);
        ASSERT_TRUE(WaitFor([] { return OpenTaskEditors() == 0; })) << Shown();
        EXPECT_EQ(lastResponse, kRequestCancelled);
        EXPECT_EQ(Tasks().size(), 1u);
    }
}

}  // namespace
}  // namespace kr::tasks

namespace kr::tasks {
namespace {

TEST_F(ScheduleListTest, WizardFinishChecksRequiredFieldsAndKeepsTheUsersNoHistory) {
    Start("Program", [] { Wizard_Program(); });
    QWidget* w = WindowTitled("New Program Task Wizard");
    ASSERT_NE(w, nullptr);
    auto* pages = Child<QStackedWidget>(w, "pages");
    Type(w, "command", "/bin/true");
    Click(w, "next");
    Child<QLineEdit>(w, "date")->clear();
    for (int i = 0; i < 2; ++i) Click(w, "next");
    // No date: Finish names it and goes back to its page, with the
    // buttons of that page.
    Click(w, "finish");
    ASSERT_FALSE(responder_.shown().empty());
    EXPECT_EQ(responder_.shown().back().request.text, "\"Next Date to Perform Task\" must be entered.");
    EXPECT_EQ(responder_.shown().back().request.title, "Missing Information");
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_TRUE(Child<QPushButton>(w, "next")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(w, "finish")->isEnabled());
    EXPECT_EQ(Tasks().size(), 1u);  // only the placeholder
    Type(w, "date", Format(Value(MakeDate(7, 2, 2024)), data::ApplyDatePicture("@d17", Trim(Options().GlobalDateFormat.get()))));
    // An hourly Custom repeat switches No History on as Every is accepted;
    // the user clears it again and Finish keeps that.
    Click(w, "type5");
    Type(w, "every", "2");
    EXPECT_TRUE(Child<QCheckBox>(w, "noHistory")->isChecked());
    Click(w, "next");
    Click(w, "next");
    Click(w, "noHistory");
    Click(w, "finish");
    ASSERT_TRUE(WaitFor([] { return OpenTaskEditors() == 0; })) << Shown();
    const auto all = Tasks();
    ASSERT_EQ(all.size(), 1u) << Shown();
    EXPECT_EQ(all[0].Every, 2);
    EXPECT_EQ(all[0].NoHistory, 0);
}

}  // namespace
}  // namespace kr::tasks

namespace kr::tasks {
namespace {

TEST_F(ScheduleListTest, AddTaskWizardsAltKeysReachTheirControls) {
    const std::pair<const char*, std::function<void()>> wizards[] = {
        {"Add Task Wizard", [] { Wizard_GeneralTask(); }},
        {"New Program Task Wizard", [] { Wizard_Program(); }},
        {"New Message Task Wizard", [] { Wizard_Message(); }},
    };
    for (const auto& [title, open] : wizards) {
        Start(title, open);
        QWidget* w = WindowTitled(title);
        ASSERT_NE(w, nullptr) << title;
        const auto problems = AltKeyProblems(w);
        EXPECT_TRUE(problems.empty()) << title << ": " << ::testing::PrintToString(problems);
        Click(w, "cancel");
        ASSERT_TRUE(WaitFor([] { return OpenTaskEditors() == 0; })) << Shown();
    }
}

}  // namespace
}  // namespace kr::tasks

namespace kr::tasks {
namespace {

TEST_F(ScheduleListTest, WizardTextsKeepTheirAltLettersAndASharedLetterOnlyMovesTheFocus) {
    QWidget* w = StartWindow("GeneralKeys", [] { Wizard_GeneralTask(); }, "Add Task Wizard");
    ASSERT_NE(w, nullptr);
    const auto texts = [w] {
        std::set<QString> out;
        for (QLabel* l : w->findChildren<QLabel*>()) out.insert(l->text());
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) out.insert(b->text());
        return out;
    }();
    for (const char* t : {"Comma&nd:", "&Browse", "&Next Date to Perform Task:", "&Time:", "&Tips",
                          "&Before performing task, give option to skip", "Skip if a script is running"})
        EXPECT_TRUE(texts.count(t)) << t;

    // On the Command page Alt+N is the command's and Next's: it moves the
    // focus between them and leaves the page where it is.
    w->activateWindow();
    ASSERT_TRUE(WaitFor([w] { return QApplication::activeWindow() == w; }));
    auto* pages = Child<QStackedWidget>(w, "pages");
    Click(w, "next");
    Click(w, "next");
    ASSERT_EQ(pages->currentIndex(), 2);
    std::set<QWidget*> focused;
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(w, Qt::Key_N, Qt::AltModifier);
        Pump(300);  // longer than a button's animated click
        EXPECT_EQ(pages->currentIndex(), 2);
        focused.insert(QApplication::focusWidget());
    }
    EXPECT_EQ(focused, (std::set<QWidget*>{Child<QLineEdit>(w, "command"), Child<QPushButton>(w, "next")}));
    Click(w, "cancel");
    ASSERT_TRUE(WaitFor([] { return OpenTaskEditors() == 0; })) << Shown();

    // The task form's time keeps Alt+T beside "&Tips".
    Start("FormKeys", [] {
        GlobalRequest() = kInsertRecord;
        UpdateSchedule();
    });
    QWidget* form = WindowTitled("New Task");
    ASSERT_NE(form, nullptr);
    bool time = false;
    for (QLabel* l : form->findChildren<QLabel*>()) time |= l->text() == "&Time:" && l->buddy() == Child<QWidget>(form, "time");
    EXPECT_TRUE(time);
}

// Every label, button and group caption of a window, with tool tips.
std::set<QString> TextsOf(QWidget* w) {
    std::set<QString> out;
    for (QLabel* l : w->findChildren<QLabel*>())
        for (const QString& line : l->text().split('\n')) out.insert(line);
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) out.insert(b->text());
    for (QGroupBox* g : w->findChildren<QGroupBox*>()) out.insert(g->title());
    for (QWidget* c : w->findChildren<QWidget*>())
        if (!c->toolTip().isEmpty()) out.insert("tip: " + c->toolTip());
    return out;
}

TEST_F(ScheduleListTest, AddTaskWizardPagesCarryTheirTextsAndPicture) {
    const std::vector<QString> common = {
        "Schedule &Type", "&Before performing task, give option to skip", "Skip if a script is running"};
    const std::vector<QString> command = {
        "Enter any valid program name, along with the parameters it needs here...",
        "If the program must be started from a specific directory or folder, enter it here...",
        "<- Press this to send keystrokes or DDE commands"};
    const std::vector<QString> message = {"Message to display...", "Enter your customized message here..."};
    struct Case {
        const char* title;
        std::function<void()> open;
        std::vector<std::vector<QString>> texts;
    };
    const std::vector<Case> cases = {
        {"Add Task Wizard", [] { Wizard_GeneralTask(); },
         {common, command, message,
          {"Task Type", "tip: This determines what will happen at the time you specify...",
           "tip: Select a program to start"}}},
        {"New Program Task Wizard", [] { Wizard_Program(); },
         {common, command,
          {"TIPS:  If you're using Windows 95 or NT 4.0, you can enter the name of a",
           "document or URL.  To use scripting only, enter N/A as the command.",
           "tip: Select an application to start"}}},
        {"New Message Task Wizard", [] { Wizard_Message(); }, {common, message}},
    };
    for (const Case& c : cases) {
        Start(c.title, c.open);
        QWidget* w = WindowTitled(c.title);
        ASSERT_NE(w, nullptr) << c.title;
        const auto texts = TextsOf(w);
        for (const auto& group : c.texts)
            for (const QString& t : group) EXPECT_TRUE(texts.count(t)) << c.title << ": " << t.toStdString();
        EXPECT_FALSE(texts.count("B&efore performing task, give option to skip")) << c.title;
        if (std::string(c.title) == "Add Task Wizard") {
            // The picture stands beside the Task page, not beside Command or When.
            auto* picture = Child<QLabel>(w, "picture");
            ASSERT_NE(picture, nullptr);
            EXPECT_TRUE(picture->isVisible());
            Click(w, "next");
            Click(w, "next");
            EXPECT_FALSE(picture->isVisible());
        }
        Click(w, "cancel");
        ASSERT_TRUE(WaitFor([] { return OpenTaskEditors() == 0; })) << Shown();
    }
}

TEST_F(ScheduleListTest, WizardTimeMovesTheDefaultWarningAndOnlyTheDateWarnsOfAMismatch) {
    PutIniValue("kr98.INI", "Warning", "Active", "1");
    PutIniValue("kr98.INI", "Warning", "Date", "0");
    PutIniValue("kr98.INI", "Warning", "Time", "0");
    const int32_t source = AddTask("Staff meeting");  // Mondays
    QWidget* w = OpenSpecialEvent("SpecialTime", source);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 2; ++i) Click(w, "next");
    ASSERT_EQ(Child<QStackedWidget>(w, "pages")->currentIndex(), 3);
    Type(w, "date", Format(Value(MakeDate(7, 10, 2024)), "@d3"));  // a Wednesday
    Type(w, "time", Format(Value(MakeTime(14, 30)), "@t3"));
    Pump(20);
    int warned = 0;
    for (const auto& m : responder_.shown()) warned += m.request.text == "Date given does not match schedule type.";
    EXPECT_EQ(warned, 1) << Shown();
    EXPECT_EQ(Child<QLineEdit>(w, "warnTime")->text().toStdString(), Format(Value(MakeTime(14, 30)), "@t3"));
    ASSERT_TRUE(ClickCloses(w, "cancel"));
}

TEST_F(ScheduleListTest, SpecialEventKeepsATypeOutsideItsChoicesAndShowsBothPages) {
    const int32_t source = AddTask("Reminder");
    SetTask(source, [](Schedule& s) {
        s.TaskType = "None";
        s.Command = "";
    });
    QWidget* w = OpenSpecialEvent("SpecialNone", source);
    ASSERT_NE(w, nullptr);
    const auto texts = TextsOf(w);
    for (const char* t : {"Task Type", "tip: Basic - Task Type (Message/Program/Both/Reminder)",
                          "tip: Program to start", "B&efore performing task, give option to skip"})
        EXPECT_TRUE(texts.count(t)) << t;
    EXPECT_FALSE(texts.count("Skip if a script is running") && Child<QCheckBox>(w, "skipIfScript")->isVisibleTo(w));
    for (const char* r : {"program", "message", "both"}) EXPECT_FALSE(Child<QRadioButton>(w, r)->isChecked()) << r;
    auto* pages = Child<QStackedWidget>(w, "pages");
    Click(w, "next");
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_FALSE(Child<QLineEdit>(w, "command")->isHidden());
    Click(w, "next");
    EXPECT_EQ(pages->currentIndex(), 2);
    EXPECT_FALSE(Child<QPlainTextEdit>(w, "text")->isHidden());
    Click(w, "next");
    Click(w, "next");
    // The empty command is named as every required field is: in quotes.
    Click(w, "finish");
    ASSERT_FALSE(responder_.shown().empty());
    EXPECT_EQ(responder_.shown().back().request.text, "\"Command\" must be entered.");
    EXPECT_EQ(pages->currentIndex(), 1);
    Type(w, "command", "N/A");
    for (int i = 0; i < 3; ++i) Click(w, "next");
    ASSERT_TRUE(ClickCloses(w, "finish"));
    const auto all = Tasks();
    ASSERT_EQ(all.size(), 2u) << Shown();
    EXPECT_EQ(all.back().TaskType, "None");

    // A program task hides the message text; a message task the command.
    w = OpenSpecialEvent("SpecialProgram", source);
    ASSERT_NE(w, nullptr);
    Click(w, "program");
    EXPECT_TRUE(Child<QPlainTextEdit>(w, "text")->isHidden());
    Click(w, "message");
    EXPECT_TRUE(Child<QLineEdit>(w, "command")->isHidden());
    EXPECT_FALSE(Child<QPlainTextEdit>(w, "text")->isHidden());
    ASSERT_TRUE(ClickCloses(w, "cancel"));
}

TEST_F(ScheduleListTest, SpecialEventSkipFailureShowsTheErrorInItsMessage) {
    const int32_t source = AddTask("Staff meeting");
    AddTask("Another task");  // the copy's number is not the source's
    QWidget* w = OpenSpecialEvent("SpecialSkip", source);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 2; ++i) Click(w, "next");
    Click(w, "skipSource");
    Click(w, "next");
    // The source goes away while the wizard is open.
    sch().Clear();
    sch().Rec<Schedule>().ID = source;
    ASSERT_EQ(sch().Get(ScheduleDef().key("SCH:KeyID")), 0);
    ASSERT_EQ(sch().Delete(), 0);
    ASSERT_TRUE(ClickCloses(w, "finish"));
    bool shown = false;
    for (const auto& m : responder_.shown())
        if (m.request.text.rfind("Could not set SKIP status  ID #" + std::to_string(source) + "Error:", 0) == 0) {
            shown = true;
            EXPECT_GT(m.request.text.size(), m.request.text.find("Error:") + 6) << m.request.text;
            EXPECT_NE(m.request.title, "Error:");
        }
    EXPECT_TRUE(shown) << Shown();
    EXPECT_EQ(Tasks().size(), 2u);  // the special event is still saved
}

TEST_F(ScheduleListTest, WizardsAlarmBoxTakesTheProgramIniFileWhateverTheWavFieldKeeps) {
    const std::string ini = Options().ININame.get();
    PutIniValue(ini, "Settings", "LastWAVFile", "/sounds/ini.wav");
    PutSetting("LastWAVFile", "/sounds/store.wav");
    Start("Program", [] { Wizard_Program(); });
    QWidget* w = WindowTitled("New Program Task Wizard");
    ASSERT_NE(w, nullptr);
    Type(w, "command", "/bin/true");
    for (int i = 0; i < 3; ++i) Click(w, "next");
    auto* wav = Child<QLineEdit>(w, "wavFile");
    Click(w, "alarm");
    EXPECT_EQ(wav->text(), "/sounds/ini.wav");
    Click(w, "cancel");
    ASSERT_TRUE(WaitFor([] { return OpenTaskEditors() == 0; })) << Shown();
}

}  // namespace
}  // namespace kr::tasks

namespace kr::tasks {
namespace {

// The task form's OK over a task whose next run falls on an excluded day: a
// Monthly message task due Saturday 6 July 2024, weekends excepted, moved to
// the next day. OK stores the task marked to be skipped with a one-off copy
// on Monday 8 July (and the task's script), all of it or none of it.
class ShiftedTaskFormTest : public TaskWindowsTest {
protected:
    void SetUp() override {
        TaskWindowsTest::SetUp();
        task_ = AddTask("Rent reminder");
        Schedule& s = sch().Rec<Schedule>();
        s.ID = task_;
        ASSERT_EQ(sch().Get(ScheduleDef().key("SCH:KeyID")), 0);
        s.ScheduleType = "Monthly";
        s.MonthRepeat = "Once";
        s.Monday = 0;
        s.Date = MakeDate(7, 6, 2024);
        s.ExceptWeekends = 1;
        s.ShiftType = "Next Day";
        ASSERT_EQ(sch().Put(), 0);
        AddItem(task_, 1);
        AddItem(task_, 2);
    }
    void TearDown() override {
        data::ClearWriteFault();
        TaskWindowsTest::TearDown();
    }
    // The copies of the task: its one-off runs on another day.
    std::vector<Schedule> Copies() const {
        std::vector<Schedule> out;
        for (const Schedule& s : Tasks())
            if (s.ID != task_ && s.ScheduleType.str() == "Once") out.push_back(s);
        return out;
    }
    // What must hold whatever happened: a task marked to be skipped has its
    // copy, linked, on Monday, with the whole script.
    void ExpectNeverSkippedWithoutItsCopy(const std::string& what) const {
        const Schedule t = TaskOf(task_);
        if (!t.SkipNextTime) {
            EXPECT_TRUE(Copies().empty()) << what << ": a copy without the task's skip mark";
            return;
        }
        const Schedule c = TaskOf(t.ExceptionLink);
        EXPECT_EQ(c.ID, t.ExceptionLink) << what << ": skip-marked, its copy missing";
        EXPECT_EQ(c.Date, MakeDate(7, 8, 2024)) << what;
        EXPECT_EQ(Items(c.ID), 2) << what << ": the copy's script";
        EXPECT_EQ(Copies().size(), 1u) << what;
    }
    static Schedule TaskOf(int32_t id) {
        for (const Schedule& s : Tasks())
            if (s.ID == id) return s;
        return Schedule();
    }
    // The task form opened from the schedule list's tab of every task (the
    // task, due Saturday, sorts before its copy), the description typed.
    QWidget* EditDescription(const std::string& text) {
        QWidget* list = test::WindowTitled("Scheduled Tasks");
        if (!list) list = StartWindow("BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks");
        if (!list) return nullptr;
        Child<QTabWidget>(list, "sheet")->setCurrentIndex(1);
        Pump(20);
        auto* view = Child<QTableView>(list, "list");
        view->setFocus();
        view->selectRow(0);
        Pump(20);
        Click(list, "change");
        QWidget* w = WindowTitled("Edit Task");
        if (w) Type(w, "description", text);
        return w;
    }
    // Removes the task's copies with their script items.
    void RemoveCopies() {
        for (const Schedule& c : Copies()) {
            DeleteTaskWithScript(c.ID);
        }
    }
    std::vector<std::string> Told() const {
        std::vector<std::string> out;
        for (const auto& m : responder_.shown()) out.push_back(m.request.title + ": " + m.request.text);
        return out;
    }

    int32_t task_ = 0;
};

// The schedule list's Copy of a task with three script items, and the
// special event made from it, with the data file refusing each write k in
// turn (once, and for good): a copy is stored with its whole script or not
// at all, and a copy not stored is told once.
class CopyFaultTest : public ScheduleListTest {
protected:
    void SetUp() override {
        ScheduleListTest::SetUp();
        source_ = AddTask("Weekly report");
        SetTask(source_, [](Schedule& s) { s.Date = MakeDate(7, 1, 2024); });
        for (int i = 1; i <= 3; ++i) AddItem(source_, i);
    }
    void TearDown() override {
        data::ClearWriteFault();
        ScheduleListTest::TearDown();
    }
    // Every task but the source goes, with its script items.
    void RemoveCopies() {
        for (const Schedule& c : Tasks()) {
            if (c.ID == source_) continue;
            DeleteTaskWithScript(c.ID);
        }
    }
    // The copies stored; a copy with part of its script fails the test.
    int StoredCopies(const std::string& what) const {
        int n = 0;
        for (const Schedule& c : Tasks()) {
            if (c.ID == source_) continue;
            EXPECT_EQ(Items(c.ID), 3) << what << ": a copy with part of its script";
            ++n;
        }
        EXPECT_EQ(Items(source_), 3) << what;
        return n;
    }
    // Runs `copy` with write k refused; afterwards the fault is off, every
    // editor it left open is finished with OK, and the promises are checked.
    void Sweep(const char* name, const std::function<void()>& copy, const std::function<bool()>& finish) {
        data::CountWrites();
        copy();
        ASSERT_TRUE(finish()) << name << ": the clean copy\n" << Shown();
        const int64_t writes = data::WritesCounted();
        data::ClearWriteFault();
        ASSERT_EQ(StoredCopies(name), 1);
        ASSERT_TRUE(responder_.shown().empty()) << Shown();
        for (const int64_t count : {int64_t{1}, int64_t{0}}) {
            for (int64_t k = 1; k <= writes; ++k) {
                const std::string what = std::string(name) + ", write " + std::to_string(k) + " of " +
                                         std::to_string(writes) + (count ? ", once" : ", for good");
                RemoveCopies();
                responder_.clear();
                data::SetWriteFault(data::WriteFaultCause::DiskFull, k, count);
                copy();
                const bool closed = finish();
                const bool failed = data::WritesFailed() > 0;
                data::ClearWriteFault();
                const int stored = StoredCopies(what);
                EXPECT_LE(responder_.shown().size(), 1u) << what << "\n" << Shown();
                if (closed) {
                    EXPECT_EQ(stored, 1) << what;
                } else {
                    EXPECT_TRUE(failed) << what;
                    EXPECT_EQ(responder_.shown().size(), 1u) << what << ": not stored without a word";
                }
                if (OpenTaskEditors() != 0) {
                    // The editor stayed open on the refusal: OK stores it now.
                    EXPECT_TRUE(finish()) << what << ": OK once the fault is gone\n" << Shown();
                    EXPECT_EQ(StoredCopies(what + ", then OK"), 1);
                } else if (!closed) {
                    EXPECT_EQ(stored, 0) << what << ": a copy kept after a refusal";
                }
            }
        }
    }
    int32_t source_ = 0;
};

TEST_F(CopyFaultTest, TheListsCopyOfATaskIsStoredWithItsWholeScriptOrNotAtAll) {
    QWidget* list = StartWindow("BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks");
    ASSERT_NE(list, nullptr);
    auto* view = Child<QTableView>(list, "list");
    const auto copy = [&] {
        view->setFocus();
        view->selectRow(0);
        Pump(20);
        Click(list, "copy");
        WaitFor([] { return OpenTaskEditors() != 0; }, 500);
    };
    const auto finish = [&] {
        QWidget* form = test::WindowTitled("New Task  (Weekly report)");
        if (!form)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle().startsWith("New Task")) form = w;
        if (!form) return false;
        Click(form, "ok");
        return WaitFor([] { return OpenTaskEditors() == 0; }, 1000);
    };
    Sweep("copy", copy, finish);
}

TEST_F(CopyFaultTest, ASpecialEventIsStoredWithTheWholeScriptOrNotAtAll) {
    QWidget* list = StartWindow("BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks");
    ASSERT_NE(list, nullptr);
    auto* view = Child<QTableView>(list, "list");
    const auto open = [&] {
        view->setFocus();
        view->selectRow(0);
        Pump(20);
        Click(list, "special");
        QWidget* wiz = WindowTitled("Special Event Wizard");
        if (!wiz) return;
        Type(wiz, "description", "Report for the board");
        Click(wiz, "next");
        Click(wiz, "next");
        Type(wiz, "date", Format(Value(MakeDate(7, 8, 2024)), "@d3"));
        Click(wiz, "next");
    };
    const auto finish = [&] {
        QWidget* wiz = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().startsWith("Special Event Wizard")) wiz = w;
        if (!wiz) return false;
        Click(wiz, "finish");
        return WaitFor([] { return OpenTaskEditors() == 0; }, 1000);
    };
    Sweep("special event", open, finish);
}

TEST_F(ShiftedTaskFormTest, OkStoresTheTaskOnceWithItsCopyAlsoOnASecondSave) {
    QWidget* w = EditDescription("Pay the rent");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ClickCloses(w, "ok"));
    EXPECT_TRUE(Told().empty()) << Shown();
    Schedule t = TaskOf(task_);
    EXPECT_EQ(ClipRight(t.Description.str()), "Pay the rent");
    EXPECT_EQ(t.SkipNextTime, 1);
    EXPECT_EQ(t.Date, MakeDate(7, 6, 2024));
    ASSERT_EQ(Copies().size(), 1u);
    EXPECT_EQ(t.ExceptionLink, Copies()[0].ID);
    EXPECT_EQ(ClipRight(Copies()[0].Description.str()), "Pay the rent");
    ExpectNeverSkippedWithoutItsCopy("first save");

    // A later save of the task whose copy exists: stored, no second copy.
    w = EditDescription("Pay the rent today");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ClickCloses(w, "ok"));
    EXPECT_TRUE(Told().empty()) << Shown();
    t = TaskOf(task_);
    EXPECT_EQ(ClipRight(t.Description.str()), "Pay the rent today");
    EXPECT_EQ(Copies().size(), 1u);
    EXPECT_EQ(Items(task_), 2);
    ExpectNeverSkippedWithoutItsCopy("second save");
}

TEST_F(ShiftedTaskFormTest, ATaskAnotherProgramChangedIsRefusedWithNothingWrittenAndShownAsStored) {
    QWidget* w = EditDescription("Pay the rent");
    ASSERT_NE(w, nullptr);
    {
        // Another program's connection to the data file changes the task.
        sqlite3* db = nullptr;
        const std::string path = sch().FilePath();
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        data::KeyConnection(db, path, kOwnerPassword);
        sqlite3_stmt* st = nullptr;
        std::string table;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' AND sql LIKE '%ExceptionLink%'",
                               -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        const std::string sql = "UPDATE \"" + table + "\" SET Description = 'Rent, changed elsewhere' WHERE ID = " +
                                std::to_string(task_);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    ASSERT_EQ(ClipRight(TaskOf(task_).Description.str()), "Rent, changed elsewhere");
    QPointer<QWidget> open(w);
    Click(w, "ok");
    Pump(50);
    ASSERT_EQ(Told().size(), 1u) << Shown();
    EXPECT_EQ(Told()[0].rfind("Record Was Not Updated: This record was changed by another station.", 0), 0u)
        << Told()[0];
    EXPECT_TRUE(open && open->isVisible()) << "the form stays open";
    const Schedule t = TaskOf(task_);
    EXPECT_EQ(ClipRight(t.Description.str()), "Rent, changed elsewhere") << "the other program's change is kept";
    EXPECT_EQ(t.SkipNextTime, 0);
    EXPECT_EQ(t.ExceptionLink, 0);
    EXPECT_TRUE(Copies().empty());
    EXPECT_EQ(Items(task_), 2);
    if (open) {
        EXPECT_EQ(Child<QLineEdit>(w, "description")->text().toStdString(), "Rent, changed elsewhere");
        ASSERT_TRUE(ClickCloses(w, "cancel"));
    }
    EXPECT_TRUE(Copies().empty());
}

TEST_F(ShiftedTaskFormTest, AFailedWriteOfTheShiftStoresNothingTellsOnceAndTheNextOkStoresAll) {
    QWidget* w = EditDescription("Pay the rent");
    ASSERT_NE(w, nullptr);
    data::CountWrites();
    ASSERT_TRUE(ClickCloses(w, "ok"));
    const int64_t writes = data::WritesCounted();
    data::ClearWriteFault();
    ASSERT_GE(writes, 2);
    ExpectNeverSkippedWithoutItsCopy("clean save");

    // Each write k in turn refused, once (the file took the rest) and for
    // good (a full disk).
    for (const int64_t count : {int64_t{1}, int64_t{0}}) {
        for (int64_t k = 1; k <= writes; ++k) {
            const std::string what =
                "write " + std::to_string(k) + " of " + std::to_string(writes) + (count ? ", once" : ", for good");
            // Back to the task as it was, with no copy.
            RemoveCopies();
            sch().Clear();
            sch().Rec<Schedule>().ID = task_;
            ASSERT_EQ(sch().Get(ScheduleDef().key("SCH:KeyID")), 0);
            sch().Rec<Schedule>().Description = "Rent reminder";
            sch().Rec<Schedule>().SkipNextTime = 0;
            sch().Rec<Schedule>().ExceptionLink = 0;
            ASSERT_EQ(sch().Put(), 0);
            responder_.clear();

            w = EditDescription("Pay the rent");
            ASSERT_NE(w, nullptr) << what;
            data::SetWriteFault(data::WriteFaultCause::DiskFull, k, count);
            QPointer<QWidget> open(w);
            Click(w, "ok");
            WaitFor([] { return OpenTaskEditors() == 0; }, 500);
            data::ClearWriteFault();
            ExpectNeverSkippedWithoutItsCopy(what);
            if (OpenTaskEditors() == 0) {
                EXPECT_EQ(ClipRight(TaskOf(task_).Description.str()), "Pay the rent") << what;
                EXPECT_EQ(TaskOf(task_).SkipNextTime, 1) << what;
                continue;
            }
            // Refused: one word, nothing stored, and OK stores it all now.
            EXPECT_EQ(Told().size(), 1u) << what << "\n" << Shown();
            EXPECT_EQ(ClipRight(TaskOf(task_).Description.str()), "Rent reminder") << what;
            EXPECT_EQ(TaskOf(task_).SkipNextTime, 0) << what;
            EXPECT_TRUE(Copies().empty()) << what;
            ASSERT_TRUE(ClickCloses(w, "ok")) << what;
            EXPECT_EQ(TaskOf(task_).SkipNextTime, 1) << what;
            ExpectNeverSkippedWithoutItsCopy(what + ", then OK");
        }
    }
}

// The add-task wizard's Finish of a monthly task due Saturday 6 July 2024,
// which excepts weekends and moves to the next day: the run's one-off copy
// on Monday, its link and the skip mark are stored with the new task, in
// one transaction, or nothing is.
class ShiftedWizardTest : public TaskWindowsTest {
protected:
    void TearDown() override {
        data::ClearWriteFault();
        TaskWindowsTest::TearDown();
    }
    // The wizard filled in, on its last page, before Finish.
    QWidget* OpenFilled() {
        QWidget* w = StartWindow("ShiftWizard", [] { Wizard_GeneralTask(); }, "Add Task Wizard");
        if (!w) return nullptr;
        Click(w, "taskType1");  // Display Message
        Child<QPlainTextEdit>(w, "message")->setPlainText("The rent is due");
        Type(w, "description", "Pay the rent");
        auto* pages = Child<QStackedWidget>(w, "pages");
        while (!Child<QLineEdit>(w, "date")->isVisible() && pages->currentIndex() < pages->count() - 1)
            Click(w, "next");
        Click(w, "type3");  // Monthly
        Type(w, "date", Format(Value(MakeDate(7, 6, 2024)), "@d3"));
        Type(w, "time", "09:00");
        Click(w, "except");
        QWidget* except = WindowTitled("Exceptions");
        if (!except) return nullptr;
        Click(except, "shift2");  // "Next day"
        Click(except, "weekends");
        Click(except, "close");
        WaitFor([] { return !test::WindowTitled("Exceptions"); });
        while (pages->currentIndex() < pages->count() - 1 && Child<QPushButton>(w, "next")->isEnabled())
            Click(w, "next");
        return w;
    }
    // The tasks the wizard stored (its reservation's placeholder, disabled,
    // is none of them).
    static std::vector<Schedule> Stored(const char* type) {
        std::vector<Schedule> out;
        for (const Schedule& s : Tasks())
            if (!s.Disabled && s.ScheduleType.str() == type) out.push_back(s);
        return out;
    }
    // What must hold whatever happened: the task, when stored and marked to
    // be skipped, has its copy on Monday, linked; a copy never stands alone.
    static void ExpectNeverSkippedWithoutItsCopy(const std::string& what) {
        const std::vector<Schedule> tasks = Stored("Monthly"), copies = Stored("Once");
        ASSERT_LE(tasks.size(), 1u) << what;
        if (tasks.empty() || !tasks[0].SkipNextTime) {
            EXPECT_TRUE(copies.empty()) << what << ": a copy without the task's skip mark";
            return;
        }
        ASSERT_EQ(copies.size(), 1u) << what << ": skip-marked, its copy missing";
        EXPECT_EQ(tasks[0].ExceptionLink, copies[0].ID) << what;
        EXPECT_EQ(copies[0].Date, MakeDate(7, 8, 2024)) << what;
    }
    static void RemoveAll() {
        for (const Schedule& s : Tasks()) {
            sch().Clear();
            sch().Rec<Schedule>().ID = s.ID;
            ASSERT_EQ(sch().Get(ScheduleDef().key("SCH:KeyID")), 0);
            ASSERT_EQ(sch().Delete(), 0);
        }
    }
    size_t Told() const { return responder_.shown().size(); }
};

TEST_F(ShiftedWizardTest, ADisabledTaskOnAShiftedDayIsStoredWithoutACopyOrABox) {
    QWidget* w = OpenFilled();
    ASSERT_NE(w, nullptr);
    Click(w, "disable");
    ASSERT_TRUE(ClickCloses(w, "finish"));
    EXPECT_TRUE(responder_.shown().empty()) << Shown();
    std::vector<Schedule> tasks;
    for (const Schedule& s : Tasks())
        if (s.ScheduleType.str() == "Monthly") tasks.push_back(s);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Disabled, 1);
    EXPECT_EQ(tasks[0].Date, MakeDate(7, 6, 2024));
    EXPECT_TRUE(Stored("Once").empty()) << "a disabled task runs no copy";
}

TEST_F(ShiftedWizardTest, AFailedWriteOfTheShiftStoresNothingTellsOnceAndTheNextFinishStoresAll) {
    QWidget* w = OpenFilled();
    ASSERT_NE(w, nullptr) << Shown();
    data::CountWrites();
    ASSERT_TRUE(ClickCloses(w, "finish"));
    const int64_t writes = data::WritesCounted();
    data::ClearWriteFault();
    ASSERT_EQ(Stored("Monthly").size(), 1u) << Shown();
    ASSERT_EQ(Stored("Monthly")[0].SkipNextTime, 1);
    ExpectNeverSkippedWithoutItsCopy("clean finish");
    ASSERT_GE(writes, 2);

    // Each write k in turn refused, once (the file took the rest) and for
    // good (a full disk).
    for (const int64_t count : {int64_t{1}, int64_t{0}}) {
        for (int64_t k = 1; k <= writes; ++k) {
            const std::string what =
                "write " + std::to_string(k) + " of " + std::to_string(writes) + (count ? ", once" : ", for good");
            test::CloseAllWindows();
            RemoveAll();
            w = OpenFilled();
            ASSERT_NE(w, nullptr) << what;
            responder_.clear();
            data::SetWriteFault(data::WriteFaultCause::DiskFull, k, count);
            Click(w, "finish");
            WaitFor([] { return OpenTaskEditors() == 0; }, 500);
            data::ClearWriteFault();
            ExpectNeverSkippedWithoutItsCopy(what);
            if (OpenTaskEditors() == 0) {
                EXPECT_EQ(Stored("Monthly").size(), 1u) << what;
                continue;
            }
            // Refused: one word, nothing stored, and Finish stores it all now.
            EXPECT_EQ(Told(), 1u) << what << "\n" << Shown();
            EXPECT_TRUE(Stored("Monthly").empty()) << what;
            EXPECT_TRUE(Stored("Once").empty()) << what;
            ASSERT_TRUE(ClickCloses(w, "finish")) << what;
            ASSERT_EQ(Stored("Monthly").size(), 1u) << what;
            EXPECT_EQ(Stored("Monthly")[0].SkipNextTime, 1) << what;
            ExpectNeverSkippedWithoutItsCopy(what + ", then Finish");
        }
    }
    test::CloseAllWindows();
    // No placeholder of a refused try is left behind.
    for (const Schedule& s : Tasks()) EXPECT_FALSE(s.Disabled) << s.ID;
}

// Cancel after a Finish the file refused for good leaves nothing behind:
// no task, no copy, no placeholder of the reservation.
TEST_F(ShiftedWizardTest, CancelAfterARefusedFinishLeavesNoTaskCopyOrPlaceholder) {
    QWidget* w = OpenFilled();
    ASSERT_NE(w, nullptr) << Shown();
    data::CountWrites();
    ASSERT_TRUE(ClickCloses(w, "finish"));
    const int64_t writes = data::WritesCounted();
    data::ClearWriteFault();
    for (int64_t k = 1; k <= writes; ++k) {
        const std::string what = "write " + std::to_string(k) + " of " + std::to_string(writes);
        test::CloseAllWindows();
        RemoveAll();
        w = OpenFilled();
        ASSERT_NE(w, nullptr) << what;
        data::SetWriteFault(data::WriteFaultCause::DiskFull, k, 0);
        Click(w, "finish");
        WaitFor([] { return OpenTaskEditors() == 0; }, 500);
        data::ClearWriteFault();
        if (OpenTaskEditors() == 0) continue;
        ASSERT_TRUE(ClickCloses(w, "cancel")) << what;
        EXPECT_TRUE(Tasks().empty()) << what << ": " << Tasks().size() << " left";
    }
}

// Every wizard as a user drives it with the mouse and Enter: after each Next
// and Back the focus is off Cancel and Enter presses what it should, and on
// the last page Enter presses Finish, which stores the task.
TEST_F(ScheduleListTest, EnterInEveryWizardFollowsTheDefaultButtonAndFinishesOnTheLastPage) {
    const int32_t source = AddTask("Staff meeting");
    struct Case {
        const char* title;
        std::function<void()> open;
        std::function<void(QWidget*)> fill;
        std::function<void(const Schedule&)> check = {};
    };
    const auto typed = [](const char* name, std::string text) {
        return [name, text](QWidget* w) { Type(w, name, text); };
    };
    const auto plain = [](QWidget* w, const char* name, const char* text) {
        Child<QPlainTextEdit>(w, name)->setPlainText(text);
    };
    const std::vector<Case> cases = {
        {"Add Task Wizard", [] { Wizard_GeneralTask(); },
         [plain](QWidget* w) { plain(w, "message", "Both kinds"); },
         [](const Schedule& s) { EXPECT_EQ(s.Command, "N/A"); }},
        {"Add Task Wizard", [] { Wizard_GeneralTask(); },
         [](QWidget* w) {
             Click(w, "taskType1");  // Display Message
             Child<QPlainTextEdit>(w, "message")->setPlainText("A message only");
         }},
        {"Add Task Wizard", [] { Wizard_GeneralTask(); },
         [](QWidget* w) {
             Click(w, "taskType3");  // None
             Child<QPlainTextEdit>(w, "message")->setPlainText("At the end of the day");
         },
         [](const Schedule& s) {
             EXPECT_EQ(s.Time, 8639500);  // 23:59:55, seconds and all
             EXPECT_EQ(s.Command, "N/A");
         }},
        {"New Program Task Wizard", [] { Wizard_Program(); }, typed("command", "/bin/true")},
        {"New Message Task Wizard", [] { Wizard_Message(); },
         [plain](QWidget* w) { plain(w, "message", "Hello there"); }},
        {"Special Event Wizard",
         [source] {
             for (const Schedule& s : Tasks())
                 if (s.ID == source) Schedule_File().rec() = s;
             GlobalRequest() = kInsertRecord;
             UpdateSchedule_SpecialEventWizard();
         },
         [](QWidget*) {}},
        {"Birthday/Anniversary Wizard", [] { Wizard_NewBirthdays(); },
         [](QWidget* w) {
             Type(w, "name", "Ann");
             Type(w, "date", Format(Value(MakeDate(3, 14, 1960)), "@d3"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const size_t before = Tasks().size();
        QWidget* w = StartWindow(c.title, c.open, c.title);
        ASSERT_NE(w, nullptr);
        c.fill(w);
        auto* pages = Child<QStackedWidget>(w, "pages");
        auto* next = Child<QPushButton>(w, "next");
        auto* back = Child<QPushButton>(w, "back");
        auto* finish = Child<QPushButton>(w, "finish");
        auto* cancel = Child<QPushButton>(w, "cancel");
        ASSERT_TRUE(pages && next && back && finish && cancel);
        for (const std::string& f : test::SweepWizardPages(w, pages, next, back, finish, cancel)) ADD_FAILURE() << f;
        for (const std::string& f : test::EnterToFinish(w, next, finish, cancel)) ADD_FAILURE() << f;
        EXPECT_TRUE(WaitFor([&] { return Tasks().size() == before + 1 && !Visible(c.title); }))
            << "Finish by Enter stored no task; messages:\n" << Shown();
        if (c.check && Tasks().size() == before + 1) c.check(Tasks().back());
        test::CloseAllWindows();
    }
}

// The holiday form as a keyboard user fills it: Tab from the date goes on to
// the description, and Enter there saves the holiday.
TEST_F(TaskWindowsTest, HolidayFormTabsFromTheDateToTheDescriptionAndEnterSaves) {
    Start("HolidayKeys", [] {
        Holidays_File().Open();
        Holidays_File().rec() = Holidays();
        Holidays_File().Close();
        GlobalRequest() = kInsertRecord;
        UpdateHolidays();
    });
    QWidget* w = WindowTitled("New Holiday");
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    ASSERT_TRUE(WaitFor([w] { return QApplication::activeWindow() == w; }));
    auto* date = Child<QLineEdit>(w, "date");
    date->setFocus();
    // A new holiday starts on today: typed over.
    date->selectAll();
    QTest::keyClicks(date, "12/25/24");
    QTest::keyClick(date, Qt::Key_Tab);
    Pump(20);
    ASSERT_EQ(QApplication::focusWidget(), Child<QLineEdit>(w, "name"));
    QTest::keyClicks(QApplication::focusWidget(), "Christmas Day");
    const QPushButton* ok = Child<QPushButton>(w, "ok");
    const test::Pressed pressed = test::PressEnter(w);
    EXPECT_TRUE(pressed == ok) << pressed.name;
    EXPECT_TRUE(WaitFor([] { return !test::WindowTitled("New Holiday"); })) << Shown();
    int saved = 0;
    data::TableOf(HolidaysDef()).ForEachMatch(HolidaysDef().key("HOL:KeyHolidayDate"),
                                              {HolidaysDef().field("HOL:HolidayDate")},
                                              {Value(MakeDate(12, 25, 2024))}, [&](int64_t, const void*) {
                                                  ++saved;
                                                  return true;
                                              });
    EXPECT_EQ(saved, 1);
}

// The special event wizard's pictures: a clock beside its first and last
// pages, writing beside the message, none beside the command and the date.
TEST_F(ScheduleListTest, SpecialEventWizardShowsItsPicturesBesideTheTaskMessageAndAdvancedPages) {
    const int32_t source = AddTask("Staff meeting");
    SetTask(source, [](Schedule& s) { s.TaskType = "Both"; });
    QWidget* w = OpenSpecialEvent("EventPictures", source);
    ASSERT_NE(w, nullptr);
    auto* picture = Child<QLabel>(w, "picture");
    ASSERT_NE(picture, nullptr);
    auto* pages = Child<QStackedWidget>(w, "pages");
    const auto shown = [picture]() -> QImage {
        return picture->isVisible() ? picture->pixmap().toImage() : QImage();
    };
    const QImage clock = shown();
    EXPECT_FALSE(clock.isNull()) << "page 1";
    std::vector<QImage> seen;
    for (int page = 2; page <= 5; ++page) {
        Click(w, "next");
        ASSERT_EQ(pages->currentIndex(), page - 1);
        seen.push_back(shown());
    }
    EXPECT_TRUE(seen[0].isNull()) << "Command";
    EXPECT_FALSE(seen[1].isNull()) << "Message";
    EXPECT_NE(seen[1], clock) << "the message page shows writing";
    EXPECT_TRUE(seen[2].isNull()) << "When";
    EXPECT_EQ(seen[3], clock) << "Advanced";
    ASSERT_TRUE(ClickCloses(w, "cancel"));
}

// Choosing a schedule type on the When page shows that type's controls
// within the window as it opened: no wizard grows wider or taller for one.
TEST_F(ScheduleListTest, WizardsKeepTheirSizeWhateverScheduleTypeIsChosen) {
    struct Case {
        const char* title;
        std::function<void()> open;
        int whenPage;
    };
    const std::vector<Case> cases = {
        {"Add Task Wizard", [] { Wizard_GeneralTask(); }, 4},
        {"New Program Task Wizard", [] { Wizard_Program(); }, 1},
        {"New Message Task Wizard", [] { Wizard_Message(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QWidget* w = StartWindow(c.title, c.open, c.title);
        ASSERT_NE(w, nullptr);
        if (std::string(c.title) == "New Program Task Wizard") Type(w, "command", "/bin/true");
        auto* pages = Child<QStackedWidget>(w, "pages");
        for (int i = 0; i < 6 && pages->currentIndex() != c.whenPage; ++i) Click(w, "next");
        ASSERT_EQ(pages->currentIndex(), c.whenPage);
        Pump(50);
        const QSize opened = w->size();
        for (int type = 0; type < 6; ++type) {
            Click(w, QString("type%1").arg(type).toUtf8().constData());
            Pump(50);
            EXPECT_EQ(w->size(), opened) << "schedule type " << type;
        }
        ASSERT_TRUE(ClickCloses(w, "cancel"));
    }
}

// The tabbed lists grey the tabs not on show as soon as they open.
TEST_F(ScheduleListTest, TabbedListsGreyTheTabsNotOnShowAsTheyOpen) {
    AddTask("Staff meeting");
    const std::vector<std::pair<QString, std::function<void()>>> windows = {
        {"Scheduled Tasks", [] { BrowseSchedule(); }},
        {"Exceptions", [] { UpdateSchedule_ExceptionsWindow(); }},
        {"Holidays", [] { BrowseHolidays(); }},
    };
    for (const auto& [title, open] : windows) {
        QWidget* w = StartWindow(title.toUtf8().constData(), open, title);
        ASSERT_NE(w, nullptr) << title.toStdString();
        const auto sheets = w->findChildren<QTabWidget*>();
        ASSERT_FALSE(sheets.empty()) << title.toStdString();
        for (QTabWidget* sheet : sheets)
            EXPECT_TRUE(sheet->tabBar()->styleSheet().contains("!selected")) << title.toStdString();
        test::CloseAllWindows();
    }
}

// A list's button that disables itself as it is pressed ("Active Only")
// leaves the focus on no button the user did not choose: Enter then does
// what the list does, not what Close or another button does.
TEST_F(ScheduleListTest, AButtonThatDisablesItselfLeavesEnterToTheList) {
    AddTask("Staff meeting");
    QWidget* w = StartWindow("BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks");
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    ASSERT_TRUE(WaitFor([w] { return QApplication::activeWindow() == w; }));
    auto* activeOnly = Child<QPushButton>(w, "activeOnly");
    ASSERT_NE(activeOnly, nullptr);
    test::MouseClick(activeOnly);
    ASSERT_FALSE(activeOnly->isEnabled());
    for (const std::string& f : test::EnterFaults(w, "Active Only", Child<QPushButton>(w, "close"), nullptr))
        ADD_FAILURE() << f;
}

// The daily jobs mark a task's advance warning as shown while its form is
// open: OK keeps that mark only while the form left the warning's moment
// as it read it.
TEST_F(ScheduleListTest, AWarningTheFormMovedIsWarnedAgainThoughShownWhileItWasOpen) {
    const int32_t id = AddTask("Moved");
    auto reset = [&] {
        SetTask(id, [](Schedule& s) {
            s.Date = MakeDate(7, 1, 2024);
            s.Time = MakeTime(20, 0);
            s.AdvanceWarnDate = MakeDate(7, 1, 2024);
            s.AdvanceWarnTime = MakeTime(17, 0);
            s.AdvanceWarned = 0;
            s.OriginalID = s.ID;
        });
    };
    auto shownMeanwhile = [&] { SetTask(id, [](Schedule& s) { s.AdvanceWarned = 1; }); };
    reset();
    QWidget* list = StartWindow("BrowseSchedule", [] { BrowseSchedule(); }, "Scheduled Tasks");
    ASSERT_NE(list, nullptr);
    auto* rows = Child<QTableView>(list, "list");
    // The task's form as the list opens it (the list watches the row).
    auto open = [&]() -> QWidget* {
        if (Rows(rows) != 1) {
            ADD_FAILURE() << "rows: " << Rows(rows) << Shown();
            return nullptr;
        }
        rows->selectRow(0);
        Pump(20);
        Click(list, "change");
        return WindowTitled("Edit Task");
    };

    // The warning moved by hand.
    QWidget* w = open();
    ASSERT_NE(w, nullptr);
    shownMeanwhile();
    Type(w, "warnTime", "6:00PM");
    ASSERT_TRUE(ClickCloses(w, "ok"));
    EXPECT_EQ(Tasks()[0].AdvanceWarnTime, MakeTime(18, 0));
    EXPECT_EQ(Tasks()[0].AdvanceWarned, 0);

    // Left as it was read: the mark stays.
    reset();
    w = open();
    ASSERT_NE(w, nullptr);
    shownMeanwhile();
    ASSERT_TRUE(ClickCloses(w, "ok"));
    EXPECT_EQ(Tasks()[0].AdvanceWarnTime, MakeTime(17, 0));
    EXPECT_EQ(Tasks()[0].AdvanceWarned, 1);

    // Moved with the task's time by the default warning (three hours).
    PutIniValue("kr98.INI", "Warning", "Active", "1");
    PutIniValue("kr98.INI", "Warning", "Date", "0");
    PutIniValue("kr98.INI", "Warning", "Time", "1080000");
    reset();
    w = open();
    ASSERT_NE(w, nullptr);
    shownMeanwhile();
    Type(w, "time", "9:00PM");
    ASSERT_TRUE(ClickCloses(w, "ok"));
    EXPECT_EQ(Tasks()[0].Time, MakeTime(21, 0));
    EXPECT_EQ(Tasks()[0].AdvanceWarnTime, MakeTime(18, 0));
    EXPECT_EQ(Tasks()[0].AdvanceWarned, 0);
}

}  // namespace
}  // namespace kr::tasks

namespace kr::tasks {
namespace {

// Tasks standing on a shifted occurrence, saved through the task form again.
class ShiftSaveTest : public TaskWindowsTest {
protected:
    // The task, stored as the test sets it up (without the form).
    int32_t Stored(const std::function<void(Schedule&)>& set) {
        const int32_t id = AddTask("Shifted task");
        sch().Clear();
        sch().Rec<Schedule>().ID = id;
        EXPECT_EQ(sch().Get(ScheduleDef().key("SCH:KeyID")), 0);
        Schedule& s = sch().Rec<Schedule>();
        s.Monday = 0;
        s.OriginalID = id;
        set(s);
        EXPECT_EQ(sch().Put(), 0);
        return id;
    }
    // Opens the task in the form, lets `edit` work on the window, and OK.
    ::testing::AssertionResult SaveInForm(int32_t id, const std::function<void(QWidget*)>& edit = {}) {
        QWidget* w = OpenForm(kChangeRecord, id);
        if (!w) return ::testing::AssertionFailure() << "no form";
        if (edit) edit(w);
        return ClickCloses(w, "ok");
    }
    static Schedule TaskOf(int32_t id) {
        for (const Schedule& s : Tasks())
            if (s.ID == id) return s;
        return Schedule();
    }
    static std::vector<Schedule> LiveCopies(int32_t id) {
        std::vector<Schedule> out;
        for (const Schedule& s : Tasks())
            if (s.ID != id && s.OriginalID == id && s.ScheduleType.str() == "Once" && !s.Completed && !s.Disabled)
                out.push_back(s);
        return out;
    }
};

TEST_F(ShiftSaveTest, ADisabledTaskOnAShiftedDayIsStoredAndGetsItsOneCopyWhenEnabled) {
    clock_.Set(MakeDate(3, 10, 2025), MakeTime(8, 0));
    const int32_t id = Stored([](Schedule& s) {
        s.ScheduleType = "Monthly";
        s.MonthRepeat = "Once";
        s.Date = MakeDate(3, 15, 2025);  // a Saturday
        s.ExceptWeekends = 1;
        s.ShiftType = "Next Day";
    });
    ASSERT_TRUE(SaveInForm(id, [](QWidget* w) { Click(w, "disable"); }));
    EXPECT_TRUE(responder_.shown().empty()) << Shown();
    Schedule t = TaskOf(id);
    EXPECT_EQ(t.Disabled, 1) << "stored";
    EXPECT_EQ(t.Date, MakeDate(3, 15, 2025));
    EXPECT_TRUE(LiveCopies(id).empty()) << "a disabled task runs no copy";

    // Enabled again: "Skip Next Time" shows the shift's mark, left as it is.
    ASSERT_TRUE(SaveInForm(id, [](QWidget* w) {
        EXPECT_TRUE(Child<QCheckBox>(w, "skipNext")->isChecked());
        Click(w, "disable");
    }));
    EXPECT_TRUE(responder_.shown().empty()) << Shown();
    t = TaskOf(id);
    const auto copies = LiveCopies(id);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].Date, MakeDate(3, 17, 2025));
    EXPECT_EQ(copies[0].SkipNextTime, 0) << "the run on Monday is not skipped";
    EXPECT_EQ(t.ExceptionLink, copies[0].ID);
    EXPECT_EQ(t.SkipNextTime, 1);
}

TEST_F(ShiftSaveTest, ASecondSaveToThePreviousDayReplacesTheCopyWithOneBornUnmarked) {
    clock_.Set(MakeDate(12, 14, 2026), MakeTime(8, 0));
    // Weekly on Wednesday 16 December 2026, Wednesday and Thursday excepted.
    const int32_t id = Stored([](Schedule& s) {
        s.ScheduleType = "Custom";
        s.Every = 1;
        s.EveryType = "week(s)";
        s.Date = MakeDate(12, 16, 2026);
        s.Time = MakeTime(10, 0);
        s.ExceptOther = "   YY";
        s.ShiftType = "Next day";
    });
    ASSERT_TRUE(SaveInForm(id));
    auto copies = LiveCopies(id);
    ASSERT_EQ(copies.size(), 1u);
    const int32_t friday = copies[0].ID;
    ASSERT_EQ(copies[0].Date, MakeDate(12, 18, 2026));

    ASSERT_TRUE(SaveInForm(id, [](QWidget* w) {
        Click(w, "except");
        QWidget* x = WindowTitled("Exceptions");
        ASSERT_NE(x, nullptr);
        Click(x, "shift1");
        Click(x, "close");
        ASSERT_TRUE(WaitFor([] { return WindowTitled("Exceptions") == nullptr; }));
    }));
    EXPECT_TRUE(responder_.shown().empty()) << Shown();
    copies = LiveCopies(id);
    ASSERT_EQ(copies.size(), 1u) << "one live copy of the occurrence";
    EXPECT_NE(copies[0].ID, friday);
    EXPECT_EQ(copies[0].Date, MakeDate(12, 15, 2026));
    EXPECT_EQ(copies[0].SkipNextTime, 0) << "born to run";
    EXPECT_EQ(TaskOf(id).ExceptionLink, copies[0].ID);
    EXPECT_EQ(TaskOf(id).SkipNextTime, 1);
}

}  // namespace
}  // namespace kr::tasks
