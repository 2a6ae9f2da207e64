// Storing a task from its form: the completion (defaults, exceptions) and the
// form's own write in one transaction.
#pragma once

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
bool StoreCompletedTask(Schedule& SCH, bool insert, const std::function<int()>& write);

}  // namespace kr::tasks
