// The date engine over a real data file in a temporary folder: copies under
// new IDs, shifted copies with their script items, deleting an earlier copy,
// the procedure's buffers left alone, holidays, and a re-dating pass.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "dictionary/Dictionary.h"
#include "platform/data/Table.h"
#include "platform/runtime/ErrorCodes.h"
#include "scheduler/ReDate.h"
#include "scheduler/Reschedule.h"
#include "scheduler/TableScheduleStore.h"
#include "SchedulerTestSupport.h"

namespace kr {
namespace {

using test::Custom;
using test::D;
using test::T;

class TableStoreTest : public ::testing::Test {
protected:
    // Saves the current folder before moving so TearDown can return to it; mkdtemp fills the
    // XXXXXX in place, so tmpl then holds the new folder's path, and the ASSERT stops the test if
    // no folder could be made. Every data file the test opens is then created inside that folder.
    // The key-derivation iteration count is set to 64 here and put back to 0 in TearDown.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        char tmpl[] = "/tmp/kr-sched-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::current_path(dir_);
        data::SetKeyDerivationIterations(64);
        DictionaryInit();
    }
    // The dictionary is killed and idle files are closed before leaving the folder and removing
    // it; remove_all gets an error_code so a failed removal does not throw out of TearDown.
    void TearDown() override {
        DictionaryKill();
        data::CloseIdleFiles();
        data::SetKeyDerivationIterations(0);
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Counts Scripting rows whose SCR:ID equals task by walking key SCR:KeyID on the table itself,
    // so Scripting_File's record buffer is never touched; when actions is given, each row's Action
    // is appended in the order visited, and returning true from the callback keeps the walk going.
    int ItemsOf(TableScheduleStore&, int32_t task, std::vector<std::string>* actions = nullptr) {
        int n = 0;
        data::TableOf(ScriptingDef())
            .ForEachMatch(ScriptingDef().key("SCR:KeyID"), {ScriptingDef().field("SCR:ID")}, {Value(task)},
                          [&](int64_t, const void* r) {
                              ++n;
                              if (actions) actions->push_back(static_cast<const Scripting*>(r)->Action.str());
                              return true;
                          });
        return n;
    }
    // The buffer is reset to a default Scripting first so no field of an earlier item carries into
    // this one; the insert must report kLevelBenign.
    void AddItem(int32_t task, const char* action) {
        Scripting_File().rec() = Scripting();
        Scripting_File().rec().ID = task;
        Scripting_File().rec().Action = action;
        ASSERT_EQ(Scripting_File().Insert(), data::kLevelBenign);
    }

    // Its responder records every message box, so a test can check that nothing was shown.
    test::ScopedServices services_;
    std::filesystem::path dir_, previous_;
};

// IDs start at LastID 0; AddScheduleCopy writes the next free ID back into s, 1 then 2, so a plain
// Add of s, which still carries ID 2, must fail with kDuplicateKey and leave the count at 2.
TEST_F(TableStoreTest, CopiesTakeTheNextFreeID) {
    TableScheduleStore store;
    ASSERT_EQ(store.openError(), 0);
    EXPECT_EQ(store.LastID(), 0);
    Schedule s = Custom(1, "day(s)", D(2024, 7, 2), T(9, 0));
    s.Message = "a memo that travels with the copy";
    EXPECT_EQ(AddScheduleCopy(store, s), kNoError);
    EXPECT_EQ(s.ID, 1);
    EXPECT_EQ(AddScheduleCopy(store, s), kNoError);
    EXPECT_EQ(s.ID, 2);
    EXPECT_EQ(store.Add(s), kDuplicateKey);
    EXPECT_EQ(store.LastID(), 2);
    EXPECT_EQ(store.Count(), 2);
    Schedule back;
    ASSERT_EQ(store.Fetch(2, back), kNoError);
    EXPECT_EQ(back.Message, "a memo that travels with the copy");
    EXPECT_EQ(store.Fetch(9, back), kRecordNotFound);
    EXPECT_TRUE(services_.responder.shown().empty());
}

TEST_F(TableStoreTest, ShiftedCopyCarriesTheScriptAndReplacesTheEarlierOne) {
    TableScheduleStore store;
    // 6 July 2024 is a Saturday.
    Schedule task = Custom(1, "week(s)", D(2024, 7, 6), T(10, 0));
    // With weekends excepted and "Next Day" shifting, Saturday 6 July passes Sunday and lands on
    // Monday 8 July, the date the copy is expected to get.
    task.ExceptWeekends = 1;
    task.ShiftType = "Next Day";
    task.Description = "Weekly upload";
    ASSERT_EQ(AddScheduleCopy(store, task), kNoError);
    AddItem(task.ID, "Start Program");
    AddItem(task.ID, "Send Keys");

    // The engine works on the procedure's own buffer, as the timer does.
    Schedule& SCH = Schedule_File().rec();
    SCH = task;
    // Expected result: the original keeps its ID, gets SkipNextTime 1 and an ExceptionLink naming
    // a new "Once" copy that keeps the description and both script items in their order.
    EXPECT_EQ(RescheduleTask(SCH, false, store, {}), 1);
    const int32_t first = SCH.ExceptionLink;
    ASSERT_NE(first, 0);
    EXPECT_EQ(SCH.ID, task.ID);
    EXPECT_EQ(SCH.SkipNextTime, 1);
    std::vector<std::string> actions;
    EXPECT_EQ(ItemsOf(store, first, &actions), 2);
    EXPECT_EQ(actions, (std::vector<std::string>{"Start Program", "Send Keys"}));
    Schedule copy;
    ASSERT_EQ(store.Fetch(first, copy), kNoError);
    EXPECT_EQ(copy.ScheduleType.str(), "Once");
    EXPECT_EQ(copy.Date, D(2024, 7, 8));
    EXPECT_EQ(copy.Description.str(), "Weekly upload");

    // The next Saturday: the earlier copy and its items go, a new one comes.
    SCH.Date = D(2024, 7, 13);
    // Cleared again because the first call set it to 1.
    SCH.SkipNextTime = 0;
    EXPECT_EQ(RescheduleTask(SCH, false, store, {}), 1);
    // The earlier copy and its items must be gone, the new copy must have both items, and the
    // original keeps its own two; the stored record carries the new link and 13 July, so
    // RescheduleTask writes the buffer back to the store.
    EXPECT_NE(SCH.ExceptionLink, first);
    EXPECT_EQ(store.Fetch(first, copy), kRecordNotFound);
    EXPECT_EQ(ItemsOf(store, first), 0);
    EXPECT_EQ(ItemsOf(store, SCH.ExceptionLink), 2);
    EXPECT_EQ(ItemsOf(store, task.ID), 2);
    Schedule stored;
    ASSERT_EQ(store.Fetch(task.ID, stored), kNoError);
    EXPECT_EQ(stored.ExceptionLink, SCH.ExceptionLink);
    EXPECT_EQ(stored.Date, D(2024, 7, 13));
    EXPECT_TRUE(services_.responder.shown().empty());
}

TEST_F(TableStoreTest, OperationsLeaveTheProcedureBuffersAlone) {
    TableScheduleStore store;
    Schedule s = Custom(1, "day(s)", D(2024, 7, 2), T(9, 0));
    AddScheduleCopy(store, s);
    AddItem(s.ID, "Wait");
    // The buffers are given marked values only after setup, so any store call that used them as
    // scratch space would overwrite the marks checked below.
    Schedule_File().rec() = Schedule();
    Schedule_File().rec().Description = "being edited";
    Scripting_File().rec().Action = "Display Message";
    Schedule fetched;
    store.Fetch(s.ID, fetched);
    store.Put(fetched);
    store.ReadAfter(0, 10);
    store.LastID();
    store.CopyScriptItems(s.ID, 77);
    EXPECT_EQ(Schedule_File().rec().Description.str(), "being edited");
    EXPECT_EQ(Scripting_File().rec().Action.str(), "Display Message");
    // CopyScriptItems copied the single "Wait" item under ID 77.
    EXPECT_EQ(ItemsOf(store, 77), 1);
}

// What a form's OK does around the store: it has read its record (watched,
// as a list's change request reads it), the store reads and writes other
// records, then the form writes: its own record, compared with what it read.
TEST_F(TableStoreTest, TheCallersCurrentRecordAndWatchStayWhereTheyWere) {
    TableScheduleStore store;
    for (const char* d : {"one", "two", "three"}) {
        Schedule s = Custom(1, "day(s)", D(2024, 7, 2), T(9, 0));
        s.Description = d;
        ASSERT_EQ(AddScheduleCopy(store, s), kNoError);
    }
    ScheduleFileManager& f = Schedule_File();
    // The caller's own file: it reads record 2 by key, watches it and edits the buffer, while the
    // store then puts record 3, copies it as record 4 and loads holidays; Update succeeding
    // afterwards shows the store moved neither the current record nor the watch.
    ASSERT_EQ(f.Open(), data::kLevelBenign);
    f.rec().ID = 2;
    ASSERT_EQ(f.Fetch(ScheduleDef().key("SCH:KeyID")), data::kLevelBenign);
    f.File().WatchCurrent();
    f.rec().Description = "two, edited";

    Schedule other;
    ASSERT_EQ(store.Fetch(3, other), kNoError);
    other.Description = "three, by the store";
    ASSERT_EQ(store.Put(other), kNoError);
    Schedule copy = other;
    ASSERT_EQ(AddScheduleCopy(store, copy), kNoError);
    EXPECT_EQ(store.LastID(), 4);
    EXPECT_TRUE(LoadHolidays().Empty());

    EXPECT_EQ(f.Update(), data::kLevelBenign);
    EXPECT_TRUE(services_.responder.shown().empty());
    // Record 4 is a copy of record 3 after its Put, so both carry the store's description.
    const char* expected[] = {"one", "two, edited", "three, by the store", "three, by the store"};
    for (int32_t id = 1; id <= 4; ++id) {
        Schedule s;
        ASSERT_EQ(store.Fetch(id, s), kNoError) << id;
        EXPECT_EQ(s.Description.str(), expected[id - 1]) << id;
    }
    // Unwatched before Close, reversing WatchCurrent.
    f.File().Unwatch();
    f.Close();
}

TEST_F(TableStoreTest, HolidaysAreReadOnce) {
    // With no holiday rows the set starts empty; the two dates are then inserted out of date
    // order.
    EXPECT_TRUE(LoadHolidays().Empty());
    ASSERT_EQ(Holidays_File().Open(), data::kLevelBenign);
    for (int32_t d : {D(2024, 12, 25), D(2024, 7, 4)}) {
        Holidays_File().rec().HolidayDate = d;
        ASSERT_EQ(Holidays_File().Insert(), data::kLevelBenign);
    }
    Holidays_File().Close();
    HolidaySet set = LoadHolidays();
    EXPECT_TRUE(set.Contains(D(2024, 7, 4)));
    EXPECT_TRUE(set.Contains(D(2024, 12, 25)));
    EXPECT_FALSE(set.Contains(D(2024, 7, 5)));
}

TEST_F(TableStoreTest, ReDatingPassOverTheTable) {
    TableScheduleStore store;
    // Dates cycle over the 30 days from 1 January; every hundredth schedule, i = 0, 100, ...,
    // 1100, is "Once", twelve in all, so 1200 - 12 = 1188 are expected to change.
    store.BeginBatch();
    for (int i = 0; i < 1200; ++i) {
        Schedule s = Custom(1, "day(s)", D(2024, 1, 1) + i % 30, T(9, 0));
        if (i % 100 == 0) s.ScheduleType = "Once";
        AddScheduleCopy(store, s);
    }
    store.EndBatch();
    ReDater pass(store, D(2024, 7, 2), T(10, 0));
    int chunks = 0;
    while (pass.Step(250)) ++chunks;
    EXPECT_EQ(pass.state(), ReDater::State::Finished);
    EXPECT_EQ(pass.done(), 1200);
    EXPECT_EQ(pass.changed(), 1188);
    EXPECT_GE(chunks, 4);
    Schedule s;
    ASSERT_EQ(store.Fetch(2, s), kNoError);
    // ID 2 is i = 1, daily at 9:00; at 10:00 on 2 July that day's 9:00 has passed, so the next
    // date is 3 July.
    EXPECT_EQ(s.Date, D(2024, 7, 3));
    ASSERT_EQ(store.Fetch(1, s), kNoError);  // a one-off task keeps its date
    EXPECT_EQ(s.Date, D(2024, 1, 1));
    EXPECT_EQ(s.Completed, 0);
}

}  // namespace
}  // namespace kr
