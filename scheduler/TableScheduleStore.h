// The date engine's store over the data file: the Schedule table (with its
// memo) and the Scripting table through the dictionary's managers. Write
// failures are reported by the managers (the table error messages) and
// returned as the runtime's code.
//
// The store reads and writes on a record context of its own (a procedure
// thread number of its own, with its own record buffers, positions and
// watches), on the calling OS thread: the caller's buffers, its current
// records and what it watches stay as they were, whatever the store reads or
// writes, also when it runs inside a form's OK. Its writes go through the
// file's one connection, so a transaction the caller has begun on this OS
// thread (data::Logout) holds them too, and the caller's commit or rollback
// decides for them.
#pragma once

#include <optional>
#include <string>

#include "scheduler/ScheduleStore.h"

namespace kr {

class TableScheduleStore : public ScheduleStore {
public:
    // Opens Schedule and Scripting on the store's own record context; the
    // destructor closes them and ends that context.
    TableScheduleStore();
    ~TableScheduleStore() override;
    TableScheduleStore(const TableScheduleStore&) = delete;
    TableScheduleStore& operator=(const TableScheduleStore&) = delete;

    // The code of a failed open (0 when both tables opened).
    int openError() const { return openError_; }

    // Whether failed writes (PUT, ADD, the copy of script items) are reported
    // with the table error messages. The timer cycle turns it off while it
    // tries again to store an occurrence whose failure it already reported.
    void SetReporting(bool on) { reporting_ = on; }
    bool reporting() const { return reporting_; }
    // Writes (PUT, ADD) that failed since the store was made.
    int failedWrites() const { return failedWrites_; }
    // The error of the first write that failed (the commit of a batch
    // too), as messages show it ("Disk full: ..."); empty when none failed.
    std::string FailedWriteText() const;

    // The record a run of writes was planned from, as read: until
    // ClearAsRead, a PUT of the record with its ID is checked against it in
    // the write (and then against what that PUT wrote). One another program
    // changed meanwhile is refused with kRecordChanged: nothing written,
    // nothing reported and no failed write counted, for the caller to read
    // the record again and plan again.
    void SetAsRead(const Schedule& record) { asRead_ = record; }
    void ClearAsRead() { asRead_.reset(); }

    int32_t LastID() override;
    int Add(const Schedule& record) override;
    int Put(const Schedule& record) override;
    int Fetch(int32_t id, Schedule& record) override;
    int Delete(int32_t id) override;
    int CopyScriptItems(int32_t from, int32_t to) override;
    std::vector<Schedule> ReadAfter(int32_t afterID, int count) override;
    int Count() override;
    // One transaction over Schedule and Scripting, so that a chunk of writes
    // costs one commit (none when a transaction is already active). A
    // failed commit is reported, and EndBatch is false.
    void BeginBatch() override;
    bool EndBatch() override;

    // All or nothing: one transaction over Schedule and Scripting for every
    // write on this OS thread until CommitTransaction or
    // RollbackTransaction, the store's and the caller's own (a form's write
    // through its managers goes through the same connection). No message is
    // shown while it is open, so that no box holds the file: the store is
    // quiet meanwhile, and the caller reports after the transaction ended.
    // 0, or the code of the failure (nothing begun, nothing reported).
    int BeginTransaction();
    // 0, or the code of a failed commit (nothing of it was kept).
    int CommitTransaction();
    void RollbackTransaction();
    // The first write of the store that failed since BeginTransaction (or
    // since the store was made): shown now with its table's message, once.
    // False when none failed.
    bool ReportFailedWrite();

private:
    std::optional<Schedule> asRead_;
    struct FailedWrite {
        int msg = 0;  // the table's message for it (insert, change)
        bool scripting = false;
        int code = 0;
        std::string fileCode, fileText;
        std::string detail;  // the script copy's message of its failure
    };
    // Keeps the last error as the store's first failed write.
    void NoteFailure(int msg, bool scripting);
    FailedWrite failed_;
    bool inTransaction_ = false;
    bool reportingBefore_ = true;
    int context_ = 0;  // the store's own procedure thread number
    bool inBatch_ = false;
    bool reporting_ = true;
    int failedWrites_ = 0;
    bool scheduleOpen_ = false;
    bool scriptingOpen_ = false;
    int openError_ = 0;
};

// The dates of the Holidays table (read once, on a record context of its
// own, so the caller's Holidays buffer and position stay as they were; an
// empty set when the table is empty or cannot be read, so that no holiday
// test is made).
HolidaySet LoadHolidays();

}  // namespace kr
