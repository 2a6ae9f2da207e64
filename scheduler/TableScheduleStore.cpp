#include "scheduler/TableScheduleStore.h"

#include <optional>
#include <string>
#include <utility>

#include "dictionary/Dictionary.h"
#include "platform/data/Errors.h"
#include "platform/data/Table.h"
#include "platform/runtime/ErrorCodes.h"
#include "platform/runtime/ProcedureContext.h"
#include "platform/runtime/Services.h"
#include "scriptedit/ScriptCopy.h"

namespace kr {

namespace {

using data::kLevelBenign;

int Code(int level) { return level == kLevelBenign ? kNoError : (data::LastErrorCode() ? data::LastErrorCode() : kDriverError); }

const data::KeyDef* ScheduleKeyID() { return ScheduleDef().key("SCH:KeyID"); }

// The store's work runs on its record context; the caller's procedure
// thread number is put back at the end, with the last error the work left
// (the last error is kept per procedure thread), as the table operations
// the store stands for would leave it on the caller's thread.
class OnContext {
public:
    explicit OnContext(int context) : scope_(std::in_place, context) {}
    ~OnContext() {
        const data::SavedError left = data::SavedError::Now();
        scope_.reset();
        left.Restore();
    }
    OnContext(const OnContext&) = delete;
    OnContext& operator=(const OnContext&) = delete;

private:
    std::optional<ProcedureThreadScope> scope_;
};

}  // namespace

TableScheduleStore::TableScheduleStore() : context_(NewProcedureThreadNumber()) {
    // Its error reports name the procedure it works for.
    data::ErrorHandler* errors = Schedule_File().Errors();
    const std::string procedure = errors ? errors->ProcedureName() : std::string();
    OnContext on(context_);
    if (errors && !procedure.empty()) errors->SetProcedureName(procedure);
    if (Schedule_File().Open() == kLevelBenign)
        scheduleOpen_ = true;
    else
        openError_ = data::LastErrorCode();
    if (Scripting_File().Open() == kLevelBenign)
        scriptingOpen_ = true;
    else if (!openError_)
        openError_ = data::LastErrorCode();
    // Opened now rather than at the first access: while the store lives the
    // tables are open for the process, so the caller's own managers (which
    // work on a table some procedure has open) reach them as they did when
    // the store opened them on the caller's thread. A failure shows at the
    // first operation, as before.
    if (scheduleOpen_) Schedule_File().UseFile();
    if (scriptingOpen_) Scripting_File().UseFile();
}

TableScheduleStore::~TableScheduleStore() {
    RollbackTransaction();
    EndBatch();
    {
        // The caller's last error stays what its own last operation left.
        ProcedureThreadScope on(context_);
        if (scriptingOpen_) Scripting_File().Close();
        if (scheduleOpen_) Schedule_File().Close();
    }
    // The context's buffers, positions and uses go with it.
    data::EndProcedureThread(context_);
}

int32_t TableScheduleStore::LastID() {
    OnContext on(context_);
    ScheduleFileManager& f = Schedule_File();
    if (f.SetOrder(ScheduleKeyID()) != kLevelBenign) return 0;
    if (f.TryPrevious() != kLevelBenign) return 0;
    return f.rec().ID;
}

int TableScheduleStore::Add(const Schedule& record) {
    ScheduleFileManager& f = Schedule_File();
    OnContext on(context_);
    const Schedule wanted = record;
    if (f.UseFile()) return data::LastErrorCode();
    f.rec() = wanted;
    // A plain ADD under the record's own ID: a duplicate is for the caller to
    // step over; anything else is reported as the table's insert error.
    const int e = f.File().Add();
    if (e != kNoError && e != kDuplicateKey) {
        ++failedWrites_;
        NoteFailure(data::kMsgAddFailed, false);
        if (reporting_) f.Throw(data::kMsgAddFailed);
    }
    return e;
}

int TableScheduleStore::Put(const Schedule& record) {
    ScheduleFileManager& f = Schedule_File();
    OnContext on(context_);
    const Schedule wanted = record;
    f.rec().ID = wanted.ID;
    if ((reporting_ ? f.Fetch(ScheduleKeyID()) : f.TryFetch(ScheduleKeyID())) != kLevelBenign) {
        ++failedWrites_;
        NoteFailure(data::kMsgPutFailed, false);
        return Code(kLevelBenign + 1);
    }
    f.rec() = wanted;
    int e;
    if (asRead_ && asRead_->ID == wanted.ID) {
        // Written over the record as read only: another program's change
        // since is not a failure but a record to read again.
        e = Code(f.TryUpdate(&*asRead_));
        if (e == kRecordChanged) return e;
        if (e == kNoError) *asRead_ = f.rec();
        else if (reporting_) f.ReportError(data::kMsgPutFailed);
    } else {
        e = Code(reporting_ ? f.Update() : f.TryUpdate());
    }
    if (e != kNoError) {
        ++failedWrites_;
        NoteFailure(data::kMsgPutFailed, false);
    }
    return e;
}

int TableScheduleStore::Fetch(int32_t id, Schedule& record) {
    ScheduleFileManager& f = Schedule_File();
    OnContext on(context_);
    f.rec().ID = id;
    const int result = Code(f.TryFetch(ScheduleKeyID()));
    if (result == kNoError) record = f.rec();
    return result;
}

int TableScheduleStore::Delete(int32_t id) {
    OnContext on(context_);
    ScheduleFileManager& f = Schedule_File();
    f.rec().ID = id;
    if (f.TryFetch(ScheduleKeyID()) != kLevelBenign) return Code(kLevelBenign + 1);
    // Through the relations, so that the task's script items go with it.
    const int e = Code(Schedule_Relations().TryDelete());
    if (e != kNoError) NoteFailure(data::kMsgDeleteFailed, false);
    return e;
}

int TableScheduleStore::CopyScriptItems(int32_t from, int32_t to) {
    OnContext on(context_);
    // The one script copy of the program; per-item failures are shown by it.
    auto copy = MakeCopyScript(from, to);
    if (reporting_)
        copy->onError = [](const std::string& e) { Message(e, "Error"); };
    else
        copy->onError = [this](const std::string& e) {
            NoteFailure(data::kMsgAddFailed, true);
            if (failed_.detail.empty()) failed_.detail = e;
        };
    // All or nothing: a copy tried again after a failure must not add the
    // items that went in before it a second time. Inside a transaction (the
    // store's batch, or one the caller began on this OS thread: Logout then
    // finds the file's connection in it) the transaction's commit decides.
    bool own = false;
    if (!data::InTransaction()) {
        const int e = Scripting_File().UseFile() ? data::LastErrorCode() : data::Logout({&Scripting_File().File()});
        own = e == kNoError;
        if (!own && e != kTransactionActive) {
            // The transaction could not begin (the file held by another
            // program, say): nothing was copied.
            ++failedWrites_;
            const int e = data::LastErrorCode() ? data::LastErrorCode() : kDriverError;
            NoteFailure(data::kMsgAddFailed, true);
            if (reporting_) Scripting_File().Throw(data::kMsgAddFailed);
            return e;
        }
    }
    const ProcessState state = RunToEnd(*copy);
    bool copied = state == ProcessState::Finished && copy->errors().empty();
    if (own) {
        if (!copied) {
            data::Rollback();
        } else if (data::Commit() != kNoError) {
            copied = false;
            NoteFailure(data::kMsgAddFailed, true);
            if (reporting_) Scripting_File().Throw(data::kMsgAddFailed);
        }
    }
    if (!copied) {
        ++failedWrites_;
        NoteFailure(data::kMsgAddFailed, true);
    }
    return copied ? kNoError : kDriverError;
}

std::vector<Schedule> TableScheduleStore::ReadAfter(int32_t afterID, int count) {
    ScheduleFileManager& f = Schedule_File();
    std::vector<Schedule> out;
    OnContext on(context_);
    f.rec().ID = afterID;
    if (f.SetPosition(ScheduleKeyID()) != kLevelBenign) return out;
    while (static_cast<int>(out.size()) < count && f.TryNext() == kLevelBenign)
        if (f.rec().ID > afterID) out.push_back(f.rec());
    return out;
}

int TableScheduleStore::Count() {
    OnContext on(context_);
    const int64_t n = Schedule_File().Records();
    return n < 0 ? 0 : static_cast<int>(n);
}

void TableScheduleStore::BeginBatch() {
    OnContext on(context_);
    if (inBatch_ || data::InTransaction()) return;
    if (Schedule_File().UseFile() || Scripting_File().UseFile()) return;
    inBatch_ = data::Logout({&Schedule_File().File(), &Scripting_File().File()}) == kNoError;
}

bool TableScheduleStore::EndBatch() {
    if (!inBatch_) return true;
    OnContext on(context_);
    inBatch_ = false;
    const int e = data::Commit();
    if (e != kNoError) {
        NoteFailure(data::kMsgPutFailed, false);
        if (reporting_) Schedule_File().Throw(data::kMsgPutFailed);
    }
    return e == kNoError;
}

std::string TableScheduleStore::FailedWriteText() const {
    if (failed_.msg == 0) return {};
    // A failure the driver gave no words for (the script copy's) is told
    // with the copy's own message.
    if (failed_.code == kDriverError && failed_.fileText.empty() && !failed_.detail.empty()) return failed_.detail;
    const data::SavedError kept = data::SavedError::Now();
    data::SetLastError(failed_.code, failed_.fileCode, failed_.fileText);
    std::string text = data::LastErrorDisplay();
    kept.Restore();
    return text;
}

void TableScheduleStore::NoteFailure(int msg, bool scripting) {
    if (failed_.msg != 0) return;
    failed_.msg = msg;
    failed_.scripting = scripting;
    failed_.code = data::LastErrorCode() ? data::LastErrorCode() : kDriverError;
    failed_.fileCode = data::LastFileErrorCode();
    failed_.fileText = data::LastFileErrorText();
}

int TableScheduleStore::BeginTransaction() {
    OnContext on(context_);
    if (inTransaction_) return kNoError;
    failed_ = FailedWrite();
    if (Schedule_File().UseFile() || Scripting_File().UseFile())
        return data::LastErrorCode() ? data::LastErrorCode() : kDriverError;
    if (const int e = data::Logout({&Schedule_File().File(), &Scripting_File().File()})) return e;
    inTransaction_ = true;
    reportingBefore_ = reporting_;
    reporting_ = false;
    return kNoError;
}

int TableScheduleStore::CommitTransaction() {
    if (!inTransaction_) return kNoError;
    OnContext on(context_);
    inTransaction_ = false;
    reporting_ = reportingBefore_;
    return data::Commit();
}

void TableScheduleStore::RollbackTransaction() {
    if (!inTransaction_) return;
    OnContext on(context_);
    inTransaction_ = false;
    reporting_ = reportingBefore_;
    data::Rollback();
}

bool TableScheduleStore::ReportFailedWrite() {
    if (failed_.msg == 0) return false;
    const FailedWrite f = std::exchange(failed_, FailedWrite());
    OnContext on(context_);
    data::SetLastError(f.code, f.fileCode, f.fileText);
    if (f.scripting)
        Scripting_File().ReportError(f.msg);
    else
        Schedule_File().ReportError(f.msg);
    return true;
}

HolidaySet LoadHolidays() {
    HolidaySet set;
    const int context = NewProcedureThreadNumber();
    {
        OnContext on(context);
        HolidaysFileManager& h = Holidays_File();
        if (h.Open() == kLevelBenign) {
            if (h.SetOrder(HolidaysDef().key("HOL:KeyHolidayDate")) == kLevelBenign)
                while (h.TryNext() == kLevelBenign) set.Add(h.rec().HolidayDate);
            h.Close();
        }
    }
    data::EndProcedureThread(context);
    return set;
}

}  // namespace kr
