/*
 * Lets a test play another program that writes the data file between a writer's read of records
 * and its write of them. BeforeCheckedWrite passes each checked write to CountCheckedWrite, which
 * counts writes under g_mutex. On the k-th write it picks a changeable field of a record as read,
 * works out a value unlike both the read and the to-be-written value, and commits it through a
 * second SQLite connection of its own. SetAnotherWriter sets the pass and k, resets the count and
 * the result, and arms the flag. AnotherWriterMade reports the last attempt; all the state below
 * is shared under g_mutex.
 */
#include "platform/data/AnotherWriter.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>

#include "platform/data/DataFileCheck.h"
#include "platform/data/Names.h"
#include "platform/data/Table.h"
#include "platform/data/TableDef.h"
#include "platform/data/Errors.h"
#include "platform/runtime/Strings.h"

namespace kr::data {

namespace detail {
// Nothing here sets it back to false, so after ClearAnotherWriter checked writes still reach
// CountCheckedWrite and are still counted.
std::atomic<bool> g_anotherWriterArmed{false};
}

namespace {

std::mutex g_mutex;
AnotherWriterPass g_pass = AnotherWriterPass::OtherField;
// g_seen is raised before it is compared, so it is at least 1 and never equals 0; a k of 0
// therefore never fires.
int64_t g_k = 0;  // 0: counting only
int64_t g_seen = 0;
AnotherWriterChange g_made;

bool InAnyKey(const TableDef& def, const FieldDef& f) {
    for (const KeyDef& k : def.keys)
        for (const KeyComponent& c : k.components)
            if (c.field == f.number) return true;
    return false;
}

// The fields the other writer may change: plain fields outside every key
// (a changed key could clash with another record), no marks.
bool Changeable(const TableDef& def, const FieldDef& f) {
    // The field must have a getter, since every value read or compared goes through f.get.
    return !f.isGroup() && !f.mark && f.get && !InAnyKey(def, f);
}

bool Same(const FieldDef& f, const Value& a, const Value& b) {
    // Text values are compared after ClipRight of both sides, so values that differ only where
    // ClipRight cuts count as the same.
    if (f.isText()) return ClipRight(a.toText()) == ClipRight(b.toText());
    return a == b;
}

// A value of the field unlike both the value read and the value to be
// written, as the field can hold it.
Value OtherValue(const FieldDef& f, const void* asRead, const void* toWrite) {
    const Value read = f.get(asRead);
    const Value written = toWrite ? f.get(toWrite) : read;
    if (f.isText()) {
        const std::string base = ClipRight(read.toText());
        // A CString keeps one byte for its terminator. For a size of 10, a base of "abcdefghi"
        // plus "+" is 10 characters, more than the room of 9, so the value becomes "abcdefgh+". A
        // size of 0 applies no limit.
        const std::size_t room = f.type == FieldType::CString && f.size > 0 ? f.size - 1 : f.size;
        for (const char* tail : {"+", "*", "#"}) {
            std::string v = base + tail;
            if (room > 0 && v.size() > room) v = base.substr(0, room - 1) + tail;
            if (!Same(f, v, read) && !Same(f, v, written)) return Value(v);
        }
        // This is reached only when each of the three tails matches the read or the written value.
        return Value(std::string("+"));
    }
    if (f.type == FieldType::Real) {
        // For example, read 2.0 and written 3.5 gives 3.5 first, which equals the written value,
        // so the result is 5.0.
        double v = read.toReal() + 1.5;
        if (v == written.toReal()) v += 1.5;
        return Value(v);
    }
    // Integers wrap within the type's range, so a Byte read as 255 becomes 0. With read 5 and
    // written 6, step 1 hits the written value and step 2 gives 7.
    const int64_t limit = f.type == FieldType::Byte ? 256 : f.type == FieldType::Short ? 32768 : int64_t{1} << 31;
    for (int64_t step = 1; step < 4; ++step) {
        int64_t v = (read.toInt() + step) % limit;
        if (v != read.toInt() && v != written.toInt()) return Value(v);
    }
    return Value(read.toInt() + 1);
}

int64_t FindRow(Table& t, const void* asRead) {
    const TableDef& def = t.def();
    const KeyDef* key = nullptr;
    for (const KeyDef& k : def.keys)
        if (k.unique()) {
            key = &k;
            break;
        }
    // The first unique key is used, else the first key. A table with no keys returns 0, which the
    // caller reports as a row not found.
    if (!key && !def.keys.empty()) key = &def.keys.front();
    if (!key) return 0;
    std::vector<const FieldDef*> fields;
    std::vector<Value> values;
    for (const KeyComponent& c : key->components) {
        const FieldDef* f = def.fieldByNumber(c.field);
        fields.push_back(f);
        values.push_back(f->get(asRead));
    }
    int64_t found = 0;
    // Whatever error state the lookup changes is put back by Restore.
    const SavedError saved = SavedError::Now();
    t.ForEachMatch(key, fields, values, [&](int64_t row, const void*) {
        found = row;
        return false;
    });
    saved.Restore();
    return found;
}

std::string ColumnOf(const FieldDef& f) {
    const auto colon = f.name.find(':');
    // The column is the part of the name after its first colon, with any later colons turned into
    // underscores: "p:a:b" gives "a_b".
    std::string n = colon == std::string::npos ? f.name : f.name.substr(colon + 1);
    std::replace(n.begin(), n.end(), ':', '_');
    return n;
}

std::string Quoted(const std::string& id) {
    std::string q = "\"";
    for (char c : id) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// The second connection's change, committed: empty, or why it was not made.
std::string Write(Table& t, int64_t row, const FieldDef& f, const Value& v) {
    const std::string path = t.FilePath();
    const TableName tn = SplitTableName(t.Name());
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file fails instead of being made. The handle is closed
    // even on failure, because SQLite may hand one back.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "the file did not open";
    }
    KeyConnection(db, path, t.def().ownerPassword);
    const std::string sql = "UPDATE " + Quoted(tn.table) + " SET " + Quoted(ColumnOf(f)) + " = ? WHERE rowid = ?";
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        if (f.isText()) {
            const std::string s = v.toText();
            // SQLITE_TRANSIENT makes SQLite copy the text, because s ends with this block.
            sqlite3_bind_text(st, 1, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        } else if (f.type == FieldType::Real) {
            sqlite3_bind_double(st, 1, v.toReal());
        } else {
            sqlite3_bind_int64(st, 1, v.toInt());
        }
        sqlite3_bind_int64(st, 2, row);
        rc = sqlite3_step(st);
    }
    std::string why;
    // The mask drops the extended code. This connection sets no busy handler, so a lock held by
    // this process's open transaction gives SQLITE_BUSY at once.
    if (rc != SQLITE_DONE)
        why = (rc & 0xff) == SQLITE_BUSY ? "the file was held by this program's transaction"
                                         : "the change failed: " + std::string(sqlite3_errmsg(db)) + " (" + path + ")";
    else if (sqlite3_changes(db) != 1)
        why = "the row was not found";
    sqlite3_finalize(st);
    sqlite3_close(db);
    return why;
}

}  // namespace

void detail::CountCheckedWrite(Table& table, const std::vector<CheckedRecord>& records) {
    std::lock_guard<std::mutex> l(g_mutex);
    // With k = 2, the first call leaves g_seen at 1 and returns, the second call acts, and every
    // later call returns.
    if (++g_seen != g_k) return;
    const TableDef& def = table.def();
    // The record and field: by the pass, the first that fits.
    const CheckedRecord* chosen = nullptr;
    const FieldDef* field = nullptr;
    auto pick = [&](bool changedByWriter) {
        for (const CheckedRecord& r : records) {
            if (!r.asRead) continue;
            for (const FieldDef& f : def.fields) {
                if (!Changeable(def, f)) continue;
                // A record with no toWrite, one not written or deleted, counts as unchanged.
                const bool changed = r.toWrite && !Same(f, f.get(r.asRead), f.get(r.toWrite));
                if (changed != changedByWriter) continue;
                chosen = &r;
                field = &f;
                return true;
            }
        }
        return false;
    };
    // SameField tries the fields the writer changes first, then any other field; OtherField takes
    // only unchanged ones.
    const bool found = g_pass == AnotherWriterPass::SameField ? pick(true) || pick(false) : pick(false);
    // The result is cleared before each attempt, so a failure never shows the fields of an earlier
    // change.
    g_made = AnotherWriterChange{};
    g_made.table = &table;
    if (!found) {
        g_made.reason = "no field to change";
        return;
    }
    const int64_t row = chosen->row ? chosen->row : FindRow(table, chosen->asRead);
    if (row == 0) {
        g_made.reason = "the row was not found";
        return;
    }
    const Value v = OtherValue(*field, chosen->asRead, chosen->toWrite);
    g_made.row = row;
    g_made.field = field;
    g_made.value = v;
    g_made.reason = Write(table, row, *field, v);
    g_made.made = g_made.reason.empty();
}

void SetAnotherWriter(AnotherWriterPass pass, int64_t k) {
    std::lock_guard<std::mutex> l(g_mutex);
    g_pass = pass;
    g_k = k;
    g_seen = 0;
    g_made = AnotherWriterChange{};
    detail::g_anotherWriterArmed = true;
}

void ClearAnotherWriter() {
    std::lock_guard<std::mutex> l(g_mutex);
    g_k = 0;
}

int64_t CheckedWritesCounted() {
    std::lock_guard<std::mutex> l(g_mutex);
    return g_seen;
}

AnotherWriterChange AnotherWriterMade() {
    std::lock_guard<std::mutex> l(g_mutex);
    return g_made;
}

}  // namespace kr::data
