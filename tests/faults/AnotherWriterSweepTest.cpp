// Each operation that writes back a record (or a set of records) it read
// earlier, run again for every such write it makes with another program
// changing the stored row just before that write: in a first pass a field
// the operation leaves as it read it, in a second the field it changes.
// The promises checked every time: the other program's value is still
// stored, unless the operation said it was not stored (a box, a refusal);
// nothing is half stored; the file passes its integrity check.
#include <algorithm>
#include <map>

#include "../frame/CycleFixture.h"
#include "SweepSupport.h"
#include "dictionary/OpenTable.h"
#include "dictionary/OptionsStore.h"
#include "dictionary/OrganiserTables.h"
#include "dictionary/SchedulingTables.h"
#include "platform/data/AnotherWriter.h"
#include "platform/data/Errors.h"
#include "platform/runtime/ErrorCodes.h"
#include "scheduler/DailyJobs.h"
#include "scriptedit/ScriptText.h"

namespace kr::test {
namespace {

struct Pass {
    data::AnotherWriterPass pass;
    const char* name;
};
const Pass kPasses[] = {{data::AnotherWriterPass::OtherField, "another field"},
                        {data::AnotherWriterPass::SameField, "the same field"}};

// One operation: its data made afresh, the operation run (true when it told
// the user, or its caller, that something was not stored), and its own
// check that nothing was half stored.
struct Operation {
    std::function<void()> setUp;
    std::function<bool()> run;
    std::function<void(const std::string& what)> whole;
    // The operation may delete the row the other program changed (it read
    // the row again and still had to).
    bool mayDelete = false;
};

class AnotherWriterSweepTest : public CycleTest {
protected:
    void TearDown() override {
        data::ClearAnotherWriter();
        CycleTest::TearDown();
    }
    void Fresh() {
        data::ClearAnotherWriter();
        // Every table the last run opened goes with its folder.
        for (const data::TableDef* def : {&ConfigurationDef(), &ScheduleDef(), &ScriptingDef(), &HolidaysDef()})
            while (data::TableOf(*def).IsOpen()) data::TableOf(*def).Close();
        CycleTest::TearDown();
        responder_.clear();
        CycleTest::SetUp();
    }
    std::string DataFilePath() const { return (std::filesystem::current_path() / "KR97.TPS").string(); }

    // The value of the field the other program changed, as stored now; none
    // when the row is gone.
    static std::optional<Value> StoredNow(const data::AnotherWriterChange& c) {
        data::Table& t = const_cast<data::Table&>(*c.table);
        const bool opened = t.Open() == 0;
        data::AnyRecord r(t.def());
        const int e = t.ReadRow(c.row, r.get());
        if (opened) t.Close();
        if (e != 0) return std::nullopt;
        return c.field->get(r.get());
    }

    // Runs the operation once to count its checked writes, then once per
    // write and pass with the other program's change before that write.
    void Sweep(const Operation& op) {
        Fresh();
        op.setUp();
        data::SetAnotherWriter(data::AnotherWriterPass::OtherField, 0);
        ASSERT_FALSE(op.run());
        const int64_t writes = data::CheckedWritesCounted();
        ASSERT_GE(writes, 1);
        for (const Pass& p : kPasses) {
            for (int64_t k : EveryWrite(writes)) {
                const std::string what =
                    std::string(p.name) + ", write " + std::to_string(k) + " of " + std::to_string(writes);
                Fresh();
                op.setUp();
                data::SetAnotherWriter(p.pass, k);
                const bool told = op.run();
                const data::AnotherWriterChange c = data::AnotherWriterMade();
                data::ClearAnotherWriter();
                ASSERT_TRUE(c.made) << what << ": the other program changed nothing: " << c.reason;
                const std::optional<Value> now = StoredNow(c);
                // A field the operation itself sets may be set again over
                // the other program's value once the operation has read the
                // record again: one checked write more than without the
                // change shows it did.
                const bool readAgain = p.pass == data::AnotherWriterPass::SameField &&
                                       data::CheckedWritesCounted() > writes;
                if (!told && !readAgain) {
                    if (now) {
                        EXPECT_TRUE(c.field->isText() ? ClipRight(now->toText()) == ClipRight(c.value.toText())
                                                      : *now == c.value)
                            << what << ": " << c.field->name << " of row " << c.row << " is " << now->toText()
                            << ", the other program stored " << c.value.toText() << ", and nothing was told";
                    } else {
                        EXPECT_TRUE(op.mayDelete) << what << ": the row the other program changed is gone";
                    }
                }
                op.whole(what);
                EXPECT_EQ(IntegrityOf(DataFilePath()), "ok") << what;
            }
        }
    }
};

// Options' OK: two settings changed in the window, the rest as shown.
TEST_F(AnotherWriterSweepTest, OptionsOkKeepsWhatAnotherProgramStored) {
    std::vector<StoredSetting> shown;
    OptionsEdits edits;
    OptionsSaveResult result;
    Operation op;
    op.setUp = [&] {
        ASSERT_EQ(OpenTable(ConfigurationDef()), 0);
        OptionGlobals& o = Options();
        edits = OptionsEdits();
        edits.scriptingDelay = o.GlobalDelay.load();
        edits.burstSize = o.BurstSize.load();
        edits.dateEntry = DateFormatName(o.GlobalDateFormat.get());
        SaveOptions(edits);
        shown = OptionsToStore(edits, GetSetting("StartUpActive"));
        o.SnoozeInterval = 45;
        o.HistoryExpires = 12;
    };
    op.run = [&] {
        responder_.clear();
        result = SaveOptions(edits, &shown);
        // One box, naming every setting not stored.
        EXPECT_EQ(responder_.shown().size(), result.notStored.empty() ? 0u : 1u);
        return !result.notStored.empty();
    };
    op.whole = [&](const std::string& what) {
        const std::map<std::string, std::string> want = {{"SnoozeInterval", "45"}, {"HistoryExpires", "12"}};
        for (const auto& [name, value] : want) {
            if (std::find(result.notStored.begin(), result.notStored.end(), name) == result.notStored.end()) {
                EXPECT_EQ(GetSetting(name), value) << what << ": " << name;
            }
        }
        data::TableOf(ConfigurationDef()).Close();
    };
    Sweep(op);
}

// A task's script replaced as a whole, as "Edit Script as Text" and the hot
// key's script wizard's Cancel replace it.
TEST_F(AnotherWriterSweepTest, AScriptReplacedWholeKeepsWhatAnotherProgramStored) {
    int32_t task = 0;
    std::vector<Scripting> asRead;
    Operation op;
    op.setUp = [&] {
        task = Add(Once(D(2024, 7, 2), T(9, 0), "Scripted"));
        ASSERT_EQ(Scripting_File().Open(), data::kLevelBenign);
        ASSERT_TRUE(ReplaceScriptItems(task, ParseScriptText("KEYS one\r\nWAIT 3\r\nEXIT\r\n", task).items).empty());
        asRead = ReadScriptItems(task);
    };
    op.run = [&] {
        bool refused = false;
        EXPECT_TRUE(ReplaceScriptItems(task, ParseScriptText("KEYS two\r\nEXIT\r\n", task).items, &asRead, &refused)
                        .empty());
        return refused;
    };
    op.whole = [&](const std::string& what) {
        // The new script whole, or the stored one untouched but for the
        // other program's change.
        const std::vector<Scripting> now = ReadScriptItems(task);
        if (now.size() == 2) {
            EXPECT_EQ(now[0].Keystrokes, "two") << what;
        } else {
            ASSERT_EQ(now.size(), 3u) << what;
            EXPECT_EQ(ClipRight(now[2].Action.str()), "Exit Script") << what;
        }
        Scripting_File().Close();
    };
    Sweep(op);
}

// A form's change of a record the list read (watched), through the file
// manager and through the relations; a change that carries the record as
// read (the hot key's script wizard's Finish); a form's delete through the
// relations, which take the task's script with it.
TEST_F(AnotherWriterSweepTest, AChangeOfARecordReadEarlierKeepsWhatAnotherProgramStored) {
    enum class Way { Watched, AsRead, Relations, RelationsDelete };
    int32_t id = 0;
    for (const Way way : {Way::Watched, Way::AsRead, Way::Relations, Way::RelationsDelete}) {
        Schedule asRead;
        Operation op;
        op.setUp = [&] {
            id = Add(Once(D(2024, 7, 2), T(9, 0), "Report"));
            AddItem(id, "Send Keys");
            ASSERT_EQ(Schedule_File().Open(), data::kLevelBenign);
            Schedule_File().rec().ID = id;
            if (way != Way::AsRead) Schedule_File().File().Watch();
            ASSERT_EQ(Schedule_File().Fetch("SCH:KeyID"), data::kLevelBenign);
            asRead = Schedule_File().rec();
        };
        op.run = [&] {
            responder_.clear();
            Schedule_File().rec().Description = "Weekly report";
            Schedule_File().rec().Command = "report --weekly";
            int r = data::kLevelBenign;
            switch (way) {
                case Way::Watched: r = Schedule_File().Update(); break;
                case Way::AsRead: r = Schedule_File().Update(&asRead); break;
                case Way::Relations: r = Schedule_Relations().Update(); break;
                case Way::RelationsDelete: r = Schedule_Relations().Delete(false); break;
            }
            // Refused: one box, and the buffer shows what is stored.
            if (r != data::kLevelBenign) {
                EXPECT_EQ(data::LastErrorCode(), kRecordChanged);
                EXPECT_EQ(responder_.shown().size(), 1u);
            }
            return r != data::kLevelBenign;
        };
        op.whole = [&](const std::string& what) {
            if (way == Way::RelationsDelete) {
                // The task and its script both, or neither.
                Schedule s;
                const bool gone = store_->Fetch(id, s) != 0;
                EXPECT_EQ(ItemsOf(id), gone ? 0 : 1) << what;
            } else {
                const Schedule s = Fetch(id);
                const bool written = ClipRight(s.Description.str()) == "Weekly report";
                EXPECT_EQ(written, ClipRight(s.Command.str()) == "report --weekly") << what << ": half written";
            }
            Schedule_File().File().Unwatch();
            Schedule_File().Close();
        };
        Sweep(op);
    }
}

// The timer's runs: a program task and a message task due at one moment,
// each rescheduled, and a one-off marked done.
TEST_F(AnotherWriterSweepTest, TheTimersRunsKeepWhatAnotherProgramStored) {
    std::vector<int32_t> tasks;
    Operation op;
    op.setUp = [&] {
        cycle_.settings().SaveScripts = true;
        clock_.Set(D(2024, 7, 1), T(7, 59, 58));
        tasks.clear();
        tasks.push_back(Add(Every(1, "day(s)", D(2024, 7, 1), T(8, 0), "Daily program")));
        Schedule m = Every(1, "day(s)", D(2024, 7, 1), T(8, 0), "Daily message");
        m.TaskType = "Display Message";
        m.Message = "Read me";
        tasks.push_back(Add(m));
        tasks.push_back(Add(Once(D(2024, 7, 1), T(8, 0), "One-off")));
    };
    op.run = [&] {
        runs_.clear();
        Ticks(20);
        return !responder_.shown().empty();
    };
    op.whole = [&](const std::string& what) {
        // Each task ran once and its record was written whole: the two
        // repeating ones at their next day, the one-off done.
        for (int32_t id : tasks) {
            const int ran = static_cast<int>(
                std::count_if(runs_.begin(), runs_.end(), [&](const RunRecord& r) { return r.id == id; }));
            EXPECT_EQ(ran, 1) << what << ": task " << id;
        }
        EXPECT_EQ(cycle_.unstoredRuns(), 0u) << what;
        for (int32_t id : {tasks[0], tasks[1]}) {
            const Schedule s = Fetch(id);
            EXPECT_EQ(s.Date, D(2024, 7, 2)) << what << ": task " << id;
            EXPECT_EQ(s.LastRunDate, D(2024, 7, 1)) << what << ": task " << id;
        }
        EXPECT_EQ(Fetch(tasks[2]).Completed, 1) << what;
    };
    Sweep(op);
}

// The daily holiday roll-forward: two past holidays rolled to this year, a
// past one-off removed.
TEST_F(AnotherWriterSweepTest, TheHolidayRollForwardKeepsWhatAnotherProgramStored) {
    Operation op;
    op.setUp = [&] {
        clock_.Set(D(2024, 7, 10), T(7, 45));
        data::Table& hol = data::TableOf(HolidaysDef());
        if (hol.Open() == 2) {
            ASSERT_EQ(hol.Create(), 0);
            ASSERT_EQ(hol.Open(), 0);
        }
        PutSetting("DEFHOL", "1");  // no default list: only the holidays below
        ASSERT_EQ(AddHoliday(D(2023, 1, 1), "New Year", kHolidayTypeAnnual), 0);
        ASSERT_EQ(AddHoliday(D(2024, 3, 15), "Mid month", kHolidayDayOfMonth), 0);
        ASSERT_EQ(AddHoliday(D(2024, 3, 3), "Once only", kHolidayOnce), 0);
        hol.Close();
    };
    op.run = [&] {
        responder_.clear();
        RollHolidaysForward(false);
        return !responder_.shown().empty();
    };
    op.whole = [&](const std::string& what) {
        data::Table& hol = data::TableOf(HolidaysDef());
        ASSERT_EQ(hol.Open(), 0);
        hol.Set(nullptr);
        int left = 0;
        while (hol.Next() == 0) {
            const Holidays& h = hol.Rec<Holidays>();
            EXPECT_GE(h.HolidayDate, D(2024, 7, 10)) << what << ": " << h.Holiday.str() << " not rolled";
            EXPECT_NE(ClipRight(h.HolidayType.str()), kHolidayOnce) << what;
            ++left;
        }
        EXPECT_EQ(left, 2) << what;
        hol.Close();
    };
    op.mayDelete = true;  // the one-off, read again, is still a past one-off
    Sweep(op);
}

}  // namespace
}  // namespace kr::test
