#include "tasks/windows/TaskTransactions.h"

#include <string>

#include "dictionary/Dictionary.h"
#include "dictionary/EventLog.h"
#include "dictionary/Settings.h"
#include "platform/data/Errors.h"
#include "platform/data/Table.h"
#include "platform/runtime/ErrorCodes.h"
#include "platform/runtime/Services.h"
#include "platform/runtime/Strings.h"
#include "scheduler/Reschedule.h"
#include "scheduler/ScheduleDefaults.h"
#include "scheduler/TableScheduleStore.h"
#include "tasks/TaskReservation.h"

namespace kr::tasks {

namespace {

using data::kLevelBenign;

// The failed operation's error, to tell once its transaction has been
// rolled back (a failure that set no code is the driver's).
data::SavedError FailedWrite() {
    data::SavedError e = data::SavedError::Now();
    if (!e.code) e.code = kDriverError;
    return e;
}

// Opens the store's transaction; a store whose tables could not be opened
// was told by the table's manager, a transaction that could not begin is
// told here.
bool BeginStoreTransaction(TableScheduleStore& store) {
    if (store.openError()) return false;
    if (store.BeginTransaction() == kNoError) return true;
    Schedule_File().ReportError(data::kMsgLogoutFailed);
    return false;
}

// After a transaction that was rolled back although the form's change went
// in, the change it compares its next write with is again the task as
// stored (what it read), and the buffer stays as the form holds it.
void WatchStoredTaskAgain() {
    data::Table& t = Schedule_File().File();
    const Schedule held = Schedule_File().rec();
    t.Watch();
    t.Reget(t.GetPosition());
    Schedule_File().rec() = held;
}

// The write of a new task under its reserved ID, without a message. Over
// the reservation while the manager holds it; after an earlier try's
// transaction was rolled back with the insert that had taken it, the
// placeholder is stored again and the task is written over it. A task with
// no reservation (the reserving failed) is inserted under a new ID.
int WriteReservedTask() {
    ScheduleFileManager& f = Schedule_File();
    if (f.AutoIncDone() || f.rec().ID == 0) return f.TryInsert();
    const Schedule edited = f.rec();
    const int r = f.TryFetch("SCH:KeyID");
    f.rec() = edited;
    return r == kLevelBenign ? f.TryUpdate() : r;
}

// The placeholder of a new task whose insert was rolled back with its
// transaction: stored again, no longer the manager's reservation, so it
// goes by its ID (while it is still a placeholder, disabled).
void RemovePlaceholder(int32_t id) {
    ScheduleFileManager& f = Schedule_File();
    const Schedule held = f.rec();
    f.rec().ID = id;
    if (f.TryFetch("SCH:KeyID") == kLevelBenign && f.rec().Disabled) f.TryDelete();
    f.rec() = held;
}

}  // namespace

bool StoreCompletedNewTask(Schedule& SCH, bool& placeholderLost, const std::function<void()>& finish) {
    const bool reservedBefore = Schedule_File().AutoIncDone();
    const bool stored = StoreCompletedTask(SCH, true, [&] {
        if (finish) finish();
        return WriteReservedTask();
    });
    if (!stored && reservedBefore && !Schedule_File().AutoIncDone()) placeholderLost = true;
    return stored;
}

void ReleaseNewTask(int32_t reserved, bool placeholderLost) {
    if (reserved == 0) return;
    ReleaseReservedTask(reserved);
    if (placeholderLost) RemovePlaceholder(reserved);
}

bool StoreCompletedTask(Schedule& SCH, bool insert, const std::function<int()>& write, const Schedule* before) {
    const Schedule entered = SCH;
    const int failMsg = insert ? data::kMsgAddFailed : data::kMsgPutFailed;
    TableScheduleStore store;
    if (store.openError()) return false;  // told by the table's manager
    CompletionSettings settings;
    settings.userID = Options().UserID.get();
    settings.formatUserDate = [](int32_t d) { return FormatUserDate(d); };
    const HolidaySet holidays = LoadHolidays();
    settings.holidays = holidays.Test();
    if (!BeginStoreTransaction(store)) return false;
    ShiftShortfall missing;
    ShiftChange change;
    change.before = before;
    change.userSkip = SCH.SkipNextTime != 0 && (!before || !before->SkipNextTime);
    CompleteScheduleRecord(SCH, store, settings, &missing, &change);
    if (missing.Any() || missing.earlierCopy) {
        // A copy, its script items or the link could not be stored, or the
        // copy it replaces could not be deleted: the task is not stored
        // either, so it is never left marked to be skipped without the run
        // on the other day, nor with two.
        store.RollbackTransaction();
        SCH = entered;
        if (!store.ReportFailedWrite()) Schedule_File().ReportError(failMsg);
        return false;
    }
    if (write() != kLevelBenign) {
        const data::SavedError e = FailedWrite();
        store.RollbackTransaction();
        // A change refused because another writer changed the task: the
        // buffer holds the task as stored now, for the form to show.
        if (e.code != kRecordChanged) SCH = entered;
        e.Restore();
        Schedule_File().ReportError(failMsg);
        return false;
    }
    if (store.CommitTransaction() != kNoError) {
        const data::SavedError e = FailedWrite();
        SCH = entered;
        if (!insert) WatchStoredTaskAgain();
        e.Restore();
        Schedule_File().ReportError(failMsg);
        return false;
    }
    if (change.keptCopyID != 0) {
        // Not deleted without a word: the user changed that run, and it may
        // be meant to stay beside the new one.
        Message("The run of " + ClipRight(SCH.Description.str()) + " moved to " + FormatUserDate(change.keptCopyDate) +
                    " was changed since it was made, so it was kept as it is.  Delete it if the task should not "
                    "run twice.",
                "Moved Run Kept", MessageIcon::Exclamation);
    }
    return true;
}

int32_t ReserveCopyWithScript(int32_t source) {
    ScheduleFileManager& f = Schedule_File();
    Schedule& SCH = f.rec();
    TableScheduleStore store;
    if (!BeginStoreTransaction(store)) return 0;
    // A copy primed with its source's record must not keep the source's ID.
    if (SCH.ID == source) SCH.ID = 0;
    const int32_t primed = SCH.ID;
    // Nothing is shown while the transaction is open: the failure is told
    // once it has ended.
    const auto failed = [&](bool scriptFailed) {
        const data::SavedError e = FailedWrite();
        store.RollbackTransaction();
        // The placeholder went with the transaction; the manager forgets it.
        if (primed == 0) f.CancelAutoInc();
        SCH.ID = primed;
        if (!scriptFailed || !store.ReportFailedWrite()) {
            e.Restore();
            f.ReportError(data::kMsgAddFailed);
        }
        return 0;
    };
    if (SCH.ID == 0) {
        SCH.Disabled = 1;
        const int r = f.TryPrimeAutoInc();
        SCH.Disabled = 0;
        if (r != kLevelBenign || SCH.ID == 0) return failed(false);
    }
    const int32_t id = SCH.ID;
    if (store.CopyScriptItems(source, id) != kNoError) return failed(true);
    if (store.CommitTransaction() != kNoError) return failed(false);
    return id;
}

bool AddCopyWithScript(Schedule& copy, int32_t source) {
    TableScheduleStore store;
    if (!BeginStoreTransaction(store)) return false;
    const int32_t primed = copy.ID;
    bool stored = AddScheduleCopy(store, copy) == kNoError && copy.ID != 0;
    if (stored && source != 0 && copy.ID != source) stored = store.CopyScriptItems(source, copy.ID) == kNoError;
    if (!stored) {
        store.RollbackTransaction();
        copy.ID = primed;
        if (!store.ReportFailedWrite()) Schedule_File().ReportError(data::kMsgAddFailed);
        return false;
    }
    if (store.CommitTransaction() != kNoError) {
        const data::SavedError e = FailedWrite();
        copy.ID = primed;
        e.Restore();
        Schedule_File().ReportError(data::kMsgAddFailed);
        return false;
    }
    return true;
}

}  // namespace kr::tasks
