// A switch for tests that plays another program writing the data file
// between a writer's read of a record (or of a set of records) and its write
// of that record: at the k-th such write from now, just before the write's
// transaction begins, a second connection of its own changes one field of
// the stored row the writer read and commits. The write that follows must
// notice (the record no longer is the one read) and refuse, or read again
// and do its work again; the test then finds the other writer's value still
// stored, or a box that said it was not. Off, it costs one relaxed atomic
// load per checked write.
//
// Counted: every write of a record read earlier (Table::Put with the record
// as read, a watched PUT) and every write of a set read earlier (its writer
// calls BeforeCheckedWrite before it begins the set's transaction).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/Value.h"

namespace kr::data {

class Table;
struct FieldDef;

enum class AnotherWriterPass {
    OtherField,  // a field the writer leaves as it read it (a row it does not change)
    SameField,   // a field the writer changes (any field when it changes none)
};

// The k-th checked write from now (1: the next one) is preceded by the other
// writer's change. Resets the count and what was changed.
void SetAnotherWriter(AnotherWriterPass pass, int64_t k);
// No write is preceded any more; the count goes on.
void ClearAnotherWriter();
// Checked writes counted since SetAnotherWriter.
int64_t CheckedWritesCounted();

// What the other writer stored: the table's row and field, and the value it
// committed. `made` is false when no change was made (not reached yet, no
// field to change, or the file was held by this process's transaction).
struct AnotherWriterChange {
    bool made = false;
    const Table* table = nullptr;
    int64_t row = 0;
    const FieldDef* field = nullptr;
    Value value;
    std::string reason;  // why no change was made
};
AnotherWriterChange AnotherWriterMade();

// One record of a checked write: as the writer read it and as it will write
// it (nullptr: the record is not written, or is deleted). `row` is the
// stored row when the writer knows it; 0 finds it by the table's first
// unique key (the first key otherwise) from the record as read.
struct CheckedRecord {
    int64_t row = 0;
    const void* asRead = nullptr;
    const void* toWrite = nullptr;
};

namespace detail {
extern std::atomic<bool> g_anotherWriterArmed;
void CountCheckedWrite(Table& table, const std::vector<CheckedRecord>& records);
}  // namespace detail

// Called by each writer of records read earlier just before it begins the
// write's transaction.
inline void BeforeCheckedWrite(Table& table, const std::vector<CheckedRecord>& records) {
    if (!detail::g_anotherWriterArmed.load(std::memory_order_relaxed)) [[likely]]
        return;
    detail::CountCheckedWrite(table, records);
}

}  // namespace kr::data
