// The built KR98 on a data file whose settings table cannot be opened, its
// boxes real windows on the test's X display: the box of the failure is the
// only one, and what it names is the error that happened.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "dictionary/SchedulingTables.h"
#include "../support/ProgramRun.h"
#include "../support/SmallDisk.h"
#include "../desktop/ProgramDesktop.h"

namespace kr::test {
namespace {

namespace fs = std::filesystem;

bool Sql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK;
    if (ok) {
        sqlite3_key(db, kOwnerPassword, static_cast<int>(std::strlen(kOwnerPassword)));
        sqlite3_busy_timeout(db, 10000);
        ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(db);
    return ok;
}

std::string FirstIndexOf(const fs::path& file, const std::string& table) {
    sqlite3* db = nullptr;
    std::string name;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        sqlite3_key(db, kOwnerPassword, static_cast<int>(std::strlen(kOwnerPassword)));
        sqlite3_stmt* st = nullptr;
        const std::string sql =
            "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='" + table + "' ORDER BY name";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return name;
}

class StartupBoxesE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        x_ = std::make_unique<TestDisplay>();
        if (!x_->d()) GTEST_SKIP() << "the X server did not answer";
    }

    // A data folder with the data file KR98 makes at its first start.
    fs::path DataFolder(const std::string& name) {
        const fs::path folder = tmp_ / name;
        fs::create_directories(folder);
        ProgramRun kr98;
        kr98.Prepare(tmp_.path(), "offscreen");
        kr98.SetWorkingFolder(folder);
        std::ofstream(tmp_ / (name + ".answers")) << "folder " << folder.string() << "\n";
        kr98.SetResponses(tmp_ / (name + ".answers"));
        kr98.SetEnv("KR_TEST_EXIT_AFTER_STARTUP", "1");
        EXPECT_TRUE(kr98.Start());
        EXPECT_TRUE(kr98.WaitForEnd(60000)) << kr98.Said();
        EXPECT_TRUE(fs::exists(folder / "KR97.TPS")) << kr98.Said();
        return folder;
    }

    Window WaitForWindow(ProgramRun& run, const std::string& title, int ms = 30000) {
        WaitUntil([&] { return FindTitled(x_->d(), title, run.pid()) != 0 || !run.Running(); }, ms);
        return FindTitled(x_->d(), title, run.pid());
    }

    // Watches the program's windows for a while, with its start-up box
    // open: the cycle's checks come round every four seconds once its timer
    // runs. Returns the first other box that opened.
    std::string OtherBoxWhileOpen(ProgramRun& run, const std::string& box) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
        while (std::chrono::steady_clock::now() < until && run.Running()) {
            for (const char* other : {"Warning", "Missed Task", "Confirm Task"})
                if (FindTitled(x_->d(), other, run.pid())) return other;
            if (!FindTitled(x_->d(), box, run.pid())) return "(the box went)";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }

    TemporaryFolder tmp_{"kr-startupboxes"};
    std::unique_ptr<TestDisplay> x_;
};

// The settings table of a newer layout than this program's: "Upgrade
// Error" alone, and the text on the clipboard and in KR98Upgrade.txt names
// that error.
TEST_F(StartupBoxesE2ETest, UpgradeErrorIsTheOnlyBoxAndNamesTheErrorThatHappened) {
    const fs::path folder = DataFolder("upgrade");
    ASSERT_TRUE(Sql(folder / "KR97.TPS", "UPDATE __tables SET version = 99 WHERE name = 'CF'"));
    ProgramRun run("KR98");
    run.Prepare(tmp_.path(), "xcb");
    run.SetWorkingFolder(folder);
    ASSERT_TRUE(run.Start()) << run.Said();

    const Window box = WaitForWindow(run, "Upgrade Error");
    ASSERT_NE(box, 0u) << run.Said() << WindowTree(x_->d());
    EXPECT_EQ(OtherBoxWhileOpen(run, "Upgrade Error"), "") << WindowTree(x_->d());
    SendKeyTo(box, 0, XK_Return);

    const Window assistant = WaitForWindow(run, "Assistant");
    ASSERT_NE(assistant, 0u) << run.Said() << WindowTree(x_->d());
    const std::string details = ReadText(folder / "KR98Upgrade.txt");
    EXPECT_EQ(details.rfind("\r\nError:  ", 0), 0u) << details;
    EXPECT_EQ(details.find("No Error"), std::string::npos) << details;
    EXPECT_NE(details.find("Invalid Record Declaration"), std::string::npos) << details;
    EXPECT_NE(details.find("\r\nPath:  "), std::string::npos) << details;
    run.Stop();
}

// A key of the settings table gone: "Invalid Key" alone while it waits for
// the answer.
TEST_F(StartupBoxesE2ETest, InvalidKeyOfTheSettingsIsTheOnlyBoxWhileItWaits) {
    const fs::path folder = DataFolder("key");
    const std::string index = FirstIndexOf(folder / "KR97.TPS", "CF");
    ASSERT_FALSE(index.empty());
    ASSERT_TRUE(Sql(folder / "KR97.TPS", "DROP INDEX \"" + index + "\""));
    ProgramRun run("KR98");
    run.Prepare(tmp_.path(), "xcb");
    run.SetWorkingFolder(folder);
    ASSERT_TRUE(run.Start()) << run.Said();

    ASSERT_NE(WaitForWindow(run, "Invalid Key"), 0u) << run.Said() << WindowTree(x_->d());
    EXPECT_EQ(OtherBoxWhileOpen(run, "Invalid Key"), "") << WindowTree(x_->d());
    run.Stop();
}

// A data folder on a read-only disk: "File Access Error" alone while it
// waits for the answer.
TEST_F(StartupBoxesE2ETest, FileAccessErrorOfTheSettingsIsTheOnlyBoxWhileItWaits) {
    const fs::path source = DataFolder("access");
    SmallDisk disk(tmp_ / "readonly");
    if (!disk.refused().empty()) GTEST_SKIP() << disk.refused();
    fs::copy_file(source / "KR97.TPS", disk.path() / "KR97.TPS");
    ASSERT_EQ(disk.MakeReadOnly(), "");
    ProgramRun run("KR98");
    run.Prepare(tmp_.path(), "xcb");
    run.SetWorkingFolder(disk.path());
    ASSERT_TRUE(run.Start()) << run.Said();

    ASSERT_NE(WaitForWindow(run, "File Access Error"), 0u) << run.Said() << WindowTree(x_->d());
    EXPECT_EQ(OtherBoxWhileOpen(run, "File Access Error"), "") << WindowTree(x_->d());
    run.Stop();
}

}  // namespace
}  // namespace kr::test
