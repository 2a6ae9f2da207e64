#include "scheduler/Reschedule.h"

#include <cctype>

#include "platform/runtime/DateTime.h"
#include "platform/runtime/ErrorCodes.h"
#include "scheduler/NextOccurrence.h"

namespace kr {

namespace {

// IDs tried past the highest one before AddScheduleCopy gives up.
constexpr int kMaxIdTries = 10000;

void ClearExceptions(Schedule& s) {
    s.ExceptTime = 0;
    s.ExceptWeekends = 0;
    s.ExceptWeekdays = 0;
    s.ExceptHolidays = 0;
    s.ExceptTimeBegin = 0;
    s.ExceptTimeEnd = 0;
    s.ExceptOther = "";
}

int32_t RangeEnd(const Schedule& s) { return s.ExceptTimeEnd == 0 ? kTicksPerDay : s.ExceptTimeEnd; }

// Pushes the occurrence out of the excluded time range. True when it moved.
bool TimeRangeStep(Schedule& s) {
    if (s.ExceptTimeEnd == 0) s.ExceptTimeEnd = kTicksPerDay;
    if (!InExceptTimeRange(s, s.Time)) return false;
    const int32_t date0 = s.Date, time0 = s.Time;
    const uint8_t completed0 = s.Completed;
    for (int steps = 0; steps < kTimeRangeSteps && InExceptTimeRange(s, s.Time); ++steps) {
        const OccurrenceResult r = NextScheduleDate(s, s.Date, s.Time + 1);
        // An unusable schedule stops here: one "Invalid Units" message, not a
        // hundred. A search that runs past the calendar's end leaves the
        // moment where that step began, still inside the range, and does not
        // retire the task: the fallback below still has a moment for it.
        if (r != OccurrenceResult::Found) {
            s.Completed = completed0;
            break;
        }
    }
    if (InExceptTimeRange(s, s.Time)) {
        // The steps cannot leave the range (the task repeats too often, keeps
        // its time of day, or its steps leave the calendar): the occurrence
        // goes to the range's end, on its own day when the end is not before
        // it (an occurrence at the end itself stays, so a task the fallback
        // put there runs at each occurrence), else on the next day.
        const int32_t end = s.ExceptTimeEnd;
        if (time0 <= end) {
            s.Date = date0;
        } else if (date0 < LastValidDate()) {
            s.Date = date0 + 1;
        } else {
            // No next day within the calendar: the task is retired.
            s.Date = date0;
            s.Time = time0;
            s.Completed = 1;
            return true;
        }
        s.Time = end;
    }
    return true;
}

}  // namespace

bool HasDayExceptions(const Schedule& s) {
    return s.ExceptHolidays || s.ExceptWeekdays || s.ExceptWeekends || !s.ExceptOther.empty();
}

bool InExceptTimeRange(const Schedule& s, int32_t time) {
    const int32_t begin = s.ExceptTimeBegin, end = RangeEnd(s);
    if (begin <= end) return begin <= time && time <= end;
    return time < end || time > begin;
}

bool IsExcludedDay(const Schedule& s, int32_t date, const HolidayTest& isHoliday) {
    const int wd = Weekday(date);
    if (s.ExceptWeekends && (wd == 0 || wd == 6)) return true;
    if (s.ExceptWeekdays && !s.ExceptWeekends && wd >= 1 && wd <= 5) return true;
    if (s.ExceptHolidays && isHoliday && isHoliday(date)) return true;
    const std::string& other = s.ExceptOther.str();
    return static_cast<std::size_t>(wd) < other.size() && other[static_cast<std::size_t>(wd)] == 'Y';
}

int AddScheduleCopy(ScheduleStore& store, Schedule& record) {
    record.ID = store.LastID() + 1;
    int err = kNoError;
    for (int i = 0; i < kMaxIdTries; ++i) {
        err = store.Add(record);
        if (err != kDuplicateKey) return err;
        ++record.ID;
    }
    return err;
}

namespace {

// The task still stands where the shift left it: on the excluded day,
// marked to be skipped, enabled.
bool StandsAtShift(const Schedule& task, const ShiftShortfall& m) {
    return task.Date == m.taskDate && task.Time == m.taskTime && task.SkipNextTime && !task.Disabled;
}

bool NotThere(int e) { return e == kRecordNotFound || e == kRecordNotAvailable; }

}  // namespace

ShiftOutcome CompleteShift(ShiftShortfall& m, ScheduleStore& store) {
    if (!m.Any()) return ShiftOutcome::Stored;
    Schedule task;
    const int e = store.Fetch(m.taskID, task);
    if (e != kNoError && !NotThere(e)) return ShiftOutcome::Pending;
    const bool stands = e == kNoError && StandsAtShift(task, m);
    if (m.copy) {
        // The copy belongs to the occurrence the task was left at; once the
        // task was moved or removed there is nothing to copy.
        if (!stands) return ShiftOutcome::GaveUp;
        Schedule copy = task;
        copy.ExceptionLink = 0;
        copy.ScheduleType = "Once";
        copy.SkipNextTime = m.copySkip;
        copy.Date = m.copyDate;
        if (AddScheduleCopy(store, copy) != kNoError) return ShiftOutcome::Pending;
        m.copy = false;
        m.copyID = copy.ID;
    }
    // The link and the script items do not wait for each other.
    bool pending = false;
    if (m.link) {
        // A task moved since needs no link to a copy of the day it left.
        if (stands && task.ExceptionLink != m.copyID) {
            task.ExceptionLink = m.copyID;
            if (store.Put(task) == kNoError)
                m.link = false;
            else
                pending = true;
        } else {
            m.link = false;
        }
    }
    if (m.scriptItems) {
        // The copy runs the task's script too; once it ran or went, its
        // script is of no use.
        Schedule copy;
        const int c = store.Fetch(m.copyID, copy);
        if (c != kNoError && !NotThere(c)) return ShiftOutcome::Pending;
        if (c != kNoError || copy.Completed || copy.Disabled) return ShiftOutcome::GaveUp;
        if (store.CopyScriptItems(m.taskID, m.copyID) == kNoError)
            m.scriptItems = false;
        else
            pending = true;
    }
    if (pending) return ShiftOutcome::Pending;
    return ShiftOutcome::Stored;
}

bool SameSchedule(const Schedule& a, const Schedule& b) {
    return a.User == b.User && a.ID == b.ID && a.TaskType == b.TaskType && a.Category == b.Category &&
           a.Description == b.Description && a.Command == b.Command && a.Path == b.Path &&
           a.ScheduleType == b.ScheduleType && a.Sunday == b.Sunday && a.Monday == b.Monday &&
           a.Tuesday == b.Tuesday && a.Wednesday == b.Wednesday && a.Thursday == b.Thursday &&
           a.Friday == b.Friday && a.Saturday == b.Saturday && a.MonthRepeat == b.MonthRepeat &&
           a.Offset == b.Offset && a.Every == b.Every && a.Every1st == b.Every1st && a.Every2nd == b.Every2nd &&
           a.Every3rd == b.Every3rd && a.Every4th == b.Every4th && a.EveryLast == b.EveryLast &&
           a.LastDayofMonth == b.LastDayofMonth && a.EveryType == b.EveryType && a.Date == b.Date &&
           a.Time == b.Time && a.LastRunDate == b.LastRunDate && a.LastRunTime == b.LastRunTime &&
           a.SkipNextTime == b.SkipNextTime && a.Alarm == b.Alarm && a.AlarmFile == b.AlarmFile &&
           a.AdvanceWarnDate == b.AdvanceWarnDate && a.AdvanceWarnTime == b.AdvanceWarnTime &&
           a.AdvanceWarned == b.AdvanceWarned && a.Warn == b.Warn && a.SkipIfMissed == b.SkipIfMissed &&
           a.SkipIfScriptActive == b.SkipIfScriptActive && a.NoHistory == b.NoHistory && a.UserSkip == b.UserSkip &&
           a.Disabled == b.Disabled && a.Completed == b.Completed && a.Skipped == b.Skipped &&
           a.ExpiryDate == b.ExpiryDate && a.ExpiryTime == b.ExpiryTime && a.ShiftType == b.ShiftType &&
           a.ExceptWeekends == b.ExceptWeekends && a.ExceptWeekdays == b.ExceptWeekdays &&
           a.ExceptHolidays == b.ExceptHolidays && a.ExceptTime == b.ExceptTime &&
           a.ExceptTimeBegin == b.ExceptTimeBegin && a.ExceptTimeEnd == b.ExceptTimeEnd &&
           a.ExceptOther == b.ExceptOther && a.ExceptionLink == b.ExceptionLink && a.NetworkUser == b.NetworkUser &&
           a.LastChangeDate == b.LastChangeDate && a.LastChangeTime == b.LastChangeTime &&
           a.OriginalID == b.OriginalID && a.Message == b.Message;
}

namespace {

char ShiftLetter(const Schedule& s) {
    return s.ShiftType.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(s.ShiftType.str()[0])));
}

// The one-off copy an earlier shift made for the occurrence the task (as
// read) stands at: the task is marked to be skipped, and its link names a
// pending "Once" copy at the same time of day, on the side the task's shift
// moves to, within the shift's search. A copy of an occurrence the task has
// already left lies on the other side or has run.
bool EarlierCopyOf(const Schedule& task, ScheduleStore& store, Schedule& copy) {
    if (!task.SkipNextTime || task.ExceptionLink == 0 || task.ExceptionLink == task.ID) return false;
    if (store.Fetch(task.ExceptionLink, copy) != kNoError) return false;
    if (copy.ScheduleType.str() != "Once" || copy.Completed || copy.Time != task.Time) return false;
    const int64_t ahead = static_cast<int64_t>(copy.Date) - task.Date;
    switch (ShiftLetter(task)) {
        case 'N':
            return ahead > 0 && ahead <= kShiftSearchDays;
        case 'P':
            return ahead < 0 && -ahead <= kShiftSearchDays;
        default:
            return false;
    }
}

// The copy is no longer what the shift made of the task: someone changed it
// since (its message, its program, its switches). What a shift sets in a
// copy, and the stamps of the saves, do not count.
bool ChangedByHand(const Schedule& copy, const Schedule& task) {
    auto plain = [](Schedule s) {
        s.ID = 0;
        s.ExceptionLink = 0;
        s.ScheduleType = "";
        s.SkipNextTime = 0;
        s.Date = 0;
        s.AdvanceWarned = 0;
        s.NetworkUser = "";
        s.LastChangeDate = 0;
        s.LastChangeTime = 0;
        s.OriginalID = 0;
        return s;
    };
    return !SameSchedule(plain(copy), plain(task));
}

// How a caller wants the copy of a shift made.
struct CopyRule {
    bool useRemembered = true;  // the copy takes the task's skip mark as it was before the shift
    uint8_t skip = 0;           // otherwise this mark
    const Schedule* replacing = nullptr;  // the earlier copy this change replaces
    bool replaceSameMoment = true;
    bool* keptEarlier = nullptr;  // set when the replaced copy already stands where the new one goes
};

int Reschedule(Schedule& SCH, bool keepEarlierCopy, ScheduleStore& store, const HolidayTest& isHoliday,
               ShiftShortfall* missing, const CopyRule& rule) {
    if (missing) *missing = ShiftShortfall();
    const ScheduleKind kind = ScheduleKindOf(SCH);
    if (kind == ScheduleKind::Once || kind == ScheduleKind::DayOfWeek) {
        ClearExceptions(SCH);
        return 0;
    }
    const bool dayExceptions = HasDayExceptions(SCH);
    const bool timeException = SCH.ExceptTime != 0;
    if (!dayExceptions && !timeException) return 0;
    if (SCH.ExceptWeekends) SCH.ExceptWeekdays = 0;

    bool changed = timeException && TimeRangeStep(SCH);

    // Day exceptions apply whether or not a time range is set; a task the
    // time range retired has no occurrence left to move.
    if (dayExceptions && SCH.Date > 0 && !SCH.Completed && IsExcludedDay(SCH, SCH.Date, isHoliday)) {
        const uint8_t savedSkip = SCH.SkipNextTime;
        SCH.SkipNextTime = 1;
        const char shift = ShiftLetter(SCH);
        const auto unstored = [&] {
            if (missing) missing->task = true;
            return 0;
        };
        if (shift != 'N' && shift != 'P') return store.Put(SCH) == kNoError ? 1 : unstored();

        const int dir = shift == 'N' ? 1 : -1;
        int32_t day = SCH.Date;
        bool found = false;
        for (int i = 0; i <= kShiftSearchDays; ++i, day += dir) {
            if (day < 1 || day > LastValidDate()) break;
            if (!IsExcludedDay(SCH, day, isHoliday)) {
                found = true;
                break;
            }
        }
        // The copy this change replaces already stands at that moment: it
        // stays, and the task keeps its link to it.
        const bool keepReplaced = found && rule.replacing && !rule.replaceSameMoment &&
                                  rule.replacing->Date == day && rule.replacing->Time == SCH.Time;
        if (keepReplaced) {
            SCH.ExceptionLink = rule.replacing->ID;
            if (rule.keptEarlier) *rule.keptEarlier = true;
        }

        // The regular occurrence stays on the excluded day, marked to be skipped.
        if (store.Put(SCH) != kNoError) return unstored();
        // Every day of a year excluded: the occurrence is skipped, with no copy
        // on a day that is excluded too.
        if (!found || keepReplaced) return 1;
        // A disabled task does not run, so neither does a copy of it: it gets
        // its copy when it is enabled and saved. Nothing is missing.
        if (SCH.Disabled) return 1;
        // A regular run already falls on that moment, or the copy an earlier
        // shift made does: one run is enough.
        if (HasOccurrenceAt(SCH, day, SCH.Time)) return 1;
        const int32_t oldLink = SCH.ExceptionLink;
        Schedule earlier;
        const bool haveEarlier = !rule.replacing && oldLink != 0 && store.Fetch(oldLink, earlier) == kNoError &&
                                 earlier.ScheduleType.str() == "Once" && !earlier.Completed;
        if (haveEarlier && earlier.Date == day && earlier.Time == SCH.Time) return 1;

        // The copy (with the task's script, since it runs the task too) and
        // the task's link to it; what cannot be stored now is handed back.
        ShiftShortfall owed;
        owed.copy = owed.scriptItems = owed.link = true;
        owed.taskID = SCH.ID;
        owed.taskDate = SCH.Date;
        owed.taskTime = SCH.Time;
        owed.copyDate = day;
        owed.copySkip = rule.useRemembered ? savedSkip : rule.skip;
        CompleteShift(owed, store);
        if (!owed.link) SCH.ExceptionLink = owed.copyID;
        if (!owed.copy && !keepEarlierCopy && haveEarlier) store.Delete(oldLink);
        if (missing && owed.Any()) *missing = owed;
        return 1;
    }
    if (!changed) return 0;
    if (store.Put(SCH) == kNoError) return 1;
    if (missing) missing->task = true;
    return 0;
}

}  // namespace

int RescheduleTask(Schedule& SCH, bool keepEarlierCopy, ScheduleStore& store, const HolidayTest& isHoliday,
                   ShiftShortfall* missing) {
    return Reschedule(SCH, keepEarlierCopy, store, isHoliday, missing, CopyRule());
}

int RescheduleChangedTask(Schedule& SCH, ShiftChange& change, ScheduleStore& store, const HolidayTest& isHoliday,
                          ShiftShortfall* missing) {
    change.earlierCopyID = change.keptCopyID = change.keptCopyDate = 0;
    CopyRule rule;
    rule.useRemembered = false;
    rule.skip = change.userSkip ? 1 : 0;
    rule.replaceSameMoment = change.replaceSameMoment;
    Schedule earlier;
    bool keptEarlier = false;
    rule.keptEarlier = &keptEarlier;
    if (const Schedule* before = change.before) {
        const bool haveCopy = EarlierCopyOf(*before, store, earlier);
        if (haveCopy) {
            if (ChangedByHand(earlier, *before)) {
                change.keptCopyID = earlier.ID;
                change.keptCopyDate = earlier.Date;
            } else {
                change.earlierCopyID = earlier.ID;
                rule.replacing = &earlier;
            }
            // The task is no longer linked to it; a new copy is linked.
            if (SCH.ExceptionLink == earlier.ID) SCH.ExceptionLink = 0;
        }
        // A mark an earlier shift set on the occurrence is the shift's: the
        // exceptions set it again when the day is still excluded. Left, it
        // would skip a run the change moved to an allowed day, and it would
        // be born into the new copy.
        if (before->SkipNextTime &&
            (haveCopy || (HasDayExceptions(*before) && IsExcludedDay(*before, before->Date, isHoliday))))
            SCH.SkipNextTime = 0;
    }
    const int result = Reschedule(SCH, true, store, isHoliday, missing, rule);
    if (keptEarlier) change.earlierCopyID = 0;
    return result;
}

}  // namespace kr
