/*
 * Tests for RescheduleAllTasks and the ReDater pass, which move repeating tasks in a
 * MemoryScheduleStore to their first occurrence after a given moment, and for ReDateStartMoment
 * and CheckReDateMoment, which set and check that moment. Each test builds its own store through
 * the Put and Get helpers and reads records back by the IDs Put returns. Tests that hold a
 * test::ScopedServices get a clock fixed at Monday 1 July 2024, 08:00, and can inspect every
 * message the responder was asked to show. The ReDater tests drive a pass by hand with Step,
 * Cancel and onProgress, and check done, total, state, error and failures.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SchedulerTestSupport.h"
#include "platform/runtime/ErrorCodes.h"
#include "scheduler/DateValues.h"
#include "scheduler/NextOccurrence.h"
#include "scheduler/ReDate.h"
#include "scheduler/Reschedule.h"

namespace kr {
namespace {

using test::Custom;
using test::D;
using test::T;
using test::Task;
using test::Weekdays;

// Fetches a record by ID and marks the test failed, without stopping it, when Fetch does not
// return kNoError; the Schedule is then returned as Fetch left it.
Schedule Get(MemoryScheduleStore& store, int32_t id) {
    Schedule s;
    EXPECT_EQ(store.Fetch(id, s), kNoError);
    return s;
}

// Adds the task to the store and returns the ID held in s after the add, which the tests then pass
// to Get as the record's key.
int32_t Put(MemoryScheduleStore& store, Schedule s) {
    AddScheduleCopy(store, s);
    return s.ID;
}

// The moment is Tuesday 2 July 2024, 08:00, so a 09:00 task still runs that day, and the Monday
// task has already passed this week.
TEST(RescheduleAllTasks, MovesRepeatingTasksToTheirFirstOccurrenceAfterTheMoment) {
    test::ScopedServices services;  // today is Monday 1 July 2024, 08:00
    MemoryScheduleStore store;
    const int32_t daily = Put(store, Custom(1, "day(s)", D(2024, 6, 24), T(9, 0)));
    Schedule monday = Task("Day of Week", D(2024, 6, 24), T(9, 0));
    Weekdays(monday, "-x-----");
    const int32_t weekly = Put(store, monday);
    // A one-minute task some weeks ahead steps back in one jump.
    const int32_t minutely = Put(store, Custom(1, "minute(s)", D(2024, 9, 1), T(0, 0)));
    const int32_t monthly = Put(store, Task("Monthly", D(2023, 1, 31), T(9, 0)));
    const int32_t ahead = Put(store, Custom(1, "day(s)", D(2024, 12, 1), T(9, 0)));

    // Tomorrow 08:00.
    EXPECT_EQ(RescheduleAllTasks(store, D(2024, 7, 2), T(8, 0)), ReDater::State::Finished);
    EXPECT_EQ(Get(store, daily).Date, D(2024, 7, 2));
    EXPECT_EQ(Get(store, daily).Time, T(9, 0));
    EXPECT_EQ(Get(store, weekly).Date, D(2024, 7, 8));
    // An occurrence exactly at the moment does not count: the minute task lands on 08:01, not
    // 08:00.
    EXPECT_EQ(Get(store, minutely).Date, D(2024, 7, 2));
    EXPECT_EQ(Get(store, minutely).Time, T(8, 1));
    // Walking forward from January 2023 clamps to the 28th in February.
    EXPECT_EQ(Get(store, monthly).Date, D(2024, 7, 28));
    // A task further ahead is brought back to its first occurrence after the moment.
    EXPECT_EQ(Get(store, ahead).Date, D(2024, 7, 2));
    EXPECT_TRUE(services.responder.shown().empty());
}

// Unlike the forward walk in the first test, a task brought back to the moment keeps its own day
// of the month wherever that month has it, and is clamped only in shorter months.
TEST(RescheduleAllTasks, MonthEndTaskBroughtBackKeepsItsDay) {
    struct Case {
        const char* name;
        Schedule task;
        int32_t date, time;
        int32_t want;
    };
    // For the three-month case, one step back from 30 May gives 28 February, which lies before 1
    // March, so 30 May itself is the first occurrence after the moment.
    const std::vector<Case> cases = {
        {"monthly 31st, moment in the short month before", Task("Monthly", D(2025, 3, 31), T(9, 0)),
         D(2025, 3, 1), T(8, 0), D(2025, 3, 31)},
        {"monthly 31st, moment two months before", Task("Monthly", D(2025, 3, 31), T(9, 0)), D(2025, 1, 29),
         T(12, 0), D(2025, 1, 31)},
        {"monthly 30th, moment in February", Task("Monthly", D(2025, 3, 30), T(9, 0)), D(2025, 2, 10),
         T(8, 0), D(2025, 2, 28)},
        {"yearly leap day", Task("Yearly", D(2028, 2, 29), T(9, 0)), D(2028, 1, 1), T(8, 0), D(2028, 2, 29)},
        {"every 3 months, 30th", Custom(3, "month(s)", D(2026, 5, 30), T(9, 0)), D(2026, 3, 1), T(8, 0),
         D(2026, 5, 30)},
        {"monthly 31st, moment after it", Task("Monthly", D(2025, 3, 31), T(9, 0)), D(2025, 4, 2), T(8, 0),
         D(2025, 4, 30)},
    };
    for (const Case& c : cases) {
        MemoryScheduleStore store;
        const int32_t id = Put(store, c.task);
        EXPECT_EQ(RescheduleAllTasks(store, c.date, c.time), ReDater::State::Finished) << c.name;
        // On failure the date found is also printed in YYYYMMDD form next to the case name.
        EXPECT_EQ(Get(store, id).Date, c.want) << c.name << ": got " << DateToYYYYMMDD(Get(store, id).Date);
        EXPECT_EQ(Get(store, id).Time, T(9, 0)) << c.name;
    }
}

// The moment is Monday 10:00, after this Monday's 09:00 run, so the task moves a full week ahead.
TEST(RescheduleAllTasks, WeeklyTaskRunningBeforeTheMomentGoesToTheNextWeek) {
    MemoryScheduleStore store;
    Schedule monday = Task("Day of Week", D(2024, 7, 1), T(9, 0));
    Weekdays(monday, "-x-----");
    const int32_t id = Put(store, monday);
    RescheduleAllTasks(store, D(2024, 7, 1), T(10, 0));
    EXPECT_EQ(Get(store, id).Date, D(2024, 7, 8));
    EXPECT_EQ(Get(store, id).Time, T(9, 0));
}

// A Hot Key task, a completed task, a task with time 0 and a Once task are all passed over, and
// puts of 0 shows that none of them is even written back.
TEST(RescheduleAllTasks, PassesOverTasksThatKeepTheirDates) {
    MemoryScheduleStore store;
    Schedule hotKey = Custom(1, "day(s)", D(2024, 1, 1), T(9, 0));
    hotKey.TaskType = "Hot Key";
    Schedule completed = Custom(1, "day(s)", D(2024, 1, 1), T(9, 0));
    completed.Completed = 1;
    Schedule noTime = Custom(1, "day(s)", D(2024, 1, 1), 0);
    Schedule once = Task("Once", D(2024, 1, 1), T(9, 0));
    std::vector<int32_t> ids = {Put(store, hotKey), Put(store, completed), Put(store, noTime), Put(store, once)};
    RescheduleAllTasks(store, D(2024, 7, 2), T(8, 0));
    EXPECT_EQ(store.puts(), 0);
    for (int32_t id : ids) EXPECT_EQ(Get(store, id).Date, D(2024, 1, 1));
    // A pending one-off task stays pending, so clearing completed tasks keeps it.
    EXPECT_EQ(Get(store, ids[3]).Completed, 0);
    EXPECT_EQ(Get(store, ids[3]).Time, T(9, 0));
}

// Friday 5 July 10:00 makes Saturday 09:00 the next occurrence, and with weekends excepted the
// task is left on that Saturday marked to skip it.
TEST(RescheduleAllTasks, AppliesExceptionsAndDropsAnOldSkipMark) {
    MemoryScheduleStore store;
    // 6 July 2024 is a Saturday; the task was marked to skip an old occurrence.
    Schedule s = Custom(1, "day(s)", D(2024, 6, 1), T(9, 0));
    s.ExceptWeekends = 1;
    s.SkipNextTime = 1;
    const int32_t id = Put(store, s);
    RescheduleAllTasks(store, D(2024, 7, 5), T(10, 0));
    Schedule after = Get(store, id);
    EXPECT_EQ(after.Date, D(2024, 7, 6));
    EXPECT_EQ(after.SkipNextTime, 1);  // Saturday is skipped
    // The second record still carries SkipNextTime 1 from s; from Tuesday's moment it lands on
    // Wednesday 3 July, a weekday, so the old mark is cleared.
    s.Date = D(2024, 6, 1);
    const int32_t second = Put(store, s);
    RescheduleAllTasks(store, D(2024, 7, 2), T(10, 0));
    EXPECT_EQ(Get(store, second).Date, D(2024, 7, 3));
    EXPECT_EQ(Get(store, second).SkipNextTime, 0);
}

// Each Step(10) handles up to ten of the 25 tasks and calls onProgress once afterwards; Step
// returns true while tasks remain.
TEST(RescheduleAllTasks, RunsInChunksWithProgressAndCancel) {
    MemoryScheduleStore store;
    for (int i = 0; i < 25; ++i) Put(store, Custom(1, "day(s)", D(2024, 1, 1), T(9, 0)));
    ReDater pass(store, D(2024, 7, 2), T(8, 0));
    std::vector<int> progress;
    pass.onProgress = [&] {
        progress.push_back(pass.done());
        EXPECT_EQ(pass.total(), 25);
    };
    EXPECT_TRUE(pass.Step(10));
    EXPECT_TRUE(pass.Step(10));
    EXPECT_EQ(pass.done(), 20);
    // After Cancel, Step returns false without handling more tasks or calling onProgress, so
    // progress holds only 10 and 20, and the record fetched as ID 25 keeps its old date.
    pass.Cancel();
    EXPECT_FALSE(pass.Step(10));
    EXPECT_EQ(pass.state(), ReDater::State::Cancelled);
    EXPECT_EQ(progress, (std::vector<int>{10, 20}));
    EXPECT_EQ(store.puts(), 20);
    EXPECT_EQ(Get(store, 25).Date, D(2024, 1, 1));
}

// The first write the pass makes is refused with kDiskFull; the pass then stops, keeps that code
// as its error, ends with done at 1, and leaves record 2 at its old date.
TEST(RescheduleAllTasks, FailedWriteEndsThePass) {
    MemoryScheduleStore store;
    for (int i = 0; i < 3; ++i) Put(store, Custom(1, "day(s)", D(2024, 1, 1), T(9, 0)));
    store.FailNextPut(kDiskFull);
    ReDater pass(store, D(2024, 7, 2), T(8, 0));
    while (pass.Step(2)) {
    }
    EXPECT_EQ(pass.state(), ReDater::State::Failed);
    EXPECT_EQ(pass.error(), kDiskFull);
    EXPECT_EQ(pass.done(), 1);
    EXPECT_EQ(Get(store, 2).Date, D(2024, 1, 1));
}

// A shift to Monday whose copy, script or link the store refuses, or whose
// own skip mark it refuses: the pass fails, and the task is left as it was,
// never marked to be skipped without its copy.
TEST(RescheduleAllTasks, AShiftTheStoreRefusesEndsThePassWithTheTaskAsItWas) {
    // Each case refuses a different store call on the shift: Mark the put of the skip mark, Copy
    // the add of the shifted copy, Items the copying of the script items, and Link a later put.
    enum Refused { Mark, Copy, Items, Link };
    for (Refused refused : {Mark, Copy, Items, Link}) {
        MemoryScheduleStore store;
        // From Tuesday 2 July the next weekly occurrence is Saturday 6 July, a weekend day, so the
        // Next Day shift is needed.
        Schedule s = Custom(1, "week(s)", D(2024, 6, 1), T(9, 0));  // Saturdays
        s.ExceptWeekends = 1;
        s.ShiftType = "Next Day";
        const int32_t id = Put(store, s);
        // A script item with the task's ID gives the shift an item to copy, so the Items case has
        // a call to refuse.
        Scripting item;
        item.ID = id;
        store.AddScriptItem(item);
        if (refused == Mark) store.FailNextPut(kDiskFull);
        if (refused == Copy) store.FailNextAdd(kDiskFull);
        if (refused == Items) store.FailNextCopy(kDiskFull);
        if (refused == Link) store.FailNextPut(kDiskFull, 1);
        ReDater pass(store, D(2024, 7, 2), T(8, 0));
        while (pass.Step(10)) {
        }
        EXPECT_EQ(pass.state(), ReDater::State::Failed) << refused;
        const Schedule after = Get(store, id);
        EXPECT_EQ(after.SkipNextTime, 0) << refused;
        EXPECT_EQ(after.Date, D(2024, 6, 1)) << refused;
        // A single record shows that no shifted copy stays in the store after any of the four
        // failures.
        EXPECT_EQ(store.records().size(), 1u) << refused << ": a copy left behind";
    }
}

// A task with no occurrence does not end the pass: it finishes, records one failure text, and
// shows one message titled Debug Previous.
TEST(RescheduleAllTasks, TaskWithoutOccurrenceIsReportedAndSkipped) {
    test::ScopedServices services;
    MemoryScheduleStore store;
    // A step of two thousand million months leaves the calendar.
    const int32_t stuck = Put(store, Custom(2000000000, "month(s)", D(2024, 1, 1), T(9, 0)));
    const int32_t fine = Put(store, Custom(1, "day(s)", D(2024, 1, 1), T(9, 0)));
    ReDater pass(store, D(2024, 7, 2), T(8, 0));
    while (pass.Step(100)) {
    }
    EXPECT_EQ(pass.state(), ReDater::State::Finished);
    ASSERT_EQ(pass.failures().size(), 1u);
    // rfind with start position 0 returns 0 only when the text begins with the given prefix.
    EXPECT_EQ(pass.failures()[0].rfind("Failed on Custom(month(s),", 0), 0u);
    ASSERT_EQ(services.responder.shown().size(), 1u);
    EXPECT_EQ(services.responder.shown()[0].request.title, "Debug Previous");
    // The stuck task keeps its date and is not marked completed, and the other task is still moved
    // to 2 July.
    Schedule s = Get(store, stuck);
    EXPECT_EQ(s.Date, D(2024, 1, 1));
    EXPECT_EQ(s.Completed, 0);
    EXPECT_EQ(Get(store, fine).Date, D(2024, 7, 2));
}

TEST(RescheduleAllTasks, AMomentAtTheCalendarsStartFindsTheFirstOccurrenceAfterIt) {
    test::ScopedServices services;
    MemoryScheduleStore store;
    // No occurrence of these lies before 1 January 1801 00:30 within the
    // calendar: each goes to its first one after it.
    const int32_t monthly = Put(store, Task("Monthly", D(2024, 3, 15), T(9, 0)));
    const int32_t yearly = Put(store, Task("Yearly", D(2024, 6, 1), T(9, 0)));
    const int32_t tenDays = Put(store, Custom(10, "day(s)", D(2024, 7, 10), T(9, 0)));
    const int32_t nineDays = Put(store, Custom(9 * 24, "hour(s)", D(2024, 7, 10), T(9, 0)));
    Schedule semi = Task("Monthly", D(2024, 7, 15), T(9, 0));
    semi.MonthRepeat = "Twice - 1st, 15th";
    const int32_t twice = Put(store, semi);

    // Starting from 1 January 1801 00:30, the monthly task lands on the 15th, the yearly one on 1
    // June, and the twice-monthly one on the 1st, at 09:00.
    EXPECT_EQ(RescheduleAllTasks(store, D(1801, 1, 1), T(0, 30)), ReDater::State::Finished);
    // gtest evaluates the streamed text only when the check fails, which is when shown is
    // non-empty, so reading shown()[0] there is valid.
    EXPECT_TRUE(services.responder.shown().empty()) << services.responder.shown()[0].request.text;
    EXPECT_EQ(Get(store, monthly).Date, D(1801, 1, 15));
    EXPECT_EQ(Get(store, yearly).Date, D(1801, 6, 1));
    // The first day from 1 January 1801 on that lies a whole number of
    // steps before the task's own date.
    auto firstFrom = [](int32_t own, int32_t step) { return own - (own - D(1801, 1, 1)) / step * step; };
    EXPECT_EQ(Get(store, tenDays).Date, firstFrom(D(2024, 7, 10), 10));
    // A step of 216 hours behaves as a nine-day step and keeps the task's 09:00 time.
    EXPECT_EQ(Get(store, nineDays).Date, firstFrom(D(2024, 7, 10), 9));
    EXPECT_EQ(Get(store, nineDays).Time, T(9, 0));
    EXPECT_EQ(Get(store, twice).Date, D(1801, 1, 1));
    for (int32_t id : {monthly, yearly, tenDays, nineDays, twice}) EXPECT_EQ(Get(store, id).Time, T(9, 0));
}

// ReDateStartMoment raises a moment earlier than one minute after now to exactly that minute and
// leaves a later moment alone.
TEST(ReDateWindow, StartMomentAndFutureCheck) {
    test::ScopedServices services;  // 1 July 2024, 08:00
    int32_t d = D(2024, 6, 1), t = T(9, 0);
    ReDateStartMoment(d, t);
    EXPECT_EQ(d, D(2024, 7, 1));
    EXPECT_EQ(t, T(8, 1));
    d = D(2024, 7, 1), t = T(8, 0, 30);
    ReDateStartMoment(d, t);
    EXPECT_EQ(t, T(8, 1));
    d = D(2024, 7, 3), t = T(7, 0);
    ReDateStartMoment(d, t);
    EXPECT_EQ(d, D(2024, 7, 3));
    EXPECT_EQ(t, T(7, 0));
    // At 23:59:30, one minute later rolls over to 00:00:30 the next day, keeping the seconds; d
    // and t of 0 lie far in the past.
    services.clock.Set(D(2024, 7, 1), T(23, 59, 30));
    d = 0, t = 0;
    ReDateStartMoment(d, t);
    EXPECT_EQ(d, D(2024, 7, 2));
    EXPECT_EQ(t, T(0, 0, 30));

    services.clock.Set(D(2024, 7, 1), T(8, 0));
    // CheckReDateMoment accepts a moment at least one minute after now and shows nothing for it.
    EXPECT_TRUE(CheckReDateMoment(D(2024, 7, 1), T(8, 1)));
    EXPECT_TRUE(CheckReDateMoment(D(2024, 7, 2), T(0, 0)));
    EXPECT_TRUE(services.responder.shown().empty());
    // Moments less than a minute ahead or already past are refused, and each refusal shows its own
    // error message, so two messages are counted.
    EXPECT_FALSE(CheckReDateMoment(D(2024, 7, 1), T(8, 0, 59)));
    EXPECT_FALSE(CheckReDateMoment(D(2024, 6, 30), T(23, 0)));
    ASSERT_EQ(services.responder.shown().size(), 2u);
    EXPECT_EQ(services.responder.shown()[0].request.text, "The date and time entered must be in the future.");
    EXPECT_EQ(services.responder.shown()[0].request.title, "Error");
}

}  // namespace
}  // namespace kr
