// The repair over generated damage: an encrypted data file of two tables
// whose texts run over overflow pages, damaged as disks and stale copies
// damage files (pages of random bytes, the file cut, pages written again
// with a valid check: cells changed, chains pointed elsewhere, rows of the
// list of tables changed), repaired with and without its example file. For
// every file, whatever the damage:
// - the rows counted saved are rows of the original;
// - each table's line adds up to what it held, or says "at least" and is
//   never over it;
// - an exit code of 0 means every row came back; a refusal leaves the file
//   as it was;
// - nothing the repair leaves is readable by others.
// A fixed seed, so a failure names the case that shows it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>

#include "PageCodec.h"
#include "platform/runtime/Process.h"
#include "repair/RepairRun.h"
#include "repair/Salvage.h"

namespace kr::repair {
namespace {

namespace fs = std::filesystem;
using test::PageCodec;

constexpr char kPassword[] = "pw";
constexpr int kRows = 120;
constexpr int kItems = 24;
constexpr unsigned kSeed = 20261213;

void Exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
}

sqlite3* Open(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_key(db, kPassword, sizeof kPassword - 1);
    return db;
}

std::string Long(int i) {
    // Up to three overflow pages; every third row fits its leaf.
    const std::size_t size = i % 3 == 0 ? 40 + i % 50 : 600 + static_cast<std::size_t>(i * 37 % 2600);
    std::string s = "text " + std::to_string(i) + " ";
    while (s.size() < size) s += static_cast<char>('a' + (s.size() * 7 + static_cast<std::size_t>(i)) % 26);
    return s;
}

void MakeFile(const std::string& path, bool rows) {
    sqlite3* db = Open(path);
    Exec(db, "PRAGMA journal_mode = DELETE");
    Exec(db, "BEGIN");
    Exec(db, "CREATE TABLE __tables(name TEXT PRIMARY KEY COLLATE NOCASE, version INTEGER NOT NULL DEFAULT 0, "
             "layout TEXT NOT NULL DEFAULT '')");
    Exec(db, "CREATE TABLE s(ID INTEGER NOT NULL DEFAULT 0, Description TEXT NOT NULL DEFAULT '')");
    Exec(db, "CREATE UNIQUE INDEX \"s$KeyID\" ON s(ID)");
    Exec(db, "CREATE TABLE ToDo(Item TEXT NOT NULL DEFAULT '', Note TEXT NOT NULL DEFAULT '')");
    Exec(db, "CREATE INDEX \"ToDo$KeyItem\" ON ToDo(Item COLLATE NOCASE) WHERE Item <> ''");
    Exec(db, "INSERT INTO __tables VALUES('s', 11, ''), ('ToDo', 4, '')");
    if (rows) {
        for (int i = 1; i <= kRows; ++i)
            Exec(db, "INSERT INTO s(rowid, ID, Description) VALUES(" + std::to_string(i) + ", " + std::to_string(i) +
                         ", '" + Long(i) + "')");
        for (int i = 1; i <= kItems; ++i)
            Exec(db, "INSERT INTO ToDo(Item, Note) VALUES('item " + std::to_string(i) + "', '" + Long(i * 11) + "')");
    }
    Exec(db, "COMMIT");
    sqlite3_close(db);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The rows of each table as text, one entry per row (the rowid left out: a
// row saved is judged by what it holds).
std::map<std::string, std::multiset<std::string>> Rows(const std::string& path) {
    std::map<std::string, std::multiset<std::string>> tables;
    sqlite3* db = Open(path);
    for (const char* table : {"s", "ToDo"}) {
        std::multiset<std::string>& rows = tables[table];
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, ("SELECT * FROM " + std::string(table)).c_str(), -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* b = static_cast<const char*>(sqlite3_column_blob(st, c));
                row += std::to_string(sqlite3_column_type(st, c)) + ":" +
                       std::string(b ? b : "", static_cast<std::size_t>(sqlite3_column_bytes(st, c))) + "|";
            }
            rows.insert(row);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return tables;
}

// A table's line of the report.
struct Line {
    int64_t saved = -1, lost = -1, damaged = 0;
    bool atLeast = false, notRead = false;
};

std::map<std::string, Line> Lines(const std::string& report) {
    std::map<std::string, Line> lines;
    static const std::regex counts(R"(^(\w+): (\d+) records saved, (at least )?(\d+) lost)");
    static const std::regex damaged(R"(^(\w+): (\d+) of the lost records? (was|were) read from damaged pages)");
    std::istringstream in(report);
    std::string text;
    std::smatch m;
    while (std::getline(in, text)) {
        if (std::regex_search(text, m, counts)) {
            Line& l = lines[m[1]];
            l.saved = std::stoll(m[2]);
            l.atLeast = m[3].matched;
            l.lost = std::stoll(m[4]);
        } else if (std::regex_search(text, m, damaged)) {
            lines[m[1]].damaged = std::stoll(m[2]);
        } else if (text.find(": not read") != std::string::npos) {
            lines[text.substr(0, text.find(':'))].notRead = true;
        }
    }
    return lines;
}

// Damage of one kind, drawn from `random`, on the file at `path`.
class Damager {
public:
    Damager(const std::string& path, std::mt19937& random) : path_(path), random_(random) {}

    std::string Apply() {
        switch (Draw(6)) {
        case 0: return RandomPage();
        case 1: return Cut();
        case 2: return ChangedCell();
        case 3: return ChainElsewhere();
        case 4: return SchemaRowChanged();
        default: return RandomPage(2) + " " + ChainElsewhere();
        }
    }

private:
    int Draw(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    // The key is derived when a page is first written again (it is slow).
    const PageCodec& codec() {
        if (!codec_) codec_ = std::make_unique<PageCodec>(path_, kPassword);
        return *codec_;
    }
    int Pages() { return static_cast<int>(fs::file_size(path_) / PageCodec::kPage); }

    std::string RandomPage(int from = 1) {
        // The first page now and then; others mostly.
        const int page = Draw(12) == 0 ? 1 : from + Draw(std::max(1, Pages() - from + 1));
        std::vector<char> junk(PageCodec::kPage);
        for (char& c : junk) c = static_cast<char>(random_());
        std::fstream f(path_, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(page - 1) * PageCodec::kPage);
        f.write(junk.data(), PageCodec::kPage);
        return "random page " + std::to_string(page);
    }

    std::string Cut() {
        const auto size = fs::file_size(path_);
        const auto to = size / 2 + random_() % (size / 2);
        fs::resize_file(path_, to);
        return "cut to " + std::to_string(to);
    }

    // A cell of a leaf of a table or an index: its offset on the page.
    struct At {
        int page = 0;
        std::size_t cell = 0;
    };
    std::vector<At> LeafCells(bool schemaOnly) {
        std::vector<At> out;
        for (int p = 1; p <= Pages(); ++p) {
            const std::vector<unsigned char> b = codec().Read(p);
            if (b.empty()) continue;
            const std::size_t head = p == 1 ? 100 : 0;
            if (b[head] != 0x0D && b[head] != 0x0A) continue;
            const int cells = (b[head + 3] << 8) | b[head + 4];
            for (int c = 0; c < cells; ++c) {
                const std::size_t at =
                    (std::size_t(b[head + 8 + 2 * std::size_t(c)]) << 8) | b[head + 9 + 2 * std::size_t(c)];
                if (at + 16 >= b.size()) continue;
                const std::string start(reinterpret_cast<const char*>(b.data() + at), 16);
                const bool schema = start.find("table") != std::string::npos || start.find("index") != std::string::npos;
                if (schema == schemaOnly) out.push_back({p, at});
            }
        }
        return out;
    }

    std::string ChangeByteOf(const std::vector<At>& cells, std::size_t span, const char* what) {
        if (cells.empty()) return RandomPage();
        const At a = cells[static_cast<std::size_t>(Draw(static_cast<int>(cells.size())))];
        std::vector<unsigned char> page = codec().Read(a.page);
        const std::size_t at = std::min(a.cell + static_cast<std::size_t>(Draw(static_cast<int>(span))),
                                        static_cast<std::size_t>(PageCodec::kPage - PageCodec::kReserve - 1));
        const unsigned char before = page[at];
        do page[at] = static_cast<unsigned char>(random_());
        while (page[at] == before);
        codec().Write(a.page, page);
        return std::string(what) + " on page " + std::to_string(a.page) + " at " + std::to_string(at);
    }

    // The size, rowid or record header of a row changed. (A field's value
    // changed under a valid check is a row as some copy of the file held
    // it: no check of the pages can tell it from the row written, so the
    // cells change where they are built, not what they hold.)
    std::string ChangedCell() {
        const std::vector<At> cells = LeafCells(false);
        if (cells.empty()) return RandomPage();
        const At a = cells[static_cast<std::size_t>(Draw(static_cast<int>(cells.size())))];
        const std::vector<unsigned char> page = codec().Read(a.page);
        const bool table = page[a.page == 1 ? 100 : 0] == 0x0D;
        int used = 0;
        std::size_t at = a.cell;
        test::VarintAt(page, at, used);
        at += static_cast<std::size_t>(used);
        if (table) {
            test::VarintAt(page, at, used);
            at += static_cast<std::size_t>(used);
        }
        const std::size_t header = static_cast<std::size_t>(test::VarintAt(page, at, used));
        return ChangeByteOf({a}, std::min<std::size_t>(at - a.cell + header, 24), "cell changed");
    }

    // A row of the list of tables changed anywhere in its first bytes: its
    // kind, name, root page or the start of its CREATE text.
    std::string SchemaRowChanged() { return ChangeByteOf(LeafCells(true), 40, "schema row changed"); }

    // An overflow link (on the leaf, or of a chain page) pointed at another
    // chain's page, another page of any kind, past the end, or nowhere.
    std::string ChainElsewhere() {
        const std::vector<test::ChainedCell> chains = test::ChainedCells(codec());
        if (chains.size() < 2) return RandomPage();
        const test::ChainedCell& c = chains[static_cast<std::size_t>(Draw(static_cast<int>(chains.size())))];
        const test::ChainedCell& other = chains[static_cast<std::size_t>(Draw(static_cast<int>(chains.size())))];
        uint32_t target = 0;
        switch (Draw(4)) {
        case 0: target = other.first; break;
        case 1: target = static_cast<uint32_t>(1 + Draw(Pages())); break;
        case 2: target = static_cast<uint32_t>(Pages() + 1 + Draw(5)); break;
        default: target = 0; break;
        }
        std::vector<unsigned char> first = codec().Read(static_cast<int>(c.first));
        if (Draw(2) == 0 && !first.empty() && test::Be32At(first, 0) != 0) {
            test::PutBe32(first, 0, target);
            codec().Write(static_cast<int>(c.first), first);
            return "chain page " + std::to_string(c.first) + " linked to " + std::to_string(target);
        }
        std::vector<unsigned char> leaf = codec().Read(c.page);
        test::PutBe32(leaf, c.link, target);
        codec().Write(c.page, leaf);
        return "row " + std::to_string(c.rowid) + "'s chain pointed at " + std::to_string(target);
    }

    std::string path_;
    std::unique_ptr<PageCodec> codec_;
    std::mt19937& random_;
};

class RepairPropertyTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kr-repair-property-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        original_ = (dir_ / "original.TPS").string();
        example_ = (dir_ / "KR97.tpe").string();
        MakeFile(original_, true);
        MakeFile(example_, false);
        ASSERT_EQ(::chmod(original_.c_str(), 0600), 0);
        ASSERT_EQ(::chmod(example_.c_str(), 0600), 0);
        held_ = Rows(original_);
        ASSERT_EQ(held_["s"].size(), static_cast<std::size_t>(kRows));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // One generated file repaired; the promises held for it. `program`
    // runs tpsfix itself (its report file and exit code), else the repair
    // in this process.
    void Case(int n, bool withExample, bool program) {
        const fs::path folder = dir_ / ("case" + std::to_string(n));
        fs::create_directory(folder);
        const std::string file = (folder / "KR97.TPS").string();
        fs::copy_file(original_, file);
        std::mt19937 random(kSeed + static_cast<unsigned>(n));
        std::string damage;
        {
            Damager damager(file, random);
            damage = damager.Apply();
            if (random() % 3 == 0) damage += "; " + damager.Apply();
        }
        const std::string what = "case " + std::to_string(n) + (withExample ? " with" : " without") +
                                 " the example: " + damage;
        const std::string before = ReadAll(file);

        const mode_t mask = ::umask(022);
        int code = 0;
        std::string report;
        if (program) {
            std::vector<std::string> args = FixArguments(file, kPassword);
            if (!withExample) args.erase(std::remove_if(args.begin(), args.end(), [](const std::string& a) {
                                             return a.rfind("/E:", 0) == 0;
                                         }),
                                         args.end());
            else
                for (std::string& a : args)
                    if (a.rfind("/E:", 0) == 0) a = "/E:" + example_ + "?" + kPassword;
            args.insert(args.begin(), std::string(KR_BIN_DIR) + "/tpsfix");
            StartOptions o;
            o.wait = true;
            const StartResult started = StartProgramArgs(args, o);
            ASSERT_TRUE(started.ok()) << started.message;
            code = started.exitCode;
            report = ReadAll(FixReportName(file));
        } else {
            SalvageOptions o;
            o.source = file;
            o.sourcePassword = o.targetPassword = kPassword;
            if (withExample) {
                o.example = example_;
                o.examplePassword = kPassword;
            }
            const SalvageResult r = SalvageDataFile(o);
            code = r.code;
            report = r.Report(file);
        }
        ::umask(mask);

        ASSERT_NE(code, kSalvageStopped) << what << "\n" << report;
        // Nothing the repair left is readable by others.
        for (const auto& entry : fs::directory_iterator(folder)) {
            struct stat st {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 077, 0u) << what << ": " << entry.path();
        }
        if (code == kSalvageFailed) {
            EXPECT_EQ(ReadAll(file), before) << what << ": a refused repair changed the file\n" << report;
            return;
        }
        ASSERT_TRUE(code == kSalvageComplete || code == kSalvagePartial) << what << " exit " << code << "\n" << report;
        const std::map<std::string, Line> lines = Lines(report);
        const auto repaired = Rows(file);
        for (const auto& [table, original] : held_) {
            const auto l = lines.find(table);
            ASSERT_NE(l, lines.end()) << what << ": no line for " << table << "\n" << report;
            const Line& line = l->second;
            ASSERT_FALSE(line.notRead) << what << ": a table not read yet the file was replaced\n" << report;
            const int64_t held = static_cast<int64_t>(original.size());
            // Rows saved are rows of the original.
            std::multiset<std::string> left = original;
            int64_t asWritten = 0;
            for (const std::string& row : repaired.at(table))
                if (auto it = left.find(row); it != left.end()) {
                    left.erase(it);
                    ++asWritten;
                }
            EXPECT_LE(line.saved, asWritten) << what << ": " << table << " counts rows saved that are not the "
                                             << "original's\n" << report;
            // The line adds up, or says "at least" and is never over.
            if (line.atLeast) {
                EXPECT_LE(line.saved + line.lost, held) << what << "\n" << report;
            } else {
                EXPECT_EQ(line.saved + line.lost, held) << what << ": " << table << "'s line\n" << report;
            }
            EXPECT_LE(line.damaged, line.lost) << what << "\n" << report;
            // Exit 0: every row came back.
            if (code == kSalvageComplete) {
                EXPECT_EQ(line.saved, held) << what << ": exit 0\n" << report;
            }
        }
    }

    fs::path dir_;
    std::string original_, example_;
    std::map<std::string, std::multiset<std::string>> held_;
};

constexpr int kCases = 100;

TEST_F(RepairPropertyTest, GeneratedDamageRepairedWithTheExampleKeepsEveryPromise) {
    for (int n = 0; n < kCases && !HasFatalFailure(); ++n) Case(n, true, n % 8 == 0);
}

TEST_F(RepairPropertyTest, GeneratedDamageRepairedWithoutTheExampleKeepsEveryPromise) {
    for (int n = 0; n < kCases && !HasFatalFailure(); ++n) Case(kCases + n, false, n % 8 == 0);
}

}  // namespace
}  // namespace kr::repair
