// Generated tasks of every kind, with every exception and shift, disabled,
// finished, retired, skip-marked by the user or by a shift, saved twice and
// re-dated: nothing the shift decides not to make is reported missing, a
// pass always finishes, no occurrence has two live copies, and no copy is
// born marked to be skipped unless the user asked. Then a store that refuses
// the k-th write of a pass: no task is left marked to be skipped without the
// copy that runs it on the other day.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "SchedulerTestSupport.h"
#include "platform/runtime/ErrorCodes.h"
#include "scheduler/DateValues.h"
#include "scheduler/NextOccurrence.h"
#include "scheduler/ReDate.h"
#include "scheduler/Reschedule.h"
#include "scheduler/ScheduleDefaults.h"

namespace kr {
namespace {

using test::D;
using test::T;

constexpr unsigned kSeed = 20261213;
constexpr int kTasks = 20000;
constexpr int kRefusedTasks = 1000;

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool Chance(int percent) { return Pick(100) < percent; }

    Schedule Task() {
        Schedule s;
        s.TaskType = "Run Program";
        s.Command = "N/A";
        s.Description = "Task " + std::to_string(++count_);
        s.Message = "Message " + std::to_string(count_);
        s.Date = D(2025, 3, 1) + Pick(150);
        s.Time = T(Pick(24), Pick(4) * 15);
        static const char* const units[] = {"minute(s)", "hour(s)", "day(s)", "week(s)", "month(s)", "year(s)"};
        switch (Pick(8)) {
            case 0:
                s.ScheduleType = "Monthly";
                s.MonthRepeat = "Once";
                break;
            case 1:
                s.ScheduleType = "Monthly";
                s.MonthRepeat = Chance(50) ? "Twice - 1st, 15th" : "Twice - 15th, Last";
                s.Offset = Pick(7) - 3;
                break;
            case 2:
                s.ScheduleType = "Yearly";
                break;
            case 3:
            case 4:
                s.ScheduleType = "Custom";
                s.Every = 1 + Pick(3);
                s.EveryType = units[Pick(6)];
                if (s.EveryType.str() == "minute(s)") s.Every = 15 * s.Every;
                break;
            case 5: {
                s.ScheduleType = "Day of Month";
                uint8_t* weeks[] = {&s.Every1st, &s.Every2nd, &s.Every3rd, &s.Every4th, &s.EveryLast};
                *weeks[Pick(5)] = 1;
                if (Chance(30)) *weeks[Pick(5)] = 1;
                WeekDays(s);
                break;
            }
            case 6:
                s.ScheduleType = "Day of Week";
                WeekDays(s);
                break;
            default:
                s.ScheduleType = "Once";
                break;
        }
        if (Chance(35)) s.ExceptWeekends = 1;
        if (!s.ExceptWeekends && Chance(8)) s.ExceptWeekdays = 1;
        if (Chance(35)) s.ExceptHolidays = 1;
        if (Chance(30)) {
            std::string other(7, ' ');
            other[static_cast<std::size_t>(Pick(7))] = 'Y';
            if (Chance(40)) other[static_cast<std::size_t>(Pick(7))] = 'Y';
            s.ExceptOther = other;
        }
        if (Chance(15)) {
            s.ExceptTime = 1;
            s.ExceptTimeBegin = T(Pick(24), 0);
            s.ExceptTimeEnd = T(Pick(24), 0);
        }
        static const char* const shifts[] = {"Next Day", "Previous Day", "Skip (to Next Valid Day)"};
        s.ShiftType = shifts[Pick(3)];
        if (Chance(15)) s.Disabled = 1;
        if (Chance(4)) s.Completed = 1;
        if (Chance(15)) s.SkipNextTime = 1;
        if (Chance(2)) {
            // On the calendar's last day, where a time range retires it.
            s.Date = LastValidDate() - Pick(3);
            s.ScheduleType = "Custom";
            s.Every = 1;
            s.EveryType = "day(s)";
            s.ExceptTime = 1;
            s.ExceptTimeBegin = T(22, 0);
            s.ExceptTimeEnd = T(6, 0);
            s.Time = T(23, 0);
        }
        return s;
    }

    HolidaySet Holidays(int n) {
        HolidaySet h;
        for (int i = 0; i < n; ++i) h.Add(D(2025, 3, 1) + Pick(200));
        return h;
    }

private:
    void WeekDays(Schedule& s) {
        uint8_t* days[] = {&s.Sunday, &s.Monday, &s.Tuesday, &s.Wednesday, &s.Thursday, &s.Friday, &s.Saturday};
        *days[Pick(7)] = 1;
        for (uint8_t* d : days)
            if (Chance(25)) *d = 1;
    }

    std::mt19937 rng_;
    int count_ = 0;
};

// The pending one-off copies of each task (they carry its original ID).
std::map<int32_t, std::vector<Schedule>> LiveCopies(const MemoryScheduleStore& store) {
    std::map<int32_t, std::vector<Schedule>> out;
    for (const auto& [id, s] : store.records())
        if (id != s.OriginalID && s.ScheduleType.str() == "Once" && !s.Completed && !s.Disabled)
            out[s.OriginalID].push_back(s);
    return out;
}
std::vector<Schedule> LiveCopies(const MemoryScheduleStore& store, int32_t task) {
    auto all = LiveCopies(store);
    return all[task];
}

// True when the task's own exceptions put a skip mark on the day it stands at.
bool ShiftMarks(const Schedule& t, const HolidayTest& holidays) {
    const ScheduleKind kind = ScheduleKindOf(t);
    if (kind == ScheduleKind::Once || kind == ScheduleKind::DayOfWeek || t.Completed) return false;
    return HasDayExceptions(t) && t.Date > 0 && IsExcludedDay(t, t.Date, holidays);
}

// True when a task standing where it does needs a copy to run on another
// day: enabled, pending, marked to be skipped on a day its exceptions
// exclude, shifted to the next or previous day, an allowed day within the
// search, and no regular run of its own at that moment.
bool NeedsCopy(const Schedule& t, const HolidayTest& holidays) {
    const ScheduleKind kind = ScheduleKindOf(t);
    if (kind == ScheduleKind::Once || kind == ScheduleKind::DayOfWeek) return false;
    if (!t.SkipNextTime || t.Disabled || t.Completed || !HasDayExceptions(t)) return false;
    if (!IsExcludedDay(t, t.Date, holidays)) return false;
    const char shift = t.ShiftType.empty() ? ' ' : t.ShiftType.str()[0];
    if (shift != 'N' && shift != 'P') return false;
    const int dir = shift == 'N' ? 1 : -1;
    int32_t day = t.Date;
    for (int i = 0; i <= kShiftSearchDays; ++i, day += dir) {
        if (day < 1 || day > LastValidDate()) return false;
        if (!IsExcludedDay(t, day, holidays)) return !HasOccurrenceAt(t, day, t.Time);
    }
    return false;
}

// One live copy at most; a task that needs its copy has it, linked; and a
// task is marked to be skipped only by its exceptions or by the user.
::testing::AssertionResult OneRunPerOccurrence(const Schedule& t, const std::vector<Schedule>& copies,
                                               const HolidayTest& holidays, bool userMarked,
                                               const HolidayTest& markedUnder = {}) {
    if (copies.size() > 1)
        return ::testing::AssertionFailure() << t.Description.str() << ": " << copies.size() << " live copies";
    if (NeedsCopy(t, holidays) && (copies.empty() || t.ExceptionLink != copies[0].ID))
        return ::testing::AssertionFailure() << t.Description.str() << " on " << t.Date
                                             << ": marked to be skipped without its copy";
    // A task re-dated in place keeps the mark its occurrence had (the
    // holidays it was marked under may have changed since).
    if (t.SkipNextTime && !userMarked && !ShiftMarks(t, holidays) && !(markedUnder && ShiftMarks(t, markedUnder)))
        return ::testing::AssertionFailure() << t.Description.str() << " on " << t.Date
                                             << ": marked to be skipped on an allowed day, not by the user";
    return ::testing::AssertionSuccess();
}
::testing::AssertionResult OneRunPerOccurrence(const MemoryScheduleStore& store, int32_t id,
                                               const HolidayTest& holidays, bool userMarked) {
    return OneRunPerOccurrence(store.records().at(id), LiveCopies(store, id), holidays, userMarked);
}

// A form's save: completion against the task as read, then its own write.
// Copies born in it are marked to be skipped only when the user asked.
::testing::AssertionResult Save(MemoryScheduleStore& store, Schedule edited, const Schedule* before,
                                const HolidayTest& holidays, bool* userSkip = nullptr) {
    const int32_t last = store.LastID();
    ShiftChange change;
    change.before = before;
    change.userSkip = edited.SkipNextTime != 0 && (!before || !before->SkipNextTime);
    ShiftShortfall missing;
    CompletionSettings settings;
    settings.holidays = holidays;
    CompleteScheduleRecord(edited, store, settings, &missing, &change);
    if (missing.Any() || missing.task || missing.earlierCopy)
        return ::testing::AssertionFailure() << edited.Description.str() << ": a shortfall with nothing refused";
    if (change.keptCopyID != 0)
        return ::testing::AssertionFailure() << edited.Description.str() << ": a copy nobody changed taken as changed";
    if (store.Put(edited) != kNoError) return ::testing::AssertionFailure() << "the write";
    for (auto it = store.records().upper_bound(last); it != store.records().end(); ++it)
        if (it->second.SkipNextTime && !change.userSkip)
            return ::testing::AssertionFailure() << edited.Description.str() << ": a copy born marked to be skipped";
    if (userSkip) *userSkip = change.userSkip;
    return ::testing::AssertionSuccess();
}

// A second save that changes what a user might: the shift, the exceptions,
// the date, Disable, "Skip Next Time", the message.
Schedule Edit(Generator& g, Schedule s) {
    switch (g.Pick(8)) {
        case 0:
            s.ShiftType = s.ShiftType.str()[0] == 'N' ? "Previous Day" : "Next Day";
            break;
        case 1:
            s.ShiftType = "Skip (to Next Valid Day)";
            break;
        case 2:
            s.ExceptWeekends = s.ExceptWeekdays = s.ExceptHolidays = s.ExceptTime = 0;
            s.ExceptOther = "";
            break;
        case 3:
            s.Date += g.Pick(9) - 4;
            break;
        case 4:
            s.Disabled = s.Disabled ? 0 : 1;
            break;
        case 5:
            s.SkipNextTime = s.SkipNextTime ? 0 : 1;
            break;
        default:
            s.Message = s.Message + " again";
            break;
    }
    return s;
}

// Counts the store's writes and refuses the k-th (0: none); with `andNextPut`,
// when the k-th is a PUT (a link's write), the next PUT too (a put-back).
class RefusingStore : public ScheduleStore {
public:
    RefusingStore(MemoryScheduleStore& store, int64_t k, bool andNextPut = false)
        : store_(store), k_(k), andNextPut_(andNextPut) {}
    int32_t LastID() override { return store_.LastID(); }
    int Add(const Schedule& r) override { return Refused() ? kDriverError : store_.Add(r); }
    int Put(const Schedule& r) override {
        if (Refused()) {
            if (writes_ == k_ && andNextPut_) putBackRefused_ = true;
            return kDriverError;
        }
        if (putBackRefused_) {
            putBackRefused_ = false;
            return kDriverError;
        }
        return store_.Put(r);
    }
    int Fetch(int32_t id, Schedule& r) override { return store_.Fetch(id, r); }
    int Delete(int32_t id) override { return Refused() ? kDriverError : store_.Delete(id); }
    int CopyScriptItems(int32_t from, int32_t to) override {
        return Refused() ? kDriverError : store_.CopyScriptItems(from, to);
    }
    std::vector<Schedule> ReadAfter(int32_t afterID, int count) override { return store_.ReadAfter(afterID, count); }
    int Count() override { return store_.Count(); }
    int64_t writes() const { return writes_; }

private:
    bool Refused() { return ++writes_ == k_; }
    MemoryScheduleStore& store_;
    int64_t k_;
    bool andNextPut_;
    bool putBackRefused_ = false;
    int64_t writes_ = 0;
};

TEST(ShiftProperty, GeneratedTasksSavedTwiceAndReDatedKeepOneRunPerOccurrence) {
    test::ScopedServices services;  // Monday 1 July 2024, 08:00, before every generated date
    Generator g(kSeed);
    MemoryScheduleStore store;
    HolidaySet holidays = g.Holidays(40);
    std::vector<int32_t> ids;
    std::map<int32_t, bool> userMarked;  // the task's skip mark is (also) the user's request
    auto mark = [&](int32_t id, bool asked) {
        if (asked) userMarked[id] = true;
        if (!store.records().at(id).SkipNextTime) userMarked[id] = false;
    };
    auto check = [&](const HolidayTest& test, const char* what, const HolidayTest& markedUnder = {}) {
        auto copies = LiveCopies(store);
        for (int32_t id : ids)
            ASSERT_TRUE(OneRunPerOccurrence(store.records().at(id), copies[id], test, userMarked[id], markedUnder))
                << what;
    };
    for (int i = 0; i < kTasks; ++i) {
        Schedule s = g.Task();
        AddScheduleCopy(store, s);
        s.OriginalID = s.ID;
        ids.push_back(s.ID);

        // The timer's reschedule of it, on its own.
        MemoryScheduleStore alone;
        Schedule timer = s;
        AddScheduleCopy(alone, timer);
        ShiftShortfall missing;
        RescheduleTask(timer, true, alone, holidays.Test(), &missing);
        ASSERT_FALSE(missing.Any() || missing.task) << s.Description.str() << ": the timer's reschedule";

        // Made with the form.
        bool asked = false;
        ASSERT_TRUE(Save(store, s, nullptr, holidays.Test(), &asked));
        mark(s.ID, asked);
    }
    check(holidays.Test(), "first save");
    // Saved again, with a change.
    for (int32_t id : ids) {
        const Schedule before = store.records().at(id);
        bool asked = false;
        ASSERT_TRUE(Save(store, Edit(g, before), &before, holidays.Test(), &asked));
        mark(id, asked);
    }
    check(holidays.Test(), "second save");

    // Holidays added and removed since, then a re-dating.
    HolidaySet changed = g.Holidays(40);
    ReDater pass(store, D(2025, 4, 1), T(12, 0), changed.Test());
    EXPECT_EQ(RunToEnd(pass), ReDater::State::Finished);
    EXPECT_EQ(pass.reDated(), store.Count()) << "every task dealt with";
    for (int32_t id : ids) mark(id, false);
    check(changed.Test(), "re-dated", holidays.Test());
    int notFound = 0;
    for (int32_t id : ids) {
        const Schedule& t = store.records().at(id);
        if (t.Completed || t.ScheduleType.str() == "Once" || t.Date == 0 || t.Time == 0) continue;
        if (MomentOf(t.Date, t.Time) <= MomentOf(D(2025, 4, 1), T(12, 0))) ++notFound;
    }
    EXPECT_LE(static_cast<std::size_t>(notFound), pass.failures().size()) << "tasks left before the moment";
}

TEST(ShiftProperty, AReDatingRefusedAtAnyWriteLeavesNoTaskSkippedWithoutItsCopy) {
    test::ScopedServices services;
    Generator g(kSeed + 1);
    const HolidaySet holidays = g.Holidays(40);
    const HolidaySet changed = g.Holidays(40);
    int tried = 0;
    for (int i = 0; tried < kRefusedTasks && i < 20 * kRefusedTasks; ++i) {
        Schedule s = g.Task();
        if (!HasDayExceptions(s) || s.ScheduleType.str() == "Once" || s.ShiftType.str()[0] == 'S') continue;
        MemoryScheduleStore made;
        AddScheduleCopy(made, s);
        s.OriginalID = s.ID;
        Scripting item;
        item.ID = s.ID;
        item.Action = "Wait";
        made.AddScriptItem(item);
        ASSERT_TRUE(Save(made, s, nullptr, holidays.Test()));
        ++tried;

        MemoryScheduleStore counting = made;
        RefusingStore count(counting, 0);
        ReDater clean(count, D(2025, 4, 1), T(12, 0), changed.Test());
        ASSERT_EQ(RunToEnd(clean), ReDater::State::Finished);
        for (int64_t k = 1; k <= count.writes(); ++k) {
            MemoryScheduleStore store = made;
            RefusingStore refusing(store, k);
            ReDater pass(refusing, D(2025, 4, 1), T(12, 0), changed.Test());
            const ReDater::State end = RunToEnd(pass);
            EXPECT_EQ(end, ReDater::State::Failed) << s.Description.str() << " write " << k;
            // A failed pass put the task back as it was made.
            EXPECT_TRUE(OneRunPerOccurrence(store, s.ID, holidays.Test(), s.SkipNextTime != 0))
                << "refused at write " << k;
            for (const Schedule& c : LiveCopies(store, s.ID))
                EXPECT_EQ(store.ScriptItems(c.ID).size(), 1u) << s.Description.str() << " write " << k;

            // A link's write and the put-back after it refused: the task
            // stays where the shift left it, but not without its run on the
            // other day.
            MemoryScheduleStore twice = made;
            RefusingStore refusingTwice(twice, k, true);
            ReDater second(refusingTwice, D(2025, 4, 1), T(12, 0), changed.Test());
            EXPECT_EQ(RunToEnd(second), ReDater::State::Failed);
            const Schedule& t = twice.records().at(s.ID);
            const bool asMade = t.Date == made.records().at(s.ID).Date;
            if (NeedsCopy(t, asMade ? holidays.Test() : changed.Test()))
                EXPECT_FALSE(LiveCopies(twice, s.ID).empty()) << s.Description.str() << " writes " << k << ", "
                                                              << k + 1 << ": marked to be skipped, its run lost";
        }
    }
    EXPECT_EQ(tried, kRefusedTasks);
}

}  // namespace
}  // namespace kr
