#include "tasks/windows/StoreCompletedTask.h"

#include <string>

#include "dictionary/Dictionary.h"
#include "dictionary/Settings.h"
#include "platform/data/Errors.h"
#include "platform/data/Table.h"
#include "platform/runtime/ErrorCodes.h"
#include "scheduler/Reschedule.h"
#include "scheduler/ScheduleDefaults.h"
#include "scheduler/TableScheduleStore.h"
#include "dictionary/EventLog.h"

namespace kr::tasks {

namespace {

using data::kLevelBenign;

struct LastError {
    int code;
    std::string fileCode, fileText;
    static LastError Now() {
        return {data::LastErrorCode() ? data::LastErrorCode() : kDriverError, data::LastFileErrorCode(),
                data::LastFileErrorText()};
    }
    void Restore() const { data::SetLastError(code, fileCode, fileText); }
};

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

}  // namespace

bool StoreCompletedTask(Schedule& SCH, bool insert, const std::function<int()>& write) {
    const Schedule entered = SCH;
    const int failMsg = insert ? data::kMsgAddFailed : data::kMsgPutFailed;
    TableScheduleStore store;
    if (store.openError()) return false;  // told by the table's manager
    CompletionSettings settings;
    settings.userID = Options().UserID.get();
    settings.formatUserDate = [](int32_t d) { return FormatUserDate(d); };
    const HolidaySet holidays = LoadHolidays();
    settings.holidays = holidays.Test();

    if (store.BeginTransaction() != kNoError) {
        Schedule_File().ReportError(data::kMsgLogoutFailed);
        return false;
    }
    ShiftShortfall missing;
    CompleteScheduleRecord(SCH, store, settings, &missing);
    if (missing.Any()) {
        // A copy, its script items or the link could not be stored: the
        // task is not stored either, so it is never left marked to be
        // skipped without the run on the other day.
        store.RollbackTransaction();
        SCH = entered;
        if (!store.ReportFailedWrite()) Schedule_File().ReportError(failMsg);
        return false;
    }
    if (write() != kLevelBenign) {
        const LastError e = LastError::Now();
        store.RollbackTransaction();
        // A change refused because another writer changed the task: the
        // buffer holds the task as stored now, for the form to show.
        if (e.code != kRecordChanged) SCH = entered;
        e.Restore();
        Schedule_File().ReportError(failMsg);
        return false;
    }
    if (store.CommitTransaction() != kNoError) {
        const LastError e = LastError::Now();
        SCH = entered;
        if (!insert) WatchStoredTaskAgain();
        e.Restore();
        Schedule_File().ReportError(failMsg);
        return false;
    }
    return true;
}

}  // namespace kr::tasks
