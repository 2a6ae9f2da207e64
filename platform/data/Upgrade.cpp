/*
 * Keeps a process-wide registry of the table definitions the upgrade library declares: a version,
 * alternate field names and a manager that supplies new-record values, all guarded by one mutex.
 * Before an open, ds_FileOpen checks a registered multi-table table against its file's catalogue
 * and, when the stored version is lower, converts it using a defaults record made on a scratch
 * procedure thread. ds_AlternateFieldName attaches to the definition registered last, so it must
 * follow that definition's ds_UsingFile. ds_MakeTPE writes an empty example file beside a data
 * file, with the same schema and catalogue rows, and falls back to the program's definitions when
 * the file's schema cannot be read.
 */
#include "platform/data/Upgrade.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "platform/data/Database.h"
#include "platform/data/Errors.h"
#include "platform/data/FileManager.h"
#include "platform/data/Names.h"
#include "platform/runtime/ErrorCodes.h"
#include "platform/runtime/PrivateFiles.h"
#include "platform/runtime/ProcedureContext.h"
#include "platform/runtime/Strings.h"

namespace kr::data {

// Key-derivation rounds, applied to the example file only when positive, so that it is keyed with
// the same setting as the data files.
extern std::atomic<int> g_kdfIterations;

namespace {

// What ds_UsingFile declared for one definition, keyed by the definition's address.
struct Registration {
    std::string prefix;
    std::string label;
    int version = 0;
    // Earlier full name -> current full name.
    std::vector<std::pair<std::string, std::string>> alternates;
};

// Guards g_registered, g_last and g_defaults; every access below takes it.
std::mutex g_mutex;
std::map<const TableDef*, Registration> g_registered;
// The target of ds_AlternateFieldName; ResetUpgradeRegistrations clears it, and g_defaults is left
// as it is.
const TableDef* g_last = nullptr;
std::map<const TableDef*, FileManager*> g_defaults;

}  // namespace

// Accepted and ignored: the engine needs no driver registration.
void ds_AddDriver(std::string_view, const void*) {}
void ds_IgnoreDriver(std::string_view, int) {}

// The first two arguments may come in either order. The first counts as the prefix only when it
// equals def.prefix apart from case and has the same length: ("Holidays", "HOL") with prefix "HOL"
// gives prefix "HOL" and label "Holidays".
void ds_UsingFile(std::string_view prefixOrLabel, std::string_view labelOrPrefix, const TableDef& def, int version) {
    Registration r;
    bool firstIsPrefix = EqualNoCase(prefixOrLabel, def.prefix) && prefixOrLabel.size() == def.prefix.size();
    r.prefix = std::string(firstIsPrefix ? prefixOrLabel : labelOrPrefix);
    r.label = std::string(firstIsPrefix ? labelOrPrefix : prefixOrLabel);
    r.version = version;
    std::lock_guard<std::mutex> l(g_mutex);
    auto it = g_registered.find(&def);
    // Registering the same definition again keeps the alternate names it already gathered.
    if (it != g_registered.end()) r.alternates = it->second.alternates;
    g_registered[&def] = r;
    g_last = &def;
}

// The name that matches a field of the definition exactly (case aside) is the current one. When
// neither matches, or nothing is registered yet, the call does nothing.
void ds_AlternateFieldName(std::string_view name1, std::string_view name2) {
    std::lock_guard<std::mutex> l(g_mutex);
    if (!g_last) return;
    const TableDef& def = *g_last;
    // The name the definition has is the current one; the other the earlier.
    auto isField = [&](std::string_view n) {
        for (const FieldDef& f : def.fields)
            if (EqualNoCase(f.name, n) && f.name.size() == n.size()) return true;
        return false;
    };
    std::string current, earlier;
    if (isField(name1)) {
        current = name1;
        earlier = name2;
    } else if (isField(name2)) {
        current = name2;
        earlier = name1;
    } else {
        return;
    }
    g_registered[g_last].alternates.emplace_back(earlier, current);
}

// 0 for a definition that was never registered, which ds_FileOpen treats as no check at all.
int RegisteredVersion(const TableDef& def) {
    std::lock_guard<std::mutex> l(g_mutex);
    auto it = g_registered.find(&def);
    return it == g_registered.end() ? 0 : it->second.version;
}

void ResetUpgradeRegistrations() {
    std::lock_guard<std::mutex> l(g_mutex);
    g_registered.clear();
    g_last = nullptr;
}

void RegisterDefaultsProvider(const TableDef& def, FileManager* manager) {
    std::lock_guard<std::mutex> l(g_mutex);
    g_defaults[&def] = manager;
}

// Drops every definition that points at this manager, so ds_FileOpen cannot reach it once it is
// gone.
void UnregisterDefaultsProvider(FileManager* manager) {
    std::lock_guard<std::mutex> l(g_mutex);
    for (auto it = g_defaults.begin(); it != g_defaults.end();)
        it = it->second == manager ? g_defaults.erase(it) : std::next(it);
}

int ds_FileOpen(Table& table, int mode) {
    const TableDef& def = table.def();
    Registration reg;
    FileManager* defaults = nullptr;
    {
        std::lock_guard<std::mutex> l(g_mutex);
        auto it = g_registered.find(&def);
        if (it != g_registered.end()) reg = it->second;
        auto d = g_defaults.find(&def);
        if (d != g_defaults.end()) defaults = d->second;
    }
    // The catalogue is checked only for registered multi-table tables that are not yet open and
    // whose file can be attached. Anything else goes straight to Open, which reports a missing
    // file itself.
    if (reg.version > 0 && def.driver == Driver::MultiTable && !table.IsOpen() && table.Attach() == 0) {
        int stored = table.StoredVersion();
        std::string layout = table.StoredLayout();
        // Stored 5 against a registered 4 gives 47 before anything is touched.
        if (stored > reg.version)
            return SetLastError(kInvalidRecordDeclaration, "47",
                                "The table is of version " + std::to_string(stored) + ", newer than this program's " +
                                    std::to_string(reg.version));
        // Stored 3 with registered 4 converts. A catalogue without a version (0) converts when its
        // layout differs from the definition's. Stored 4 with a different layout is left for Open
        // to judge.
        if (stored < reg.version || (layout != Table::LayoutOf(def) && stored == 0)) {
            // New fields take the table's new-record values, made on a
            // procedure thread of their own so no buffer in use changes.
            AnyRecord record(def);
            // Without a defaults provider, new fields take the values of a freshly created record.
            if (defaults) {
                int scratch = NewProcedureThreadNumber();
                {
                    ProcedureThreadScope scope(scratch);
                    defaults->File().Clear();
                    defaults->SetNewRecordDefaults();
                    def.copy(record.get(), defaults->Buffer());
                }
                // Frees the buffers and positions the scratch thread made.
                EndProcedureThread(scratch);
            }
            int e = table.Convert(reg.version, reg.alternates, record.get());
            // A lock (32) is passed through unchanged so the caller can try again; any other
            // failure becomes 47 carrying the file error's code and text.
            if (e) return e == kFileLocked ? e : SetLastError(kInvalidRecordDeclaration, LastFileErrorCode(), LastFileErrorText());
        }
    }
    return table.Open(mode);
}

namespace {

// The example file made from table definitions: each table of `definitions`
// stored in the data file at `path` is created in the example as the engine
// creates any table (its columns, keys and catalogue row).
std::string MakeExampleFromDefinitions(const std::string& path, const std::string& tpe,
                                       const std::vector<const TableDef*>& definitions) {
    // Only tables whose current name resolves to the same data file are made, each under the
    // example's name with its own table part.
    int made = 0;
    for (const TableDef* def : definitions) {
        if (!def || def->driver != Driver::MultiTable) continue;
        const TableName name = SplitTableName(TableOf(*def).Name(), Driver::MultiTable);
        if (!name.multiTable || ResolveFilePath(name.file) != path) continue;
        Table example(*def);
        example.SetName(tpe + "\\!" + name.table);
        // Idle connections are closed before the partial example is deleted, so no connection
        // keeps it open. The driver error is restored because closing may change the last error.
        if (example.Create() != 0) {
            const std::string code = LastFileErrorCode(), text = LastFileErrorText();
            CloseIdleFiles();
            ::unlink(tpe.c_str());
            SetLastError(kDriverError, code, text);
            return "3";
        }
        ++made;
    }
    CloseIdleFiles();
    // No definition belonged to this file: the empty example is removed and the result is "2".
    if (made == 0) {
        ::unlink(tpe.c_str());
        SetLastError(kFileNotFound);
        return "2";
    }
    ClearLastError();
    return "0";
}

}  // namespace

std::string ds_MakeTPE(Table& table, const std::vector<const TableDef*>& definitions) {
    const TableDef& def = table.def();
    if (def.driver != Driver::MultiTable) return "2";
    std::string path = table.FilePath();
    if (!FileExists(path)) {
        SetLastError(kFileNotFound);
        return "2";
    }
    std::string base = path;
    std::size_t slash = base.find_last_of('/');
    std::size_t dot = base.find_last_of('.');
    // The extension is cut only when its dot follows the last slash: "/data/KR97.TPS" gives
    // "/data/KR97.tpe", while "/data.d/KR97" gives "/data.d/KR97.tpe".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    std::string tpe = base + ".tpe";
    ::unlink(tpe.c_str());
    // The example holds the file's schema under the owner password: the
    // owner's alone, as the data file is (SQLite would create it with the
    // umask's mode). Made empty here, which SQLite takes as a new database.
    auto makeEmpty = [&tpe]() {
        // O_EXCL and O_NOFOLLOW make this fail when anything, a link included, already stands at
        // the name after the unlink above.
        const int fd = ::open(tpe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    };
    int err = 0;
    std::shared_ptr<Database> d = Database::Acquire(path, def.ownerPassword, false, err);
    // The example: the same schema (tables, keys and catalogue), no
    // records, under the same owner password.
    std::vector<std::string> schema;
    bool schemaWhole = false;
    if (d) {
        std::lock_guard<std::recursive_mutex> l(d->mutex());
        sqlite3_stmt* st = d->Prepare(
            "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
            "ORDER BY type = 'index', rowid");
        if (st) {
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            // A step error partway through counts as an unreadable schema, so the fallback is
            // used.
            schemaWhole = rc == SQLITE_DONE;
            sqlite3_reset(st);
        }
    }
    if (!schemaWhole) {
        // The file's own list of its tables cannot be read (its first page or
        // the schema's pages are damaged): the program's definitions say
        // what the file holds.
        const bool opened = d != nullptr;
        d.reset();
        // With no definitions to fall back on, the result is "1" when the data file opened and "2"
        // when it did not.
        if (definitions.empty()) return opened ? "1" : "2";
        if (!makeEmpty()) return "1";
        return MakeExampleFromDefinitions(path, tpe, definitions);
    }
    if (!makeEmpty()) return "1";
    sqlite3* out = nullptr;
    if (sqlite3_open_v2(tpe.c_str(), &out, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(out);
        ::unlink(tpe.c_str());
        return "1";
    }
    // The key is set before any statement, so the first write creates the file encrypted with the
    // owner password.
    if (!def.ownerPassword.empty()) {
        sqlite3_key(out, def.ownerPassword.data(), static_cast<int>(def.ownerPassword.size()));
        if (int iter = g_kdfIterations.load(); iter > 0)
            sqlite3_exec(out, ("PRAGMA kdf_iter = " + std::to_string(iter)).c_str(), nullptr, nullptr, nullptr);
    }
    std::string sql = "BEGIN;";
    for (const std::string& s : schema) sql += s + ";";
    sql += "COMMIT;";
    // All statements run in one exec, which stops at the first failing one; the example is then
    // deleted and the result is "3".
    int rc = sqlite3_exec(out, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        // The catalogue's rows, so the repair knows the versions.
        std::lock_guard<std::recursive_mutex> l(d->mutex());
        sqlite3_stmt* st = d->Prepare("SELECT name, version, layout FROM __tables");
        sqlite3_stmt* ins = nullptr;
        if (st && sqlite3_prepare_v2(out, "INSERT OR REPLACE INTO __tables VALUES(?1, ?2, ?3)", -1, &ins, nullptr) ==
                      SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                // Each catalogue row is copied value for value, so the example keeps the stored
                // version and layout.
                for (int i = 0; i < 3; ++i) sqlite3_bind_value(ins, i + 1, sqlite3_column_value(st, i));
                sqlite3_step(ins);
                sqlite3_reset(ins);
            }
        }
        if (st) sqlite3_reset(st);
        sqlite3_finalize(ins);
    } else {
        SetLastError(kDriverError, std::to_string(rc), sqlite3_errmsg(out));
    }
    sqlite3_close(out);
    if (rc != SQLITE_OK) {
        ::unlink(tpe.c_str());
        return "3";
    }
    ClearLastError();
    return "0";
}

}  // namespace kr::data
