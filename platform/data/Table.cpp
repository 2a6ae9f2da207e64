/*
 * Gives each procedure thread its own cursor over a table and passes the work to an implementation
 * picked from the definition's driver: the SQL one for MultiTable, the flat one otherwise. Each
 * thread's ThreadState holds its record buffer, key, sequence state, current row and watch data,
 * and is made on first use. Open and Close are counted, and reads move only the calling thread's
 * cursor. Checked PUT and DELETE compare the stored row with the record as read inside a write
 * scope. Per-thread transactions hold database connections, locked in path order, until Commit or
 * Rollback; EndProcedureThread rolls back and frees that thread's state.
 */
#include "platform/data/Table.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "platform/data/AnotherWriter.h"
#include "platform/data/Database.h"
#include "platform/data/Errors.h"
#include "platform/data/FileManager.h"
#include "platform/data/TableImpl.h"
#include "platform/runtime/ErrorCodes.h"
#include "platform/runtime/ProcedureContext.h"
#include "platform/runtime/Strings.h"

namespace kr::data {

// Stored only by SetBusyTimeout below, which clamps it to zero or more; g_kdfIterations is handled
// the same way by SetKeyDerivationIterations.
extern std::atomic<int> g_busyTimeoutMs;
extern std::atomic<int> g_kdfIterations;

namespace {

// Registries live for the whole process (never destroyed), so that nothing
// depends on the order of static destruction at exit.
std::mutex& TablesMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
// Every constructed Table, removed by its destructor; EndProcedureThread copies this set and works
// on the copy.
std::set<Table*>& AllTables() {
    static auto* s = new std::set<Table*>;
    return *s;
}
std::mutex& DefsMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
// One Table per TableDef, filled by TableOf. TableOf holds DefsMutex while the constructor takes
// TablesMutex, and the destructor takes the two locks one after the other, never nested, so they
// are never taken in the opposite order.
std::map<const TableDef*, Table*>& TablesByDef() {
    static auto* m = new std::map<const TableDef*, Table*>;
    return *m;
}

// Transactions by procedure thread: the connections taken, in order.
struct Transaction {
    // Each connection here has its mutex locked and a transaction begun, sorted by path;
    // EndTransaction ends each one and unlocks it.
    std::vector<std::shared_ptr<Database>> dbs;
};
std::mutex g_txMutex;
// A thread has a transaction exactly when it has an entry here; Logout adds it only after every
// connection has begun.
std::map<int, Transaction> g_transactions;

// The record just read becomes the one the thread's writer read (Watch).
void KeepAsRead(ThreadState& s) {
    // Disarming means only the first successful read after Watch is kept; later reads leave the
    // kept record alone.
    s.watch.armed = false;
    s.watch.row = s.current;
    // The kept copy is allocated on the first keep and reused by assignment after that.
    if (!s.watch.asRead) s.watch.asRead = std::make_unique<AnyRecord>(s.buffer);
    else *s.watch.asRead = s.buffer;
}

}  // namespace

// Collects the key's component values from a record, in component order. Each component's field
// number must name a field of def, because the result of fieldByNumber is used directly.
std::vector<Value> KeyValues(const TableDef& def, const KeyDef& key, const void* record) {
    std::vector<Value> v;
    v.reserve(key.components.size());
    for (const KeyComponent& c : key.components) v.push_back(def.fieldByNumber(c.field)->get(record));
    return v;
}

// Returns slot n of out and keeps that record when it already belongs to def. Example: out holds 3
// records of another table and n is 0, so all 3 are erased and one new record is appended. n must
// be at most out.size(), which readMany keeps by asking for 0, 1, 2 and so on.
AnyRecord& RecordAt(std::vector<AnyRecord>& out, std::size_t n, const TableDef& def) {
    if (n < out.size() && &out[n].def() != &def) out.erase(out.begin() + static_cast<std::ptrdiff_t>(n), out.end());
    if (n == out.size()) out.emplace_back(def);
    return out[n];
}

// Makes the thread's state under m on first use. The unique_ptr keeps the object's address fixed
// while the map changes, so the returned reference lasts until dropThread.
ThreadState& Table::Impl::ts(int thread) {
    std::lock_guard<std::mutex> l(m);
    auto& p = threads[thread];
    if (!p) p = std::make_unique<ThreadState>(def);
    return *p;
}

ThreadState& Table::Impl::ts() { return ts(CurrentProcedureThread()); }

// gone is declared before the lock, so it is destroyed after the lock is released; the ThreadState
// is freed outside m.
void Table::Impl::dropThread(int thread) {
    std::unique_ptr<ThreadState> gone;
    std::lock_guard<std::mutex> l(m);
    auto it = threads.find(thread);
    if (it == threads.end()) return;
    gone = std::move(it->second);
    threads.erase(it);
}

Table::Table(const TableDef& def)
    : def_(&def), impl_(def.driver == Driver::MultiTable ? MakeSqlImpl(*this, def) : MakeFlatImpl(*this, def)) {
    std::lock_guard<std::mutex> l(TablesMutex());
    AllTables().insert(this);
}

// Removes the def entry only if it still points at this Table, and closes the implementation
// whatever the open count.
Table::~Table() {
    {
        std::lock_guard<std::mutex> l(TablesMutex());
        AllTables().erase(this);
    }
    {
        std::lock_guard<std::mutex> l(DefsMutex());
        auto it = TablesByDef().find(def_);
        if (it != TablesByDef().end() && it->second == this) TablesByDef().erase(it);
    }
    if (impl_->openCount > 0) impl_->close();
}

// operator[] inserts a null entry on first lookup, which is then filled. The Table is created once
// per definition and is not deleted here.
Table& TableOf(const TableDef& def) {
    std::lock_guard<std::mutex> l(DefsMutex());
    Table*& t = TablesByDef()[&def];
    if (!t) t = new Table(def);
    return *t;
}

std::string Table::Name() const {
    std::lock_guard<std::mutex> l(impl_->m);
    return impl_->name;
}

// Truncates to nameVariableSize when that is positive, before ClipRight. Example: size 8 and
// "customers" gives "customer".
void Table::SetName(std::string_view name) {
    std::string n(name);
    if (def_->nameVariableSize > 0 && n.size() > static_cast<std::size_t>(def_->nameVariableSize))
        n.resize(static_cast<std::size_t>(def_->nameVariableSize));
    std::lock_guard<std::mutex> l(impl_->m);
    impl_->name = ClipRight(n);
}

std::string Table::DiskName() const { return impl_->diskName(); }
std::string Table::FilePath() const { return impl_->filePath(); }

// Opening a table that is already open still raises the count but returns kFileAlreadyOpen, so
// every Open, even one that returns that code, needs a matching Close.
int Table::Open(int mode) {
    {
        std::lock_guard<std::mutex> l(impl_->m);
        if (impl_->openCount > 0) {
            ++impl_->openCount;
            return SetLastError(kFileAlreadyOpen);
        }
    }
    // openMutex makes concurrent opens and closes take turns, and m is checked again after
    // waiting.
    std::lock_guard<std::mutex> opening(impl_->openMutex);
    {
        // Another OS thread may have opened it while this one waited.
        std::lock_guard<std::mutex> l(impl_->m);
        if (impl_->openCount > 0) {
            ++impl_->openCount;
            return SetLastError(kFileAlreadyOpen);
        }
    }
    // The implementation opens outside m, so threads that only read state under m are not held up.
    // On failure the count stays 0.
    int e = impl_->open(mode);
    if (e) return e;
    std::lock_guard<std::mutex> l(impl_->m);
    impl_->openCount = 1;
    impl_->mode = mode;
    // A fresh open starts every thread's cursor over: sequence Start, no current row, no cached
    // page.
    for (auto& [thread, s] : impl_->threads) {
        s->seq = ThreadState::Seq::Start;
        s->current = 0;
        s->dropPage();
    }
    return ClearLastError();
}

int Table::Close() {
    // Taken before m, in the same order as Open. Example: after two Opens the first Close drops
    // the count to 1 and returns; the second resets each thread's current row and page, then
    // closes the implementation.
    std::lock_guard<std::mutex> closing(impl_->openMutex);
    {
        std::lock_guard<std::mutex> l(impl_->m);
        // Closing a table that is not open succeeds and changes nothing.
        if (impl_->openCount == 0) return ClearLastError();
        if (--impl_->openCount > 0) return ClearLastError();
        for (auto& [thread, s] : impl_->threads) {
            s->dropPage();
            s->current = 0;
        }
    }
    impl_->close();
    return ClearLastError();
}

// An atomic load without m, so it can be called while m is held.
bool Table::IsOpen() const { return impl_->openCount.load() > 0; }

int Table::OpenMode() const {
    std::lock_guard<std::mutex> l(impl_->m);
    return impl_->openCount > 0 ? impl_->mode : 0;
}

// Create and Remove both refuse while the table is open.
int Table::Create() {
    if (IsOpen()) return SetLastError(kFileAlreadyOpen);
    int e = impl_->create();
    return e ? e : ClearLastError();
}

int Table::Remove() {
    if (IsOpen()) return SetLastError(kFileAlreadyOpen);
    int e = impl_->remove();
    return e ? e : ClearLastError();
}

int Table::Attach() {
    int e = impl_->attach();
    return e ? e : ClearLastError();
}

// Each procedure thread reads and writes its own buffer, never another thread's.
void* Table::Record() { return impl_->ts().buffer.get(); }
void* Table::Record(int thread) { return impl_->ts(thread).buffer.get(); }

void Table::Clear() {
    ThreadState& s = impl_->ts();
    def_->copy(s.buffer.get(), impl_->blank.get());
}

// Both macros return from the method they are used in, so they fit only methods that return int.
#define KR_REQUIRE_OPEN()                                       \
    do {                                                        \
        if (!IsOpen()) return SetLastError(kFileNotOpen);       \
    } while (0)

#define KR_REQUIRE_WRITABLE()                                   \
    do {                                                        \
        KR_REQUIRE_OPEN();                                      \
        if (!impl_->writable()) return SetLastError(kAccessDenied); \
    } while (0)

int Table::Set(const KeyDef* key) {
    KR_REQUIRE_OPEN();
    ThreadState& s = impl_->ts();
    // Called while s.key still holds the old key, before it is replaced.
    s.keepCurrentKey();
    // Sequence Start with no values and no row, so the next Next or Previous begins at an end of
    // the key's order.
    s.key = key;
    s.seq = ThreadState::Seq::Start;
    s.values.clear();
    s.row = 0;
    s.dropPage();
    return ClearLastError();
}

int Table::SetFrom(const KeyDef* key) {
    KR_REQUIRE_OPEN();
    if (!key) return Set(nullptr);
    ThreadState& s = impl_->ts();
    s.keepCurrentKey();
    s.key = key;
    // The start values are taken from the buffer now; later changes to the buffer do not move the
    // start.
    s.values = KeyValues(*def_, *key, s.buffer.get());
    s.row = 0;
    s.seq = ThreadState::Seq::Boundary;
    s.dropPage();
    return ClearLastError();
}

int Table::SetPointer(int64_t pointer) {
    KR_REQUIRE_OPEN();
    ThreadState& s = impl_->ts();
    s.keepCurrentKey();
    s.key = nullptr;
    s.values.clear();
    // The row number alone sets the boundary, and the key is cleared.
    s.row = pointer;
    s.seq = ThreadState::Seq::Boundary;
    s.dropPage();
    return ClearLastError();
}

int Table::Next() {
    KR_REQUIRE_OPEN();
    ThreadState& s = impl_->ts();
    int e = impl_->next(s, true);
    // A successful read after Watch becomes the record as read for checked PUTs.
    if (s.watch.armed && !e) KeepAsRead(s);
    return e ? e : ClearLastError();
}

int Table::Previous() {
    KR_REQUIRE_OPEN();
    ThreadState& s = impl_->ts();
    int e = impl_->next(s, false);
    if (s.watch.armed && !e) KeepAsRead(s);
    return e ? e : ClearLastError();
}

// Reads up to count records in one direction into out. Reaching the end, kRecordNotAvailable,
// stops the loop quietly. Any other error is returned, and the records read before it stay in out.
// Example: count 5 with 3 records left gives 3 records and a return of 0. count 5 with none left
// gives kRecordNotAvailable. A count of 0 or less empties out and returns 0.
int Table::Impl::readMany(ThreadState& s, bool forward, int count, std::vector<AnyRecord>& out,
                          std::vector<Position>* positions) {
    std::size_t n = 0;
    int result = 0;
    for (; static_cast<int>(n) < count; ++n) {
        int e = next(s, forward);
        if (e) {
            if (e != kRecordNotAvailable) result = e;
            break;
        }
        def.copy(RecordAt(out, n, def).get(), s.buffer.get());
        if (positions) {
            // Position entries from earlier calls are reused, and one is added only when needed.
            if (positions->size() <= n) positions->emplace_back();
            Position& p = (*positions)[n];
            p.key = s.key;
            p.values = s.currentKey();
            p.row = s.current;
        }
    }
    // Drops records left over from an earlier, longer call, so out holds exactly n.
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(n), out.end());
    if (positions) positions->resize(n);
    if (result) return result;
    return n == 0 && count > 0 ? SetLastError(kRecordNotAvailable) : 0;
}

int Table::NextRecords(int count, std::vector<AnyRecord>& out, std::vector<Position>* positions) {
    KR_REQUIRE_OPEN();
    ThreadState& s = impl_->ts();
    int e = impl_->readMany(s, true, count, out, positions);
    if (s.watch.armed && !e) KeepAsRead(s);
    return e ? e : ClearLastError();
}

int Table::PreviousRecords(int count, std::vector<AnyRecord>& out, std::vector<Position>* positions) {
    KR_REQUIRE_OPEN();
    ThreadState& s = impl_->ts();
    int e = impl_->readMany(s, false, count, out, positions);
    if (s.watch.armed && !e) KeepAsRead(s);
    return e ? e : ClearLastError();
}

int Table::Get(const KeyDef* key) {
    KR_REQUIRE_OPEN();
    // A null key is refused here, before the implementation is called.
    if (!key) return SetLastError(kInvalidKeyLength);
    ThreadState& s = impl_->ts();
    int e = impl_->get(s, key);
    if (s.watch.armed && !e) KeepAsRead(s);
    return e ? e : ClearLastError();
}

// Takes a snapshot of the key, current key values and row for Reset or Reget. Calling it may
// create the thread's state.
Position Table::GetPosition() const {
    ThreadState& s = impl_->ts();
    Position p;
    p.key = s.key;
    p.values = s.currentKey();
    p.row = s.current;
    return p;
}

int Table::Reset(const Position& position) {
    KR_REQUIRE_OPEN();
    ThreadState& s = impl_->ts();
    s.keepCurrentKey();
    s.key = position.key;
    s.values = position.values;
    s.row = position.row;
    // Only positions Reset; it reads no record. An invalid position puts the cursor back at the
    // start.
    s.seq = position.valid() ? ThreadState::Seq::At : ThreadState::Seq::Start;
    s.dropPage();
    return ClearLastError();
}

int Table::Reget(const Position& position) {
    KR_REQUIRE_OPEN();
    if (!position.valid()) return SetLastError(kRecordNotAvailable);
    ThreadState& s = impl_->ts();
    int e = impl_->reget(s, position);
    if (s.watch.armed && !e) KeepAsRead(s);
    return e ? e : ClearLastError();
}

// 0 means the thread has no current record.
int64_t Table::Pointer() const { return impl_->ts().current; }

int Table::Add() {
    KR_REQUIRE_WRITABLE();
    int e = impl_->add(impl_->ts());
    return e ? e : ClearLastError();
}

int Table::AddAutoNumbered(const KeyDef* key) {
    KR_REQUIRE_WRITABLE();
    // Falls back to a plain Add, which checks writability again, when there is no key or the key
    // has no auto number.
    if (!key || !key->autoNumber()) return Add();
    int e = impl_->addAuto(impl_->ts(), key);
    return e ? e : ClearLastError();
}

int Table::Put() {
    KR_REQUIRE_WRITABLE();
    ThreadState& s = impl_->ts();
    // A write needs a current row, set by a successful read.
    if (s.current == 0) return SetLastError(kRecordNotAvailable);
    if (s.watch.row != 0) {
        // A watch on this same row turns the write into a checked one against the kept record.
        if (s.watch.row == s.current) return PutWatched(s);
        // The thread's writer read another row of this table (Watch) and
        // the current row moved since: writing the buffer here would put
        // that writer's record over a row it never read. Nothing is
        // written, the buffer stays as it is, and the writer is told as
        // when the row it read is gone.
        return SetLastError(kRecordNotAvailable);
    }
    // With no watch the buffer is written unchecked.
    int e = impl_->put(s);
    return e ? e : ClearLastError();
}

namespace {
// Every field and memo of two records of the table alike.
bool SameRecord(const TableDef& def, const void* a, const void* b) {
    for (const FieldDef& f : def.fields)
        if (!f.isGroup() && f.get(a) != f.get(b)) return false;
    for (const MemoDef& m : def.memos)
        if (m.get(a) != m.get(b)) return false;
    return true;
}

// Whether the fields a mark is about are in the buffer as the writer read
// them: a mark stored meanwhile (a warning shown) is about those.
bool MarkedAsRead(const TableDef& def, const FieldDef& mark, const void* buffer, const void* asRead) {
    for (const std::string& name : mark.markOf)
        if (const FieldDef* f = def.field(name); f && f->get(buffer) != f->get(asRead)) return false;
    return true;
}
}  // namespace

// A PUT over the record a writer read earlier (Watch): checked against the
// kept record, which then follows what was written or what is stored.
int Table::PutWatched(ThreadState& s) {
    // asRead is set here: a nonzero watch.row is only set by KeepAsRead, which always fills
    // asRead, and Unwatch and Delete clear both together.
    const int e = PutChecked(s, s.watch.asRead->get());
    // After a write, or a refusal that loaded the stored record, the kept copy follows the buffer,
    // so the next PUT is compared with what the writer now sees.
    if (e == kNoError || e == kRecordChanged) def_->copy(s.watch.asRead->get(), s.buffer.get());
    return e;
}

int Table::Put(const void* asRead) {
    KR_REQUIRE_WRITABLE();
    ThreadState& s = impl_->ts();
    if (s.current == 0) return SetLastError(kRecordNotAvailable);
    // Refuses when a watch is on another row, as the plain Put does.
    if (s.watch.row != 0 && s.watch.row != s.current) return SetLastError(kRecordNotAvailable);
    // The caller's record as read may be the buffer's own storage
    // elsewhere; a copy outlives the buffer's changes.
    AnyRecord read(*def_);
    def_->copy(read.get(), asRead);
    const int e = PutChecked(s, read.get());
    if (s.watch.row == s.current && s.watch.asRead && (e == kNoError || e == kRecordChanged))
        def_->copy(s.watch.asRead->get(), s.buffer.get());
    return e;
}

// A PUT of a record read earlier: in one write transaction the stored record
// is compared with the record as read. A field that another writer changed
// meanwhile refuses the write (89, the buffer gets the stored record),
// unless it is a mark the writer left as it read it, with the fields the
// mark is about: the buffer takes the stored mark.
int Table::PutChecked(ThreadState& s, const void* asRead) {
    std::shared_ptr<Database> db = impl_->database();
    // Inside a transaction of the file no other program can write: the
    // caller that began it counted the write before it did.
    if (!db || !db->InTransaction()) BeforeCheckedWrite(*this, {{s.current, asRead, s.buffer.get()}});
    if (!db) {
        // Line files keep no rows to compare: written as they are.
        int e = impl_->put(s);
        return e ? e : ClearLastError();
    }
    auto scope = std::make_unique<WriteScope>(*db);
    // If the scope cannot start, the file's error code and text are recorded with the error.
    if (int e = scope->error()) return SetLastError(e, LastFileErrorCode(), LastFileErrorText());
    AnyRecord stored(*def_);
    if (int e = impl_->readRow(s.current, stored.get())) {
        // A row deleted since it was read is reported the same as a record that is not available.
        if (e == kRecordNotFound) e = kRecordNotAvailable;
        return SetLastError(e, LastFileErrorCode(), LastFileErrorText());
    }
    void* buffer = s.buffer.get();
    bool changed = false;
    std::vector<const FieldDef*> marks;
    for (const FieldDef& f : def_->fields) {
        if (f.isGroup() || f.get(stored.get()) == f.get(asRead)) continue;
        if (f.mark && f.get(buffer) == f.get(asRead) && MarkedAsRead(*def_, f, buffer, asRead)) marks.push_back(&f);
        else if (!f.mark) changed = true;
    }
    for (const MemoDef& m : def_->memos)
        if (m.get(stored.get()) != m.get(asRead)) changed = true;
    if (changed) {
        // Nothing is written; the writer sees what is stored now.
        scope->Rollback();
        def_->copy(buffer, stored.get());
        return SetLastError(kRecordChanged);
    }
    for (const FieldDef* f : marks) f->set(buffer, f->get(stored.get()));
    int e = impl_->put(s);
    // Commits only after a successful put.
    if (!e) e = scope->Commit();
    // An error that is already the last error is returned as it is; any other is recorded first.
    if (e) return e == LastErrorCode() ? e : SetLastError(e);
    return ClearLastError();
}

void Table::Watch() {
    ThreadState& s = impl_->ts();
    // Only arms the watch; the next successful read is kept.
    s.watch.armed = true;
}

void Table::WatchCurrent() {
    ThreadState& s = impl_->ts();
    s.watch.armed = false;
    // With no current row there is nothing to keep, so any earlier watch is cleared.
    if (s.current == 0) {
        Unwatch();
        return;
    }
    KeepAsRead(s);
}

const void* Table::KeptAsRead() {
    ThreadState& s = impl_->ts();
    // Null unless the kept record belongs to the thread's current row.
    return s.watch.row != 0 && s.watch.row == s.current && s.watch.asRead ? s.watch.asRead->get() : nullptr;
}

void Table::Unwatch() {
    ThreadState& s = impl_->ts();
    s.watch.armed = false;
    s.watch.row = 0;
    s.watch.asRead.reset();
}

int Table::Delete() {
    KR_REQUIRE_WRITABLE();
    ThreadState& s = impl_->ts();
    if (s.current == 0) return SetLastError(kRecordNotAvailable);
    int e = impl_->del(s);
    // After a delete the watch on that row is dropped and current becomes 0, so Put, Delete and
    // Hold refuse until another read.
    if (!e) {
        if (s.watch.row == s.current) {
            s.watch.row = 0;
            s.watch.asRead.reset();
        }
        s.current = 0;
    }
    return e ? e : ClearLastError();
}

// Like PutChecked, but marks are never compared: only non-group, non-mark fields and memos can
// refuse the delete. No new record is given to BeforeCheckedWrite.
int Table::Delete(const void* asRead) {
    KR_REQUIRE_WRITABLE();
    ThreadState& s = impl_->ts();
    if (s.current == 0) return SetLastError(kRecordNotAvailable);
    std::shared_ptr<Database> db = impl_->database();
    if (!db || !db->InTransaction()) BeforeCheckedWrite(*this, {{s.current, asRead, nullptr}});
    if (!db) return Delete();
    auto scope = std::make_unique<WriteScope>(*db);
    if (int e = scope->error()) return SetLastError(e, LastFileErrorCode(), LastFileErrorText());
    AnyRecord stored(*def_);
    if (int e = impl_->readRow(s.current, stored.get())) {
        if (e == kRecordNotFound) e = kRecordNotAvailable;
        return SetLastError(e, LastFileErrorCode(), LastFileErrorText());
    }
    bool changed = false;
    for (const FieldDef& f : def_->fields)
        if (!f.isGroup() && !f.mark && f.get(stored.get()) != f.get(asRead)) changed = true;
    for (const MemoDef& m : def_->memos)
        if (m.get(stored.get()) != m.get(asRead)) changed = true;
    if (changed) {
        scope->Rollback();
        def_->copy(s.buffer.get(), stored.get());
        return SetLastError(kRecordChanged);
    }
    // The plain Delete runs inside the open scope, and the scope is committed only if the delete
    // succeeded.
    int e = Delete();
    if (!e) e = scope->Commit();
    if (e) return e == LastErrorCode() ? e : SetLastError(e);
    return ClearLastError();
}

int64_t Table::Records() { return Records(nullptr); }

// Returns -1 when the table is not open. A negative count from the implementation leaves the last
// error as the implementation set it.
int64_t Table::Records(const KeyDef* key) {
    if (!IsOpen()) {
        SetLastError(kFileNotOpen);
        return -1;
    }
    int64_t n = impl_->records(key);
    if (n >= 0) ClearLastError();
    return n;
}

int Table::ReadMemo(int64_t pointer, std::string_view memoName, std::size_t maxBytes, std::string& out) {
    // Cleared first, so out is empty on every failure, including a closed table.
    out.clear();
    KR_REQUIRE_OPEN();
    const MemoDef* memo = def().memo(memoName);
    if (!memo) return SetLastError(kUnsupported);
    int e = impl_->readMemo(pointer, *memo, maxBytes, out);
    return e ? SetLastError(e) : ClearLastError();
}

int Table::Hold() {
    KR_REQUIRE_OPEN();
    ThreadState& s = impl_->ts();
    if (s.current == 0) return SetLastError(kRecordNotAvailable);
    // The hold belongs to the calling procedure thread, which Release and EndProcedureThread use
    // to free it.
    int e = impl_->hold(s, CurrentProcedureThread());
    return e ? e : ClearLastError();
}

int Table::Release() {
    KR_REQUIRE_OPEN();
    int e = impl_->release(impl_->ts(), CurrentProcedureThread());
    return e ? e : ClearLastError();
}

int Table::Build(const ProgressFn& progress) {
    int e = impl_->build(progress);
    return e ? e : ClearLastError();
}

int Table::Pack(const ProgressFn& progress) {
    // Refused while the calling thread has a transaction open.
    if (InTransaction()) return SetLastError(kTransactionActive);
    int e = impl_->pack(progress);
    return e ? e : ClearLastError();
}

int Table::Lock() {
    KR_REQUIRE_OPEN();
    int e = impl_->lock();
    return e ? e : ClearLastError();
}

int Table::Unlock() {
    KR_REQUIRE_OPEN();
    int e = impl_->unlock();
    return e ? e : ClearLastError();
}

// Upper-cases and trims the command, then splits it at the first '='. Example: "recover = 90"
// gives verb RECOVER and value "90", so 90 seconds. "5000" is clamped to 3600, and a value that is
// not numeric gives 0. HELD answers ON or OFF for the calling thread. Any other verb returns an
// empty string with the error cleared.
std::string Table::Send(std::string_view command) {
    std::string c = Upper(Trim(command));
    std::string value;
    std::size_t eq = c.find('=');
    std::string verb = Trim(eq == std::string::npos ? c : c.substr(0, eq));
    if (eq != std::string::npos) value = Trim(c.substr(eq + 1));
    ClearLastError();
    if (verb == "RECOVER") {
        int n = IsNumeric(value) ? std::stoi(value) : 0;
        std::lock_guard<std::mutex> l(impl_->m);
        impl_->recoverSeconds = std::max(0, std::min(n, 3600));
        return {};
    }
    if (verb == "HELD") {
        if (!IsOpen()) {
            SetLastError(kFileNotOpen);
            return "OFF";
        }
        return impl_->held(impl_->ts()) ? "ON" : "OFF";
    }
    // IGNORESTATUS and FULLBUILD: reads never stop at hold marks and builds
    // are always full here.
    return {};
}

// The key count comes from the definition and the rest from the implementation.
TableStatistics Table::Statistics() {
    TableStatistics s;
    s.keys = static_cast<int>(def_->keys.size());
    s.diskName = DiskName();
    impl_->fillStatistics(s);
    return s;
}

int Table::StoredVersion() { return impl_->storedVersion(); }
std::string Table::StoredLayout() { return impl_->storedLayout(); }

// Builds "NAME TYPE(size);" for each field, with " IN group" added when the group number is
// nonzero, then "NAME MEMO(size);" for each memo. Example: field id, LONG, size 4, no group gives
// "ID LONG(4);". The types array is indexed by the enum value of f.type.
std::string Table::LayoutOf(const TableDef& def) {
    static const char* const types[] = {"BYTE", "SHORT", "LONG", "REAL", "STRING", "CSTRING", "GROUP"};
    std::string out;
    for (const FieldDef& f : def.fields) {
        out += Upper(f.name);
        out += ' ';
        out += types[static_cast<int>(f.type)];
        out += '(' + std::to_string(f.size) + ')';
        if (f.group) out += " IN " + std::to_string(f.group);
        out += ';';
    }
    for (const MemoDef& m : def.memos) out += Upper(m.name) + " MEMO(" + std::to_string(m.size) + ");";
    return out;
}

int Table::Convert(int version, const std::vector<std::pair<std::string, std::string>>& alternates,
                   const void* defaults) {
    int e = impl_->convert(version, alternates, defaults);
    return e ? e : ClearLastError();
}

int Table::ForEachMatch(const KeyDef* key, const std::vector<const FieldDef*>& fields,
                        const std::vector<Value>& values,
                        const std::function<bool(int64_t row, const void* record)>& fn) {
    int e = impl_->forEachMatch(key, fields, values, fn);
    return e ? e : ClearLastError();
}

// Compares the stored records that match, in the order they are visited, with asRead by position,
// and stops at the first difference. Example: two records as read and three matches, so the third
// finds n=2 past the end and the result is kRecordChanged; one match gives n=1, not 2, and also
// kRecordChanged.
int Table::CheckSet(const KeyDef* key, const std::vector<const FieldDef*>& fields, const std::vector<Value>& values,
                    const std::vector<const void*>& asRead) {
    std::size_t n = 0;
    bool same = true;
    int e = impl_->forEachMatch(key, fields, values, [&](int64_t, const void* stored) {
        if (n >= asRead.size() || !SameRecord(*def_, stored, asRead[n])) same = false;
        ++n;
        return same;
    });
    // An error from the walk is returned before the comparison result is looked at.
    if (e) return e;
    if (!same || n != asRead.size()) return SetLastError(kRecordChanged);
    return ClearLastError();
}

// These row methods pass straight to the implementation without checking whether the table is
// open.
int Table::DeleteRow(int64_t row) {
    int e = impl_->deleteRow(row);
    return e ? e : ClearLastError();
}

int Table::UpdateRowFields(int64_t row, const std::vector<const FieldDef*>& fields,
                           const std::vector<Value>& values) {
    int e = impl_->updateRowFields(row, fields, values);
    return e ? e : ClearLastError();
}

int Table::ReadRow(int64_t row, void* record) {
    int e = impl_->readRow(row, record);
    return e ? e : ClearLastError();
}

// Transactions.

int Logout(const std::vector<Table*>& tables) {
    int thread = CurrentProcedureThread();
    {
        std::lock_guard<std::mutex> l(g_txMutex);
        if (g_transactions.count(thread)) return SetLastError(kTransactionActive);
    }
    std::vector<std::shared_ptr<Database>> dbs;
    for (Table* t : tables) {
        if (!t) continue;
        if (!t->IsOpen()) return SetLastError(kFileNotOpen);
        if (auto d = t->impl().database())
            if (std::find(dbs.begin(), dbs.end(), d) == dbs.end()) dbs.push_back(d);
    }
    // A fixed order, so that two transactions over the same files cannot
    // wait for each other.
    std::sort(dbs.begin(), dbs.end(), [](const auto& a, const auto& b) { return a->path() < b->path(); });
    std::vector<std::shared_ptr<Database>> begun;
    for (auto& d : dbs) {
        // Each database mutex stays locked until EndTransaction. A database already in a
        // transaction, or a failed begin, rolls back and unlocks every connection begun so far.
        d->mutex().lock();
        if (d->InTransaction()) {
            d->mutex().unlock();
            for (auto& b : begun) {
                b->RollbackTx();
                b->mutex().unlock();
            }
            return SetLastError(kTransactionActive);
        }
        if (int e = d->BeginImmediate()) {
            d->mutex().unlock();
            for (auto& b : begun) {
                b->RollbackTx();
                b->mutex().unlock();
            }
            return e;
        }
        begun.push_back(d);
    }
    // Registered only once every connection has begun, so a failed Logout leaves the thread with
    // no transaction.
    std::lock_guard<std::mutex> l(g_txMutex);
    g_transactions[thread].dbs = std::move(begun);
    return ClearLastError();
}

// The entry is removed under g_txMutex, and the connections are ended after that lock is released.
// Commit stops committing at the first failure and rolls back the rest. Example: three connections
// where the second commit fails, so the first stays committed, the third is rolled back, and the
// second's error is returned. Every mutex is unlocked.
static int EndTransaction(bool commit) {
    Transaction tx;
    {
        std::lock_guard<std::mutex> l(g_txMutex);
        auto it = g_transactions.find(CurrentProcedureThread());
        if (it == g_transactions.end()) return SetLastError(kNoTransaction);
        tx = std::move(it->second);
        g_transactions.erase(it);
    }
    int result = 0;
    for (auto& d : tx.dbs) {
        if (commit && result == 0) {
            result = d->CommitTx();
        } else {
            d->RollbackTx();
        }
        d->mutex().unlock();
    }
    return result ? result : ClearLastError();
}

int Commit() { return EndTransaction(true); }
int Rollback() { return EndTransaction(false); }

bool InTransaction() {
    std::lock_guard<std::mutex> l(g_txMutex);
    return g_transactions.count(CurrentProcedureThread()) > 0;
}

// Rollback runs inside ProcedureThreadScope(thread), because InTransaction and EndTransaction find
// the transaction through CurrentProcedureThread().
void EndProcedureThread(int thread) {
    FileManager::EndThread(thread);
    {
        ProcedureThreadScope scope(thread);
        if (InTransaction()) Rollback();
    }
    std::vector<Table*> tables;
    {
        // The set is copied and TablesMutex is released before any table's own locks are taken.
        std::lock_guard<std::mutex> l(TablesMutex());
        tables.assign(AllTables().begin(), AllTables().end());
    }
    for (Table* t : tables) {
        // Holds are released only on open tables, but the thread's state is dropped from every
        // table.
        if (t->IsOpen()) t->impl().releaseAll(thread);
        t->impl().dropThread(thread);
    }
}

// Negative values are clamped to 0, for both this setting and the iteration count.
void SetBusyTimeout(int milliseconds) { g_busyTimeoutMs.store(std::max(0, milliseconds)); }
void SetKeyDerivationIterations(int iterations) { g_kdfIterations.store(std::max(0, iterations)); }
void CloseIdleFiles() { Database::CloseIdle(); }
void ReleaseCachedPages() { Database::ReleaseCachedPages(); }

}  // namespace kr::data
