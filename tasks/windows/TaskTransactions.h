// A task's writes that belong together, each set in one transaction: a
// form's completion (defaults, exceptions) with the form's own write, and a
// copy of a task with the copy of its script.
#pragma once

#include <cstdint>
#include <functional>

#include "dictionary/SchedulingTables.h"

namespace kr::tasks {

// Completes the edited task (CompleteScheduleRecord: defaults, exceptions,
// the user and time of the change) and stores it with `write`, the editor's
// own write of its Schedule buffer through its managers without a message
// (TryUpdate, TryInsert; gives a level), in one transaction with what the
// completion stores besides (a shifted occurrence's one-off copy and its
// script items): all of it or none. The task's own record is written only by
// `write`, which checks it against a change another writer made meanwhile.
//
// True when stored. Otherwise nothing was stored, and the user has been told
// once, after the transaction ended (a failed `write` with the table's
// message for an insert or a change); SCH then holds what the editor held
// before, or, when another writer changed the task meanwhile, the task as
// stored, which the refusal put there.
//
// `before` is the task as the editor read it (null for a new task): the
// shift's copy of the occurrence it stood at is replaced or deleted, and the
// new copy is born marked to be skipped only when "Skip Next Time" was
// ticked in this save (for a new task: when it is ticked). A copy someone
// changed by hand is kept, and the user is told so once the task is stored.
bool StoreCompletedTask(Schedule& SCH, bool insert, const std::function<int()>& write,
                        const Schedule* before = nullptr);

// A new task whose window reserved its ID (ReserveTaskID) stored with
// StoreCompletedTask: `finish` (may be empty) sets what the window decides
// after the completion, just before the write; the write goes over the
// reservation's placeholder. When a refused try's transaction took the
// reservation with it (the placeholder is stored again, no longer the
// manager's), `placeholderLost` is set: the next try writes over the stored
// placeholder, and ReleaseNewTask removes it when the window closes unsaved.
bool StoreCompletedNewTask(Schedule& SCH, bool& placeholderLost, const std::function<void()>& finish = {});

// Gives back the reservation `reserved` of a new task whose window closed
// without storing it: its script items, and its placeholder, also one a
// refused try left stored (`placeholderLost`).
void ReleaseNewTask(int32_t reserved, bool placeholderLost);

// For the task form opening on a copy of task `source`: reserves the copy's
// ID (the placeholder, through the Schedule manager of the current procedure
// thread, so the form's insert writes over it) together with a copy of the
// source's script items under that ID, in one transaction: both or neither.
// The new ID, or 0 when nothing was stored; the user has then been told once.
int32_t ReserveCopyWithScript(int32_t source);

// Adds `copy` under a new ID (AddScheduleCopy; copy.ID becomes it) together
// with a copy of the script items of task `source`, in one transaction: both
// or neither. False when nothing was stored; the user has then been told once.
bool AddCopyWithScript(Schedule& copy, int32_t source);

}  // namespace kr::tasks
