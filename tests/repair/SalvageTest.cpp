// The repair helper against damaged copies of real data files: a page of
// random bytes in the middle, a truncated file, an unreadable file and a
// file in use; and the helper program itself on a healthy encrypted file.
// Every reachable row is saved, the counts match what the new file holds,
// the new file passes integrity_check and the original is kept.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "PageCodec.h"
#include "ShareLock.h"
#include "SmallDisk.h"
#include "dictionary/Dictionary.h"
#include "dictionary/SchedulingTables.h"
#include "platform/data/Errors.h"
#include "platform/data/Table.h"
#include "platform/data/Upgrade.h"
#include "platform/runtime/Process.h"
#include "repair/RepairRun.h"
#include "repair/Salvage.h"

namespace kr::repair {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using test::ChainedCell;
using test::PageCodec;

constexpr int kPage = 4096;

std::string Text(int64_t row) { return "row " + std::to_string(row) + " " + std::string(90, static_cast<char>('a' + row % 26)); }

sqlite3* Open(const std::string& path, const std::string& password) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    if (!password.empty()) sqlite3_key(db, password.data(), static_cast<int>(password.size()));
    return db;
}

void Exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
}

// A data file as the engine lays one out: two tables with indexes and the
// catalogue.
void MakeFile(const std::string& path, const std::string& password, int rows, int small = 20, int pageSize = 4096) {
    sqlite3* db = Open(path, password);
    if (password.empty()) Exec(db, "PRAGMA page_size = " + std::to_string(pageSize));
    Exec(db, "PRAGMA journal_mode = DELETE");
    Exec(db, "BEGIN");
    Exec(db, "CREATE TABLE __tables(name TEXT PRIMARY KEY COLLATE NOCASE, version INTEGER NOT NULL DEFAULT 0, "
             "layout TEXT NOT NULL DEFAULT '')");
    Exec(db, "CREATE TABLE s(ID INTEGER NOT NULL DEFAULT 0, Description TEXT NOT NULL DEFAULT '')");
    Exec(db, "CREATE UNIQUE INDEX \"s$KeyID\" ON s(ID)");
    Exec(db, "CREATE INDEX \"s$KeyDescription\" ON s(Description COLLATE NOCASE)");
    Exec(db, "CREATE TABLE ToDo(Item TEXT NOT NULL DEFAULT '')");
    Exec(db, "CREATE INDEX \"ToDo$KeyItem\" ON ToDo(Item COLLATE NOCASE) WHERE Item <> ''");
    Exec(db, "INSERT INTO __tables VALUES('s', 11, ''), ('ToDo', 4, '')");
    for (int i = 1; i <= rows; ++i)
        Exec(db, "INSERT INTO s(rowid, ID, Description) VALUES(" + std::to_string(i) + ", " + std::to_string(i) + ", '" +
                     Text(i) + "')");
    for (int i = 1; i <= small; ++i) Exec(db, "INSERT INTO ToDo(Item) VALUES('item " + std::to_string(i) + "')");
    Exec(db, "COMMIT");
    sqlite3_close(db);
}

std::string Integrity(const std::string& path, const std::string& password) {
    sqlite3* db = Open(path, password);
    sqlite3_stmt* st = nullptr;
    std::string out = "cannot read";
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// The rows of s in a file: rowid -> Description, all checked against what
// was written.
std::set<int64_t> RowsOf(const std::string& path, const std::string& password) {
    std::set<int64_t> rows;
    sqlite3* db = Open(path, password);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid, ID, Description FROM s", -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        const int64_t row = sqlite3_column_int64(st, 0);
        EXPECT_EQ(sqlite3_column_int64(st, 1), row);
        EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), Text(row));
        rows.insert(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

uint64_t Varint(const unsigned char* p, int& used) {
    uint64_t v = 0;
    for (used = 1; used <= 9; ++used, ++p) {
        if (used == 9) return (v << 8) | *p;
        v = (v << 7) | (*p & 0x7f);
        if (!(*p & 0x80)) return v;
    }
    return v;
}

// The rowids on a table leaf page of a plain file, or empty when the page
// is something else.
std::vector<int64_t> LeafRows(const std::string& path, int page) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b(kPage);
    in.seekg(static_cast<std::streamoff>(page - 1) * kPage);
    in.read(reinterpret_cast<char*>(b.data()), kPage);
    std::vector<int64_t> rows;
    if (b[0] != 0x0D) return rows;
    const int cells = (b[3] << 8) | b[4];
    for (int c = 0; c < cells; ++c) {
        const int at = (b[static_cast<std::size_t>(8 + 2 * c)] << 8) | b[static_cast<std::size_t>(9 + 2 * c)];
        int used = 0;
        Varint(&b[static_cast<std::size_t>(at)], used);
        int used2 = 0;
        rows.push_back(static_cast<int64_t>(Varint(&b[static_cast<std::size_t>(at + used)], used2)));
    }
    return rows;
}

void Scribble(const std::string& path, int page, int pageSize = kPage) {
    std::mt19937 random(static_cast<unsigned>(page));
    std::vector<char> junk(static_cast<std::size_t>(pageSize));
    for (char& c : junk) c = static_cast<char>(random());
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(page - 1) * pageSize);
    f.write(junk.data(), pageSize);
}

class SalvageTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kr-salvage-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        file_ = (dir_ / "KR97.TPS").string();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    SalvageOptions Options(const std::string& password = "") {
        SalvageOptions o;
        o.source = file_;
        o.sourcePassword = o.targetPassword = password;
        return o;
    }
    fs::path dir_;
    std::string file_;
};

TEST_F(SalvageTest, RandomPageInTheMiddleLosesOnlyItsRows) {
    MakeFile(file_, "", 3000);
    const int pages = static_cast<int>(fs::file_size(file_) / kPage);
    int victim = 0;
    std::vector<int64_t> onPage;
    for (int p = pages / 2; p < pages && onPage.empty(); ++p)
        if (!(onPage = LeafRows(file_, p)).empty()) victim = p;
    ASSERT_GT(victim, 0);
    Scribble(file_, victim);
    const std::string original = [&] {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }();

    const SalvageResult r = SalvageDataFile(Options());
    ASSERT_EQ(r.code, kSalvagePartial) << r.error;
    ASSERT_EQ(r.tables.size(), 2u);
    EXPECT_EQ(r.tables[0].table, "s");
    EXPECT_EQ(r.tables[0].lost, static_cast<int64_t>(onPage.size()));
    EXPECT_EQ(r.tables[0].saved, 3000 - static_cast<int64_t>(onPage.size()));
    EXPECT_EQ(r.tables[1].saved, 20);
    EXPECT_EQ(r.tables[1].lost, 0);
    EXPECT_EQ(Integrity(file_, ""), "ok");
    // Exactly the rows of the damaged page are missing.
    const std::set<int64_t> rows = RowsOf(file_, "");
    EXPECT_EQ(static_cast<int64_t>(rows.size()), r.tables[0].saved);
    for (int64_t row : onPage) EXPECT_FALSE(rows.count(row)) << row;
    // The original is kept byte for byte.
    ASSERT_EQ(r.keptAs, file_ + ".damaged");
    std::ifstream kept(r.keptAs, std::ios::binary);
    std::stringstream ss;
    ss << kept.rdbuf();
    EXPECT_TRUE(ss.str() == original);
    EXPECT_THAT(r.Report(file_), HasSubstr("s: " + std::to_string(r.tables[0].saved) + " records saved, " +
                                           std::to_string(onPage.size()) + " lost"));
}

TEST_F(SalvageTest, ALinkedDataFileIsRepairedWhereItLivesAndTheLinkStays) {
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directories(elsewhere);
    const std::string real = (elsewhere / "KR97.TPS").string();
    MakeFile(real, "", 3000);
    fs::create_symlink(real, file_);
    const int pages = static_cast<int>(fs::file_size(real) / kPage);
    int victim = 0;
    for (int p = pages / 2; p < pages && !victim; ++p)
        if (!LeafRows(real, p).empty()) victim = p;
    ASSERT_GT(victim, 0);
    Scribble(real, victim);

    const SalvageResult r = SalvageDataFile(Options());
    ASSERT_EQ(r.code, kSalvagePartial) << r.error;
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(fs::read_symlink(file_), fs::path(real));
    EXPECT_EQ(Integrity(real, ""), "ok");
    EXPECT_EQ(static_cast<int64_t>(RowsOf(file_, "").size()), r.tables[0].saved);
    // The damaged file is kept beside the one repaired; nothing is left
    // beside the link.
    EXPECT_EQ(r.keptAs, real + ".damaged");
    EXPECT_TRUE(fs::exists(r.keptAs));
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_TRUE(e.path() == file_ || e.path() == elsewhere) << e.path();
}

TEST_F(SalvageTest, RowsUnderADamagedInnerPageAreFoundOnTheirOwnPages) {
    constexpr int kSmallPage = 1024;
    MakeFile(file_, "", 3000, 20, kSmallPage);
    int root = 0;
    {
        sqlite3* db = Open(file_, "");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 's'", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) root = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    // An inner page of the table below its root.
    const int pages = static_cast<int>(fs::file_size(file_) / kSmallPage);
    int inner = 0;
    for (int p = 2; p <= pages && !inner; ++p) {
        std::ifstream in(file_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(p - 1) * kSmallPage);
        if (in.get() == 0x05 && p != root) inner = p;
    }
    ASSERT_GT(inner, 0);
    Scribble(file_, inner, kSmallPage);
    const SalvageResult r = SalvageDataFile(Options());
    EXPECT_EQ(r.code, kSalvageComplete) << r.Report(file_);
    EXPECT_EQ(r.tables[0].saved, 3000);
    EXPECT_EQ(r.tables[0].lost, 0);
    EXPECT_EQ(RowsOf(file_, "").size(), 3000u);
    EXPECT_EQ(Integrity(file_, ""), "ok");
    EXPECT_FALSE(fs::exists(file_ + ".tpsfix-pages"));
}

TEST_F(SalvageTest, TruncatedFileKeepsWhatIsLeftAndCountsIt) {
    MakeFile(file_, "", 3000);
    fs::resize_file(file_, fs::file_size(file_) / 2 / kPage * kPage);
    const SalvageResult r = SalvageDataFile(Options());
    ASSERT_NE(r.code, kSalvageFailed) << r.error;
    EXPECT_EQ(Integrity(file_, ""), "ok");
    const std::set<int64_t> rows = RowsOf(file_, "");
    EXPECT_GT(rows.size(), 0u);
    EXPECT_LT(rows.size(), 3000u);
    EXPECT_EQ(r.tables[0].saved, static_cast<int64_t>(rows.size()));
    EXPECT_LE(r.tables[0].saved + r.tables[0].lost, 3000);
    EXPECT_TRUE(fs::exists(file_ + ".damaged"));
}

TEST_F(SalvageTest, EncryptedDamageIsCountedAndTheResultOpensWithThePassword) {
    MakeFile(file_, "pw", 2000);
    // Encrypted files keep the cipher's page size.
    constexpr int kCipherPage = 1024;
    const int pages = static_cast<int>(fs::file_size(file_) / kCipherPage);
    Scribble(file_, pages / 2, kCipherPage);
    const SalvageResult r = SalvageDataFile(Options("pw"));
    ASSERT_NE(r.code, kSalvageFailed) << r.error;
    EXPECT_EQ(Integrity(file_, "pw"), "ok");
    const std::set<int64_t> rows = RowsOf(file_, "pw");
    // One page went (an inner page of the table here, a leaf at worst):
    // what was saved is what the new file holds, the indexes account for
    // every row, and only rows on the damaged page itself can be lost.
    EXPECT_EQ(r.tables[0].saved, static_cast<int64_t>(rows.size()));
    EXPECT_EQ(r.tables[0].saved + r.tables[0].lost, 2000) << r.Report(file_);
    EXPECT_LE(r.tables[0].lost, 10) << r.Report(file_);
    EXPECT_EQ(r.tables[1].saved, 20);
}

TEST_F(SalvageTest, UnreadableOrBusyFilesAreLeftAsTheyWere) {
    MakeFile(file_, "pw", 50);
    // Wrong password: nothing decrypts.
    SalvageResult r = SalvageDataFile(Options("other"));
    EXPECT_EQ(r.code, kSalvageFailed);
    EXPECT_THAT(r.error, HasSubstr("cannot be read"));
    EXPECT_FALSE(fs::exists(file_ + ".damaged"));

    // Another program has the file open (its share lock).
    const int fd = ::open(file_.c_str(), O_RDWR);
    ASSERT_EQ(test::LockShareByte(fd), 0);
    r = SalvageDataFile(Options("pw"));
    EXPECT_EQ(r.code, kSalvageFailed);
    EXPECT_THAT(r.error, HasSubstr("in use"));
    ::close(fd);
    EXPECT_FALSE(fs::exists(file_ + ".damaged"));
    EXPECT_FALSE(fs::exists(file_ + ".tpsfix-new"));
    EXPECT_EQ(RowsOf(file_, "pw").size(), 50u);
}

// A second connection holds a write transaction on the file: its change is
// not in the file yet, so the repair reads nothing and replaces nothing.
// Once it commits, the repair goes ahead and the change is in the result.
TEST_F(SalvageTest, AFileAnotherConnectionIsWritingIsNotRepaired) {
    MakeFile(file_, "pw", 50);
    sqlite3* writer = Open(file_, "pw");
    Exec(writer, "BEGIN IMMEDIATE");
    Exec(writer, "INSERT INTO ToDo(Item) VALUES('pending')");
    const auto before = fs::file_size(file_);
    SalvageResult r = SalvageDataFile(Options("pw"));
    EXPECT_EQ(r.code, kSalvageFailed);
    EXPECT_THAT(r.error, HasSubstr("in use"));
    EXPECT_FALSE(fs::exists(file_ + ".damaged"));
    EXPECT_FALSE(fs::exists(file_ + ".tpsfix-new"));
    EXPECT_EQ(fs::file_size(file_), before);

    Exec(writer, "COMMIT");
    sqlite3_close(writer);
    r = SalvageDataFile(Options("pw"));
    ASSERT_EQ(r.code, kSalvageComplete) << r.Report(file_);
    sqlite3* db = Open(file_, "pw");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM ToDo WHERE Item = 'pending'", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// A data file in a read-only folder, and one on a disk too small for the
// new file: the failure names the folder, or the full disk, in words.
TEST_F(SalvageTest, AReadOnlyFolderOrAFullDiskIsNamedAsTheCause) {
    MakeFile(file_, "", 6000);
    const auto bytes = fs::file_size(file_);
    {
        test::SmallDisk disk(dir_ / "ro");
        if (!disk.refused().empty()) GTEST_SKIP() << disk.refused();
        const std::string file = (disk.path() / "KR97.TPS").string();
        fs::copy_file(file_, file);
        ASSERT_EQ(disk.MakeReadOnly(), "");
        SalvageOptions o = Options();
        o.source = file;
        const SalvageResult r = SalvageDataFile(o);
        EXPECT_EQ(r.code, kSalvageFailed);
        EXPECT_EQ(r.error, "the new file cannot be made.  The folder " + disk.path().string() + " is read-only.");
    }
    {
        // Room for the data file and half of its copy.
        test::SmallDisk disk(dir_ / "full", std::to_string(bytes * 3 / 2 / 1024 + 16) + "k");
        ASSERT_EQ(disk.refused(), "");
        const std::string file = (disk.path() / "KR97.TPS").string();
        fs::copy_file(file_, file);
        SalvageOptions o = Options();
        o.source = file;
        const SalvageResult r = SalvageDataFile(o);
        EXPECT_EQ(r.code, kSalvageFailed);
        EXPECT_EQ(r.error,
                  "the new file cannot be written.  The disk holding the folder " + disk.path().string() + " is full.");
        EXPECT_FALSE(fs::exists(file + ".tpsfix-new"));
        EXPECT_EQ(RowsOf(file, "").size(), 6000u);
    }
}

TEST_F(SalvageTest, HelperProgramOnAHealthyFileLosesNothing) {
    const fs::path folder = dir_ / "my data.v2";
    fs::create_directory(folder);
    file_ = (folder / "KR97.TPS").string();
    MakeFile(file_, "pw", 300, 7);
    // The example file with the schema, as the repair program writes it.
    fs::copy_file(file_, (folder / "KR97.tpe").string());
    std::vector<std::string> args = FixArguments(file_, "pw");
    args.insert(args.begin(), std::string(KR_BIN_DIR) + "/tpsfix");
    StartOptions o;
    o.wait = true;
    const StartResult started = StartProgramArgs(args, o);
    ASSERT_TRUE(started.ok()) << started.message;
    EXPECT_EQ(started.exitCode, kSalvageComplete);
    std::ifstream report(FixReportName(file_));
    std::stringstream text;
    text << report.rdbuf();
    EXPECT_THAT(text.str(), HasSubstr("Total: 307 records saved, 0 lost"));
    // Nothing was damaged: the kept copy is named for what it is.
    EXPECT_THAT(text.str(), HasSubstr("The file as it was before the repair is kept as " + file_ + ".damaged\n"));
    EXPECT_THAT(text.str(), Not(HasSubstr("damaged file")));
    EXPECT_EQ(Integrity(file_, "pw"), "ok");
    EXPECT_EQ(RowsOf(file_, "pw").size(), 300u);
    EXPECT_TRUE(fs::exists(file_ + ".damaged"));

    // The command line as the repair program writes it.
    std::string error;
    auto parsed = ParseFixCommandLine(FixArguments(file_, "pw"), &error);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->source, file_);
    EXPECT_EQ(parsed->sourcePassword, "pw");
    EXPECT_EQ(parsed->target, "");
    EXPECT_EQ(parsed->targetPassword, "pw");
    EXPECT_EQ(parsed->example, (folder / "KR97.tpe").string());
    EXPECT_TRUE(parsed->keep);
    EXPECT_FALSE(ParseFixCommandLine({"/K"}, &error));
}

TEST_F(SalvageTest, TheHelpersReportIsTheOwnersAloneUnderAnyUmask) {
    MakeFile(file_, "pw", 20);
    std::vector<std::string> args = FixArguments(file_, "pw");
    args.insert(args.begin(), std::string(KR_BIN_DIR) + "/tpsfix");
    StartOptions o;
    o.wait = true;
    const mode_t umask = ::umask(022);  // the helper inherits it
    const StartResult started = StartProgramArgs(args, o);
    ::umask(umask);
    ASSERT_TRUE(started.ok()) << started.message;
    ASSERT_EQ(started.exitCode, kSalvageComplete);
    struct stat st {};
    ASSERT_EQ(::stat(FixReportName(file_).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the report names the data file's tables and folder";
}

TEST_F(SalvageTest, RowsNoIndexListsOnADamagedPageAreNotReportedAsSafe) {
    MakeFile(file_, "", 300);
    // To-do rows with an empty item: its only index leaves them out.
    {
        sqlite3* db = Open(file_, "");
        Exec(db, "BEGIN");
        for (int i = 0; i < 2000; ++i) Exec(db, "INSERT INTO ToDo(Item) VALUES('')");
        Exec(db, "COMMIT");
        sqlite3_close(db);
    }
    // The last table page of the file is one of the to-do table's.
    const int pages = static_cast<int>(fs::file_size(file_) / kPage);
    int victim = 0;
    for (int p = pages; p > 1 && !victim; --p)
        if (LeafRows(file_, p).size() > 100) victim = p;
    ASSERT_GT(victim, 0);
    Scribble(file_, victim);

    const SalvageResult r = SalvageDataFile(Options());
    EXPECT_EQ(r.code, kSalvagePartial) << r.Report(file_);
    EXPECT_GE(r.uncountedPages(), 1);
    EXPECT_THAT(r.Report(file_), HasSubstr(" damaged page"));
    EXPECT_THAT(r.Report(file_), HasSubstr("may be lost"));
    EXPECT_EQ(Integrity(file_, ""), "ok");
}

// Row IDs of a table in a file, read however far the file lets.
std::set<int64_t> RowIds(const std::string& path, const std::string& table) {
    std::set<int64_t> rows;
    sqlite3* db = Open(path, "");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("SELECT rowid FROM " + table).c_str(), -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        rows.insert(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

TEST_F(SalvageTest, ReportNeverCountsBelowWhatDamagedPagesMayHaveTaken) {
    constexpr int kSmallPage = 1024;
    MakeFile(file_, "", 3001, 20, kSmallPage);
    const std::string undamaged = (dir_ / "undamaged.TPS").string();
    fs::copy_file(file_, undamaged);
    // 50 pages past the first third, of the table and of its indexes alike,
    // so the indexes cannot account for every row that went.
    const int pages = static_cast<int>(fs::file_size(file_) / kSmallPage);
    int scribbled = 0;
    for (int p = pages / 3; p < pages && scribbled < 50; p += 7, ++scribbled)
        Scribble(file_, p, kSmallPage);
    ASSERT_EQ(scribbled, 50);

    const SalvageResult r = SalvageDataFile(Options());
    ASSERT_EQ(r.code, kSalvagePartial) << r.error;
    ASSERT_EQ(Integrity(file_, ""), "ok");
    const std::string report = r.Report(file_);
    int64_t goneTotal = 0;
    for (const TableSalvage& t : r.tables) {
        const std::set<int64_t> before = RowIds(undamaged, t.table), after = RowIds(file_, t.table);
        const int64_t gone = static_cast<int64_t>(before.size()) - static_cast<int64_t>(after.size());
        goneTotal += gone;
        EXPECT_EQ(t.saved, static_cast<int64_t>(after.size())) << t.table;
        EXPECT_LE(t.lost, gone) << t.table;
        if (t.table == "s") {
            ASSERT_GT(gone, t.lost) << "the damage must take rows no index lists:\n" << report;
        }
        // More went than the indexes could count: the line must not read as the loss.
        if (gone > t.lost) {
            ASSERT_GT(t.uncountedPages, 0) << t.table << "\n" << report;
        }
        if (t.uncountedPages > 0) {
            EXPECT_THAT(report,
                        HasSubstr(t.table + ": " + std::to_string(t.saved) + " records saved, at least " +
                                  std::to_string(t.lost) + " lost; rows on " +
                                  std::to_string(t.uncountedPages) + " damaged page" +
                                  (t.uncountedPages == 1 ? "" : "s") + " of this table may be lost too\n"));
        } else {
            EXPECT_THAT(report, HasSubstr(t.table + ": " + std::to_string(t.saved) + " records saved, " +
                                          std::to_string(t.lost) + " lost\n"));
        }
    }
    EXPECT_GT(goneTotal, r.lost());
    EXPECT_THAT(report, HasSubstr("Total: " + std::to_string(r.saved()) + " records saved, at least " +
                                  std::to_string(r.lost()) + " lost; rows on " +
                                  std::to_string(r.uncountedPages()) + " damaged pages may be lost too\n"));
}

TEST_F(SalvageTest, RebuiltFileKeepsTheModeAndOnlyRegularFilesAreRead) {
    MakeFile(file_, "pw", 50);
    ASSERT_EQ(::chmod(file_.c_str(), 0600), 0);
    const mode_t umask = ::umask(022);
    SalvageResult r = SalvageDataFile(Options("pw"));
    ::umask(umask);
    ASSERT_EQ(r.code, kSalvageComplete) << r.error;
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "others may not read the rebuilt data file";
    // The kept original is the original file itself, under a second name.
    struct stat kept {};
    ASSERT_EQ(::stat(r.keptAs.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_mode & 07777, 0600u);

    // A pipe named like the data file is refused at once, not waited on.
    const std::string pipe = (dir_ / "pipe.TPS").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto done = std::make_shared<std::promise<SalvageResult>>();
    std::future<SalvageResult> answer = done->get_future();
    SalvageOptions o = Options("pw");
    o.source = pipe;
    std::thread([o, done] { done->set_value(SalvageDataFile(o)); }).detach();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "tpsfix waits on a pipe";
    r = answer.get();
    EXPECT_EQ(r.code, kSalvageFailed);
    EXPECT_THAT(r.error, HasSubstr("not a regular file"));
    // So is a folder.
    fs::create_directory(dir_ / "folder.TPS");
    o.source = (dir_ / "folder.TPS").string();
    EXPECT_EQ(SalvageDataFile(o).code, kSalvageFailed);
}


// A real data file of 3,000 tasks, some with messages longer than a page,
// and the example file the repair program writes for it.
class DamagedSchemaTest : public SalvageTest {
protected:
    void SetUp() override {
        SalvageTest::SetUp();
        previous_ = fs::current_path();
        fs::current_path(dir_);
        DictionaryInitRepairProgram();
        data::Table& t = data::TableOf(ScheduleDef());
        ASSERT_EQ(t.Create(), 0);
        ASSERT_EQ(t.Open(), 0);
        auto& r = t.Rec<Schedule>();
        ASSERT_EQ(data::Logout({&t}), 0);
        for (int i = 1; i <= kTasks; ++i) {
            t.Clear();
            r.ID = i;
            r.Description = "Task " + std::to_string(i);
            r.Command = "run-" + std::to_string(i * 7);
            r.Date = 80000 + i;
            r.Message = MessageOf(i);
            ASSERT_EQ(t.Add(), 0);
        }
        ASSERT_EQ(data::Commit(), 0);
        ASSERT_NE(data::ds_MakeTPE(t), "1");
        t.Close();
        DictionaryKill();
        data::CloseIdleFiles();
        example_ = (dir_ / "KR97.tpe").string();
        ASSERT_TRUE(fs::exists(example_));
    }
    void TearDown() override {
        fs::current_path(previous_);
        SalvageTest::TearDown();
    }
    static std::string MessageOf(int i) {
        return i % 10 == 0 ? std::string(1500 + i % 7, static_cast<char>('a' + i % 26)) : "note " + std::to_string(i);
    }
    // Writes random bytes over the file from `from` to the end of page `to`.
    void Overwrite(std::size_t from, int to) {
        std::mt19937 random(7);
        std::vector<char> junk(static_cast<std::size_t>(to) * 1024 - from);
        for (char& c : junk) c = static_cast<char>(random());
        std::fstream f(file_, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(from));
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    SalvageOptions WithExample() {
        SalvageOptions o = Options(kOwnerPassword);
        o.example = example_;
        o.examplePassword = kOwnerPassword;
        return o;
    }
    static constexpr int kTasks = 3000;
    fs::path previous_;
    std::string example_;
};

TEST_F(DamagedSchemaTest, TheExampleFilesTablesTakeTheRowsReadFromTheDamagedPages) {
    Overwrite(16, 3);
    // SQLite itself can no longer read the file.
    EXPECT_EQ(Integrity(file_, kOwnerPassword), "cannot read");

    const SalvageResult r = SalvageDataFile(WithExample());
    ASSERT_NE(r.code, kSalvageFailed) << r.error;
    EXPECT_TRUE(r.fromPages);
    const std::string report = r.Report(file_);
    // The schedule's SQL table is "s".
    EXPECT_THAT(report, HasSubstr("s: 3000 records saved, 0 lost\n")) << report;
    EXPECT_EQ(r.code, kSalvageComplete) << report;
    EXPECT_THAT(report, HasSubstr("read page by page"));
    EXPECT_EQ(Integrity(file_, kOwnerPassword), "ok");
    EXPECT_TRUE(fs::exists(file_ + ".damaged"));

    // The engine opens the new file and reads every task as it was stored.
    DictionaryInitRepairProgram();
    data::Table& t = data::TableOf(ScheduleDef());
    ASSERT_EQ(t.Open(), 0) << data::LastErrorDisplay();
    EXPECT_EQ(t.Records(), kTasks);
    auto& rec = t.Rec<Schedule>();
    int seen = 0;
    ASSERT_EQ(t.Set(&ScheduleDef().keys.front()), 0);
    while (t.Next() == 0) {
        ++seen;
        const int i = rec.ID;
        ASSERT_EQ(rec.Description.str(), "Task " + std::to_string(i));
        ASSERT_EQ(rec.Command.str(), "run-" + std::to_string(i * 7));
        ASSERT_EQ(rec.Date, 80000 + i);
        ASSERT_EQ(rec.Message, MessageOf(i)) << i;
    }
    EXPECT_EQ(seen, kTasks);
    t.Close();
    DictionaryKill();
    data::CloseIdleFiles();
}

TEST_F(DamagedSchemaTest, LeavesUnderADamagedRootGoToTheTableTheirRowsFitAndLossIsCountedByTheIndexes) {
    int root = 0;
    {
        sqlite3* db = Open(file_, kOwnerPassword);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 's'", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) root = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    ASSERT_GT(root, 3);
    Overwrite(16, 3);
    // The table's root, and one page in the middle of the file: a leaf, an
    // index page or a message's overflow page.
    const int pages = static_cast<int>(fs::file_size(file_) / 1024);
    Scribble(file_, root, 1024);
    Scribble(file_, pages / 2, 1024);

    const SalvageResult r = SalvageDataFile(WithExample());
    ASSERT_NE(r.code, kSalvageFailed) << r.error;
    ASSERT_EQ(r.tables.size(), 1u);
    const TableSalvage& t = r.tables[0];
    EXPECT_EQ(t.saved + t.lost, kTasks) << r.Report(file_);
    EXPECT_GT(t.saved, kTasks - 50);
    EXPECT_EQ(Integrity(file_, kOwnerPassword), "ok");
    sqlite3* db = Open(file_, kOwnerPassword);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*), count(DISTINCT ID), min(ID), max(ID) FROM s", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(st, 0), t.saved);
    EXPECT_EQ(sqlite3_column_int64(st, 1), t.saved);
    EXPECT_GE(sqlite3_column_int64(st, 2), 1);
    EXPECT_LE(sqlite3_column_int64(st, 3), kTasks);
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_THAT(r.Report(file_), HasSubstr("s: " + std::to_string(t.saved) + " records saved, " +
                                           std::to_string(t.lost) + " lost\n"));
}

TEST_F(DamagedSchemaTest, WithoutAnExampleOrWithItsSaltGoneTheFileIsLeftAndTheReasonSaid) {
    Overwrite(16, 3);
    const auto before = fs::file_size(file_);
    SalvageResult r = SalvageDataFile(Options(kOwnerPassword));
    EXPECT_EQ(r.code, kSalvageFailed);
    EXPECT_THAT(r.Report(file_), HasSubstr("an example file of the data file is needed"));
    EXPECT_FALSE(fs::exists(file_ + ".damaged"));

    // The first 16 bytes hold the salt the key is made from.
    Overwrite(0, 1);
    r = SalvageDataFile(WithExample());
    EXPECT_EQ(r.code, kSalvageFailed);
    EXPECT_THAT(r.Report(file_), HasSubstr("the first 16 bytes of the file, which hold the salt"));
    EXPECT_FALSE(fs::exists(file_ + ".damaged"));
    EXPECT_FALSE(fs::exists(file_ + ".tpsfix-new"));
    EXPECT_EQ(fs::file_size(file_), before);
}

// A schema row damaged so that SQLite reads the schema without the table:
// the table's rows are read from its pages, not reported as "0 saved".
TEST_F(DamagedSchemaTest, ATableTheDamagedListDoesNotNameIsReadFromItsPages) {
    {
        sqlite3* db = Open(file_, kOwnerPassword);
        Exec(db, "PRAGMA writable_schema = ON");
        Exec(db, "UPDATE sqlite_master SET sql = NULL WHERE tbl_name = 's'");
        sqlite3_close(db);
    }
    // SQLite reads the schema, and s is not in it (its pages are "never used").
    EXPECT_THAT(Integrity(file_, kOwnerPassword), HasSubstr("is never used"));

    const SalvageResult r = SalvageDataFile(WithExample());
    const std::string report = r.Report(file_);
    ASSERT_NE(r.code, kSalvageFailed) << report;
    EXPECT_FALSE(r.fromPages);
    EXPECT_THAT(report, HasSubstr("s: 3000 records saved"));
    sqlite3* db = Open(file_, kOwnerPassword);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*), count(DISTINCT ID) FROM s", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), kTasks);
    EXPECT_EQ(sqlite3_column_int(st, 1), kTasks);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// When the schema cannot be read, the repair program makes its example from
// its own table definitions, and the file is repaired from it whole.
TEST_F(DamagedSchemaTest, AnExampleMadeFromTheProgramsDefinitionsRepairsAFileWhoseSchemaIsDamaged) {
    fs::remove(example_);
    Overwrite(16, 1);
    DictionaryInitRepairProgram();
    data::Table& t = data::TableOf(ScheduleDef());
    // From the file's own schema it cannot be made.
    EXPECT_EQ(data::ds_MakeTPE(t), "2");
    EXPECT_EQ(data::ds_MakeTPE(t, DictionaryTableDefs()), "0") << data::LastErrorDisplay();
    DictionaryKill();
    data::CloseIdleFiles();
    ASSERT_TRUE(fs::exists(example_));
    struct stat st {};
    ASSERT_EQ(::stat(example_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    const SalvageResult r = SalvageDataFile(WithExample());
    const std::string report = r.Report(file_);
    ASSERT_NE(r.code, kSalvageFailed) << report;
    EXPECT_TRUE(r.fromPages);
    EXPECT_THAT(report, HasSubstr("s: 3000 records saved, 0 lost\n"));
    EXPECT_EQ(r.code, kSalvageComplete) << report;
    EXPECT_EQ(Integrity(file_, kOwnerPassword), "ok");
    // The holidays' table the file never had is in the repaired file, empty.
    DictionaryInitRepairProgram();
    data::Table& s = data::TableOf(ScheduleDef());
    ASSERT_EQ(s.Open(), 0) << data::LastErrorDisplay();
    EXPECT_EQ(s.Records(), kTasks);
    s.Close();
    DictionaryKill();
    data::CloseIdleFiles();
}

// A table whose rows may have been on a damaged page that no index vouches
// for is never given as exact.
TEST_F(DamagedSchemaTest, ATablesLineIsExactOnlyWhenNoDamagedPageCanHaveHeldItsRows) {
    // Sixteen holidays beside the tasks, and the example made again with them.
    DictionaryInitRepairProgram();
    {
        data::Table& h = data::TableOf(HolidaysDef());
        ASSERT_EQ(h.Create(), 0);
        ASSERT_EQ(h.Open(), 0);
        auto& r = h.Rec<Holidays>();
        for (int i = 1; i <= 16; ++i) {
            h.Clear();
            r.HolidayDate = 80000 + i * 3;
            r.Holiday = "Holiday " + std::to_string(i);
            ASSERT_EQ(h.Add(), 0) << data::LastErrorDisplay();
        }
        ASSERT_EQ(data::ds_MakeTPE(h), "0");
        h.Close();
    }
    DictionaryKill();
    data::CloseIdleFiles();
    // The holidays' table and its keys are small: one page each.
    std::vector<int> holidayPages;
    std::string holidays;
    {
        sqlite3* db = Open(file_, kOwnerPassword);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT rootpage, tbl_name FROM sqlite_master WHERE tbl_name IN "
                               "(SELECT tbl_name FROM sqlite_master WHERE type = 'table' AND sql LIKE '%HolidayType%')",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            holidayPages.push_back(sqlite3_column_int(st, 0));
            holidays = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    ASSERT_GE(holidayPages.size(), 2u);
    {
        // Their rows in the schema name another table now: no root of theirs
        // is found, as when the schema's page that held them is damaged.
        sqlite3* db = Open(file_, kOwnerPassword);
        Exec(db, "PRAGMA writable_schema = ON");
        Exec(db, "UPDATE sqlite_master SET name = 'X' || substr(name, 2), tbl_name = 'X' || substr(tbl_name, 2) "
                 "WHERE tbl_name = '" + holidays + "'");
        sqlite3_close(db);
    }
    Overwrite(16, 3);
    for (int page : holidayPages) Scribble(file_, page, 1024);

    const SalvageResult r = SalvageDataFile(WithExample());
    const std::string report = r.Report(file_);
    ASSERT_NE(r.code, kSalvageFailed) << report;
    EXPECT_EQ(r.code, kSalvagePartial) << report;
    // Sixteen holidays gone: not "0 lost".
    EXPECT_THAT(report, Not(HasSubstr(holidays + ": 0 records saved, 0 lost\n")));
    EXPECT_THAT(report, HasSubstr(holidays + ": 0 records saved, at least 0 lost; rows on ")) << report;
    // The tasks' key was read whole: their line is exact and right.
    EXPECT_THAT(report, HasSubstr("s: 3000 records saved, 0 lost\n")) << report;
}

// What a repaired file holds of the tasks: every row, and the rows whose
// fields are all as they were written.
struct TasksHeld {
    int64_t rows = 0, asWritten = 0;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class RowsOfDamagedPagesTest : public DamagedSchemaTest {
protected:
    TasksHeld Held() const {
        TasksHeld held;
        sqlite3* db = Open(file_, kOwnerPassword);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT ID, Description, Command, Date, Message FROM s", -1, &st, nullptr),
                  SQLITE_OK);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            ++held.rows;
            const int i = sqlite3_column_int(st, 0);
            auto text = [&](int c) {
                const auto* t = static_cast<const char*>(sqlite3_column_blob(st, c));
                return std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
            };
            if (text(1) == "Task " + std::to_string(i) && text(2) == "run-" + std::to_string(i * 7) &&
                sqlite3_column_int(st, 3) == 80000 + i && text(4) == MessageOf(i))
                ++held.asWritten;
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return held;
    }
    // The promises of any repair of the tasks: a row counted saved is a row
    // as it was written, the rows kept beyond those are the damaged ones,
    // and the line adds up to the 3,000 the file held (never over when it
    // says "at least").
    void ExpectSoundCounts(const SalvageResult& r, const std::string& what) {
        const std::string report = r.Report(file_);
        ASSERT_NE(r.code, kSalvageFailed) << what << ": " << report;
        ASSERT_FALSE(r.tables.empty());
        const TableSalvage& t = r.tables[0];
        ASSERT_EQ(t.table, "s");
        const TasksHeld held = Held();
        EXPECT_LE(t.saved, held.asWritten) << what << ": rows counted saved that are not as written\n" << report;
        EXPECT_EQ(t.saved + t.damaged, held.rows) << what << "\n" << report;
        EXPECT_LE(held.rows - held.asWritten, t.damaged) << what << "\n" << report;
        if (t.uncountedPages == 0) {
            EXPECT_EQ(t.saved + t.lost, kTasks) << what << "\n" << report;
        } else {
            EXPECT_LE(t.saved + t.lost, kTasks) << what << "\n" << report;
        }
        if (t.damaged > 0) {
            EXPECT_THAT(report, HasSubstr("s: " + std::to_string(t.damaged) + " of the lost record")) << report;
        }
        EXPECT_EQ(Integrity(file_, kOwnerPassword), "ok") << what;
    }
    // The cells of the tasks whose messages run over one overflow page, on
    // leaves past the first three pages.
    std::vector<ChainedCell> TaskChains(const PageCodec& codec) const {
        std::vector<ChainedCell> out;
        for (const ChainedCell& c : ChainedCells(codec)) {
            if (c.page <= 3 || c.local.find("CREATE") != std::string::npos) continue;
            const std::vector<unsigned char> first = codec.Read(static_cast<int>(c.first));
            if (!first.empty() && test::Be32At(first, 0) == 0) out.push_back(c);
        }
        return out;
    }
};

// The schema row of the tasks' table damaged as SQLite still reads the list
// of tables past it: its CREATE text's overflow chain loops back on itself
// (a page written again with a valid check). The list names the table, but
// its definition cannot be used: the table is read from its pages, and
// without an example file to tell its columns the file is left as it was.
TEST_F(RowsOfDamagedPagesTest, ATableTheListNamesButCannotUseIsReadFromItsPagesOrTheFileIsLeft) {
    ASSERT_TRUE(test::LoopTheLongCreateText(PageCodec(file_, kOwnerPassword)));
    {
        // SQLite reads the list to its end, and cannot read the table.
        sqlite3* db = Open(file_, kOwnerPassword);
        Exec(db, "PRAGMA writable_schema = ON");
        EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_NE(sqlite3_exec(db, "SELECT count(*) FROM s", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const std::string damaged = ReadAll(file_);

    SalvageResult r = SalvageDataFile(Options(kOwnerPassword));
    EXPECT_EQ(r.code, kSalvageFailed) << r.Report(file_);
    EXPECT_THAT(r.Report(file_), HasSubstr("names s but its definition cannot be read"));
    EXPECT_EQ(ReadAll(file_), damaged);
    EXPECT_FALSE(fs::exists(file_ + ".damaged"));

    r = SalvageDataFile(WithExample());
    const std::string report = r.Report(file_);
    EXPECT_THAT(report, HasSubstr("s: 3000 records saved, 0 lost\n")) << report;
    EXPECT_EQ(r.code, kSalvageComplete) << report;
    EXPECT_EQ(Held().asWritten, kTasks);
    EXPECT_EQ(Integrity(file_, kOwnerPassword), "ok");
}

// Random bytes over every 25th page of an encrypted file whose list of
// tables is sound, and the file cut in half or 500 bytes short of its last
// page: SQLite reads a page that fails its check as zeros, so a message
// would come back with a page of NUL bytes. Those rows are kept as read,
// named, and counted lost, never saved.
TEST_F(RowsOfDamagedPagesTest, RowsReadFromPagesThatFailTheirCheckAreKeptButNeverCountedSaved) {
    const std::string whole = ReadAll(file_);
    const int64_t size = static_cast<int64_t>(whole.size());
    struct Damage {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Damage> damages = {
        {"every 25th page",
         [&] {
             for (int p = 25; p <= size / 1024; p += 25) Scribble(file_, p, 1024);
         }},
        {"cut in half", [&] { fs::resize_file(file_, static_cast<uintmax_t>(size / 2 / 1024 * 1024)); }},
        {"500 bytes short", [&] { fs::resize_file(file_, static_cast<uintmax_t>(size - 500)); }},
    };
    int64_t damagedRows = 0;
    for (const Damage& d : damages) {
        WriteAll(file_, whole);
        std::error_code ec;
        fs::remove(file_ + ".damaged", ec);
        d.apply();
        {
            // The list of tables stays readable: SQLite reads the file.
            sqlite3* db = Open(file_, kOwnerPassword);
            Exec(db, "PRAGMA writable_schema = ON");
            EXPECT_EQ(sqlite3_exec(db, "SELECT * FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK) << d.what;
            sqlite3_close(db);
        }
        const SalvageResult r = SalvageDataFile(WithExample());
        EXPECT_EQ(r.code, kSalvagePartial) << d.what << "\n" << r.Report(file_);
        ExpectSoundCounts(r, d.what);
        if (!r.tables.empty()) damagedRows += r.tables[0].damaged;
    }
    // Messages whose overflow page was damaged were read, and kept.
    EXPECT_GT(damagedRows, 0);
}

// A message's overflow link bent into another message's chain of the same
// length, on a leaf written again with a valid check (a stale page): both
// rows are damaged, whether SQLite reads the table or the page reader does.
TEST_F(RowsOfDamagedPagesTest, AChainRunningIntoAnotherRowsChainMakesBothRowsDamagedOnBothPaths) {
    {
        const PageCodec codec(file_, kOwnerPassword);
        const std::vector<ChainedCell> chains = TaskChains(codec);
        ASSERT_GE(chains.size(), 2u);
        const ChainedCell& bent = chains[chains.size() / 2];
        const ChainedCell& other = chains[chains.size() / 2 + 1];
        std::vector<unsigned char> leaf = codec.Read(bent.page);
        test::PutBe32(leaf, bent.link, other.first);
        codec.Write(bent.page, leaf);
    }
    const std::string damaged = ReadAll(file_);

    // SQLite reads the file.
    SalvageResult r = SalvageDataFile(Options(kOwnerPassword));
    std::string report = r.Report(file_);
    EXPECT_THAT(report, HasSubstr("s: 2998 records saved, 2 lost\n")) << report;
    EXPECT_THAT(report, HasSubstr("s: 2 of the lost records were read from damaged pages")) << report;
    EXPECT_EQ(r.code, kSalvagePartial);
    ExpectSoundCounts(r, "read by SQLite");

    // The page reader reads it: its first pages are gone too.
    WriteAll(file_, damaged);
    fs::remove(file_ + ".damaged");
    Overwrite(16, 3);
    r = SalvageDataFile(WithExample());
    report = r.Report(file_);
    EXPECT_TRUE(r.fromPages);
    EXPECT_THAT(report, HasSubstr("s: 2998 records saved, 2 lost\n")) << report;
    EXPECT_EQ(r.code, kSalvagePartial);
    ExpectSoundCounts(r, "read page by page");
}

// A plain file of 1024-byte pages whose every tenth task's text runs over
// overflow pages, and an example file of the same tables.
class OverflowPagesTest : public SalvageTest {
protected:
    static constexpr int kRows = 200;
    static constexpr int kSmallPage = 1024;
    void SetUp() override {
        SalvageTest::SetUp();
        MakeFile(file_, "", kRows, 20, kSmallPage);
        sqlite3* db = Open(file_, "");
        for (int i = 10; i <= kRows; i += 10)
            Exec(db, "UPDATE s SET Description = '" + Long(i) + "' WHERE rowid = " + std::to_string(i));
        sqlite3_close(db);
        example_ = (dir_ / "KR97.tpe").string();
        MakeFile(example_, "", 0, 0, kSmallPage);
    }
    static std::string Long(int64_t row) {
        return "long " + std::to_string(row) + " " + std::string(1500, static_cast<char>('a' + row % 26));
    }
    static std::string Expected(int64_t row) { return row % 10 == 0 ? Long(row) : Text(row); }

    std::vector<unsigned char> Page(int page) const {
        std::ifstream in(file_, std::ios::binary);
        std::vector<unsigned char> b(kSmallPage);
        in.seekg(static_cast<std::streamoff>(page - 1) * kSmallPage);
        in.read(reinterpret_cast<char*>(b.data()), kSmallPage);
        return b;
    }
    void Put(int page, int at, const std::vector<unsigned char>& bytes) const {
        std::fstream f(file_, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(page - 1) * kSmallPage + at);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    int Pages() const { return static_cast<int>(fs::file_size(file_) / kSmallPage); }
    static std::vector<unsigned char> Be32(uint32_t v) {
        return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    }

    // Where a row's cell is on its table leaf: page, the cell's offset, and
    // the offset of its first overflow link (0 when it has none).
    struct CellAt {
        int page = 0, at = 0, link = 0;
    };
    CellAt FindCell(int64_t rowid) const {
        for (int p = 2; p <= Pages(); ++p) {
            const std::vector<unsigned char> b = Page(p);
            if (b[0] != 0x0D) continue;
            const int cells = (b[3] << 8) | b[4];
            for (int c = 0; c < cells; ++c) {
                const int at = (b[static_cast<std::size_t>(8 + 2 * c)] << 8) | b[static_cast<std::size_t>(9 + 2 * c)];
                int used = 0, used2 = 0;
                const auto size = static_cast<int64_t>(Varint(&b[static_cast<std::size_t>(at)], used));
                const auto row = static_cast<int64_t>(Varint(&b[static_cast<std::size_t>(at + used)], used2));
                if (row != rowid || size < 64) continue;  // ToDo's short rows have rowids too
                // SQLite's split of a table leaf's payload.
                const int64_t u = kSmallPage, maxLocal = u - 35, minLocal = (u - 12) * 32 / 255 - 23;
                int64_t local = size;
                if (size > maxLocal) {
                    const int64_t k = minLocal + (size - minLocal) % (u - 4);
                    local = k <= maxLocal ? k : minLocal;
                }
                return {p, at, local < size ? static_cast<int>(at + used + used2 + local) : 0};
            }
        }
        return {};
    }
    SalvageOptions WithExample() {
        SalvageOptions o = Options();
        o.example = example_;
        return o;
    }
    // The rows of s in the new file, each checked whole.
    std::set<int64_t> SavedWhole() {
        std::set<int64_t> rows;
        sqlite3* db = Open(file_, "");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT rowid, ID, Description FROM s", -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            const int64_t row = sqlite3_column_int64(st, 0);
            EXPECT_EQ(sqlite3_column_int64(st, 1), row);
            const auto* t = static_cast<const char*>(sqlite3_column_blob(st, 2));
            EXPECT_EQ(std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 2))), Expected(row))
                << "row " << row << " was saved with text that is not its own";
            rows.insert(row);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return rows;
    }
    std::string example_;
};

// Links of overflow chains bent into the first page, into a table leaf, out
// of the file and back onto themselves, in a file whose schema is gone: the
// four rows are counted lost, none is saved with text from elsewhere, and
// every other row comes back whole.
TEST_F(OverflowPagesTest, AChainOutOfTheOverflowPagesSavesNoPartOfItsRowAndCountsItLost) {
    const CellAt r20 = FindCell(20), r40 = FindCell(40), r60 = FindCell(60), r80 = FindCell(80), r41 = FindCell(41);
    ASSERT_NE(r20.link, 0);
    ASSERT_NE(r40.link, 0);
    ASSERT_NE(r60.link, 0);
    ASSERT_NE(r80.link, 0);
    ASSERT_NE(r41.page, 0);
    Put(r20.page, r20.link, Be32(1));
    Put(r40.page, r40.link, Be32(static_cast<uint32_t>(r41.page)));
    Put(r60.page, r60.link, Be32(static_cast<uint32_t>(Pages() + 7)));
    {
        const std::vector<unsigned char> b = Page(r80.page);
        const uint32_t first = (uint32_t(b[static_cast<std::size_t>(r80.link)]) << 24) |
                               (uint32_t(b[static_cast<std::size_t>(r80.link + 1)]) << 16) |
                               (uint32_t(b[static_cast<std::size_t>(r80.link + 2)]) << 8) |
                               b[static_cast<std::size_t>(r80.link + 3)];
        Put(static_cast<int>(first), 0, Be32(first));  // the chain's first page links to itself
    }
    Scribble(file_, 1, kSmallPage);  // the schema: read page by page

    const SalvageResult r = SalvageDataFile(WithExample());
    const std::string report = r.Report(file_);
    ASSERT_NE(r.code, kSalvageFailed) << report;
    EXPECT_TRUE(r.fromPages);
    EXPECT_EQ(r.code, kSalvagePartial);
    EXPECT_THAT(report, HasSubstr("s: 196 records saved, 4 lost\n"));
    const std::set<int64_t> saved = SavedWhole();
    EXPECT_EQ(saved.size(), 196u);
    for (int64_t row : {20, 40, 60, 80}) EXPECT_FALSE(saved.count(row)) << row;
}

// A file cut in the last page of a chain: SQLite reads past the end as
// zeros. The row is lost, not saved with its text cut.
TEST_F(OverflowPagesTest, AChainCutByTheEndOfTheFileSavesNoPartOfItsRow) {
    const CellAt last = FindCell(kRows);
    ASSERT_NE(last.link, 0);
    // Its chain's pages are the last of the file (written by the last update).
    fs::resize_file(file_, fs::file_size(file_) - kSmallPage / 2);

    const SalvageResult r = SalvageDataFile(WithExample());
    const std::string report = r.Report(file_);
    ASSERT_NE(r.code, kSalvageFailed) << report;
    EXPECT_EQ(r.code, kSalvagePartial) << report;
    const std::set<int64_t> saved = SavedWhole();
    EXPECT_FALSE(saved.count(kRows));
    EXPECT_THAT(report, HasSubstr("s: " + std::to_string(saved.size()) + " records saved, " +
                                  std::to_string(kRows - saved.size()) + " lost"));
}

// A plain file's pages carry no check: a leaf overwritten with random bytes
// next to the lost schema is a damaged page all the same, and the line of
// the table whose rows it may have held says "at least".
TEST_F(OverflowPagesTest, AGarbledPageOfAPlainFileIsCountedAsDamaged) {
    const CellAt r41 = FindCell(41);
    ASSERT_NE(r41.page, 0);
    Scribble(file_, 1, kSmallPage);
    Scribble(file_, r41.page, kSmallPage);

    const SalvageResult r = SalvageDataFile(WithExample());
    const std::string report = r.Report(file_);
    ASSERT_NE(r.code, kSalvageFailed) << report;
    EXPECT_EQ(r.code, kSalvagePartial) << report;
    const std::set<int64_t> saved = SavedWhole();
    EXPECT_FALSE(saved.count(41));
    EXPECT_THAT(report, HasSubstr("s: " + std::to_string(saved.size()) + " records saved, at least 0 lost; rows on 1 "
                                  "damaged page may be lost too\n"));
}

// A cell whose payload size is nine 0xFF bytes (a size past any page): the
// helper program reports and gives its code, as for any damage.
TEST_F(OverflowPagesTest, ASizeNoPageCanHoldEndsNeitherTheHelperNorItsReport) {
    const CellAt r30 = FindCell(30);
    ASSERT_NE(r30.page, 0);
    Put(r30.page, r30.at, std::vector<unsigned char>(9, 0xFF));
    Scribble(file_, 1, kSmallPage);
    std::vector<std::string> args = FixArguments(file_, "");
    args.insert(args.begin(), std::string(KR_BIN_DIR) + "/tpsfix");
    StartOptions o;
    o.wait = true;
    const StartResult started = StartProgramArgs(args, o);
    ASSERT_TRUE(started.ok()) << started.message;
    EXPECT_EQ(started.exitCode, kSalvagePartial);
    std::ifstream in(FixReportName(file_));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_THAT(text.str(), HasSubstr("s: 199 records saved, 1 lost\n"));
    EXPECT_FALSE(SavedWhole().count(30));
}

// The work file is a full copy of the data file: owner-only from the moment
// it is made, with its journal, under a umask that lets others read.
TEST_F(SalvageTest, TheWorkFileAndItsJournalAreNeverReadableByOthers) {
    MakeFile(file_, "", 30000);
    ASSERT_EQ(::chmod(file_.c_str(), 0600), 0);
    const std::string work = file_ + ".tpsfix-new";
    std::atomic<bool> done{false};
    std::set<std::string> open;  // files seen readable by others, with their modes
    int seen = 0;
    std::thread watch([&] {
        while (!done) {
            for (const std::string& f : {work, work + "-journal"}) {
                struct stat st {};
                if (::stat(f.c_str(), &st) != 0) continue;
                ++seen;
                if (st.st_mode & 0077) open.insert(f + " " + std::to_string(st.st_mode & 0777));
            }
        }
    });
    const mode_t umask = ::umask(022);
    const SalvageResult r = SalvageDataFile(Options());
    ::umask(umask);
    done = true;
    watch.join();
    ASSERT_EQ(r.code, kSalvageComplete) << r.error;
    EXPECT_GT(seen, 0) << "the work file was never seen";
    EXPECT_TRUE(open.empty()) << *open.begin();
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace kr::repair
