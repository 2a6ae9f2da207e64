// A shifted occurrence when the task is saved again or re-dated: what the
// shift decides not to make is no failure, one occurrence has one live copy,
// and a copy is born marked to be skipped only on the user's request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SchedulerTestSupport.h"
#include "platform/runtime/ErrorCodes.h"
#include "scheduler/NextOccurrence.h"
#include "scheduler/ReDate.h"
#include "scheduler/Reschedule.h"
#include "scheduler/ScheduleDefaults.h"

namespace kr {
namespace {

using test::Custom;
using test::D;
using test::T;
using test::Task;

Schedule Get(ScheduleStore& store, int32_t id) {
    Schedule s;
    EXPECT_EQ(store.Fetch(id, s), kNoError) << id;
    return s;
}

// The pending one-off copies of a task (they carry its original ID).
std::vector<Schedule> LiveCopies(MemoryScheduleStore& store, int32_t task) {
    std::vector<Schedule> out;
    for (const auto& [id, s] : store.records())
        if (id != task && s.OriginalID == task && s.ScheduleType.str() == "Once" && !s.Completed && !s.Disabled)
            out.push_back(s);
    return out;
}

int32_t Add(MemoryScheduleStore& store, Schedule s) {
    AddScheduleCopy(store, s);
    s.OriginalID = s.ID;
    EXPECT_EQ(store.Put(s), kNoError);
    return s.ID;
}

// What the task form's OK does: complete the edited record against the task
// as read, then the form's own write of the task.
ShiftShortfall Save(MemoryScheduleStore& store, Schedule edited, const Schedule* before, ShiftChange* out = nullptr) {
    ShiftChange change;
    change.before = before;
    change.userSkip = edited.SkipNextTime != 0 && (!before || !before->SkipNextTime);
    ShiftShortfall missing;
    CompleteScheduleRecord(edited, store, CompletionSettings(), &missing, &change);
    if (!missing.Any() && !missing.earlierCopy) EXPECT_EQ(store.Put(edited), kNoError);
    if (out) *out = change;
    return missing;
}

// A Monthly task with weekends excluded and "Next Day", due Saturday
// 15 March 2025 at 09:00.
Schedule MonthlyOnSaturday() {
    Schedule s = Task("Monthly", D(2025, 3, 15), T(9, 0));
    s.MonthRepeat = "Once";
    s.ExceptWeekends = 1;
    s.ShiftType = "Next Day";
    return s;
}

TEST(ShiftChange, ADisabledOrRetiredTaskGetsNoCopyAndThatIsNoShortfall) {
    test::ScopedServices services;
    {
        MemoryScheduleStore store;
        Schedule s = MonthlyOnSaturday();
        s.Disabled = 1;
        s.ID = Add(store, s);
        ShiftShortfall missing;
        EXPECT_EQ(RescheduleTask(s, true, store, {}, &missing), 1);
        EXPECT_FALSE(missing.Any() || missing.task) << "a disabled task";
        EXPECT_EQ(store.Count(), 1);
        EXPECT_FALSE(Save(store, s, nullptr).Any()) << "the form's OK of a disabled task";
        EXPECT_EQ(store.Count(), 1);
    }
    {
        // Retired on the calendar's last day by a time range it cannot leave,
        // that day excluded, "Previous Day".
        MemoryScheduleStore store;
        Schedule s = Custom(1, "day(s)", LastValidDate(), T(23, 0));
        s.ExceptTime = 1;
        s.ExceptTimeBegin = T(22, 0);
        s.ExceptTimeEnd = T(6, 0);
        s.ExceptOther = std::string(static_cast<std::size_t>(Weekday(LastValidDate())), ' ') + "Y";
        s.ShiftType = "Previous Day";
        s.ID = Add(store, s);
        ShiftShortfall missing;
        RescheduleTask(s, true, store, {}, &missing);
        EXPECT_FALSE(missing.Any() || missing.task) << "a retired task";
        EXPECT_TRUE(s.Completed);
        EXPECT_EQ(store.Count(), 1) << "no copy born completed";
    }
    EXPECT_TRUE(services.responder.shown().empty());
}

// A weekly task on Wednesday 16 December 2026 with Wednesday and Thursday
// excepted and "Next day": its run moved to Friday.
class SecondSave : public ::testing::Test {
protected:
    void SetUp() override {
        Schedule s = Custom(1, "week(s)", D(2026, 12, 16), T(10, 0));
        s.ExceptOther = "   YY  ";
        s.ExceptHolidays = 1;
        s.ShiftType = "Next day";
        s.Message = "First message";
        s.ID = Add(store_, s);
        ASSERT_FALSE(Save(store_, s, nullptr).Any());
        first_ = Get(store_, s.ID);
        const auto copies = LiveCopies(store_, s.ID);
        ASSERT_EQ(copies.size(), 1u);
        friday_ = copies[0];
        ASSERT_EQ(friday_.Date, D(2026, 12, 18));
        store_.AddScriptItem([&] {
            Scripting item;
            item.ID = first_.ID;
            item.Action = "Wait";
            return item;
        }());
    }
    test::ScopedServices services_;
    MemoryScheduleStore store_;
    Schedule first_, friday_;
};

TEST_F(SecondSave, ASaveThatChangesTheShiftLeavesOneLiveCopyBornUnmarked) {
    struct Case {
        const char* name;
        void (*edit)(Schedule&);
        int32_t copyDate;  // 0: no copy
        uint8_t taskSkip;
    } cases[] = {
        {"to the previous day", [](Schedule& s) { s.ShiftType = "Previous day"; }, D(2026, 12, 15), 1},
        {"to skip", [](Schedule& s) { s.ShiftType = "Skip (to next valid day)"; }, 0, 1},
        {"no exception at all", [](Schedule& s) { s.ExceptOther = ""; }, 0, 0},
        {"the date moved off the excluded day", [](Schedule& s) { s.Date = D(2026, 12, 21); }, 0, 0},
        {"only the message", [](Schedule& s) { s.Message = "Second message"; }, D(2026, 12, 18), 1},
        {"disabled", [](Schedule& s) { s.Disabled = 1; }, 0, 1},
    };
    for (const Case& c : cases) {
        store_ = MemoryScheduleStore();
        SetUp();
        Schedule edited = first_;  // "Skip Next Time" shows the shift's mark
        c.edit(edited);
        EXPECT_FALSE(Save(store_, edited, &first_).Any()) << c.name;
        const Schedule task = Get(store_, first_.ID);
        const auto copies = LiveCopies(store_, first_.ID);
        EXPECT_EQ(task.SkipNextTime, c.taskSkip) << c.name;
        if (c.copyDate == 0) {
            EXPECT_TRUE(copies.empty()) << c.name;
            EXPECT_EQ(task.ExceptionLink, 0) << c.name;
            continue;
        }
        ASSERT_EQ(copies.size(), 1u) << c.name;
        EXPECT_EQ(copies[0].Date, c.copyDate) << c.name;
        EXPECT_EQ(copies[0].SkipNextTime, 0) << c.name;
        EXPECT_EQ(copies[0].Message, edited.Message) << c.name << ": the task's current message";
        EXPECT_EQ(store_.ScriptItems(copies[0].ID).size(), 1u) << c.name << ": the task's script";
        EXPECT_EQ(task.ExceptionLink, copies[0].ID) << c.name;
    }
}

TEST_F(SecondSave, ACopyIsBornMarkedOnlyWhenTheUserTicksSkipInThisSave) {
    // Ticked on a task standing on an allowed day, then moved to an excluded one.
    Schedule edited = first_;
    edited.ShiftType = "Skip";
    ASSERT_FALSE(Save(store_, edited, &first_).Any());
    Schedule before = Get(store_, first_.ID);
    edited = before;
    edited.ShiftType = "Next day";
    edited.SkipNextTime = 0;
    edited.Date = D(2026, 12, 22);  // Tuesday, allowed
    ASSERT_FALSE(Save(store_, edited, &before).Any());
    before = Get(store_, first_.ID);
    ASSERT_EQ(before.SkipNextTime, 0);
    edited = before;
    edited.Date = D(2026, 12, 23);  // Wednesday
    edited.SkipNextTime = 1;        // ticked now
    ASSERT_FALSE(Save(store_, edited, &before).Any());
    auto copies = LiveCopies(store_, first_.ID);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].Date, D(2026, 12, 25));
    EXPECT_EQ(copies[0].SkipNextTime, 1) << "the user asked to skip this run";
}

TEST_F(SecondSave, ACopyChangedByHandIsKeptAndNamed) {
    Schedule byHand = friday_;
    byHand.Message = "Bring the cake";
    ASSERT_EQ(store_.Put(byHand), kNoError);
    Schedule edited = first_;
    edited.ShiftType = "Previous day";
    ShiftChange change;
    EXPECT_FALSE(Save(store_, edited, &first_, &change).Any());
    EXPECT_EQ(change.keptCopyID, friday_.ID);
    EXPECT_EQ(change.keptCopyDate, D(2026, 12, 18));
    EXPECT_EQ(Get(store_, friday_.ID).Message, "Bring the cake");
    EXPECT_NE(Get(store_, first_.ID).ExceptionLink, friday_.ID);
}

TEST_F(SecondSave, ReDatingAfterAHolidayWasAddedReplacesTheCopy) {
    // Friday became a holiday: re-dated in place, the run goes to Saturday.
    const HolidaySet holidays({D(2026, 12, 18)});
    EXPECT_EQ(RescheduleAllTasks(store_, D(2026, 12, 14), T(8, 0), holidays.Test()), ReDater::State::Finished);
    const auto copies = LiveCopies(store_, first_.ID);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].Date, D(2026, 12, 19));
    EXPECT_EQ(copies[0].SkipNextTime, 0);
    EXPECT_EQ(Get(store_, first_.ID).ExceptionLink, copies[0].ID);
}

TEST_F(SecondSave, TheTimersRunKeepsTheCopyOfTheOccurrenceItLeft) {
    // The Wednesday occurrence passed (skip-marked): the task moves on to
    // next Wednesday with a copy on that Friday; this Friday's copy stays.
    Schedule s = first_;
    s.SkipNextTime = 0;
    s.Date = D(2026, 12, 23);
    ShiftShortfall missing;
    EXPECT_EQ(RescheduleTask(s, true, store_, {}, &missing), 1);
    EXPECT_FALSE(missing.Any());
    EXPECT_EQ(LiveCopies(store_, first_.ID).size(), 2u);
    EXPECT_EQ(Get(store_, friday_.ID).Date, D(2026, 12, 18));
}

}  // namespace
}  // namespace kr
