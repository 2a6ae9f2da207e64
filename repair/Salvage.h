// The repair helper's work: rebuilds a damaged multi-table data file into a
// new file from every row that can still be read, and puts it in place of
// the damaged one, which is kept beside it under a new name.
//
// The schema comes from the example file the repair program wrote (the
// damaged file's own when there is none). A file whose own schema cannot be
// read is read page by page (PageSalvage.h) into the example's tables; with
// no example it is not repaired. Each table is read in rowid
// ranges; a range that fails to read is split and read again in halves down
// to single rows, so every row whose page can be reached is saved. Each of
// the table's indexes is then read for the rows it lists: a row an index
// knows that the ranges did not give is looked up on its own, and counted as
// lost when it cannot be read. A row counts saved only when the file's
// own pages vouch for it (each page's check, every overflow chain walked
// first, no page claimed by two chains); one they do not is kept as read
// and counted lost. The new file must pass integrity_check before it
// replaces anything, and the file is neither read nor replaced while
// another program has it open or a connection holds SQLite's locks on it
// (the engine's share byte and SQLite's lock bytes, taken exclusively for
// the replacement). No display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kr::repair {

struct SalvageOptions {
    std::string source;           // the damaged file
    std::string sourcePassword;
    std::string target;           // empty: the source itself, replaced
    std::string targetPassword;
    std::string example;          // the example file (empty: none)
    std::string examplePassword;
    bool keep = true;             // /K: keep the original under a new name
};

// Reads the helper's command line: the data file ("name?password"), the
// file to write ("?password" for the data file itself), "/E:example?password"
// and "/K". Nullopt with *error set when the data file is missing.
std::optional<SalvageOptions> ParseFixCommandLine(const std::vector<std::string>& args, std::string* error);

struct TableSalvage {
    std::string table;
    int64_t saved = 0;
    int64_t lost = 0;  // rows an index lists that could not be read, and the damaged rows
    // Of the lost rows, those read from pages that failed their check or
    // that another row's chain claims too: kept in the new file as read (a
    // text may hold zeros or another row's words), never counted saved.
    int64_t damaged = 0;
    // Damaged pages of this table whose rows could not be counted (no whole
    // index lists them): their rows may be lost beyond `lost`, which is then
    // only the least that was lost.
    int64_t uncountedPages = 0;
    // Of those, the pages no table's tree reaches (they may have held any
    // table's rows): counted once in the total.
    int64_t sharedPages = 0;
    // The damaged file's list of its tables does not name the table (or
    // names it with a definition SQLite cannot use) and its pages could not
    // be read either: nothing of it was saved.
    bool notRead = false;
};

enum SalvageCode : int {
    kSalvageComplete = 0,   // every row found was saved
    kSalvagePartial = 1,    // the file was rebuilt; rows were (or may have been) lost
    kSalvageFailed = 2,     // nothing was changed
    kSalvageUsage = 3,      // the command line names no file
    kSalvageStopped = 4,    // an unforeseen error stopped the repair; nothing was changed
};

struct SalvageResult {
    int code = kSalvageFailed;
    std::string error;                 // why it failed
    std::vector<TableSalvage> tables;  // in schema order
    std::string keptAs;                // where the original went
    // The file's own schema could not be read: its rows were read page by
    // page into the example file's tables.
    bool fromPages = false;
    // Damaged pages whose table could not be told, when some table has no
    // whole index to count its rows: their rows may be lost too.
    int64_t otherDamagedPages = 0;
    // Rows read from pages whose table could not be told: not saved.
    int64_t unplacedRows = 0;
    int64_t saved() const;
    int64_t lost() const;
    int64_t uncountedPages() const;
    // The lines of the report: one per table and the totals, each with the
    // rows saved and lost ("at least" that many, and the damaged pages whose
    // rows may be lost too, when some could not be counted), where the
    // original was kept; or the error.
    std::string Report(const std::string& file) const;
};

// Never throws: an error nothing foresaw (memory, a size no file can hold)
// ends the repair with kSalvageStopped, its words in `error`, and the data
// file as it was.
SalvageResult SalvageDataFile(const SalvageOptions& options);

// The work file the new file is built in beside the data file it replaces.
std::string WorkFileName(const SalvageOptions& options);

// The name the original is kept under: "<file>.damaged", numbered when
// taken ("<file>.damaged-2", ...).
std::string KeptName(const std::string& file);

}  // namespace kr::repair
