// KR_DBASE itself on a data file whose list of its tables is damaged, the
// damage its page reader is for: under openbox, Tag All and Repair, its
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
// clang-format off
#include "../desktop/ProgramDesktop.h"
// clang-format on

namespace kr::test {
namespace {

namespace fs = std::filesystem;

constexpr int kTasks = 300;

TEST(DamagedFileE2ETest, RepairFromTheProgramRepairsAFileWhoseListOfTablesIsDamaged) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    TemporaryFolder dir("kr-e2e-damaged");
    ASSERT_FALSE(dir.path().empty());
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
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
    {
        // The first page, the root of the file's list of its tables, after
        // its salt.
        std::fstream f(dir / "KR97.TPS", std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(16);
        const std::string junk(1024 - 16, '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }

    OpenboxDesktop desktop;
    ASSERT_NE(desktop.d(), nullptr);
    ASSERT_TRUE(desktop.ready()) << "openbox did not start";
    Display* d = desktop.d();
    ProgramRun repair("KR_DBASE");
    repair.Prepare(dir.path());
    // The warning, the multi-table question (Yes), the report.
    std::ofstream(dir / "answers.txt") << "button 1\nbutton 2\nbutton 1\n";
    repair.SetResponses(dir / "answers.txt");
    ASSERT_TRUE(repair.Start());
    Window window = 0;
    ASSERT_TRUE(WaitUntil([&] { return (window = FindTitled(d, "Repair Files", repair.pid())) != 0; }, 20000))
        << repair.Said();
    GiveFocus(d, window);
    PressKey(d, XK_t, XK_Alt_L, 400);  // &Tag All
    PressKey(d, XK_r, XK_Alt_L, 400);  // &Repair
    ASSERT_TRUE(WaitUntil([&] { return repair.Asked().find("message\tRepair\t") != std::string::npos; }, 60000))
        << repair.Asked() << repair.Said();
    const std::string asked = repair.Asked();
    EXPECT_EQ(asked.find("Not a TOPSPEED file"), std::string::npos) << asked;
    EXPECT_NE(asked.find("s: " + std::to_string(kTasks) + " records saved, 0 lost"), std::string::npos) << asked;
    EXPECT_TRUE(fs::exists(dir / "KR97.TPS.damaged"));
    GiveFocus(d, window);
    PressKey(d, XK_o, XK_Alt_L, 400);  // Cl&ose
    EXPECT_TRUE(repair.WaitForEnd(10000));

    // The programs read every task from the repaired file.
    fs::current_path(dir.path());
    DictionaryInitRepairProgram();
    data::Table& t = data::TableOf(ScheduleDef());
    EXPECT_EQ(t.Open(), 0);
    EXPECT_EQ(t.Records(), kTasks);
    t.Close();
    DictionaryKill();
    data::CloseIdleFiles();
    fs::current_path(previous);
}

}  // namespace
}  // namespace kr::test
