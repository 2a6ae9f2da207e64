// An import holds the data file for one transaction at a time: another
// program that needs the file meanwhile (a snooze from the message program, a
// second reader) gets in within about one transaction, not near its time-out.
#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "HeldDataFile.h"
#include "ReportDataFolder.h"
#include "dictionary/OrganiserTables.h"
#include "dictionary/SchedulingTables.h"
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "platform/runtime/Picture.h"
#include "reports/ImexProcesses.h"

namespace kr::reports {
namespace {

using Steady = std::chrono::steady_clock;

double Seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

// The other program: once told to go, it adds a to-do item and reads the
// first task again and again through its own connection, until told to stop;
// then it writes its longest read and write, its failures and its rounds. With
// `sqliteWaits` its connection waits for a busy file as SQLite's own busy
// handler does (sqlite3_busy_timeout, as the sqlcipher shell does): sleeps
// growing to 100 ms, not a try every millisecond.
[[noreturn]] void OtherProgram(int commands, int results, bool sqliteWaits = false) {
    char c = 0;
    if (::read(commands, &c, 1) != 1) ::_exit(2);
    DictionaryInit();
    data::Table& todo = data::TableOf(TodoDef());
    data::Table& tasks = data::TableOf(ScheduleDef());
    if (todo.Open() != 0 || tasks.Open() != 0) ::_exit(3);
    std::shared_ptr<data::Database> db;
    if (sqliteWaits) {
        int error = 0;
        db = data::Database::Acquire("KR97.TPS", kOwnerPassword, false, error);
        if (!db) ::_exit(4);
        sqlite3_busy_timeout(db->db(), 5000);
    }
    double longestRead = 0, longestWrite = 0;
    int failures = 0, rounds = 0;
    for (pollfd p{commands, POLLIN, 0}; ::poll(&p, 1, 2) == 0; ++rounds) {
        auto t0 = Steady::now();
        Todo& item = todo.Rec<Todo>();
        item = Todo();
        item.ToDo = "Noted during the import " + std::to_string(rounds);
        if (todo.Add() != 0) ++failures;
        longestWrite = std::max(longestWrite, Seconds(Steady::now() - t0));
        t0 = Steady::now();
        tasks.Set(nullptr);
        if (const int e = tasks.Next(); e != 0 && e != 33) ++failures;
        longestRead = std::max(longestRead, Seconds(Steady::now() - t0));
    }
    const std::string said = std::to_string(longestRead) + " " + std::to_string(longestWrite) + " " +
                             std::to_string(failures) + " " + std::to_string(rounds);
    (void)!::write(results, said.data(), said.size());
    ::_exit(0);
}

class ImportSharesTheFileTest : public ReportDataFolderTest {};

// A file of `rows` tasks with a first line of field names.
void WriteTasks(const std::string& name, int rows) {
    std::ofstream csv(name, std::ios::binary);
    csv << "\"SCH:TaskType\",\"SCH:Description\",\"SCH:Command\",\"SCH:ScheduleType\",\"SCH:Date\",\"SCH:Time\"\r\n";
    const std::string date = Format(Value(MakeDate(7, 1, 2030)), "@d17");
    for (int i = 1; i <= rows; ++i)
        csv << "\"Run Program\",\"Imported task " << i << "\",\"true\",\"Once\",\"" << date << "\",\""
            << Format(Value(MakeTime(i % 24, i % 60, 0)), "@t7") << "\"\r\n";
}

std::unique_ptr<ImportRun> TaskImport(const std::string& name) {
    auto reader = std::make_shared<Imex>();
    ImexError e;
    if (OpenImportFile(*reader, name, e) <= 0) return nullptr;
    const ImportColumns cols = ScanImportColumns(*reader);
    ImportMapping m{cols.pictures, {}};
    AutoAssign(Member(ImexKind::Schedule), cols.values, m);
    return std::make_unique<ImportRun>(Member(ImexKind::Schedule), reader, m, true);
}

// Imports until the other program has waited through three seconds of
// them; its longest read and write, failures and rounds.
struct Waited {
    double read = 0, write = 0;
    int failures = -1, rounds = 0, imports = 0;
};
void ImportBeside(bool sqliteWaits, Waited& w) {
    int commands[2], results[2];
    ASSERT_EQ(::pipe(commands), 0);
    ASSERT_EQ(::pipe(results), 0);
    // Started before this process opens the data file: the other program
    // shares nothing of it.
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        ::close(commands[1]);
        ::close(results[0]);
        OtherProgram(commands[0], results[1], sqliteWaits);
    }
    ::close(commands[0]);
    ::close(results[1]);

    constexpr int kRows = 20000;
    WriteTasks("tasks.csv", kRows);
    DictionaryInit();
    ASSERT_EQ(data::TableOf(ScheduleDef()).Create(), 0);
    ASSERT_EQ(data::TableOf(TodoDef()).Create(), 0);

    bool told = false;
    Steady::time_point since;
    w.imports = 0;
    while (!told || Steady::now() - since < std::chrono::seconds(3)) {
        const std::unique_ptr<ImportRun> import = TaskImport("tasks.csv");
        ASSERT_TRUE(import);
        ImportRun& run = *import;
        ASSERT_TRUE(run.Start());
        while (run.Running()) {
            run.Step(run.batchSize());
            if (!told) {
                told = ::write(commands[1], "g", 1) == 1;
                since = Steady::now();
            }
        }
        EXPECT_EQ(run.added(), kRows) << run.Summary();
        ++w.imports;
    }
    ASSERT_EQ(::write(commands[1], "s", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program ended with " << status;
    char said[128] = {};
    ASSERT_GT(::read(results[0], said, sizeof said - 1), 0);
    ::close(commands[1]);
    ::close(results[0]);
    ASSERT_EQ(std::sscanf(said, "%lf %lf %d %d", &w.read, &w.write, &w.failures, &w.rounds), 4) << said;
}

TEST_F(ImportSharesTheFileTest, AnotherProgramGetsTheDataFileWithinASecondWhileAnImportRuns) {
    Waited w;
    ImportBeside(false, w);
    EXPECT_EQ(w.failures, 0) << "the other program's reads or writes failed as locked";
    EXPECT_LT(w.read + w.write, 1.0) << "the other program waited " << w.read << " s to read and " << w.write
                                     << " s to write at most in " << w.rounds << " rounds during " << w.imports
                                     << " imports";
    EXPECT_GT(w.rounds, 3);
}

// The sqlcipher shell, say: it tries the file again after sleeps that grow
// to 100 ms, so a short hand-over between two transactions is missed again
// and again (it waited 2.5 to 4.3 s to write).
TEST_F(ImportSharesTheFileTest, AProgramWaitingAsSqlitesBusyHandlerGetsTheFileWithinASecond) {
    Waited w;
    ImportBeside(true, w);
    EXPECT_EQ(w.failures, 0) << "the other program's reads or writes failed as locked";
    EXPECT_LT(w.read, 1.0) << "the other program waited " << w.read << " s to read at most";
    EXPECT_LT(w.write, 1.0) << "the other program waited " << w.write << " s to write at most in " << w.rounds
                            << " rounds during " << w.imports << " imports";
    EXPECT_GT(w.rounds, 3);
}

// The hand-over after a commit, and a file another program holds, happen
// between the import's steps, not inside them: the step after a commit
// leaves the data file free, and a step that finds the file held rests
// rather than waiting for it (and failing the import once the wait runs
// out). The import goes on once the file is free, and stops as a refused
// write does only once the file has been held as long as a write waits.
TEST_F(ImportSharesTheFileTest, TheImportRestsBetweenItsStepsWhileTheFileIsLeftToOthersOrHeld) {
    data::SetBusyTimeout(1000);
    struct BackToDefault {
        ~BackToDefault() { data::SetBusyTimeout(5000); }
    } backToDefault;
    constexpr int kRows = 20000;
    WriteTasks("tasks.csv", kRows);
    DictionaryInit();
    ASSERT_EQ(data::TableOf(ScheduleDef()).Create(), 0);
    const std::unique_ptr<ImportRun> run = TaskImport("tasks.csv");
    ASSERT_TRUE(run);
    ASSERT_TRUE(run->Start());
    // Up to the first commit.
    do run->Step(run->batchSize());
    while (run->Running() && data::InTransaction());
    ASSERT_TRUE(run->Running()) << run->Summary();
    EXPECT_TRUE(run->Step(run->batchSize()));
    EXPECT_FALSE(data::InTransaction()) << "the step after a commit took the data file again";

    {
        test::OtherProgramHoldingTheFile other("KR97.TPS");
        ASSERT_TRUE(other.held());
        std::this_thread::sleep_for(kImportLongHandOver + std::chrono::milliseconds(20));
        const int done = run->done();
        for (int step = 0; step < 5; ++step) EXPECT_TRUE(run->Step(run->batchSize())) << run->Summary();
        EXPECT_EQ(run->done(), done) << "the import went on without the data file";
        EXPECT_FALSE(data::InTransaction());
    }
    EXPECT_EQ(RunToEnd(*run), ProcessState::Finished) << run->Summary();
    EXPECT_EQ(run->added(), kRows) << run->Summary();
    EXPECT_TRUE(responder_.shown().empty()) << responder_.shown()[0].request.text;

    // Held past the busy timeout: stopped, with the cause, and the records
    // committed before stay.
    const std::unique_ptr<ImportRun> again = TaskImport("tasks.csv");
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->Start());
    do again->Step(again->batchSize());
    while (again->Running() && data::InTransaction());
    ASSERT_TRUE(again->Running());
    test::OtherProgramHoldingTheFile other("KR97.TPS");
    ASSERT_TRUE(other.held());
    while (again->Step(again->batchSize())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(again->state(), ProcessState::Failed);
    EXPECT_GT(again->added(), 0);
    EXPECT_NE(again->Summary().find("stopped because the data file is in use by another program"), std::string::npos)
        << again->Summary();
    ASSERT_EQ(responder_.shown().size(), 1u);
    EXPECT_NE(responder_.shown()[0].request.text.find("in use by another program"), std::string::npos)
        << responder_.shown()[0].request.text;
}

}  // namespace
}  // namespace kr::reports
