// The write-fault test switch left in the environment of the built KR98:
// every fault it makes says it is the switch's, in its box and in the first
// line of the event log, so that a user never takes it for a full disk.
#include <gtest/gtest.h>

#include <string>

#include "DataFolderFixture.h"
#include "ProgramRun.h"

#include "dictionary/Dictionary.h"
#include "dictionary/SchedulingTables.h"
#include "platform/data/Table.h"
#include "platform/runtime/DateTime.h"
#include "scheduler/DateValues.h"
#include "scheduler/Reschedule.h"
#include "scheduler/TableScheduleStore.h"

namespace kr::test {
namespace {

class TestWriteFaultE2ETest : public DataFolderTest {
protected:
    TestWriteFaultE2ETest() : DataFolderTest("kr-e2e-testfault", Today(), ClockTime()) {}
    void SetUp() override {
        DataFolderTest::SetUp();
        InstallClock(nullptr);
        data::SetKeyDerivationIterations(0);
    }
    void TearDown() override {
        kr98_.Stop();
        DataFolderTest::TearDown();
    }
    ProgramRun kr98_;
};

TEST_F(TestWriteFaultE2ETest, EveryFaultOfTheSwitchNamesItInItsBoxAndTheLogsFirstLine) {
    DictionaryInit();
    SetSetting("LogEvents", "1");
    // A task due now, so that the program logs and writes.
    Schedule task;
    task.TaskType = "Run Program";
    task.Command = "/bin/true";
    task.Description = "Due now";
    task.Category = "General";
    task.ScheduleType = "Once";
    task.Date = Today();
    task.Time = ClockTime() - 100;
    NormalizeDateTime(task.Date, task.Time);
    {
        TableScheduleStore store;
        ASSERT_EQ(store.openError(), 0);
        ASSERT_EQ(AddScheduleCopy(store, task), 0);
    }
    DictionaryKill();
    data::CloseIdleFiles();

    kr98_.Prepare(dir_, "offscreen");
    kr98_.SetResponses(dir_ / "answers.txt");
    kr98_.SetEnv("KR_TEST_WRITE_FAULT", "full:1");
    ASSERT_TRUE(kr98_.Start());
    // Every write fails: the program tells it and ends (or shows it and goes on).
    const bool told = WaitUntil([&] { return kr98_.Asked().find("Disk full") != std::string::npos; }, 60000);
    ASSERT_TRUE(told) << kr98_.Said() << kr98_.Asked();
    const std::string asked = kr98_.Asked();
    std::size_t boxes = 0;
    for (std::size_t at = asked.find("Disk full"); at != std::string::npos; at = asked.find("Disk full", at + 1)) {
        ++boxes;
        EXPECT_GE(at, 18u);
        EXPECT_EQ(asked.substr(at - 18, 18), "test write fault: ") << asked;
    }
    EXPECT_GT(boxes, 0u);
    kr98_.Stop();
    const std::vector<EventLogEntry> log = ReadEventLog(dir_);
    ASSERT_FALSE(log.empty()) << kr98_.Said() << asked;
    EXPECT_EQ(log[0].label, "Test write fault");
    EXPECT_EQ(log[0].text.rfind("KR_TEST_WRITE_FAULT=full:1", 0), 0u) << log[0].text;
    int named = 0;
    for (const EventLogEntry& e : log) named += e.label == "Test write fault";
    EXPECT_EQ(named, 1);
}

}  // namespace
}  // namespace kr::test
