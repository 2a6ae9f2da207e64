#include "scheduler/ReDate.h"

#include <algorithm>

#include "platform/runtime/DateTime.h"
#include "platform/runtime/ErrorCodes.h"
#include "platform/runtime/Picture.h"
#include "platform/runtime/Services.h"
#include "scheduler/DateValues.h"
#include "scheduler/NextOccurrence.h"
#include "scheduler/Reschedule.h"

namespace kr {

namespace {

// The fields the engine may change; a record is stored only when one differs.
bool EngineFieldsDiffer(const Schedule& a, const Schedule& b) {
    return a.Date != b.Date || a.Time != b.Time || a.Completed != b.Completed || a.Every != b.Every ||
           a.SkipNextTime != b.SkipNextTime || a.ExceptionLink != b.ExceptionLink || a.ExceptTime != b.ExceptTime ||
           a.ExceptWeekends != b.ExceptWeekends || a.ExceptWeekdays != b.ExceptWeekdays ||
           a.ExceptHolidays != b.ExceptHolidays || a.ExceptTimeBegin != b.ExceptTimeBegin ||
           a.ExceptTimeEnd != b.ExceptTimeEnd || !(a.ExceptOther == b.ExceptOther);
}

// Months of one step of a month-based schedule (monthly, yearly, "mon",
// "yea"); 0 for the others.
int64_t MonthStride(const Schedule& s) {
    const ScheduleKind kind = ScheduleKindOf(s);
    if (kind == ScheduleKind::Monthly) return 1;
    if (kind == ScheduleKind::Yearly) return 12;
    if (kind != ScheduleKind::Custom) return 0;
    const int64_t every = std::max<int32_t>(s.Every, 1);
    if (CustomUnitOf(s) == CustomUnit::Month) return every;
    if (CustomUnitOf(s) == CustomUnit::Year) return 12 * every;
    return 0;
}

// The first occurrence after (date, time) of a task on the 29th to the 31st
// that stands later, counted back in whole steps from its own date: each
// candidate keeps the task's day, cut only to its own month. Stepping back a
// step at a time cuts the day at the first short month and the step forward
// keeps it cut, so a task on 31 March re-dated to 1 March came back on
// 28 March and ran on the 28th from then on. False when this does not apply.
bool MonthTaskBroughtBack(const Schedule& r, int32_t date, int32_t time, int32_t& found) {
    const int64_t stride = MonthStride(r);
    if (stride == 0 || r.Date <= 0 || DateDay(r.Date) <= 28) return false;
    auto accepted = [&](int32_t d) {
        return d > date ||
               (d == date && static_cast<int64_t>(r.Time) > static_cast<int64_t>(time) + kTicksPerMinute);
    };
    if (!accepted(r.Date)) return false;
    const int64_t own = static_cast<int64_t>(DateYear(r.Date)) * 12 + DateMonth(r.Date) - 1;
    const int64_t bound = static_cast<int64_t>(DateYear(date)) * 12 + DateMonth(date) - 1;
    // Steps that end below the moment's month, then fewer until one is
    // accepted: at most three candidates, the last the task's own date.
    for (int64_t j = std::max<int64_t>(0, (own - bound) / stride + 1); j >= 0; --j) {
        const int64_t n = own - j * stride;
        const int64_t year = n >= 0 ? n / 12 : (n - 11) / 12;
        if (year < kMinYear || year > kMaxYear) continue;
        const int32_t c =
            DateInMonth(static_cast<int>(n - year * 12) + 1, DateDay(r.Date), static_cast<int>(year));
        if (c > 0 && accepted(c)) {
            found = c;
            return true;
        }
    }
    return false;
}

}  // namespace

void ReDateStartMoment(int32_t& date, int32_t& time) {
    const int32_t today = Today();
    const int64_t soon = static_cast<int64_t>(ClockTime()) + kTicksPerMinute;
    if (date < today || (date == today && time < soon)) {
        int32_t soonDate = today, soonTime = static_cast<int32_t>(soon);
        NormalizeDateTime(soonDate, soonTime);
        date = soonDate;
        time = soonTime;
    }
}

bool CheckReDateMoment(int32_t date, int32_t time) {
    const int32_t today = Today();
    const int64_t soon = static_cast<int64_t>(ClockTime()) + kTicksPerMinute;
    if (date < today || (date == today && time < soon)) {
        Message(kReDateFutureText, kReDateFutureTitle, MessageIcon::None, kButtonOk);
        return false;
    }
    return true;
}

std::string DebugPreviousText(const Schedule& SCH) {
    return "Failed on " + SCH.ScheduleType.str() + "(" + SCH.EveryType.str() + "," + Format(Value(SCH.Date), "@d17") +
           "," + Format(Value(SCH.Time), "@t7") + ")";
}

ReDater::ReDater(ScheduleStore& store, int32_t date, int32_t time, HolidayTest holidays)
    : store_(store), date_(date), time_(time), holidays_(std::move(holidays)) {
    SetTotal(store_.Count());
    SetBatchSize(200);
}

bool ReDater::ReDateOne(Schedule& r) {
    // Tasks without a moment, finished tasks, hot keys and one-off tasks keep
    // their dates: a pending one-off task has no other occurrence to move to,
    // and must stay pending.
    if (r.Date == 0 || r.Time == 0 || r.Completed || r.TaskType.str() == "Hot Key" || r.ScheduleType.str() == "Once") return true;
    Schedule s = r;
    // Back to an occurrence before the moment, or to the earliest one when
    // none lies before it within the calendar (a moment early in January
    // 1801), then forward to the first one after it. The minute and hour
    // steps always take a step forward, so for them an earliest occurrence
    // already after the moment is the one.
    bool found = StepBackToSearchStart(s, date_, time_) != OccurrenceResult::NoOccurrence;
    const bool ticks = ScheduleKindOf(s) == ScheduleKind::Custom &&
                       (CustomUnitOf(s) == CustomUnit::Minute || CustomUnitOf(s) == CustomUnit::Hour);
    if (found && !(ticks && MomentOf(s.Date, s.Time) > MomentOf(date_, time_)))
        found = NextScheduleDate(s, date_, time_) != OccurrenceResult::NoOccurrence;
    if (!found) {
        // Reported and left as it was; the pass goes on with the next task.
        const std::string text = DebugPreviousText(r);
        failures_.push_back(text);
        unreported_.push_back(text);
        return true;
    }
    int32_t broughtBack = 0;
    if (MonthTaskBroughtBack(r, date_, time_, broughtBack)) s.Date = broughtBack;
    // A skip mark belonged to the occurrence the task has left.
    if (s.Date != r.Date || s.Time != r.Time) s.SkipNextTime = 0;
    // The re-dating is a change of the task: the copy an earlier shift made
    // for the occurrence it stood at goes once the task is stored, unless
    // the task comes back to that occurrence and the copy stands where its
    // shift puts it; a new copy is never born marked to be skipped.
    ShiftChange change;
    change.before = &r;
    change.replaceSameMoment = false;
    ShiftShortfall missing;
    const int stored = RescheduleChangedTask(s, change, store_, holidays_, &missing);
    if (missing.task) {
        // Its write failed; the task stays as it was.
        error_ = kDriverError;
        return false;
    }
    if (stored == 1 && missing.Any()) {
        // The shift's copy, its script or the link could not be stored: the
        // task goes back as it was read and the pass ends there.
        PutBack(r, missing.copy ? 0 : missing.copyID);
        return false;
    }
    if (stored != 1 && EngineFieldsDiffer(s, r)) {
        const int err = store_.Put(s);
        if (err != kNoError) {
            error_ = err;
            return false;
        }
    }
    if (change.earlierCopyID != 0 && store_.Delete(change.earlierCopyID) != kNoError) {
        // Two live copies of one occurrence would run twice: the task goes
        // back to where it stood, linked to the earlier copy.
        PutBack(r, s.ExceptionLink != r.ExceptionLink ? s.ExceptionLink : 0);
        return false;
    }
    if (stored == 1 || EngineFieldsDiffer(s, r)) ++changed_;
    return true;
}

void ReDater::PutBack(const Schedule& asRead, int32_t newCopy) {
    // The task is put back first: while that is refused the new copy stays,
    // so the task, marked to be skipped, still has a run on the other day.
    if (store_.Put(asRead) == kNoError) {
        if (newCopy != 0 && newCopy != asRead.ExceptionLink) store_.Delete(newCopy);
    } else {
        putBackFailed_ = true;
    }
    error_ = kDriverError;
}

bool ReDater::Step(int count) {
    if (!Running()) return false;
    if (count < 1) count = 1;
    if (CancelRequested()) {
        SetState(State::Cancelled);
        return false;
    }
    std::vector<Schedule> batch = store_.ReadAfter(lastID_, count);
    if (batch.empty()) {
        SetState(State::Finished);
        EndOfBatch();
        return false;
    }
    if (ChunkReadHook()) ChunkReadHook()();
    store_.BeginBatch();
    int reDatedInChunk = 0;  // counted once the chunk's writes are kept
    for (Schedule& r : batch) {
        if (CancelRequested()) {
            SetState(State::Cancelled);
            break;
        }
        lastID_ = r.ID;
        // Copies the exceptions add land behind the last ID and are read
        // later; the count grows the total with them.
        CountDone();
        // The chunk was read before its transaction began: another program
        // may have changed or deleted a task since. Each task is checked
        // whole against the stored row inside the transaction (which holds
        // the file until the chunk is written), and one that differs is
        // re-dated as it is stored now, so no change of theirs is lost.
        Schedule now;
        const int e = store_.Fetch(r.ID, now);
        if (e == kRecordNotFound || e == kRecordNotAvailable) continue;
        if (e != kNoError) {
            error_ = e;
            SetState(State::Failed);
            break;
        }
        if (!SameSchedule(now, r)) r = now;
        if (!ReDateOne(r)) {
            SetState(State::Failed);
            break;
        }
        ++reDatedInChunk;
    }
    // A chunk whose commit failed kept nothing: the pass has not finished.
    if (!store_.EndBatch()) {
        if (Running()) {
            error_ = kDriverError;
            SetState(State::Failed);
        }
    } else {
        reDated_ += reDatedInChunk;
    }
    // Messages wait until the chunk is written, so that no question holds
    // the data file while it is on the screen.
    for (const std::string& text : unreported_) Message(text, kDebugPreviousTitle, MessageIcon::None, kButtonOk);
    unreported_.clear();
    EndOfBatch();
    return Running();
}

std::function<void()>& ReDater::ChunkReadHook() {
    static std::function<void()> hook;
    return hook;
}

ReDater::State RescheduleAllTasks(ScheduleStore& store, int32_t date, int32_t time, const HolidayTest& holidays) {
    ReDater pass(store, date, time, holidays);
    pass.SetBatchSize(500);
    return RunToEnd(pass);
}

}  // namespace kr
