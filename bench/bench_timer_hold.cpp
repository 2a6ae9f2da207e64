// bench-libs: kr_scheduler_cycle kr_housekeeping
// The window's thread while another program holds the data file
// exclusively, as a writer does while it commits or spills its cache: the
// timer cycle (the four checks in rotation, the advance warnings and the
// daily history job wired as the frame wires them) ticks once a second on
// the real clock over a data file of 2,000 tasks, as the frame's timer does
// (a tick that ran long is followed by the next at once). Another program,
// a process forked before this one opens the file, begins an exclusive
// transaction (BEGIN EXCLUSIVE) and holds it for HOLD seconds (20) before it
// commits. Three tasks come due during the hold, and an advance warning.
//
// It prints the window's longest stall (the longest tick) during the hold
// (the goal is under 250 ms), the stall in all, the ticks during the hold
// that took the file they could not read for "No tasks pending", and for
// each task due meanwhile how often it ran and how long after the hold's
// end it first ran; the same for the warning.
//   bench_timer_hold [HOLD seconds]
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/Dictionary.h"
#include "dictionary/OrganiserTables.h"
#include "dictionary/SchedulingTables.h"
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Services.h"
#include "scheduler/DailyJobs.h"
#include "scheduler/TimerCycle.h"

using namespace kr;

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr int kKdfIter = 64;
constexpr int kTasks = 2000;

double Seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

class QuietMessages : public MessageService {
public:
    int Show(const MessageRequest& r) override {
        shown.push_back(r.title);
        return r.defaultButton ? r.defaultButton : kButtonOk;
    }
    std::vector<std::string> shown;
};

// The other program: forked before this process opens the data file; on
// "h" it holds the file exclusively (an open exclusive transaction) and
// answers "h"; on "c" it commits and ends.
class HoldingProgram {
public:
    HoldingProgram() {
        int commands[2], answers[2];
        if (::pipe(commands) != 0 || ::pipe(answers) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(commands[1]);
            ::close(answers[0]);
            Run(commands[0], answers[1]);
        }
        ::close(commands[0]);
        ::close(answers[1]);
        commands_ = commands[1];
        answers_ = answers[0];
    }
    ~HoldingProgram() { Release(); }
    bool Hold() {
        char c = 'h';
        return ::write(commands_, &c, 1) == 1 && ::read(answers_, &c, 1) == 1 && c == 'h';
    }
    void Release() {
        if (pid_ <= 0) return;
        char c = 'c';
        (void)!::write(commands_, &c, 1);
        ::waitpid(pid_, nullptr, 0);
        ::close(commands_);
        ::close(answers_);
        pid_ = 0;
    }

private:
    [[noreturn]] static void Run(int commands, int answers) {
        char c = 0;
        if (::read(commands, &c, 1) != 1) ::_exit(2);
        int error = 0;
        std::shared_ptr<data::Database> db = data::Database::Acquire("KR97.TPS", kOwnerPassword, false, error);
        char held = 'x';
        if (!db) std::fprintf(stderr, "cannot open the data file: %d\n", error);
        if (db && sqlite3_exec(db->db(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK)
            held = 'h';
        else if (db)
            std::fprintf(stderr, "cannot hold the data file: %s\n", sqlite3_errmsg(db->db()));
        (void)!::write(answers, &held, 1);
        (void)!::read(commands, &c, 1);
        if (db) sqlite3_exec(db->db(), "COMMIT", nullptr, nullptr, nullptr);
        ::_exit(0);
    }

    pid_t pid_ = 0;
    int commands_ = -1, answers_ = -1;
};

struct Due {
    int32_t id = 0;
    double dueAt = 0;  // seconds after the start
    std::vector<double> ran;
};

}  // namespace

int main(int argc, char** argv) {
    const double hold = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 20.0;
    data::SetKeyDerivationIterations(kKdfIter);
    const fs::path previous = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("bench_timer_hold." + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    HoldingProgram other;  // before this process opens the file
    const int32_t today = MakeDate(7, 1, 2024), start = MakeTime(8, 0);
    ManualClock clock{today, start};
    InstallClock(&clock);
    QuietMessages messages;
    InstallMessageService(&messages);
    DictionaryInit();
    data::TableOf(TodoDef()).Create();

    // Tasks for the days ahead; three due while the file is held, and a
    // warning of a later task.
    const double holdFrom = 4;
    std::vector<Due> due;
    {
        data::Table& t = data::TableOf(ScheduleDef());
        t.Create();
        t.Open();
        data::Logout({&t});
        int32_t id = 0;
        const auto add = [&](Schedule s) {
            s.ID = ++id;
            s.TaskType = "Run Program";
            s.Command = "true";
            t.Rec<Schedule>() = s;
            t.Add();
            return s.ID;
        };
        for (int i = 0; i < kTasks; ++i) {
            Schedule s;
            s.ScheduleType = "Custom";
            s.Every = 1 + i % 30;
            s.EveryType = "day(s)";
            s.Date = today + 1 + i % 300;
            s.Time = MakeTime(i % 24, i % 60);
            s.Description = "Later task " + std::to_string(i);
            add(s);
        }
        for (int k = 0; k < 3; ++k) {
            const double at = holdFrom + (k + 1) * hold / 4;
            Schedule s;
            s.ScheduleType = "Once";
            s.Date = today;
            s.Time = start + static_cast<int32_t>(at * 100);
            s.Description = "Due during the hold " + std::to_string(k + 1);
            due.push_back({add(s), at, {}});
        }
        Schedule warned;
        warned.ScheduleType = "Custom";
        warned.Every = 1;
        warned.EveryType = "day(s)";
        warned.Date = today;
        warned.Time = MakeTime(10, 0);
        warned.AdvanceWarnDate = today;
        warned.AdvanceWarnTime = start + static_cast<int32_t>((holdFrom + hold / 2) * 100);
        warned.Description = "Warned";
        add(warned);
        data::Commit();
        t.Close();
    }

    TimerCycle cycle;
    DailyJobs jobs;
    jobs.Start();
    const Steady::time_point t0 = Steady::now();
    const auto now = [&] { return Seconds(Steady::now() - t0); };
    CycleHooks& h = cycle.hooks();
    h.runTask = [&](const Schedule& s) {
        for (Due& d : due)
            if (d.id == s.ID) d.ran.push_back(now());
    };
    h.checkAdvanceWarnings = [&] { jobs.CheckAdvanceWarnings(false); };
    h.removeHistory = [&] {
        HistorySettings settings;
        settings.HistoryExpires = 30;
        return jobs.RemoveHistory(settings);
    };
    cycle.Start();

    double longest = 0, stalled = 0, heldEnd = 0;
    int heldTicks = 0, nothingDue = 0;
    bool holding = false, held = false;
    Steady::time_point next = Steady::now();
    const double end = holdFrom + hold + 20;
    while (now() < end) {
        std::this_thread::sleep_until(next);
        if (!held && now() >= holdFrom) {
            if (!other.Hold()) {
                std::printf("the other program could not hold the file\n");
                return 1;
            }
            held = holding = true;
        }
        if (holding && now() >= holdFrom + hold) {
            other.Release();
            holding = false;
            heldEnd = now();
        }
        // The clock follows the real time, in hundredths.
        clock.Set(today, start + static_cast<int32_t>(now() * 100));
        const Steady::time_point a = Steady::now();
        cycle.TimerTick();
        const double took = Seconds(Steady::now() - a);
        if (holding) {
            longest = std::max(longest, took);
            stalled += took;
            ++heldTicks;
            if (cycle.nextTaskText() == kNoTasksPending) ++nothingDue;
        }
        // A one-second timer: a tick that ran long is followed at once.
        next = std::max(Steady::now(), next + std::chrono::seconds(1));
        bool all = !holding && held;
        for (const Due& d : due) all = all && !d.ran.empty();
        if (all && now() > heldEnd + 8) break;
    }
    const int warnings = static_cast<int>(std::count(messages.shown.begin(), messages.shown.end(),
                                                     std::string("Advanced Warning: Warned")));

    std::printf("file held exclusively %.0f s: %d ticks, longest stall %.1f ms, stalled %.2f s in all, "
                "%d ticks took the held file for \"No tasks pending\"\n",
                hold, heldTicks, longest * 1000, stalled, nothingDue);
    for (const Due& d : due) {
        std::printf("  task due at %4.1f s: ran %zu time%s", d.dueAt, d.ran.size(), d.ran.size() == 1 ? "" : "s");
        if (!d.ran.empty()) std::printf(", first %.1f s after the hold", d.ran.front() - heldEnd);
        std::printf("\n");
    }
    std::printf("  advance warning shown %d time%s; %zu boxes in all\n", warnings, warnings == 1 ? "" : "s",
                messages.shown.size());

    jobs.Stop();
    cycle.Stop();
    DictionaryKill();
    data::CloseIdleFiles();
    InstallMessageService(nullptr);
    InstallClock(nullptr);
    fs::current_path(previous);
    fs::remove_all(dir);
    return 0;
}
