// VXWBack restoring archives that other programs made: only the data files
// are written, the other members are named and left out, an archive without
// a data file is refused with nothing written; and a restore asked to end
// (SIGTERM) while it checks the restored data file stops the check and ends
// by its own path, leaving no work folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "backup/Launcher.h"
#include "dictionary/SchedulingTables.h"
#include "platform/data/Table.h"

namespace kr::backup {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kBin = KR_BIN_DIR;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

template <typename F>
bool WaitFor(F f, int ms = 60000) {
    for (int i = 0; i < ms / 10; ++i) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return f();
}

// Every file of a folder with the hash of its bytes, the launcher's own INI
// left out.
std::map<std::string, size_t> Files(const fs::path& folder) {
    std::map<std::string, size_t> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != "VXWBack.INI")
            out[e.path().filename().string()] = std::hash<std::string>{}(Slurp(e.path()));
    return out;
}

class ForeignArchiveE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kr-foreign-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "home");
        data_ = dir_ / "data";
        MakeDataFile(data_);
        std::ofstream(data_ / "POSITION.INI") << "[Main]\r\nX=10\r\n";
        std::ofstream(data_ / "KR98Evnt.LOG") << "the event log as it was\r\n";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A data file of the program (its settings table) in a new folder.
    static void MakeDataFile(const fs::path& folder) {
        fs::create_directories(folder);
        fs::path here = fs::current_path();
        fs::current_path(folder);
        ASSERT_EQ(data::TableOf(ConfigurationDef()).Create(), 0);
        data::CloseIdleFiles();
        fs::current_path(here);
    }
    // An archive made by Python's zipfile: `body` adds the members to `z`.
    void Zip(const fs::path& archive, const std::string& body) {
        QProcess p;
        p.start("python3", {"-c", QString::fromStdString("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n" +
                                                         body + "\nz.close()\n"),
                            QString::fromStdString(archive.string())});
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    QProcessEnvironment Env() {
        std::ofstream(dir_ / "vxw.txt", std::ios::trunc) << "";
        std::error_code ec;
        fs::remove(dir_ / "vxw.txt.log", ec);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", QString::fromStdString((dir_ / "home").string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir_ / "config").string()));
        env.insert("KR_TEST_RESPONSES", QString::fromStdString((dir_ / "vxw.txt").string()));
        env.remove("LD_PRELOAD");
        return env;
    }
    // Runs "VXWBack RESTORE=<archive>" in the data folder; its exit code,
    // its standard error in err_ and its boxes in Boxes().
    int Restore(const fs::path& archive) {
        QProcess p;
        p.setProcessEnvironment(Env());
        p.setWorkingDirectory(QString::fromStdString(data_.string()));
        p.start(QString::fromStdString(kBin + "/VXWBack"), {QString::fromStdString("RESTORE=" + archive.string())});
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        err_ = p.readAllStandardError().toStdString();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    std::string Boxes() { return Slurp(dir_ / "vxw.txt.log"); }

    fs::path dir_, data_;
    std::string err_;
};

TEST_F(ForeignArchiveE2ETest, AnArchiveWithoutADataFileIsRefusedWithNothingWritten) {
    const std::map<std::string, size_t> before = Files(data_);
    struct Case {
        std::string what, body, named;
    };
    const std::vector<Case> cases = {
        {"three text files", "for n in ('a.txt', 'b.txt', 'c.txt'): z.writestr(n, 'text of ' + n)", "a.txt, b.txt, c.txt"},
        {"the window positions and the event log",
         "z.writestr('POSITION.INI', '[Main]\\r\\nX=999\\r\\n')\nz.writestr('KR98Evnt.LOG', 'another log\\r\\n')",
         "POSITION.INI, KR98Evnt.LOG"},
        {"a folder named as the data file", "z.writestr(zipfile.ZipInfo('KR97.TPS/'), '')", "KR97.TPS/"},
        // More members than 16 bits count: the count is not taken for an
        // error code, and none of them is written.
        {"40,000 empty members", "for i in range(40000): z.writestr('e%05d.txt' % i, '')",
         "e00000.txt, e00001.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path archive = dir_ / "foreign.zip";
        fs::remove(archive);
        Zip(archive, c.body);
        EXPECT_EQ(Restore(archive), 1) << err_;
        EXPECT_THAT(Boxes(), HasSubstr("Restore Failed\tThe archive holds no data file (a name ending in .TPS): " +
                                       c.named));
        EXPECT_THAT(Boxes(), HasSubstr("Nothing was restored."));
        EXPECT_THAT(Boxes(), Not(HasSubstr("Error -"))) << "no library error: the restore refused it";
        EXPECT_EQ(Files(data_), before) << "nothing written, nothing replaced";
    }
}

TEST_F(ForeignArchiveE2ETest, ARestoreWritesTheDataFilesAndNamesTheMembersItLeavesOut) {
    const fs::path other = dir_ / "other";
    MakeDataFile(other);
    const std::string restored = Slurp(other / "KR97.TPS");
    ASSERT_FALSE(restored == Slurp(data_ / "KR97.TPS"));
    const fs::path archive = dir_ / "mixed.zip";
    Zip(archive, "z.write('" + (other / "KR97.TPS").string() +
                     "', 'backup/KR97.TPS')\n"
                     "z.writestr('POSITION.INI', '[Main]\\r\\nX=999\\r\\n')\n"
                     "z.writestr('KR98Evnt.LOG', 'another log\\r\\n')\n"
                     "z.writestr(zipfile.ZipInfo('backup/'), '')\n"
                     "z.writestr('.hidden.TPS', 'not a data file of a backup')");
    const std::string positions = Slurp(data_ / "POSITION.INI");
    const std::string log = Slurp(data_ / "KR98Evnt.LOG");

    EXPECT_EQ(Restore(archive), 0) << err_ << Boxes();
    EXPECT_TRUE(Slurp(data_ / "KR97.TPS") == restored) << "the data file is the archive's";
    EXPECT_TRUE(fs::exists(data_ / "KR97.TPS.old"));
    EXPECT_EQ(Slurp(data_ / "POSITION.INI"), positions);
    EXPECT_EQ(Slurp(data_ / "KR98Evnt.LOG"), log);
    EXPECT_FALSE(fs::exists(data_ / ".hidden.TPS"));
    EXPECT_FALSE(fs::exists(data_ / "backup"));
    // Unattended: no box for a restore that worked, the left-out members on
    // standard error.
    EXPECT_THAT(err_, HasSubstr("Not restored, as they are no data files: POSITION.INI, KR98Evnt.LOG, .hidden.TPS."));
    EXPECT_EQ(Boxes(), "");
}

TEST_F(ForeignArchiveE2ETest, SigtermWhileTheRestoredDataFileIsCheckedEndsTheRestoreLeavingNothing) {
    // A data file whose check takes a second or more: many rows, two indexes.
    const fs::path big = dir_ / "big";
    fs::create_directories(big);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((big / "BIG.TPS").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE t(id INTEGER PRIMARY KEY, b TEXT, c TEXT);"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600000) "
                               "INSERT INTO t SELECT i, hex(randomblob(8)), hex(randomblob(8)) FROM n;"
                               "CREATE INDEX ib ON t(b); CREATE INDEX ic ON t(c);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const fs::path archive = dir_ / "big.zip";
    Zip(archive, "z.write('" + (big / "BIG.TPS").string() + "', 'BIG.TPS')");
    const std::map<std::string, size_t> before = Files(data_);

    QProcess p;
    p.setProcessEnvironment(Env());
    p.setWorkingDirectory(QString::fromStdString(data_.string()));
    p.start(QString::fromStdString(kBin + "/VXWBack"), {QString::fromStdString("RESTORE=" + archive.string())});
    ASSERT_TRUE(p.waitForStarted());
    // Extracted whole into the work folder: the check runs now.
    auto checking = [&] {
        for (const auto& e : fs::directory_iterator(data_)) {
            std::error_code ec;
            if (e.path().filename().string().rfind(".vxwrestore-", 0) == 0 &&
                fs::is_regular_file(e.path() / "BIG.TPS", ec))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitFor(checking, 300000)) << p.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string err = p.readAllStandardError().toStdString();
    // Its own end (not the fallback's SIGALRM), as a restore that failed.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(p.exitCode(), 1) << err;
    for (const auto& e : fs::directory_iterator(data_))
        EXPECT_NE(e.path().filename().string().rfind(".vxwrestore-", 0), 0u) << e.path() << " left";
    EXPECT_EQ(Files(data_), before) << "nothing restored";
}

}  // namespace
}  // namespace kr::backup
