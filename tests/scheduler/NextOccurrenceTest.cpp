/*
 * Checks the scheduler's occurrence functions (NextScheduleDate, DateFitsSchedule,
 * StepBackToPreviousOccurrence and HasOccurrenceAt) against dates worked out by hand for each kind
 * of schedule. Small builders shape Schedule values for twice-monthly, day-of-month, day-of-week
 * and month-end tasks on top of the shared Task, Custom and Weekdays helpers. RunCases feeds
 * tables of NextCase through NextScheduleDate and compares the date and time it leaves in the
 * task. Several tests time searches that start near the calendar's ends, 1801 and 9999, and expect
 * an answer within a millisecond or less. RunCases and the tests that hold a test::ScopedServices
 * use it to set the clock and to read the messages shown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "scheduler/NextOccurrence.h"
#include "SchedulerTestSupport.h"

namespace kr {
namespace {

using test::Custom;
using test::D;
using test::T;
using test::Task;
using test::Weekdays;
using Millis = std::chrono::duration<double, std::milli>;

// One row of a forward-search table: the task as built, the moment the search starts from, and the
// date and time the task must hold after NextScheduleDate has moved it.
struct NextCase {
    std::string name;
    Schedule task;
    int32_t givenDate, givenTime;  // 0, 0: the task's own moment plus one hundredth
    int32_t wantDate, wantTime;
};

// Builds a twice-monthly task: a Monthly task at 9:00 whose MonthRepeat names the pattern and
// whose Offset moves each pattern date by that many days. With offset 3, the 1st and 15th become
// the 4th and 18th; with offset -2, the 1st of April becomes 30 March.
Schedule Semi(const std::string& repeat, int offset, int32_t date) {
    Schedule s = Task("Monthly", date, T(9, 0));
    s.MonthRepeat = repeat;
    s.Offset = offset;
    return s;
}

// Builds a Day of Month task at 9:00. `days` is the seven-character weekday mask the cases use,
// Sunday first and 'x' for an allowed day. Each of '1' to '4' and 'L' found in `weeks` sets the
// matching week flag, so "13" means the first and third such weekday and "" sets no flag at all.
Schedule DayOfMonth(const std::string& weeks, const std::string& days, int32_t date) {
    Schedule s = Task("Day of Month", date, T(9, 0));
    Weekdays(s, days);
    s.Every1st = weeks.find('1') != std::string::npos;
    s.Every2nd = weeks.find('2') != std::string::npos;
    s.Every3rd = weeks.find('3') != std::string::npos;
    s.Every4th = weeks.find('4') != std::string::npos;
    s.EveryLast = weeks.find('L') != std::string::npos;
    return s;
}

// Builds a Day of Week task at the given date and time, with `days` as the weekday mask.
Schedule DayOfWeek(const std::string& days, int32_t date, int32_t time) {
    Schedule s = Task("Day of Week", date, time);
    Weekdays(s, days);
    return s;
}

// Builds a Day of Month task with LastDayofMonth set. The cases expect the month's last day
// whatever weekday it falls on, for example Thursday 29 February 2024, even though a Monday and
// the first week are also set.
Schedule MonthEnd(int32_t date) {
    Schedule s = Task("Day of Month", date, T(9, 0));
    s.LastDayofMonth = 1;
    s.Monday = 1;  // plays no part
    s.Every1st = 1;
    return s;
}

// Runs each case on a copy of its task, so the table itself stays unchanged. Each case must return
// Found and leave exactly the wanted date and time.
void RunCases(const std::vector<NextCase>& cases) {
    test::ScopedServices services;
    for (NextCase c : cases) {
        Schedule s = c.task;
        int32_t gd = c.givenDate, gt = c.givenTime;
        // A given date of 0 starts the search one hundredth after the task's own moment. That
        // moment is then already past, so the search has to move the task at least once.
        if (gd == 0) {
            gd = s.Date;
            gt = s.Time + 1;
        }
        // NextScheduleDate moves the Schedule in place; the date and time checked next are the
        // ones it wrote.
        EXPECT_EQ(NextScheduleDate(s, gd, gt), OccurrenceResult::Found) << c.name;
        EXPECT_EQ(s.Date, c.wantDate) << c.name << ": got " << DateYear(s.Date) << "-" << DateMonth(s.Date) << "-"
                                      << DateDay(s.Date);
        EXPECT_EQ(s.Time, c.wantTime) << c.name << ": got " << TimeHours(s.Time) << ":" << TimeMinutes(s.Time);
    }
    // A case that made the scheduler show any message, such as the invalid-units warning, fails
    // the whole table here.
    EXPECT_TRUE(services.responder.shown().empty());
}

// The task must stand more than a minute after the given moment to be kept. Given 8:59 with the
// task at 9:00, the gap is exactly a minute, so the task moves a week on. Given one hundredth
// earlier, it stays.
TEST(NextScheduleDate, DayOfWeek) {
    // 1 July 2024 is a Monday.
    RunCases({
        {"due now is never returned unchanged", DayOfWeek("-x-----", D(2024, 7, 1), T(9, 0)), 0, 0, D(2024, 7, 8),
         T(9, 0)},
        {"next allowed weekday", DayOfWeek("-x-x-x-", D(2024, 7, 1), T(9, 0)), 0, 0, D(2024, 7, 3), T(9, 0)},
        {"Friday to Monday over the weekend", DayOfWeek("-x-x-x-", D(2024, 7, 5), T(9, 0)), 0, 0, D(2024, 7, 8),
         T(9, 0)},
        {"exactly a minute ahead is not enough", DayOfWeek("-x-----", D(2024, 7, 1), T(9, 0)), D(2024, 7, 1),
         T(8, 59), D(2024, 7, 8), T(9, 0)},
        {"more than a minute ahead stays", DayOfWeek("-x-----", D(2024, 7, 1), T(9, 0)), D(2024, 7, 1),
         T(8, 59) - 1, D(2024, 7, 1), T(9, 0)},
        {"no weekday allowed steps one day", DayOfWeek("-------", D(2024, 7, 1), T(9, 0)), 0, 0, D(2024, 7, 2),
         T(9, 0)},
        {"months behind catches up", DayOfWeek("-x-----", D(2024, 1, 1), T(9, 0)), D(2024, 7, 1), T(10, 0),
         D(2024, 7, 8), T(9, 0)},
        {"later the same day", DayOfWeek("-x-----", D(2024, 1, 1), T(9, 0)), D(2024, 7, 1), T(7, 0), D(2024, 7, 1),
         T(9, 0)},
        {"Sunday only across a month end", DayOfWeek("x------", D(2024, 6, 30), T(9, 0)), 0, 0, D(2024, 7, 7),
         T(9, 0)},
    });
}

// Minute and hour steps roll over midnight and whole days: 23:00 plus 90 minutes is 00:30 the next
// day. 368640 minutes is 256 × 1440, and 7200 hours is 300 × 24. Unlike the day-based kinds, they
// need no minute of margin: from midnight every 90 minutes, given 10:29 keeps 10:30. They also
// always take at least one step, even from a task already ahead.
TEST(NextScheduleDate, CustomMinutesAndHours) {
    RunCases({
        {"90 minutes past midnight", Custom(90, "minute(s)", D(2024, 7, 1), T(23, 0)), 0, 0, D(2024, 7, 2),
         T(0, 30)},
        {"1500 minutes is a day and an hour", Custom(1500, "minute(s)", D(2024, 7, 1), T(10, 0)), 0, 0,
         D(2024, 7, 2), T(11, 0)},
        {"minutes compare with the time itself", Custom(90, "minute(s)", D(2024, 7, 1), T(0, 0)), D(2024, 7, 1),
         T(10, 29), D(2024, 7, 1), T(10, 30)},
        {"an occurrence at the given time is passed", Custom(90, "minute(s)", D(2024, 7, 1), T(0, 0)),
         D(2024, 7, 1), T(10, 30), D(2024, 7, 1), T(12, 0)},
        {"at least one step even when ahead", Custom(15, "minute(s)", D(2024, 7, 3), T(9, 0)), D(2024, 7, 1),
         T(9, 0), D(2024, 7, 3), T(9, 15)},
        {"one minute from weeks back", Custom(1, "minute(s)", D(2024, 5, 1), T(0, 0)), D(2024, 7, 1), T(8, 0),
         D(2024, 7, 1), T(8, 1)},
        {"two hours past midnight", Custom(2, "hour(s)", D(2024, 7, 1), T(23, 0)), 0, 0, D(2024, 7, 2), T(1, 0)},
        {"30 hours is a day and six hours", Custom(30, "Hours", D(2024, 7, 1), T(10, 0)), 0, 0, D(2024, 7, 2),
         T(16, 0)},
        {"a 256-day step in minutes", Custom(368640, "minute(s)", D(2024, 7, 1), T(10, 0)), 0, 0,
         D(2024, 7, 1) + 256, T(10, 0)},
        {"a 300-day step in hours", Custom(7200, "hour(s)", D(2024, 7, 1), T(10, 0)), 0, 0, D(2024, 7, 1) + 300,
         T(10, 0)},
    });
}

// Every 3 days from 1 July runs on the 4th, 7th, 10th and so on. Given 8:59:30 on the 10th is
// within a minute of 9:00, so that run is passed for the 13th. Month and year steps cut a day the
// target month lacks: 31 January gives 29 or 28 February, and 29 February plus a year gives 28
// February.
TEST(NextScheduleDate, CustomDaysWeeksMonthsYears) {
    RunCases({
        {"every 3 days", Custom(3, "day(s)", D(2024, 7, 1), T(9, 0)), 0, 0, D(2024, 7, 4), T(9, 0)},
        {"every 3 days, due later the given day", Custom(3, "day(s)", D(2024, 7, 1), T(9, 0)), D(2024, 7, 10),
         T(8, 0), D(2024, 7, 10), T(9, 0)},
        {"every 3 days, due within the minute", Custom(3, "day(s)", D(2024, 7, 1), T(9, 0)), D(2024, 7, 10),
         T(8, 59, 30), D(2024, 7, 13), T(9, 0)},
        {"every 2 weeks", Custom(2, "week(s)", D(2024, 7, 1), T(9, 0)), 0, 0, D(2024, 7, 15), T(9, 0)},
        {"every 18 months from March", Custom(18, "month(s)", D(2024, 3, 15), T(9, 0)), 0, 0, D(2025, 9, 15),
         T(9, 0)},
        {"month passing December", Custom(1, "month(s)", D(2024, 12, 15), T(9, 0)), 0, 0, D(2025, 1, 15), T(9, 0)},
        {"31 January to leap February", Custom(1, "month(s)", D(2024, 1, 31), T(9, 0)), 0, 0, D(2024, 2, 29),
         T(9, 0)},
        {"31 January to common February", Custom(1, "month(s)", D(2023, 1, 31), T(9, 0)), 0, 0, D(2023, 2, 28),
         T(9, 0)},
        {"29 February plus a year", Custom(1, "year(s)", D(2024, 2, 29), T(9, 0)), 0, 0, D(2025, 2, 28), T(9, 0)},
        {"29 February plus four years", Custom(4, "year(s)", D(2024, 2, 29), T(9, 0)), 0, 0, D(2028, 2, 29),
         T(9, 0)},
        {"Every below 1 counts as 1", Custom(0, "day(s)", D(2024, 7, 1), T(9, 0)), 0, 0, D(2024, 7, 2), T(9, 0)},
    });
}

// Monthly and yearly tasks catch up by whole months from their own day. From 10 January, given 20
// May, the next run is 10 June. A MonthRepeat of "Once" does not change this.
TEST(NextScheduleDate, MonthlyAndYearly) {
    RunCases({
        {"December to January", Task("Monthly", D(2024, 12, 15), T(9, 0)), 0, 0, D(2025, 1, 15), T(9, 0)},
        {"31 January to 29 February", Task("Monthly", D(2024, 1, 31), T(9, 0)), 0, 0, D(2024, 2, 29), T(9, 0)},
        {"31 March to 30 April", Task("Monthly", D(2024, 3, 31), T(9, 0)), 0, 0, D(2024, 4, 30), T(9, 0)},
        {"months behind", Task("Monthly", D(2024, 1, 10), T(9, 0)), D(2024, 5, 20), T(0, 0), D(2024, 6, 10),
         T(9, 0)},
        {"repeat Once is plain monthly", [] {
             // Built in place through a lambda so that MonthRepeat can be set on a case inside the
             // braced table.
             Schedule s = Task("Monthly", D(2024, 1, 10), T(9, 0));
             s.MonthRepeat = "Once";
             return s;
         }(), 0, 0, D(2024, 2, 10), T(9, 0)},
        {"yearly", Task("Yearly", D(2024, 1, 1), T(9, 0)), 0, 0, D(2025, 1, 1), T(9, 0)},
        {"yearly from 29 February", Task("Yearly", D(2024, 2, 29), T(9, 0)), 0, 0, D(2025, 2, 28), T(9, 0)},
    });
}

// Twice-monthly dates follow the pattern moved by the offset. A date off the pattern past the 15th
// goes to the next month's 15th, not to the 1st: 20 March gives 15 April. The repeat text is
// matched without regard to case.
TEST(NextScheduleDate, SemiMonthly) {
    RunCases({
        {"15th to leap last day", Semi("Twice - 15th, Last", 0, D(2024, 2, 15)), 0, 0, D(2024, 2, 29), T(9, 0)},
        {"15th to common last day", Semi("Twice - 15th, Last", 0, D(2023, 2, 15)), 0, 0, D(2023, 2, 28), T(9, 0)},
        {"last day to 15th", Semi("Twice - 15th, Last", 0, D(2024, 2, 29)), 0, 0, D(2024, 3, 15), T(9, 0)},
        {"1st to 15th", Semi("Twice - 1st, 15th", 0, D(2024, 3, 1)), 0, 0, D(2024, 3, 15), T(9, 0)},
        {"15th to 1st", Semi("Twice - 1st, 15th", 0, D(2024, 3, 15)), 0, 0, D(2024, 4, 1), T(9, 0)},
        {"15th of December to 1 January", Semi("Twice - 1st, 15th", 0, D(2024, 12, 15)), 0, 0, D(2025, 1, 1),
         T(9, 0)},
        {"offset 3: 4th to 18th", Semi("Twice - 1st, 15th", 3, D(2024, 3, 4)), 0, 0, D(2024, 3, 18), T(9, 0)},
        {"offset 3: 18th to 4th", Semi("Twice - 1st, 15th", 3, D(2024, 3, 18)), 0, 0, D(2024, 4, 4), T(9, 0)},
        {"offset -1: 14th to last but one", Semi("Twice - 15th, Last", -1, D(2024, 4, 14)), 0, 0, D(2024, 4, 29),
         T(9, 0)},
        {"offset -1: last but one to 14th", Semi("Twice - 15th, Last", -1, D(2024, 4, 29)), 0, 0, D(2024, 5, 14),
         T(9, 0)},
        {"offset -2: 13th to 30 March", Semi("Twice - 1st, 15th", -2, D(2024, 3, 13)), 0, 0, D(2024, 3, 30),
         T(9, 0)},
        {"offset -2: 30 March to 13 April", Semi("Twice - 1st, 15th", -2, D(2024, 3, 30)), 0, 0, D(2024, 4, 13),
         T(9, 0)},
        {"a day off the pattern joins it", Semi("Twice - 1st, 15th", 0, D(2024, 3, 20)), 0, 0, D(2024, 4, 15),
         T(9, 0)},
        {"repeat read without regard to case", Semi("twice - 15th, last", 0, D(2024, 2, 15)), 0, 0, D(2024, 2, 29),
         T(9, 0)},
    });
}

// Second Monday from 8 January, given 9 July: 8 July, that month's second Monday, is already past,
// so the result is 12 August. With no week flag, every allowed weekday counts, so a Wednesday mask
// from Monday 1 July gives 3 July.
TEST(NextScheduleDate, DayOfMonth) {
    // July 2024 begins on a Monday, May 2024 ends on a Friday, September 2024
    // begins on a Sunday.
    RunCases({
        {"second Monday from the 1st", DayOfMonth("2", "-x-----", D(2024, 7, 1)), 0, 0, D(2024, 7, 8), T(9, 0)},
        {"first Monday that is the 1st", DayOfMonth("1", "-x-----", D(2024, 6, 30)), 0, 0, D(2024, 7, 1), T(9, 0)},
        {"last Friday that is the last day", DayOfMonth("L", "-----x-", D(2024, 5, 20)), 0, 0, D(2024, 5, 31),
         T(9, 0)},
        {"fourth Sunday", DayOfMonth("4", "x------", D(2024, 9, 1)), 0, 0, D(2024, 9, 22), T(9, 0)},
        {"first and third Monday", DayOfMonth("13", "-x-----", D(2024, 7, 1)), 0, 0, D(2024, 7, 15), T(9, 0)},
        {"no week flag: every allowed weekday", DayOfMonth("", "---x---", D(2024, 7, 1)), 0, 0, D(2024, 7, 3),
         T(9, 0)},
        {"passes days up to the given date", DayOfMonth("2", "-x-----", D(2024, 1, 8)), D(2024, 7, 9), T(0, 0),
         D(2024, 8, 12), T(9, 0)},
        {"month end from 31 January", MonthEnd(D(2024, 1, 31)), 0, 0, D(2024, 2, 29), T(9, 0)},
        {"month end from 31 January 2023", MonthEnd(D(2023, 1, 31)), 0, 0, D(2023, 2, 28), T(9, 0)},
        {"month end asked on 10 March", MonthEnd(D(2024, 2, 29)), D(2024, 3, 10), T(12, 0), D(2024, 3, 31), T(9, 0)},
        {"month end on 31 December", MonthEnd(D(2024, 12, 31)), 0, 0, D(2025, 1, 31), T(9, 0)},
    });
}

// A Once task has no next run: it is marked Completed and keeps its date and time.
TEST(NextScheduleDate, OnceIsCompletedInPlace) {
    Schedule s = Task("Once", D(2024, 7, 1), T(9, 0));
    EXPECT_EQ(NextScheduleDate(s, D(2024, 7, 1), T(10, 0)), OccurrenceResult::Completed);
    EXPECT_EQ(s.Completed, 1);
    EXPECT_EQ(s.Date, D(2024, 7, 1));
    EXPECT_EQ(s.Time, T(9, 0));
}

// "seconds" is not a unit the scheduler accepts. The search reports InvalidUnits, shows one
// warning and moves the task to the day after the given date at its own time: given 3 July, the
// task moves to 4 July.
TEST(NextScheduleDate, InvalidUnitsWarnsAndPushesPastTheGivenDate) {
    test::ScopedServices services;
    Schedule s = Custom(5, "seconds", D(2024, 7, 1), T(9, 0));
    EXPECT_EQ(NextScheduleDate(s, D(2024, 7, 3), T(10, 0)), OccurrenceResult::InvalidUnits);
    EXPECT_EQ(s.Date, D(2024, 7, 4));
    EXPECT_EQ(s.Time, T(9, 0));
    ASSERT_EQ(services.responder.shown().size(), 1u);
    EXPECT_EQ(services.responder.shown()[0].request.title, "Invalid Units");
    EXPECT_EQ(services.responder.shown()[0].request.text, "Custom repetition is not set up properly.  Select units.");
    // A date already past the given one stays.
    Schedule ahead = Custom(5, "", D(2024, 8, 1), T(9, 0));
    NextScheduleDate(ahead, D(2024, 7, 3), T(10, 0));
    EXPECT_EQ(ahead.Date, D(2024, 8, 1));
}

// A run past 31 December 9999 cannot be found. The result is NoOccurrence, the task keeps its date
// and time, and a Yearly task is marked Completed.
TEST(NextScheduleDate, EndOfTheCalendarIsAClearResult) {
    Schedule s = Task("Yearly", D(9999, 6, 1), T(9, 0));
    EXPECT_EQ(NextScheduleDate(s, D(9999, 6, 1), T(10, 0)), OccurrenceResult::NoOccurrence);
    EXPECT_EQ(s.Date, D(9999, 6, 1));
    EXPECT_EQ(s.Completed, 1);
    Schedule m = Custom(100, "minute(s)", D(9999, 12, 31), T(23, 0));
    EXPECT_EQ(NextScheduleDate(m, D(9999, 12, 31), T(23, 0)), OccurrenceResult::NoOccurrence);
    EXPECT_EQ(m.Time, T(23, 0));
}

// Each search starts a task set on 1 January 1801 from a bound at the very end of the calendar. It
// must answer in under a millisecond and not walk eight thousand years of half-months.
TEST(NextScheduleDate, TwiceMonthlySearchAtTheCalendarsEndAnswersAtOnce) {
    struct Case {
        std::string name;
        int32_t offset, date, time;
        OccurrenceResult result;
        int32_t wantDate;
    };
    const int32_t start = D(1801, 1, 1);
    const std::vector<Case> cases = {
        {"from the last evening", 0, D(9999, 12, 31), T(23, 0), OccurrenceResult::NoOccurrence, start},
        {"from a month before", 0, D(9999, 11, 30), T(23, 0), OccurrenceResult::Found, D(9999, 12, 1)},
        // The pattern's date behind the bound lies past the calendar's end.
        {"offset back from the end", -5, D(9999, 12, 27), T(23, 0), OccurrenceResult::NoOccurrence, start},
    };
    for (const Case& c : cases) {
        // Keeps the best of five runs, so one slow run caused by the machine does not fail the
        // timing.
        double best = 1e9;
        for (int run = 0; run < 5; ++run) {
            Schedule s = Semi("Twice - 1st, 15th", c.offset, start);
            const auto t0 = std::chrono::steady_clock::now();
            const OccurrenceResult r = NextScheduleDate(s, c.date, c.time);
            best = std::min(best, Millis(std::chrono::steady_clock::now() - t0).count());
            EXPECT_EQ(r, c.result) << c.name;
            EXPECT_EQ(s.Date, c.wantDate) << c.name;
            // Completed is set exactly when nothing is found, and then the date stays at 1801.
            EXPECT_EQ(s.Completed != 0, c.result == OccurrenceResult::NoOccurrence) << c.name;
        }
        EXPECT_LT(best, 1.0) << c.name << ": " << best << " ms";
    }
}

// A "15th, Last" task due on 15 December 9999 still has its 31 December run, and it is not marked
// Completed.
TEST(NextScheduleDate, TwiceMonthlyTasksKeepTheirLastRunsOfDecember9999) {
    // "15th, Last" due on the 15th: its last day follows.
    Schedule last = Semi("Twice - 15th, Last", 0, D(9999, 12, 15));
    EXPECT_EQ(NextScheduleDate(last, D(9999, 12, 15), T(10, 0)), OccurrenceResult::Found);
    EXPECT_EQ(last.Date, D(9999, 12, 31));
    EXPECT_EQ(last.Completed, 0);

    // With an offset back, the pattern's dates of January 10000 (the 1st,
    // the 15th, the 31st) bring runs into December 9999: every run the
    // offset brings back is found, each fits the schedule, and the search
    // ends after the last one.
    const int32_t end = D(9999, 12, 31);
    for (const char* repeat : {"Twice - 1st, 15th", "Twice - 15th, Last"}) {
        // Entries in `pattern` count days from 31 December 9999. For "15th, Last": 15 December is
        // -16, 15 January is 15 and 31 January is 31. For "1st, 15th": 1 December is -30, 1
        // January is 1 and 1 February is 32.
        const bool hasLast = std::string(repeat).find("Last") != std::string::npos;
        // The pattern's dates from 1 December 9999 on, as days after the calendar's end.
        const std::vector<int> pattern =
            hasLast ? std::vector<int>{-16, 0, 15, 31} : std::vector<int>{-30, -16, 1, 15, 32};
        for (int offset = -1; offset >= -30; --offset) {
            std::vector<int32_t> want;
            // Keeps the moved pattern dates that fall from 30 November to 31 December 9999. With
            // "1st, 15th" and offset -16, this leaves 16 and 30 December: 15 December minus 16
            // days is 29 November, which lies before the range.
            for (int p : pattern)
                if (end + p + offset <= end && end + p + offset >= D(9999, 11, 30))
                    want.push_back(end + p + offset);
            // Starts the task on its first wanted run and records it, so `got` lists every run the
            // search finds.
            Schedule s = Semi(repeat, offset, want.front());
            std::vector<int32_t> got = {s.Date};
            // Each search starts from the task's own date at 10:00, after its 9:00 run, so every
            // Found moves it one run on.
            while (NextScheduleDate(s, s.Date, T(10, 0)) == OccurrenceResult::Found) {
                got.push_back(s.Date);
                // Stops once more runs than wanted have been found, so a search that never ends
                // fails the comparison instead of looping.
                if (got.size() > want.size()) break;
            }
            EXPECT_EQ(got, want) << repeat << ", offset " << offset;
            EXPECT_EQ(s.Completed, 1) << repeat << ", offset " << offset;
            for (int32_t d : want) EXPECT_TRUE(DateFitsSchedule(s, d)) << repeat << ", offset " << offset;
        }
    }
}

// A 29th to 31st stepped by 2, 3, 4, 6, 9 or 10 months meets shorter months on some steps and not
// on others. From 1801 to 9999 the search must still take under half a millisecond, best of five
// runs.
TEST(NextScheduleDate, MonthStepsOnTheLastDaysOfAMonthSkipAhead) {
    // Steps that reach only some months (2, 3, 4, 6, 9, 10) from a 29th to
    // 31st cross the calendar as fast as any other task.
    for (int every : {2, 3, 4, 6, 9, 10}) {
        for (int day : {29, 30, 31}) {
            double best = 1e9;
            Schedule s;
            for (int run = 0; run < 5; ++run) {
                s = Custom(every, "month(s)", DateInMonth(1, day, 1801), T(9, 0));
                const auto t0 = std::chrono::steady_clock::now();
                EXPECT_EQ(NextScheduleDate(s, D(9999, 1, 1), T(9, 0)), OccurrenceResult::Found);
                best = std::min(best, Millis(std::chrono::steady_clock::now() - t0).count());
            }
            EXPECT_LT(best, 0.5) << "every " << every << " months from the " << day << "th: " << best
                                 << " ms";
            EXPECT_EQ(DateYear(s.Date), 9999) << every << " " << day;
        }
    }
    // The day is cut where a step one at a time cuts it: 31 January every 4
    // months is 30 September from the first September on, and 31 January
    // every 6 months keeps the 31st.
    Schedule four = Custom(4, "month(s)", D(2001, 1, 31), T(9, 0));
    // From 2001 the task runs in January, May and September. 30 September 2001 cuts the 31st to
    // the 30th for good, so the run found after 1 March 2101 is 30 May 2101.
    EXPECT_EQ(NextScheduleDate(four, D(2101, 3, 1), T(9, 0)), OccurrenceResult::Found);
    EXPECT_EQ(four.Date, D(2101, 5, 30));
    Schedule six = Custom(6, "month(s)", D(2001, 1, 31), T(9, 0));
    // January and July both have 31 days, so steps of six months never cut the day, and the run
    // found is 31 July 2101.
    EXPECT_EQ(NextScheduleDate(six, D(2101, 3, 1), T(9, 0)), OccurrenceResult::Found);
    EXPECT_EQ(six.Date, D(2101, 7, 31));
}

// A task with date 0 counts from the given date's day: 10 July at 10:00 is past 9:00 that day, so
// the next monthly run is 10 August.
TEST(NextScheduleDate, TaskWithoutDateStartsAtTheGivenDate) {
    Schedule s = Task("Monthly", 0, T(9, 0));
    EXPECT_EQ(NextScheduleDate(s, D(2024, 7, 10), T(10, 0)), OccurrenceResult::Found);
    EXPECT_EQ(s.Date, D(2024, 8, 10));
}

// Each case asks only whether the date suits the task's pattern. Once, Monthly and Custom tasks
// have no day pattern and accept 3 July.
TEST(DateFitsSchedule, ByScheduleType) {
    struct Case {
        std::string name;
        Schedule task;
        int32_t date;
        bool fits;
    };
    Schedule semiFirst = Semi("Twice - 1st, 15th", 0, 0);
    Schedule semiLast = Semi("Twice - 15th, Last", 0, 0);
    Schedule semiOffset = Semi("Twice - 1st, 15th", 3, 0);
    // A Day of Month task with no week flag fits no date here, not even an allowed Monday,
    // although NextScheduleDate moves such a task to every allowed weekday.
    std::vector<Case> cases = {
        {"once", Task("Once", 0, 0), D(2024, 7, 3), true},
        {"monthly", Task("Monthly", 0, 0), D(2024, 7, 3), true},
        {"custom", Custom(2, "day(s)", 0, 0), D(2024, 7, 3), true},
        {"semi 1st", semiFirst, D(2024, 7, 1), true},
        {"semi 15th", semiFirst, D(2024, 7, 15), true},
        {"semi last without LAST", semiFirst, D(2024, 7, 31), false},
        {"semi other day", semiFirst, D(2024, 7, 16), false},
        {"semi-last 1st", semiLast, D(2024, 7, 1), false},
        {"semi-last leap last day", semiLast, D(2024, 2, 29), true},
        {"semi-last 28 Feb of leap year", semiLast, D(2024, 2, 28), false},
        {"semi offset 4th", semiOffset, D(2024, 7, 4), true},
        {"semi offset 18th", semiOffset, D(2024, 7, 18), true},
        {"semi offset 1st", semiOffset, D(2024, 7, 1), false},
        {"day of week allowed", DayOfWeek("-x-----", 0, 0), D(2024, 7, 1), true},
        {"day of week not allowed", DayOfWeek("-x-----", 0, 0), D(2024, 7, 2), false},
        {"second Monday", DayOfMonth("2", "-x-----", 0), D(2024, 7, 8), true},
        {"first Monday is not second", DayOfMonth("2", "-x-----", 0), D(2024, 7, 1), false},
        {"last Friday", DayOfMonth("L", "-----x-", 0), D(2024, 5, 31), true},
        {"Friday before the last seven days", DayOfMonth("L", "-----x-", 0), D(2024, 5, 24), false},
        {"no week flag", DayOfMonth("", "-x-----", 0), D(2024, 7, 1), false},
        {"month end", MonthEnd(0), D(2024, 2, 29), true},
        {"not month end", MonthEnd(0), D(2024, 2, 28), false},
    };
    for (const Case& c : cases) EXPECT_EQ(DateFitsSchedule(c.task, c.date), c.fits) << c.name;
    // A date of 0 is answered true for a task whose own date, Monday 1 July, fits its Monday mask.
    Schedule own = DayOfWeek("-x-----", D(2024, 7, 1), 0);
    EXPECT_TRUE(DateFitsSchedule(own, 0));
}

// One row of a backward search: the task, the bound moment, and the date and time the task must
// end on.
struct BackCase {
    std::string name;
    Schedule task;
    int32_t date, time;
    int32_t wantDate, wantTime;
};

// The result must lie more than a minute before the bound. A one-minute task given 8:00 cannot
// stop at 7:59, which is exactly a minute before, so it ends on 7:58. Every 3 days from 30 July
// gives 27, 24 and so on down to 9 July, the first run before 10 July. A task already earlier than
// the bound stays where it is.
TEST(StepBackToPreviousOccurrence, ByScheduleType) {
    test::ScopedServices services;
    std::vector<BackCase> cases = {
        {"one-minute task weeks ahead", Custom(1, "minute(s)", D(2024, 9, 1), T(0, 0)), D(2024, 7, 1), T(8, 0),
         D(2024, 7, 1), T(7, 58)},
        {"hours", Custom(5, "hour(s)", D(2024, 7, 10), T(10, 0)), D(2024, 7, 1), T(8, 0), D(2024, 7, 1), T(6, 0)},
        {"days", Custom(3, "day(s)", D(2024, 7, 30), T(9, 0)), D(2024, 7, 10), T(8, 0), D(2024, 7, 9), T(9, 0)},
        {"weeks", Custom(1, "week(s)", D(2024, 8, 26), T(9, 0)), D(2024, 7, 1), T(10, 0), D(2024, 7, 1), T(9, 0)},
        {"months over January", Custom(2, "month(s)", D(2024, 3, 10), T(9, 0)), D(2024, 1, 1), T(0, 0),
         D(2023, 11, 10), T(9, 0)},
        {"years", Custom(1, "year(s)", D(2030, 2, 28), T(9, 0)), D(2024, 7, 1), T(0, 0), D(2024, 2, 28), T(9, 0)},
        {"monthly January to December", Task("Monthly", D(2025, 1, 15), T(9, 0)), D(2025, 1, 1), T(0, 0),
         D(2024, 12, 15), T(9, 0)},
        {"yearly", Task("Yearly", D(2030, 5, 1), T(9, 0)), D(2024, 7, 1), T(0, 0), D(2024, 5, 1), T(9, 0)},
        {"day of week", DayOfWeek("-x-----", D(2024, 9, 30), T(9, 0)), D(2024, 7, 3), T(0, 0), D(2024, 7, 1),
         T(9, 0)},
        {"day of week, same day earlier", DayOfWeek("-x-----", D(2024, 9, 30), T(9, 0)), D(2024, 7, 1), T(10, 0),
         D(2024, 7, 1), T(9, 0)},
        {"day of month", DayOfMonth("2", "-x-----", D(2024, 12, 9)), D(2024, 7, 20), T(0, 0), D(2024, 7, 8),
         T(9, 0)},
        {"already before stays", Task("Monthly", D(2024, 1, 15), T(9, 0)), D(2024, 7, 1), T(0, 0), D(2024, 1, 15),
         T(9, 0)},
    };
    // Each case searches back on a copy of its task and must return Found.
    for (BackCase c : cases) {
        Schedule s = c.task;
        EXPECT_EQ(StepBackToPreviousOccurrence(s, c.date, c.time), OccurrenceResult::Found) << c.name;
        EXPECT_EQ(s.Date, c.wantDate) << c.name;
        EXPECT_EQ(s.Time, c.wantTime) << c.name;
    }
    EXPECT_TRUE(services.responder.shown().empty());
}

// A Once task has nothing before it: it is left as it was and is not marked Completed.
TEST(StepBackToPreviousOccurrence, OnceIsLeftAlone) {
    Schedule s = Task("Once", D(2024, 9, 1), T(9, 0));
    EXPECT_EQ(StepBackToPreviousOccurrence(s, D(2024, 7, 1), T(9, 0)), OccurrenceResult::NoOccurrence);
    EXPECT_EQ(s.Completed, 0);
    EXPECT_EQ(s.Date, D(2024, 9, 1));
}

// Yearly steps from June 1802 would pass below 1 January 1801, so nothing is found and the task
// keeps its date.
TEST(StepBackToPreviousOccurrence, BelowTheCalendarIsAClearResult) {
    Schedule s = Task("Yearly", D(1802, 6, 1), T(9, 0));
    EXPECT_EQ(StepBackToPreviousOccurrence(s, D(1801, 1, 1), T(0, 0)), OccurrenceResult::NoOccurrence);
    EXPECT_EQ(s.Date, D(1802, 6, 1));
    // A twice-monthly task at the calendar's end, asked from its start.
    Schedule semi = Semi("Twice - 1st, 15th", 0, D(9999, 12, 15));
    const auto t0 = std::chrono::steady_clock::now();
    // A twice-monthly task at the calendar's end, searched back to its start, must give
    // NoOccurrence in under a millisecond, measured once.
    EXPECT_EQ(StepBackToPreviousOccurrence(semi, D(1801, 1, 1), T(0, 0)), OccurrenceResult::NoOccurrence);
    EXPECT_LT(Millis(std::chrono::steady_clock::now() - t0).count(), 1.0);
    EXPECT_EQ(semi.Date, D(9999, 12, 15));
}

// A moment counts only if the task's steps reach it exactly, forward or back. A daily task from 6
// July reaches 8 July and 5 July at 9:00 but not 9:30. A weekly task from Saturday 6 July reaches
// 29 June but not Monday 8 July. A Once task is false even at its own moment.
TEST(HasOccurrenceAt, ForwardAndBack) {
    Schedule daily = Custom(1, "day(s)", D(2024, 7, 6), T(9, 0));
    EXPECT_TRUE(HasOccurrenceAt(daily, D(2024, 7, 8), T(9, 0)));
    EXPECT_TRUE(HasOccurrenceAt(daily, D(2024, 7, 5), T(9, 0)));
    EXPECT_FALSE(HasOccurrenceAt(daily, D(2024, 7, 8), T(9, 30)));
    Schedule weekly = Custom(1, "week(s)", D(2024, 7, 6), T(9, 0));
    EXPECT_FALSE(HasOccurrenceAt(weekly, D(2024, 7, 8), T(9, 0)));
    EXPECT_TRUE(HasOccurrenceAt(weekly, D(2024, 6, 29), T(9, 0)));
    Schedule hourly = Custom(12, "hour(s)", D(2024, 7, 6), T(8, 0));
    EXPECT_TRUE(HasOccurrenceAt(hourly, D(2024, 7, 8), T(20, 0)));
    EXPECT_FALSE(HasOccurrenceAt(hourly, D(2024, 7, 8), T(21, 0)));
    Schedule secondMonday = DayOfMonth("2", "-x-----", D(2024, 7, 8));
    EXPECT_TRUE(HasOccurrenceAt(secondMonday, D(2024, 8, 12), T(9, 0)));
    EXPECT_FALSE(HasOccurrenceAt(secondMonday, D(2024, 8, 5), T(9, 0)));
    EXPECT_FALSE(HasOccurrenceAt(Task("Once", D(2024, 7, 8), T(9, 0)), D(2024, 7, 8), T(9, 0)));
}

TEST(HasOccurrenceAt, AnEarlierMomentCountsOnlyWhenTheStepsLeadBack) {
    // Runs on the 30th: the 28th of the month is no run of it, though a step
    // back to February cuts the day to the 28th.
    Schedule monthly = Task("Monthly", D(2025, 3, 30), T(9, 0));
    EXPECT_FALSE(HasOccurrenceAt(monthly, D(2025, 3, 28), T(9, 0)));
    EXPECT_FALSE(HasOccurrenceAt(monthly, D(2025, 2, 28), T(9, 0)));
    EXPECT_FALSE(HasOccurrenceAt(monthly, D(2025, 1, 30), T(9, 0))); // February cuts it to the 28th
    EXPECT_TRUE(HasOccurrenceAt(monthly, D(2026, 1, 30), T(9, 0)));
    EXPECT_TRUE(HasOccurrenceAt(monthly, D(2026, 2, 28), T(9, 0)));
    EXPECT_FALSE(HasOccurrenceAt(monthly, D(2026, 3, 30), T(9, 0))); // the 28th from February on
    Schedule yearly = Task("Yearly", D(2024, 2, 29), T(9, 0));
    EXPECT_FALSE(HasOccurrenceAt(yearly, D(2024, 2, 28), T(9, 0)));
    EXPECT_FALSE(HasOccurrenceAt(yearly, D(2023, 2, 28), T(9, 0))); // leads to 28 February 2024
    // The 15th is never cut, so a step back from 15 March lands on 15 February.
    Schedule mid = Task("Monthly", D(2025, 3, 15), T(9, 0));
    EXPECT_TRUE(HasOccurrenceAt(mid, D(2025, 2, 15), T(9, 0)));
    // 1 July is the pattern date just before the task's 15 July; 2 July is not a pattern date.
    Schedule semi = Semi("Twice - 1st, 15th", 0, D(2024, 7, 15));
    EXPECT_TRUE(HasOccurrenceAt(semi, D(2024, 7, 1), T(9, 0)));
    EXPECT_FALSE(HasOccurrenceAt(semi, D(2024, 7, 2), T(9, 0)));
    // A day is 1440 minutes, 16 steps of 90, so the steps reach 9:00 on 5 July. 22:30 is 810
    // minutes, 9 steps, later, and 22:00 is not a whole number of steps.
    Schedule minutes = Custom(90, "minute(s)", D(2024, 7, 6), T(9, 0));
    EXPECT_TRUE(HasOccurrenceAt(minutes, D(2024, 7, 5), T(22, 30)));
    EXPECT_FALSE(HasOccurrenceAt(minutes, D(2024, 7, 5), T(22, 0)));
}


// A "Day of Month" task with no week (or no weekday) chosen runs on every
// allowed day: the day before where it stands is a run of its own once that
// moment has come, and none while it is still to come (the task was set
// past it).
TEST(HasOccurrenceAt, AnEarlierMomentOfADayOfMonthTaskWithoutWeeksCountsOnceItHasCome) {
    test::ScopedServices services;
    // The clock stands one second after 9:00 on 1 April, so that day's 9:00 moment has already
    // come.
    services.clock.Set(D(2025, 4, 1), T(9, 0, 1));
    const Schedule weekdays = DayOfMonth("", "-xxxxx-", D(2025, 4, 2));
    EXPECT_TRUE(HasOccurrenceAt(weekdays, D(2025, 4, 1), T(9, 0)));
    // 29 March 2025 is a Saturday, which the Monday-to-Friday mask leaves out.
    EXPECT_FALSE(HasOccurrenceAt(weekdays, D(2025, 3, 29), T(9, 0)));  // a Saturday
    EXPECT_TRUE(HasOccurrenceAt(weekdays, D(2025, 3, 31), T(9, 0)));   // Monday's run before
    // With a week flag set and no weekday chosen, the task still counts the day before its own
    // date.
    const Schedule firstWeek = DayOfMonth("1", "-------", D(2025, 4, 2));
    EXPECT_TRUE(HasOccurrenceAt(firstWeek, D(2025, 4, 1), T(9, 0)));
    const Schedule everyDay = DayOfMonth("", "-------", D(2025, 4, 2));
    EXPECT_TRUE(HasOccurrenceAt(everyDay, D(2025, 4, 1), T(9, 0)));
    // Still to come: the task stands past it and does not run there.
    services.clock.Set(D(2025, 3, 31), T(10, 0));
    EXPECT_FALSE(HasOccurrenceAt(weekdays, D(2025, 4, 1), T(9, 0)));
    // With the same clock, a daily Custom task from 2 April does not count 1 April either.
    EXPECT_FALSE(HasOccurrenceAt(Custom(1, "day(s)", D(2025, 4, 2), T(9, 0)), D(2025, 4, 1), T(9, 0)));
}

}  // namespace
}  // namespace kr
