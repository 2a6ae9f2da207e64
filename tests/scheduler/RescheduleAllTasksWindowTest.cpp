// The re-dating windows over a real data file: the moment the window offers,
// the refusal of a moment in the past, the calendar button, and the progress
// window working through the table and closing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <filesystem>

#include "dictionary/Dictionary.h"
#include "platform/data/Table.h"
#include "platform/data/WriteFault.h"
#include "platform/data/DataFileCheck.h"
#include <sqlite3.h>
#include "platform/runtime/ErrorCodes.h"
#include "platform/runtime/Picture.h"
#include "platform/ui/Requests.h"
#include "scheduler/ReDate.h"
#include "scheduler/Reschedule.h"
#include "scheduler/TableScheduleStore.h"
#include "scheduler/windows/RescheduleAllTasks.h"
#include "SchedulerTestSupport.h"
#include "../ui/ProbeWindow.h"
#include "../ui/UiTestSupport.h"
#include "platform/ui/ProcedureThread.h"

namespace kr {
namespace {

using test::WindowTitled;

using test::Custom;
using test::D;
using test::T;

class ReDateWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        data::SetKeyDerivationIterations(64);
        DictionaryInit();
        TableScheduleStore store;
        store.BeginBatch();
        for (int i = 0; i < 450; ++i) {
            Schedule s = Custom(1, "day(s)", D(2024, 6, 1), T(9, 0));
            AddScheduleCopy(store, s);
        }
        store.EndBatch();
    }
    void TearDown() override {
        test::CloseAllWindows();
        SetCalendarPicker({});
        DictionaryKill();
        data::CloseIdleFiles();
        data::SetKeyDerivationIterations(0);
    }
    Schedule Task(int32_t id) {
        TableScheduleStore store;
        Schedule s;
        EXPECT_EQ(store.Fetch(id, s), kNoError);
        return s;
    }
    static std::string DateText(int32_t d) { return Format(Value(d), "@d17"); }
    // The housekeeping window the re-dating is opened from: a procedure
    // thread with a window of its own.
    int StartHost() {
        auto record = std::make_shared<test::ProbeRecord>();
        const int thread = Start("HostProbe", [record] {
            auto* w = new test::ProbeWindow("HostProbe", record);
            w->Open();
        });
        test::Pump();
        return thread;
    }

    // Opens "Re-Date Tasks" from the host, active, the focus in its first
    // entry; `response` gets the outcome.
    QWidget* OpenActive(int& response) {
        {
            ProcedureThreadScope scope(StartHost());
            RescheduleAllTasks_GetDate([&response](int r) { response = r; });
        }
        QWidget* w = nullptr;
        if (!test::WaitFor([&] { return (w = WindowTitled("Re-Date Tasks")) != nullptr; })) return nullptr;
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w)) return nullptr;
        auto* date = w->findChild<QLineEdit*>("date");
        date->setFocus();
        if (!test::WaitFor([&] { return date->hasFocus(); })) return nullptr;
        return w;
    }
    static void Retype(QLineEdit* e, const std::string& text) {
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, QString::fromStdString(text));
    }

    test::TempFolder folder_;
    test::ScopedServices services_;  // 1 July 2024, 08:00
};

TEST_F(ReDateWindowTest, RefusesThePastThenReDatesTheTable) {
    int response = 0;
    {
        ProcedureThreadScope scope(StartHost());
        RescheduleAllTasks_GetDate([&](int r) { response = r; });
    }
    QWidget* w = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (w = WindowTitled("Re-Date Tasks")) != nullptr; }));
    auto* date = w->findChild<QLineEdit*>("date");
    auto* time = w->findChild<QLineEdit*>("time");
    auto* ok = w->findChild<QPushButton*>("ok");
    ASSERT_TRUE(date && time && ok);
    // Nothing remembered: today, a minute from now.
    EXPECT_EQ(date->text().toStdString(), DateText(D(2024, 7, 1)));
    EXPECT_EQ(time->text().toStdString(), Format(Value(T(8, 1)), "@t7"));
    EXPECT_FALSE(w->findChild<QPushButton*>("pick")->isEnabled());

    date->setText(QString::fromStdString(DateText(D(2024, 6, 30))));
    date->setModified(true);
    ok->click();
    test::Pump();
    ASSERT_EQ(services_.responder.shown().size(), 1u);
    EXPECT_EQ(services_.responder.shown()[0].request.text, "The date and time entered must be in the future.");
    EXPECT_EQ(services_.responder.shown()[0].request.title, "Error");
    ASSERT_EQ(WindowTitled("Re-Date Tasks"), w);

    date->setText(QString::fromStdString(DateText(D(2024, 7, 2))));
    date->setModified(true);
    ok->click();
    EXPECT_TRUE(test::WaitFor([&] { return response != 0; }, 20000));
    EXPECT_EQ(response, kRequestCompleted);
    EXPECT_EQ(WindowTitled("Progress..."), nullptr);
    EXPECT_EQ(Task(1).Date, D(2024, 7, 2));
    EXPECT_EQ(Task(450).Date, D(2024, 7, 2));
    EXPECT_EQ(Task(450).Time, T(9, 0));
}

TEST_F(ReDateWindowTest, CalendarButtonReplacesTheDate) {
    int32_t askedWith = 0;
    std::string mode, title;
    SetCalendarPicker([&](int32_t start, const std::string& m, const std::string& t,
                          std::function<void(int32_t)> done) {
        askedWith = start;
        mode = m;
        title = t;
        done(D(2024, 8, 15));
    });
    {
        ProcedureThreadScope scope(StartHost());
        RescheduleAllTasks_GetDate();
    }
    QWidget* w = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (w = WindowTitled("Re-Date Tasks")) != nullptr; }));
    auto* pick = w->findChild<QPushButton*>("pick");
    ASSERT_TRUE(pick->isEnabled());
    const std::string shown = w->findChild<QLineEdit*>("date")->text().toStdString();
    pick->click();
    test::Pump();
    EXPECT_EQ(DateText(askedWith), shown);
    EXPECT_EQ(mode, "None");
    EXPECT_EQ(title, "Select date");
    EXPECT_EQ(w->findChild<QLineEdit*>("date")->text().toStdString(), DateText(D(2024, 8, 15)));
}

TEST_F(ReDateWindowTest, CancelStopsThePass) {
    int response = 0;
    {
        ProcedureThreadScope scope(StartHost());
        RescheduleAllTasks(D(2024, 7, 2), T(8, 0), [&](int r) { response = r; });
    }
    QWidget* w = WindowTitled("Progress...");
    ASSERT_NE(w, nullptr);
    w->findChild<QPushButton*>("cancel")->click();
    EXPECT_TRUE(test::WaitFor([&] { return response != 0; }));
    EXPECT_EQ(response, kRequestCancelled);
    EXPECT_EQ(Task(450).Date, D(2024, 6, 1));
}

// The window remembers its moment for the rest of the program: these come
// after the tests that start from nothing remembered.
TEST_F(ReDateWindowTest, TypedDateAndTimeCountWhenLeftByTabEnterOrOk) {
    // Tab out of the date, Enter in the time: the daily 09:00 tasks move
    // past 3 July 09:30.
    int response = 0;
    QWidget* w = OpenActive(response);
    ASSERT_NE(w, nullptr);
    auto* date = w->findChild<QLineEdit*>("date");
    auto* time = w->findChild<QLineEdit*>("time");
    Retype(date, DateText(D(2024, 7, 3)));
    QTest::keyClick(date, Qt::Key_Tab);
    ASSERT_FALSE(date->hasFocus());
    time->setFocus();
    ASSERT_TRUE(test::WaitFor([&] { return time->hasFocus(); }));
    Retype(time, Format(Value(T(9, 30)), "@t7"));
    QTest::keyClick(time, Qt::Key_Return);
    ASSERT_TRUE(test::WaitFor([&] { return response != 0; }, 20000)) << services_.responder.shown().size();
    EXPECT_EQ(response, kRequestCompleted);
    EXPECT_EQ(Task(1).Date, D(2024, 7, 4));
    EXPECT_EQ(Task(450).Date, D(2024, 7, 4));
    EXPECT_EQ(Task(450).Time, T(9, 0));

    // A click on OK straight from the typed date; the time entry shows the
    // remembered 09:30, so the tasks move to the next day's 09:00.
    response = 0;
    w = OpenActive(response);
    ASSERT_NE(w, nullptr);
    date = w->findChild<QLineEdit*>("date");
    auto* ok = w->findChild<QPushButton*>("ok");
    Retype(date, DateText(D(2024, 7, 10)));
    bool left = false;
    QObject::connect(qApp, &QApplication::focusChanged, date, [&left, date](QWidget* old, QWidget* now) {
        if (old == date && now) left = true;
    });
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(left);  // the click took the focus to OK before OK ran
    ASSERT_TRUE(test::WaitFor([&] { return response != 0; }, 20000));
    EXPECT_EQ(response, kRequestCompleted);
    EXPECT_EQ(Task(1).Date, D(2024, 7, 11));
    EXPECT_EQ(Task(1).Time, T(9, 0));
}

TEST_F(ReDateWindowTest, UntypedTimeKeepsItsHundredths) {
    // Now is 08:00:00.50: the proposed moment, a minute on, shows as 8:01 AM
    // but must not be read back from that text (08:01:00.00 is less than a
    // minute ahead and would be refused). Passing over the entries reads
    // nothing.
    // (A month on, so a moment remembered from an earlier test lies behind.)
    services_.clock.Set(D(2024, 8, 1), T(8, 0) + 50);
    int response = 0;
    QWidget* w = OpenActive(response);
    ASSERT_NE(w, nullptr);
    auto* date = w->findChild<QLineEdit*>("date");
    QTest::keyClick(date, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_FALSE(date->hasFocus());
    QTest::mouseClick(w->findChild<QPushButton*>("ok"), Qt::LeftButton);
    ASSERT_TRUE(test::WaitFor([&] { return response != 0; }, 20000));
    EXPECT_EQ(response, kRequestCompleted);
    EXPECT_TRUE(services_.responder.shown().empty());
    EXPECT_EQ(Task(1).Date, D(2024, 8, 1));
}

}  // namespace
}  // namespace kr

namespace kr {
namespace {

// Re-dating a weekly task whose next run falls on a Saturday with weekends
// excepted, moved to the next day: the task is marked to be skipped and a
// one-off copy with its script runs on Monday. With the data file refusing
// any one write of the pass (or every write from it on), the pass never
// says it finished with that copy missing, and never leaves the task marked
// to be skipped without its copy.
class ReDateShiftFaultTest : public ReDateWindowTest {
protected:
    void SetUp() override {
        data::SetKeyDerivationIterations(64);
        DictionaryInit();
        ASSERT_EQ(Scripting_File().Open(), data::kLevelBenign);
        Reset();
    }
    void TearDown() override {
        data::ClearWriteFault();
        Scripting_File().Close();
        ReDateWindowTest::TearDown();
    }
    // Task 1 weekly from Saturday 1 June 2024 with two script items, task 2
    // daily; no copies.
    void Reset() {
        TableScheduleStore store;
        for (const Schedule& s : store.ReadAfter(0, 100)) store.Delete(s.ID);
        Schedule weekly = Custom(1, "week(s)", D(2024, 6, 1), T(9, 0));
        weekly.ID = 1;
        weekly.ExceptWeekends = 1;
        weekly.ShiftType = "Next Day";
        ASSERT_EQ(store.Add(weekly), kNoError);
        Schedule daily = Custom(1, "day(s)", D(2024, 6, 1), T(9, 0));
        daily.ID = 2;
        ASSERT_EQ(store.Add(daily), kNoError);
        for (int i = 0; i < 2; ++i) {
            Scripting_File().rec() = Scripting();
            Scripting_File().rec().ID = 1;
            Scripting_File().rec().Action = "Wait";
            ASSERT_EQ(Scripting_File().Insert(), data::kLevelBenign);
        }
    }
    int Items(int32_t id) {
        int n = 0;
        data::TableOf(ScriptingDef())
            .ForEachMatch(ScriptingDef().key("SCR:KeyID"), {ScriptingDef().field("SCR:ID")}, {Value(id)},
                          [&](int64_t, const void*) {
                              ++n;
                              return true;
                          });
        return n;
    }
    int ReDate() {
        int response = 0;
        {
            ProcedureThreadScope scope(StartHost());
            RescheduleAllTasks(D(2024, 7, 2), T(8, 0), [&](int r) { response = r; });
        }
        test::WaitFor([&] { return response != 0; }, 20000);
        return response;
    }
    // True when the task is marked to be skipped with its whole copy.
    bool ShiftedWithItsCopy(const std::string& what) {
        const Schedule t = Task(1);
        if (!t.SkipNextTime) return false;
        TableScheduleStore store;
        Schedule copy;
        EXPECT_EQ(store.Fetch(t.ExceptionLink, copy), kNoError) << what << ": skip-marked without its copy";
        EXPECT_EQ(copy.Date, D(2024, 7, 8)) << what;
        EXPECT_EQ(Items(t.ExceptionLink), 2) << what << ": the copy's script";
        return true;
    }
};

TEST_F(ReDateShiftFaultTest, ReDatingNeverFinishesWithAShiftedRunsCopyMissing) {
    data::CountWrites();
    ASSERT_EQ(ReDate(), kRequestCompleted);
    const int64_t writes = data::WritesCounted();
    data::ClearWriteFault();
    ASSERT_TRUE(ShiftedWithItsCopy("clean pass"));
    ASSERT_EQ(Task(1).Date, D(2024, 7, 6));
    ASSERT_GE(writes, 3);

    for (const int64_t count : {int64_t{1}, int64_t{0}}) {
        for (int64_t k = 1; k <= writes; ++k) {
            const std::string what =
                "write " + std::to_string(k) + " of " + std::to_string(writes) + (count ? ", once" : ", for good");
            Reset();
            services_.responder.clear();
            data::SetWriteFault(data::WriteFaultCause::DiskFull, k, count);
            const int response = ReDate();
            const bool failed = data::WritesFailed() > 0;
            data::ClearWriteFault();
            ASSERT_NE(response, 0) << what;
            const bool shifted = ShiftedWithItsCopy(what);
            if (response == kRequestCompleted) {
                EXPECT_TRUE(shifted) << what << ": finished with the shifted run's copy missing";
            } else {
                EXPECT_TRUE(failed) << what;
                EXPECT_FALSE(services_.responder.shown().empty()) << what << ": failed without a word";
            }
        }
    }
}

}  // namespace
}  // namespace kr

namespace kr {
namespace {

// A pass over the data file that stopped says so once, with how far it came.
TEST_F(ReDateShiftFaultTest, AStoppedPassSaysSoInOneBoxWithHowManyTasksWereReDated) {
    data::CountWrites();
    ASSERT_EQ(ReDate(), kRequestCompleted);
    const int64_t writes = data::WritesCounted();
    data::ClearWriteFault();
    for (int64_t k = 1; k <= writes; ++k) {
        const std::string what = "write " + std::to_string(k) + " of " + std::to_string(writes);
        Reset();
        services_.responder.clear();
        data::SetWriteFault(data::WriteFaultCause::DiskFull, k, 1);
        const int response = ReDate();
        data::ClearWriteFault();
        if (response == kRequestCompleted) continue;
        const auto shown = services_.responder.shown();
        ASSERT_EQ(shown.size(), 1u) << what;
        EXPECT_EQ(shown[0].request.title, "Re-Date Tasks Stopped") << what;
        const std::string& text = shown[0].request.text;
        EXPECT_NE(text.find("stopped"), std::string::npos) << what << ": " << text;
        EXPECT_NE(text.find(" tasks were re-dated"), std::string::npos) << what << ": " << text;
        EXPECT_NE(text.find("Disk full"), std::string::npos) << what << ": " << text;
    }
}

// Three Monthly tasks from 15 January 2025 with weekends excluded and "Next
// Day", the second disabled, re-dated through the progress window.
class ReDateChangesTest : public ReDateWindowTest {
protected:
    void SetUp() override {
        data::SetKeyDerivationIterations(64);
        DictionaryInit();
        TableScheduleStore store;
        for (int i = 1; i <= 3; ++i) {
            Schedule s = test::Task("Monthly", D(2025, 1, 15), T(9, 0));
            s.ID = i;
            s.OriginalID = i;
            s.MonthRepeat = "Once";
            s.ExceptWeekends = 1;
            s.ShiftType = "Next Day";
            s.Disabled = i == 2;
            s.Description = "Task " + std::to_string(i);
            ASSERT_EQ(store.Add(s), kNoError);
        }
    }
    void TearDown() override {
        ReDater::ChunkReadHook() = nullptr;
        ReDateWindowTest::TearDown();
    }
    int ReDate(int32_t date, int32_t time) {
        int response = 0;
        {
            ProcedureThreadScope scope(StartHost());
            RescheduleAllTasks(date, time, [&](int r) { response = r; });
        }
        test::WaitFor([&] { return response != 0; }, 20000);
        return response;
    }
    // Another program's connection to the data file runs `sql` on the
    // Schedule table (named by "{T}").
    static void OtherProgram(const std::string& sql) {
        sqlite3* db = nullptr;
        const std::string path = data::TableOf(ScheduleDef()).FilePath();
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        data::KeyConnection(db, path, kOwnerPassword);
        sqlite3_stmt* st = nullptr;
        std::string table;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' AND sql LIKE '%ExceptionLink%'",
                               -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        std::string q = sql;
        q.replace(q.find("{T}"), 3, "\"" + table + "\"");
        EXPECT_EQ(sqlite3_exec(db, q.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    int LiveCopies(int32_t task) {
        int n = 0;
        TableScheduleStore store;
        for (const Schedule& s : store.ReadAfter(0, 100))
            if (s.ID != task && s.OriginalID == task && s.ScheduleType.str() == "Once" && !s.Completed) ++n;
        return n;
    }
};

TEST_F(ReDateChangesTest, ADisabledTaskOnAShiftedDayDoesNotStopThePass) {
    // Monday 10 March 2025 09:00: the next run is Saturday the 15th.
    ASSERT_EQ(ReDate(D(2025, 3, 10), T(9, 0)), kRequestCompleted);
    for (int32_t id = 1; id <= 3; ++id) {
        EXPECT_EQ(Task(id).Date, D(2025, 3, 15)) << id;
        EXPECT_EQ(Task(id).SkipNextTime, 1) << id;
    }
    EXPECT_EQ(LiveCopies(1), 1);
    EXPECT_EQ(LiveCopies(2), 0) << "a disabled task runs no copy";
    EXPECT_EQ(LiveCopies(3), 1);
    EXPECT_TRUE(services_.responder.shown().empty());
}

TEST_F(ReDateChangesTest, AChangeAnotherProgramStoresBetweenTheReadAndTheWriteIsKept) {
    OtherProgram("UPDATE {T} SET Disabled = 0 WHERE ID = 2");
    // After the chunk is read and before its writes, another program
    // renames task 2 and changes the message of task 3.
    ReDater::ChunkReadHook() = [] {
        OtherProgram("UPDATE {T} SET Description = 'Renamed elsewhere' WHERE ID = 2");
        OtherProgram("UPDATE {T} SET Message = 'Written elsewhere' WHERE ID = 3");
        ReDater::ChunkReadHook() = nullptr;
    };
    ASSERT_EQ(ReDate(D(2025, 3, 10), T(9, 0)), kRequestCompleted);
    const Schedule two = Task(2);
    EXPECT_EQ(ClipRight(two.Description.str()), "Renamed elsewhere");
    EXPECT_EQ(two.Date, D(2025, 3, 15)) << "re-dated as it was stored";
    EXPECT_EQ(Task(3).Message, "Written elsewhere");
    EXPECT_EQ(Task(3).Date, D(2025, 3, 15));
    for (int32_t id = 1; id <= 3; ++id) EXPECT_EQ(LiveCopies(id), 1) << id;
    EXPECT_TRUE(services_.responder.shown().empty());
}

}  // namespace
}  // namespace kr
