// Every stored record of an open table as text, by row number: each field
// and each memo, read on a procedure thread of its own so that no window's
// buffer or position moves. Two snapshots compare equal when every record
// is as it was, byte for byte.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/data/Table.h"
#include "platform/runtime/ProcedureContext.h"

namespace kr::test {

using StoredRowsMap = std::map<int64_t, std::string>;

inline StoredRowsMap StoredRows(data::Table& t) {
    StoredRowsMap out;
    const int thread = NewProcedureThreadNumber();
    {
        ProcedureThreadScope scope(thread);
        if (t.Set(nullptr) == 0) {
            while (t.Next() == 0) {
                const void* r = t.Record();
                std::string text;
                for (const data::FieldDef& f : t.def().fields) {
                    if (f.isGroup()) continue;
                    text += f.name + "=" + f.get(r).toText() + "\x1f";
                }
                for (const data::MemoDef& m : t.def().memos) text += m.name + "=" + m.get(r) + "\x1f";
                out[t.Pointer()] = text;
            }
        }
    }
    data::EndProcedureThread(thread);
    return out;
}

// The rows of `after` that differ from `before` (changed, gone or new), by
// row number, for a failure message.
inline std::string RowsChanged(const StoredRowsMap& before, const StoredRowsMap& after) {
    std::string out;
    for (const auto& [row, text] : before) {
        auto it = after.find(row);
        if (it == after.end()) out += "row " + std::to_string(row) + " gone\n";
        else if (it->second != text) out += "row " + std::to_string(row) + " was " + text + "\n   now " + it->second + "\n";
    }
    for (const auto& [row, text] : after)
        if (!before.count(row)) out += "row " + std::to_string(row) + " new: " + text + "\n";
    return out;
}

}  // namespace kr::test
