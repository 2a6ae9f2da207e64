// Exceptions of a repeating task: a time range of the day in which it must not
// run, and days on which it must not run (weekends, weekdays, holidays, chosen
// weekdays). After the next occurrence has been found, RescheduleTask pushes
// it out of the time range and, on an excluded day, marks it to be skipped and
// may add a one-off copy on the previous or next allowed day.
#pragma once

#include <cstdint>

#include "dictionary/SchedulingTables.h"
#include "scheduler/ScheduleStore.h"

namespace kr {

// Steps of the time-range push before it falls back to the range's end.
inline constexpr int kTimeRangeSteps = 100;
// Days the shift to an allowed day searches.
inline constexpr int kShiftSearchDays = 366;

// What a shift to another day could not store once the task's own record
// was stored: the one-off copy, the copy's script items, the task's link to
// the copy. CompleteShift stores what is missing later.
struct ShiftShortfall {
    bool copy = false;         // the one-off copy was not added
    bool scriptItems = false;  // the copy's script items were not copied
    bool link = false;         // the task's SCH:ExceptionLink does not name the copy
    // The task's own record was not stored (RescheduleTask then gives 0):
    // nothing of the shift was stored, and SCH, which holds it marked to
    // be skipped, must not be stored without it either.
    bool task = false;
    int32_t taskID = 0;
    // Where the task's record was left: the excluded day, marked to be skipped.
    int32_t taskDate = 0, taskTime = 0;
    int32_t copyDate = 0;      // the allowed day the copy runs on
    uint8_t copySkip = 0;      // the copy's SCH:SkipNextTime
    int32_t copyID = 0;        // once the copy is added
    // The copy an earlier shift made for the occurrence, which a change
    // replaces, could not be deleted (set by the callers of
    // RescheduleChangedTask, which delete it).
    bool earlierCopy = false;
    bool Any() const { return copy || scriptItems || link; }
};

// Applies the exceptions to SCH, whose Date/Time hold the next occurrence.
// Returns 1 when it stored SCH (PUT), 0 otherwise (the caller then stores the
// record itself when it needs to). With keepEarlierCopy false, a one-off copy
// that an earlier shift made (SCH.ExceptionLink) is deleted when a new one is
// made. When the result is 1 and `missing` is given, it says what of a shift
// to another day was not stored (the copy, its script items, the link); when
// it is 0 because the task's own record could not be stored, it says so
// (missing->task).
int RescheduleTask(Schedule& SCH, bool keepEarlierCopy, ScheduleStore& store, const HolidayTest& isHoliday,
                   ShiftShortfall* missing = nullptr);

// A change of a task other than the timer's run of it: a form's or wizard's
// save, a re-dating. Such a change may leave the occurrence the task stood at
// (or change its shift), so the one-off copy an earlier shift made for that
// occurrence is replaced by the copy this change makes, or removed: one
// shifted occurrence has one live copy. The timer's run does not use this:
// the occurrence it leaves has passed, and its copy (a "Next Day" copy may
// lie ahead) stays.
struct ShiftChange {
    // The task as it was read before the change; null for a new task.
    const Schedule* before = nullptr;
    // The user asked in this change to skip the next run: the copy is born
    // marked to be skipped. A mark read from an earlier shift is not a
    // request of the user's.
    bool userSkip = false;
    // A copy at the same moment as the earlier one replaces it too (a form's
    // save: the copy takes the task's current message and script); false
    // keeps an earlier copy that already stands where the new one would go.
    bool replaceSameMoment = true;

    // Set by RescheduleChangedTask: the earlier copy of the occurrence, to be
    // deleted once the task's own record is stored (0: none).
    int32_t earlierCopyID = 0;
    // Set by RescheduleChangedTask: an earlier copy that someone changed by
    // hand since the shift made it. It is kept (no longer linked), and the
    // caller says so.
    int32_t keptCopyID = 0;
    int32_t keptCopyDate = 0;
};

// RescheduleTask for a change other than the timer's run (see ShiftChange):
// the skip mark an earlier shift set is the shift's to set again, the copy is
// born marked only on the user's request, and the earlier copy of the
// occurrence is named in change.earlierCopyID for the caller to delete after
// it stored the task (nothing else may be stored between, or a refused write
// of the task would leave it marked to be skipped without its copy).
int RescheduleChangedTask(Schedule& SCH, ShiftChange& change, ScheduleStore& store, const HolidayTest& isHoliday,
                          ShiftShortfall* missing = nullptr);

// True when every field of the two records is the same, the message too.
bool SameSchedule(const Schedule& a, const Schedule& b);

// What CompleteShift came to.
enum class ShiftOutcome {
    Stored,   // nothing is missing any more
    Pending,  // a write failed again; try later
    // The task no longer stands where the shift left it (moved, disabled or
    // deleted since), or the copy is gone or over: the missing copy or
    // script items will not be made. The shortfall says which.
    GaveUp,
};
// Stores what a shift left missing: the copy (made from the task as it is
// stored now), then its script items and the link. Each part that is stored
// is cleared in `missing`, so a later call does only what is still missing.
ShiftOutcome CompleteShift(ShiftShortfall& missing, ScheduleStore& store);

// Adds `record` (with its message) under the highest ID + 1 (1 for an empty
// table), counting up while the ID is taken. Sets record.ID; returns the error
// code of the ADD.
int AddScheduleCopy(ScheduleStore& store, Schedule& record);

// True when the day is excluded by the task's day exceptions.
bool IsExcludedDay(const Schedule& SCH, int32_t date, const HolidayTest& isHoliday);
// True when the time lies in the task's excluded time range (an end of 0 is
// the end of the day; a begin after the end wraps past midnight).
bool InExceptTimeRange(const Schedule& SCH, int32_t time);
// True when the task has day exceptions, or the time exception.
bool HasDayExceptions(const Schedule& SCH);

}  // namespace kr
