// The programs' own files under a umask that lets others read (022): while
// each program works and after SIGTERM ends it, a watcher samples the mode
// of every file that appears in its folder. None that holds the data file's
// contents or the user's records (work copies, journals, example files,
// temporary files, archives, logs, the message hand-over) may be readable
// by group or others. Files a task makes for the user (a started program's
// output) follow the user's umask and are not held to it.
//
// Driven here, display-free: KR98 (offscreen) with its due runs (a program
// task with a script that starts a program, a message task handed over to
// KRMsg) and its event log; KRMsg as KR98 starts it; tpsfix on a damaged
// file with the example KR_DBASE's Fix makes, to its end and stopped by
// SIGTERM; the repair program's Build, Pack and Fix as its window runs them
// (the run itself, in this process, without the window); a report's work
// file and an export as the windows make them (bench_workfile runs that
// code without a window); VXWBack's unattended backup and restore, to their
// ends and stopped by SIGTERM. Imports, printed reports, the clipboard
// saver and VXWBackA need their windows: the files they write go through
// the same owner-only helper (platform/runtime/PrivateFiles.h) and are
// tested where they are made.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DataFolderFixture.h"
#include "ProgramRun.h"

#include "dictionary/Dictionary.h"
#include "dictionary/SchedulingTables.h"
#include "platform/data/Table.h"
#include "platform/data/Upgrade.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Process.h"
#include "platform/runtime/RecordProcess.h"
#include "repair/RepairFiles.h"
#include "repair/RepairRun.h"
#include "scheduler/DateValues.h"
#include "scheduler/Reschedule.h"
#include "scheduler/TableScheduleStore.h"

namespace kr::test {
namespace {

namespace fs = std::filesystem;

// Samples, every millisecond or so, the modes of the files under a folder
// that were not there when it started (nor named as the user's own).
class ModeWatch {
public:
    ModeWatch(fs::path folder, std::set<std::string> usersOwn = {})
        : folder_(std::move(folder)), usersOwn_(std::move(usersOwn)) {
        Scan([this](const fs::path& p, mode_t) { before_.insert(p.string()); });
        thread_ = std::thread([this] {
            while (!stop_) {
                Sample();
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    ~ModeWatch() { Stop(); }
    void Stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            Sample();
        }
    }
    // The files seen readable by group or others, with the mode seen.
    std::string Open() const {
        std::lock_guard<std::mutex> l(m_);
        std::string out;
        for (const auto& [file, mode] : open_) out += file + " " + ModeText(mode) + "\n";
        return out;
    }
    std::set<std::string> Seen() const {
        std::lock_guard<std::mutex> l(m_);
        return seen_;
    }

private:
    static std::string ModeText(mode_t m) {
        char b[8];
        std::snprintf(b, sizeof b, "%04o", static_cast<unsigned>(m & 07777));
        return b;
    }
    template <class F>
    void Scan(F f) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder_, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // The programs' homes hold what the test gave them (the responder's
            // answers and its log, a test hook) and their output.
            if (it->is_directory(ec) && it->path().filename() == "home") {
                it.disable_recursion_pending();
                continue;
            }
            struct stat st {};
            if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) f(it->path(), st.st_mode);
        }
    }
    void Sample() {
        Scan([this](const fs::path& p, mode_t mode) {
            const std::string name = p.string();
            if (before_.count(name) || usersOwn_.count(p.filename().string())) return;
            std::lock_guard<std::mutex> l(m_);
            seen_.insert(p.filename().string());
            if (mode & 0044) open_.emplace(name, mode);
        });
    }

    fs::path folder_;
    std::set<std::string> usersOwn_;
    std::set<std::string> before_;
    mutable std::mutex m_;
    std::set<std::string> seen_;
    std::map<std::string, mode_t> open_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The umask 022 for the programs the test starts (they inherit it).
class OpenUmask {
public:
    OpenUmask() : previous_(::umask(022)) {}
    ~OpenUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

class PrivateFilesE2ETest : public DataFolderTest {
protected:
    PrivateFilesE2ETest() : DataFolderTest("kr-e2e-private", Today(), ClockTime()) {}
    void SetUp() override {
        DataFolderTest::SetUp();
        InstallClock(nullptr);
        data::SetKeyDerivationIterations(0);  // the programs' own key derivation
        DictionaryInit();
    }
    void TearDown() override {
        for (long pid : Started("KRMsg")) ::kill(static_cast<pid_t>(pid), SIGKILL);
        DataFolderTest::TearDown();
    }
    void AddTasks(int n) {
        data::Table& t = data::TableOf(ScheduleDef());
        if (t.Open() == 2) ASSERT_EQ(t.Create(), 0);
        else t.Close();
        ASSERT_EQ(t.Open(), 0);
        auto& r = t.Rec<Schedule>();
        ASSERT_EQ(data::Logout({&t}), 0);
        for (int i = 1; i <= n; ++i) {
            t.Clear();
            r.ID = 1000 + i;
            r.Description = "Stored task " + std::to_string(i);
            r.Message = std::string(300, static_cast<char>('a' + i % 26));
            r.Disabled = 1;
            ASSERT_EQ(t.Add(), 0);
        }
        ASSERT_EQ(data::Commit(), 0);
        t.Close();
    }
    // Processes of a program whose current folder is the data folder.
    std::vector<long> Started(const std::string& program) const {
        std::vector<long> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc", ec)) {
            const std::string pid = e.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream comm(e.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name != program) continue;
            std::error_code c;
            if (fs::read_symlink(e.path() / "cwd", c) == dir_) out.push_back(std::stol(pid));
        }
        return out;
    }
    // Runs a program in the data folder to its end (or kills it after
    // `stopAfterMs` with SIGTERM); its exit code, -1 when stopped.
    int RunProgram(const std::string& program, const QStringList& args, int stopAfterMs = -1) {
        ProgramRun run(program);
        run.Prepare(dir_, "offscreen");
        run.SetResponses(dir_ / "home" / ("answers-" + program + ".txt"));
        if (!run.Start(args)) return -2;
        if (stopAfterMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
            ::kill(static_cast<pid_t>(run.pid()), SIGTERM);
        }
        if (!run.WaitForEnd(120000)) run.Kill();
        return stopAfterMs >= 0 ? -1 : run.ExitCode();
    }
};

TEST_F(PrivateFilesE2ETest, KR98sDueRunsHandOverAndEventLogArePrivateWhileItWorksAndAfterSigterm) {
    SetSetting("LogEvents", "1");
    SetSetting("ScriptingDelay", "25");
    {
        Schedule task;
        task.TaskType = "Run Program";
        task.Command = "N/A";
        task.Description = "Private run";
        task.Category = "General";
        task.ScheduleType = "Once";
        task.Date = Today();
        task.Time = ClockTime() + 200;
        NormalizeDateTime(task.Date, task.Time);
        TableScheduleStore store;
        ASSERT_EQ(store.openError(), 0);
        ASSERT_EQ(AddScheduleCopy(store, task), 0);
        ScriptingFileManager& f = Scripting_File();
        ASSERT_EQ(f.Open(), data::kLevelBenign);
        Scripting run;
        run.ID = task.ID;
        run.Action = "Start Program";
        run.Command = "sh -c \"echo ran > users-own.txt\"";
        run.Path = dir_.string();
        run.DDEApplicationName = "1211";
        f.rec() = run;
        ASSERT_EQ(f.Insert(), data::kLevelBenign);
        f.Close();

        Schedule message;
        message.TaskType = "Display Message";
        message.Command = "N/A";
        message.Description = "Private message";
        message.Message = "A message for the user's eyes";
        message.Category = "General";
        message.ScheduleType = "Once";
        message.Date = task.Date;
        message.Time = task.Time;
        ASSERT_EQ(AddScheduleCopy(store, message), 0);
    }
    DictionaryKill();
    data::CloseIdleFiles();

    OpenUmask umask;
    ModeWatch watch(dir_, {"users-own.txt"});
    ProgramRun kr98;
    kr98.Prepare(dir_, "offscreen");
    kr98.SetResponses(dir_ / "home" / "answers.txt");
    ASSERT_TRUE(kr98.Start());
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(dir_ / "users-own.txt"); }, 60000)) << kr98.Said();
    // The message went to KRMsg or was shown by KR98 itself.
    WaitUntil([&] { return !Started("KRMsg").empty() || kr98.Asked().find("Private message") != std::string::npos; },
              20000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(static_cast<pid_t>(kr98.pid()), SIGTERM);
    for (long pid : Started("KRMsg")) ::kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_TRUE(kr98.WaitForEnd(10000));
    EXPECT_TRUE(WaitUntil([&] { return Started("KRMsg").empty(); }, 10000));
    watch.Stop();
    EXPECT_TRUE(watch.Seen().count("KR98Evnt.LOG")) << "the event log was not written";
    EXPECT_TRUE(watch.Seen().count("MSGLINK.TPS")) << "the message was not handed over";
    EXPECT_EQ(watch.Open(), "") << "readable by others while KR98 and KRMsg worked or after SIGTERM";
    // What the user's task made follows the user's umask.
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "users-own.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(PrivateFilesE2ETest, TheRepairHelpersCopiesArePrivateWhileItWorksAndAfterSigterm) {
    AddTasks(6000);
    data::Table& t = data::TableOf(ScheduleDef());
    DictionaryKill();
    data::CloseIdleFiles();
    {
        // The schema's root after its salt: the page reader's damage.
        std::fstream f(dir_ / "KR97.TPS", std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(16);
        const std::string junk(1024 - 16, '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    const fs::path keep = dir_ / "keep.TPS";
    fs::copy_file(dir_ / "KR97.TPS", keep);
    const QStringList args = {QString::fromStdString("KR97.TPS?" + std::string(kOwnerPassword)),
                              QString::fromStdString("?" + std::string(kOwnerPassword)),
                              QString::fromStdString("/E:KR97.tpe?" + std::string(kOwnerPassword)), "/K"};
    OpenUmask umask;
    // The example as KR_DBASE's Fix makes it: from the program's definitions.
    DictionaryInitRepairProgram();
    ASSERT_EQ(data::ds_MakeTPE(t, DictionaryTableDefs()), "0");
    DictionaryKill();
    data::CloseIdleFiles();
    {
        ModeWatch watch(dir_);
        EXPECT_EQ(RunProgram("tpsfix", args), 0);
        watch.Stop();
        EXPECT_TRUE(watch.Seen().count("KR97.TPS.tpsfix-new"));
        EXPECT_EQ(watch.Open(), "") << "readable by others while the repair worked";
    }
    for (int stopAfter : {5, 60, 200}) {
        fs::remove(dir_ / "KR97.TPS");
        fs::copy_file(keep, dir_ / "KR97.TPS");
        ModeWatch watch(dir_);
        RunProgram("tpsfix", args, stopAfter);
        watch.Stop();
        EXPECT_EQ(watch.Open(), "") << "readable by others after SIGTERM at " << stopAfter << " ms";
    }
}

TEST_F(PrivateFilesE2ETest, TheRepairProgramsActionsKeepEveryCopyPrivate) {
    AddTasks(3000);
    DictionaryKill();
    data::CloseIdleFiles();
    OpenUmask umask;
    DictionaryInitRepairProgram();
    repair::RegisterRepairTables();
    std::vector<repair::RepairRow> rows = repair::MakeRepairRows();
    for (repair::RepairRow& r : rows)
        if (r.fileName == "Schedule") r.tag = "1";
    SetProgramFolder(KR_BIN_DIR);
    ModeWatch watch(dir_);
    for (const char* action : {repair::kActionBuild, repair::kActionPack, repair::kActionFix}) {
        responder_.Answer(kButtonYes);  // the multi-table question of Fix
        responder_.Answer(kButtonOk);   // its report
        repair::RepairRun run(action, rows, -1);
        EXPECT_EQ(RunToEnd(run), ProcessState::Finished) << action;
    }
    watch.Stop();
    SetProgramFolder("");
    EXPECT_TRUE(watch.Seen().count("KR97.tpe")) << "Fix made no example file";
    EXPECT_TRUE(watch.Seen().count("KR97.TPS.tpsfix-new")) << "Fix did not run the repair";
    EXPECT_EQ(watch.Open(), "") << "readable by others while the repair program worked";
}

// A report's work file (the future occurrences) and an export of the
// schedule, made by the code the windows run (through bench_workfile, which
// runs them without a window), to their ends and stopped by SIGTERM.
TEST_F(PrivateFilesE2ETest, AReportsWorkFileAndAnExportArePrivateWhileTheyWorkAndAfterSigterm) {
    if (!fs::exists(fs::path(KR_BIN_DIR) / "bench_workfile")) GTEST_SKIP() << "bench_workfile is not built";
    DictionaryKill();
    data::CloseIdleFiles();
    ASSERT_EQ(RunProgram("bench_workfile", {"seed", "300"}), 0);
    fs::create_directories(dir_ / "exports");
    const QString exported = QString::fromStdString((dir_ / "exports" / "schedule.csv").string());
    OpenUmask umask;
    ModeWatch watch(dir_);
    EXPECT_EQ(RunProgram("bench_workfile", {"build"}), 0);
    EXPECT_EQ(RunProgram("bench_workfile", {"export", exported}), 0);
    for (int stopAfter : {20, 150}) {
        RunProgram("bench_workfile", {"build"}, stopAfter);
        RunProgram("bench_workfile", {"export", exported}, stopAfter);
    }
    watch.Stop();
    EXPECT_TRUE(watch.Seen().count("schedule.csv")) << "no export was made";
    EXPECT_EQ(watch.Open(), "") << "readable by others while a work file or an export was made or after SIGTERM";
}

TEST_F(PrivateFilesE2ETest, BackupAndRestoreArePrivateWhileTheyWorkAndAfterSigterm) {
    AddTasks(20000);
    DictionaryKill();
    data::CloseIdleFiles();
    OpenUmask umask;
    {
        ModeWatch watch(dir_);
        EXPECT_EQ(RunProgram("VXWBack", {"BACKUP=Backup"}), 0);
        watch.Stop();
        EXPECT_TRUE(watch.Seen().count("Backup.ZIP"));
        EXPECT_EQ(watch.Open(), "") << "readable by others while the backup worked";
    }
    {
        ModeWatch watch(dir_);
        EXPECT_EQ(RunProgram("VXWBack", {"RESTORE=Backup.ZIP"}), 0);
        watch.Stop();
        EXPECT_EQ(watch.Open(), "") << "readable by others while the restore worked";
    }
    for (int stopAfter : {30, 150}) {
        ModeWatch watch(dir_);
        RunProgram("VXWBack", {"BACKUP=Second"}, stopAfter);
        RunProgram("VXWBack", {"RESTORE=Backup.ZIP"}, stopAfter);
        watch.Stop();
        EXPECT_EQ(watch.Open(), "") << "readable by others after SIGTERM at " << stopAfter << " ms";
    }
}

}  // namespace
}  // namespace kr::test
