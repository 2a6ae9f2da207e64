// Completing a task before a form or wizard saves it, and the one-line text of
// its repetition that the schedule lists show.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dictionary/SchedulingTables.h"
#include "scheduler/Reschedule.h"
#include "scheduler/ScheduleStore.h"

namespace kr {

// What completing a task needs from the rest of the program.
struct CompletionSettings {
    std::string userID;                                  // the UserID setting
    std::function<std::string(int32_t)> formatUserDate;  // the user's date format; empty: picture d3
    HolidayTest holidays;                                // for the holiday exception
};

// Fills the defaults of a task about to be saved (command "N/A" for a
// script-only task, a description made from the task, category "General"),
// applies its exceptions and stamps the user and the time of the change.
//
// The task's own record is the caller's to store: every change the
// exceptions make to it (the moved occurrence, the skip mark, the link to a
// shifted copy) is left in SCH, and the caller's write (the form's or
// wizard's accepted write, which checks for another writer's change) stores
// it. What else a shift to another day stores (the one-off copy and its
// script items) goes through `store`; what of it could not be stored is
// given in `missing`. A caller that wants all or nothing makes both in one
// transaction and stores SCH only when nothing is missing.
//
// With `change` (the task as read before the save, and whether the user
// ticked "Skip Next Time" in it), the copy an earlier shift made for the
// occurrence the task stood at is replaced or deleted through `store`
// (missing->earlierCopy when that delete was refused), unless someone changed
// it by hand: then it is kept, and change->keptCopyID names it.
void CompleteScheduleRecord(Schedule& SCH, ScheduleStore& store, const CompletionSettings& settings,
                            ShiftShortfall* missing = nullptr, ShiftChange* change = nullptr);

// The repetition in words, at most 80 characters: "Monthly", "Twice Monthly
// (3)", "Days: Mon, Wed, Fri", "Days: 1st, 3rd: Mon", "Every 2 day(s)", with
// " (exceptions exist)" when any exception is set.
std::string DescribeSchedule(const Schedule& SCH);

}  // namespace kr
