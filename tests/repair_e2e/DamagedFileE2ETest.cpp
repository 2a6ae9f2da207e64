// KR_DBASE itself on a data file whose list of its tables is damaged, the
// damage its page reader is for, or whose tasks' table the list names with
// a definition that cannot be used: under openbox, Tag All and Repair, its
// questions answered by the test's responder. The repair's report names
// every task saved, and the repaired file holds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

// The program's headers before Xlib's, whose macros (None) they would meet.
#include "dictionary/Dictionary.h"
#include "dictionary/SchedulingTables.h"
#include "platform/data/Table.h"
#include "../repair/PageCodec.h"
// clang-format off
#include "../desktop/ProgramDesktop.h"
// clang-format on

namespace kr::test {
namespace {

namespace fs = std::filesystem;

constexpr int kTasks = 300;

// A data file of kTasks tasks in a new folder.
void MakeTasks(const fs::path& dir) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    DictionaryInitRepairProgram();
    {
        data::Table& t = data::TableOf(ScheduleDef());
        ASSERT_EQ(t.Create(), 0);
        ASSERT_EQ(t.Open(), 0);
        auto& r = t.Rec<Schedule>();
        for (int i = 1; i <= kTasks; ++i) {
            t.Clear();
            r.ID = i;
            r.Description = "Task " + std::to_string(i);
            ASSERT_EQ(t.Add(), 0);
        }
        t.Close();
    }
    DictionaryKill();
    data::CloseIdleFiles();
    fs::current_path(previous);
}

// KR_DBASE in the folder: Tag All and Repair, the multi-table question
// answered Yes; what it showed in its boxes, once the report was shown.
std::string RepairAll(const fs::path& dir) {
    OpenboxDesktop desktop;
    EXPECT_NE(desktop.d(), nullptr);
    EXPECT_TRUE(desktop.ready()) << "openbox did not start";
    if (!desktop.d() || !desktop.ready()) return {};
    Display* d = desktop.d();
    ProgramRun repair("KR_DBASE");
    repair.Prepare(dir);
    // The warning, the multi-table question (Yes), the report.
    std::ofstream(dir / "answers.txt") << "button 1\nbutton 2\nbutton 1\n";
    repair.SetResponses(dir / "answers.txt");
    EXPECT_TRUE(repair.Start());
    Window window = 0;
    EXPECT_TRUE(WaitUntil([&] { return (window = FindTitled(d, "Repair Files", repair.pid())) != 0; }, 20000))
        << repair.Said();
    if (!window) return {};
    GiveFocus(d, window);
    PressKey(d, XK_t, XK_Alt_L, 400);  // &Tag All
    PressKey(d, XK_r, XK_Alt_L, 400);  // &Repair
    EXPECT_TRUE(WaitUntil([&] { return repair.Asked().find("message\tRepair\t") != std::string::npos; }, 60000))
        << repair.Asked() << repair.Said();
    const std::string asked = repair.Asked();
    GiveFocus(d, window);
    PressKey(d, XK_o, XK_Alt_L, 400);  // Cl&ose
    EXPECT_TRUE(repair.WaitForEnd(10000));
    return asked;
}

// The tasks the programs read from the file.
int64_t TasksIn(const fs::path& dir) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    DictionaryInitRepairProgram();
    data::Table& t = data::TableOf(ScheduleDef());
    EXPECT_EQ(t.Open(), 0);
    const int64_t records = t.Records();
    t.Close();
    DictionaryKill();
    data::CloseIdleFiles();
    fs::current_path(previous);
    return records;
}

TEST(DamagedFileE2ETest, RepairFromTheProgramRepairsAFileWhoseListOfTablesIsDamaged) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    TemporaryFolder dir("kr-e2e-damaged");
    ASSERT_FALSE(dir.path().empty());
    MakeTasks(dir.path());
    {
        // The first page, the root of the file's list of its tables, after
        // its salt.
        std::fstream f(dir / "KR97.TPS", std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(16);
        const std::string junk(1024 - 16, '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    const std::string asked = RepairAll(dir.path());
    EXPECT_EQ(asked.find("Not a TOPSPEED file"), std::string::npos) << asked;
    EXPECT_NE(asked.find("s: " + std::to_string(kTasks) + " records saved, 0 lost"), std::string::npos) << asked;
    EXPECT_TRUE(fs::exists(dir / "KR97.TPS.damaged"));
    // The programs read every task from the repaired file.
    EXPECT_EQ(TasksIn(dir.path()), kTasks);
}

// The tasks' table named in the file's list with a definition that cannot
// be used (its CREATE text's overflow chain loops back on itself, written
// with a valid check): SQLite reads the list to its end, yet no task can be
// read through it. The repair reads them from their pages; it never reports
// "0 records saved, 0 lost" for a file that held them all.
TEST(DamagedFileE2ETest, RepairFromTheProgramReadsATableTheListNamesButCannotUse) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    TemporaryFolder dir("kr-e2e-unusable");
    ASSERT_FALSE(dir.path().empty());
    MakeTasks(dir.path());
    ASSERT_TRUE(LoopTheLongCreateText(PageCodec((dir / "KR97.TPS").string(), kOwnerPassword)));
    const std::string asked = RepairAll(dir.path());
    EXPECT_NE(asked.find("s: " + std::to_string(kTasks) + " records saved, 0 lost"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("|s: 0 records saved"), std::string::npos) << asked;
    EXPECT_EQ(TasksIn(dir.path()), kTasks);
}

}  // namespace
}  // namespace kr::test
