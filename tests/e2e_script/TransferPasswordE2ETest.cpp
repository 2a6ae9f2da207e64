// The built KR98 on its own timer, with tasks saved without a description:
// each gets "Run: " + its KRFTP command, and the lines that log the
// description when the task is skipped (overdue, missed, confirmed No) or
// its advance warning is passed over show the password as "********".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DataFolderFixture.h"
#include "ProgramRun.h"

#include "dictionary/Dictionary.h"
#include "dictionary/FileNames.h"
#include "dictionary/SchedulingTables.h"
#include "platform/data/Table.h"
#include "platform/runtime/DateTime.h"
#include "scheduler/DateValues.h"
#include "scheduler/Reschedule.h"
#include "scheduler/ScheduleDefaults.h"
#include "scheduler/TableScheduleStore.h"

namespace kr::test {
namespace {

class TransferPasswordE2ETest : public DataFolderTest {
protected:
    TransferPasswordE2ETest() : DataFolderTest("kr-e2e-krftp", Today(), ClockTime()) {}
    void SetUp() override {
        DataFolderTest::SetUp();
        InstallClock(nullptr);                // KR98 and the test run on the real clock
        data::SetKeyDerivationIterations(0);  // KR98 opens the file with the real key derivation
        DictionaryInit();
    }
    void TearDown() override {
        kr98_.Stop();
        DataFolderTest::TearDown();
    }

    // A "Run Program" task of the command, due `minutes` from now (back
    // when negative), completed as the task forms complete it.
    static Schedule Task(const std::string& command, int minutes) {
        Schedule t;
        t.TaskType = "Run Program";
        t.Command = command;
        t.ScheduleType = "Once";
        t.Date = Today();
        t.Time = ClockTime() + minutes * kTicksPerMinute;
        NormalizeDateTime(t.Date, t.Time);
        return t;
    }
    static void Add(Schedule task) {
        TableScheduleStore store;
        ASSERT_EQ(store.openError(), 0);
        CompleteScheduleRecord(task, store, {});
        ASSERT_EQ(AddScheduleCopy(store, task), 0);
    }

    ProgramRun kr98_;
};

TEST_F(TransferPasswordE2ETest, DescriptionsMadeFromAKrftpCommandAreLoggedWithoutItsPassword) {
    SetSetting("LogEvents", "1");
    const std::string secret = "S3cr3t";
    // Short enough for the 40 characters of a description.
    auto command = [&](const std::string& file) { return "KRFTP U " + file + " /r/ host al " + secret; };

    Schedule overdue = Task(command("o.txt"), -30);
    overdue.SkipIfMissed = 1;
    Add(overdue);
    Schedule missed = Task(command("m.txt"), 0);
    missed.Date -= 3;
    missed.Warn = 1;
    Add(missed);
    Schedule confirm = Task(command("c.txt"), -1);
    confirm.UserSkip = 1;
    Add(confirm);
    // Due tomorrow, its advance warning due now, this run to be skipped.
    Schedule warned = Task(command("w.txt"), 0);
    warned.Date += 1;
    warned.AdvanceWarnDate = Today();
    warned.AdvanceWarnTime = 1;
    warned.SkipNextTime = 1;
    Add(warned);
    DictionaryKill();
    data::CloseIdleFiles();

    kr98_.Prepare(dir_, "offscreen");
    kr98_.SetResponses(dir_ / "answers.txt");  // no answers: "Run it now?" is answered No
    ASSERT_TRUE(kr98_.Start());

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Overdue task skipped", "o.txt"},
        {"Missed task skipped", "m.txt"},
        {"Task skipped", "c.txt"},
        {"Advanced Warning", "w.txt"},
    };
    auto logged = [&](const std::string& label, const std::string& file) {
        for (const EventLogEntry& e : ReadEventLog(dir_))
            if (e.label == label && e.text.find(file) != std::string::npos) return true;
        return false;
    };
    const bool all = WaitUntil(
        [&] {
            for (const auto& [label, file] : expected)
                if (!logged(label, file)) return false;
            return true;
        },
        60000);
    EXPECT_TRUE(all) << kr98_.Said();
    for (const auto& [label, file] : expected) {
        const std::string shown = "Run: KRFTP U " + file + " /r/ host al ********";
        bool found = false;
        std::string lines;
        for (const EventLogEntry& e : ReadEventLog(dir_)) {
            found = found || (e.label == label && (e.text == shown || e.text == "Skipped:  " + shown));
            lines += e.label + ": " + e.text + "\n";
        }
        EXPECT_TRUE(found) << label << ": " << shown << "\n" << lines;
    }
    for (const EventLogEntry& e : ReadEventLog(dir_))
        EXPECT_EQ(e.text.find(secret), std::string::npos) << e.label << ": " << e.text;
}

TEST_F(TransferPasswordE2ETest, ShellTextsAroundKrftpAreLoggedWithoutItsPassword) {
    SetSetting("LogEvents", "1");
    SetSetting("LogExitCodes", "1");
    const std::string secret = "S3cr3t";
    // Run now: a redirection with "&", the name spelt with quotes, the
    // password set in the same text and one that begins with the mask.
    const std::vector<std::string> commands = {
        "sh -c \"KRFTP 2>&1 U a.txt /r/ host alice " + secret + "\"",
        "sh -c \"KR''FTP U b.txt /r/ host alice " + secret + " >&2\"",
        "sh -c 'P=" + secret + "; KRFTP U c.txt /r/ host alice \"$P\"'",
        "sh -c \"KRFTP U d.txt /r/ host alice ********" + secret + "\"",
    };
    for (const std::string& command : commands) Add(Task(command, -1));
    // Skipped when overdue: the description made from the command.
    Schedule overdue = Task("sh -c \"KRFTP &>/dev/null U o h u " + secret + "\"", -30);
    overdue.SkipIfMissed = 1;
    Add(overdue);
    DictionaryKill();
    data::CloseIdleFiles();

    kr98_.Prepare(dir_, "offscreen");
    kr98_.SetResponses(dir_ / "answers.txt");
    ASSERT_TRUE(kr98_.Start());
    auto count = [&](const std::string& label) {
        int n = 0;
        for (const EventLogEntry& e : ReadEventLog(dir_)) n += e.label == label;
        return n;
    };
    const bool all = WaitUntil(
        [&] {
            return count("Run Program") >= 4 && count("Program Exit") >= 4 && count("Overdue task skipped") >= 1;
        },
        60000);
    std::string lines;
    for (const EventLogEntry& e : ReadEventLog(dir_)) lines += e.label + ": " + e.text + "\n";
    EXPECT_TRUE(all) << kr98_.Said() << lines;
    for (const EventLogEntry& e : ReadEventLog(dir_))
        EXPECT_EQ(e.text.find(secret), std::string::npos) << e.label << ": " << e.text;
}

TEST_F(TransferPasswordE2ETest, PasswordsGivenByAnAliasAPipeOrBeforeACutAreLoggedMasked) {
    SetSetting("LogEvents", "1");
    SetSetting("LogExitCodes", "1");
    const std::string secret = "S3cr3t";
    // Run now: KRFTP started through an alias, and the password fed to it
    // through a pipe and xargs.
    const std::vector<std::string> commands = {
        "bash -O expand_aliases -c \"alias f=KRFTP; eval 'f U a.txt /r/ host alice " + secret + "'\"",
        "sh -c \"echo " + secret + " | xargs KRFTP U b.txt /r/ host alice\"",
    };
    for (const std::string& command : commands) Add(Task(command, -1));
    // Skipped when overdue: its description, the command cut to 40
    // characters, ends before the password's word, after the assignment
    // that gives it.
    Schedule overdue = Task("sh -c \"P=" + secret + "; KRFTP U a.txt /r/ host alice \\\"$P\\\"\"", -30);
    overdue.SkipIfMissed = 1;
    Add(overdue);
    DictionaryKill();
    data::CloseIdleFiles();

    kr98_.Prepare(dir_, "offscreen");
    kr98_.SetResponses(dir_ / "answers.txt");
    ASSERT_TRUE(kr98_.Start());
    auto count = [&](const std::string& label) {
        int n = 0;
        for (const EventLogEntry& e : ReadEventLog(dir_)) n += e.label == label;
        return n;
    };
    const bool all = WaitUntil(
        [&] {
            return count("Run Program") >= 2 && count("Program Exit") >= 2 && count("Overdue task skipped") >= 1;
        },
        60000);
    std::string lines;
    for (const EventLogEntry& e : ReadEventLog(dir_)) lines += e.label + ": " + e.text + "\n";
    EXPECT_TRUE(all) << kr98_.Said() << lines;
    bool cut = false;
    for (const EventLogEntry& e : ReadEventLog(dir_)) {
        EXPECT_EQ(e.text.find(secret), std::string::npos) << e.label << ": " << e.text;
        cut = cut || (e.label == "Overdue task skipped" && e.text.find("Run: sh -c \"") != std::string::npos);
    }
    EXPECT_TRUE(cut) << lines;
}

TEST_F(TransferPasswordE2ETest, AScriptValueAnyTaskGivesKrftpAsItsPasswordIsLoggedMasked) {
    SetSetting("LogEvents", "1");
    SetSetting("ScriptingDelay", "25");
    const std::string secret = "S3cr3tVal", ftpSecret = "Ftp5ecret", plain = "Visible77";
    // A task's script item, added after its task.
    auto addItems = [&](int32_t id, std::vector<Scripting> items) {
        ScriptingFileManager& f = Scripting_File();
        ASSERT_EQ(f.Open(), data::kLevelBenign);
        for (Scripting& s : items) {
            s.ID = id;
            f.rec() = s;
            ASSERT_EQ(f.Insert(), data::kLevelBenign);
        }
        f.Close();
    };
    auto addTask = [&](const std::string& description, int32_t days, int32_t hundredths) {
        Schedule task = Task("N/A", 0);
        task.Description = description;
        task.Date = Today() + days;
        task.Time = ClockTime() + hundredths;
        NormalizeDateTime(task.Date, task.Time);
        TableScheduleStore store;
        EXPECT_EQ(store.openError(), 0);
        EXPECT_EQ(AddScheduleCopy(store, task), 0);
        return task.ID;
    };
    // Other tasks, not due for a month, give KRFTP the values as its
    // password: in a command, and as an FTP file action's password.
    Scripting start;
    start.Action = "Start Program";
    start.Command = "KRFTP U a.txt /r/ host alice [PW]";
    addItems(addTask("Upload with a value", 30, 0), {start});
    Scripting upload;
    upload.Action = "File Actions";
    upload.DDEType = "FTP Upload";
    upload.Command = "a.txt";
    upload.Path = "/r/";
    upload.DDEApplicationName = "host";
    upload.DDEApplicationTopic = "alice" + std::string(123, ' ') + "[FtpPw]";
    addItems(addTask("FTP item with a value", 30, 0), {upload});
    // The task that sets them runs in three seconds.
    Scripting setPw, setFtp, setPlain;
    setPw.Action = setFtp.Action = setPlain.Action = "Set Value";
    setPw.Path = "PW";
    setPw.Command = secret;
    setFtp.Path = "FTPPW";
    setFtp.Command = ftpSecret;
    setPlain.Path = "PLAIN";
    setPlain.Command = plain;
    addItems(addTask("Sets the values", 0, 300), {setPw, setFtp, setPlain});
    DictionaryKill();
    data::CloseIdleFiles();

    kr98_.Prepare(dir_, "offscreen");
    kr98_.SetResponses(dir_ / "answers.txt");
    ASSERT_TRUE(kr98_.Start());
    auto scriptLines = [&] {
        std::vector<std::string> lines;
        for (const EventLogEntry& e : ReadEventLog(dir_))
            if (e.label == "Script") lines.push_back(e.text);
        return lines;
    };
    const bool done = WaitUntil([&] { return scriptLines().size() >= 4; }, 60000);
    std::string lines;
    for (const EventLogEntry& e : ReadEventLog(dir_)) lines += e.label + ": " + e.text + "\n";
    EXPECT_TRUE(done) << kr98_.Said() << lines;
    const std::vector<std::string> expected = {"Set Value  PW = ********", "Set Value  FTPPW = ********",
                                               "Set Value  PLAIN = " + plain, "**End**"};
    EXPECT_EQ(scriptLines(), expected) << lines;
    for (const EventLogEntry& e : ReadEventLog(dir_)) {
        EXPECT_EQ(e.text.find(secret), std::string::npos) << e.label << ": " << e.text;
        EXPECT_EQ(e.text.find(ftpSecret), std::string::npos) << e.label << ": " << e.text;
    }
}

}  // namespace
}  // namespace kr::test
