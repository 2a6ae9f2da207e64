/*
 * Splits Windows-style command lines, resolves a program name to a file, starts it with
 * posix_spawn and tracks when it ends. StartProgramArgs checks the start folder and asks
 * FindProgramImpl for a path, which reports a found but non-executable file apart. It then starts
 * the child through Spawn and registers the pid with the Registry singleton. The first registered
 * child starts a detached reaper thread that polls waitpid every 50 ms under the registry mutex
 * until no child runs, keeping the exit codes of the latest finished children. PollExitCode,
 * WaitForProgram and ForgetProgram read and trim the same map under that mutex, reaping on the
 * spot when asked.
 */
#include "platform/runtime/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/runtime/ErrorCodes.h"
#include "platform/runtime/Strings.h"

// Passed to posix_spawn unchanged, so the child gets the parent's environment as it stands at the
// call.
extern char** environ;

namespace kr {

// ---------------------------------------------------------------- command lines

std::vector<CommandLineWord> SplitCommandLineWords(std::string_view s) {
    std::vector<CommandLineWord> out;
    std::size_t i = 0, n = s.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Appends the character and records its offset, so from[j] is where value[j] stood; for the
    // line x "a b" the argument has value a b, from {3,4,5}, begin 2 and end 7.
    auto take = [&](CommandLineWord& w, std::size_t k) {
        w.value += s[k];
        w.from.push_back(k);
    };
    while (i < n && blank(s[i])) ++i;
    // A blank or empty line gives no words at all, not even an empty program name.
    if (i >= n) return out;
    // The program name: quoted up to the closing quote, else up to a blank.
    CommandLineWord program;
    program.begin = i;
    // The program name has no escapes: a quote only counts as its first character, so "C:\a
    // b\p.exe" keeps its backslashes and its blank.
    if (s[i] == '"') {
        ++i;
        while (i < n && s[i] != '"') take(program, i++);
        if (i < n) ++i;
    }
    while (i < n && !blank(s[i])) take(program, i++);
    program.end = i;
    out.push_back(std::move(program));
    while (true) {
        while (i < n && blank(s[i])) ++i;
        if (i >= n) break;
        CommandLineWord arg;
        arg.begin = i;
        // A blank ends the argument only outside quotes, so a" "b is the one argument a b.
        bool quoted = false;
        while (i < n) {
            char c = s[i];
            if (blank(c) && !quoted) break;
            if (c == '\\') {
                std::size_t k = i;
                while (k < n && s[k] == '\\') ++k;
                // Three backslashes before a quote give one backslash and a literal quote; two
                // give one backslash and the quote then toggles quoting; a\\b with no quote keeps
                // both backslashes.
                std::size_t count = k - i;
                if (k < n && s[k] == '"') {
                    // 2n backslashes give n; one more makes the quote a character.
                    for (std::size_t b = 0; b < count / 2; ++b) take(arg, i + 2 * b + 1);
                    if (count % 2 == 1) {
                        take(arg, k);
                        i = k + 1;
                    } else {
                        i = k;  // the quote is read next
                    }
                } else {
                    while (i < k) take(arg, i++);
                }
                continue;
            }
            if (c == '"') {
                // Inside quotes a doubled quote is one literal quote and quoting stays on: "a""b"
                // gives a"b.
                if (quoted && i + 1 < n && s[i + 1] == '"') {
                    take(arg, i + 1);
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            take(arg, i++);
        }
        // End is one past the last character read, so it includes a closing quote.
        arg.end = i;
        out.push_back(std::move(arg));
    }
    return out;
}

std::vector<std::string> SplitCommandLine(std::string_view s) {
    std::vector<std::string> out;
    // Only the values are kept; the positions are dropped.
    for (CommandLineWord& w : SplitCommandLineWords(s)) out.push_back(std::move(w.value));
    return out;
}

// ---------------------------------------------------------------- finding programs

namespace {

std::mutex g_folderMutex;
// Set by SetProgramFolder; while empty, ProgramFolder reads /proc/self/exe instead.
std::string g_programFolder;

bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsExecutable(const std::string& path) { return IsFile(path) && ::access(path.c_str(), X_OK) == 0; }


// The entry of dir named name without regard to case; empty when none.
std::string MatchNoCase(const std::string& dir, const std::string& name) {
    // An empty name would otherwise build dir + "/" and match the folder itself.
    if (name.empty()) return {};
    std::string exact = dir + "/" + name;
    struct stat st;
    // An exact hit skips the folder scan; it may be any kind of entry, so callers test IsFile
    // themselves.
    if (::stat(exact.c_str(), &st) == 0) return exact;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return {};
    std::string found;
    // With several entries that differ only in case, the first one readdir gives wins.
    while (dirent* e = ::readdir(d)) {
        if (std::strlen(e->d_name) == name.size() && EqualNoCase(e->d_name, name)) {
            found = dir + "/" + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

bool EndsWithExe(const std::string& name) {
    // The size must exceed 4, so a name that is only ".exe" is never stripped to nothing.
    return name.size() > 4 && EqualNoCase(std::string_view(name).substr(name.size() - 4), ".exe");
}

// Looks for name (and name without ".exe") in dir, without regard to case.
// Sets found to a file that exists even when it is not executable.
std::string FindInFolder(const std::string& dir, const std::string& name, std::string* found) {
    std::vector<std::string> names{name};
    // The name as given is tried first; tool.EXE is then also tried as tool.
    if (EndsWithExe(name)) names.push_back(name.substr(0, name.size() - 4));
    for (const std::string& n : names) {
        std::string p = MatchNoCase(dir, n);
        if (p.empty() || !IsFile(p)) continue;
        if (IsExecutable(p)) return p;
        // Only the first non-executable file is recorded, so the error names the earliest
        // candidate.
        if (found && found->empty()) *found = p;
    }
    return {};
}

// Resolves a path with a folder part, each part matched without regard to case.
std::string ResolvePath(const std::string& base, const std::string& path) {
    // The caller guarantees a non-empty path; an absolute one starts from the root, held as the
    // empty string.
    std::string result = path.front() == '/' ? std::string() : base;
    std::size_t i = 0;
    // The <= lets the part after the last slash be read; i then passes the end and the loop stops.
    while (i <= path.size()) {
        std::size_t slash = path.find('/', i);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(i, slash - i);
        i = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            std::size_t up = result.find_last_of('/');
            // .. drops the last part and stops at the root: /usr/.. leaves the empty root.
            result = up == std::string::npos || up == 0 ? std::string() : result.substr(0, up);
            continue;
        }
        std::string m = MatchNoCase(result, part);  // result "" is the root: "" + "/" + part
        // A part with no matching entry is kept as written, so the later lookup simply finds
        // nothing.
        result = m.empty() ? (result + "/" + part) : m;
    }
    // Only the root itself comes out empty, and is returned as "/".
    return result.empty() ? "/" : result;
}

std::string FindProgramImpl(std::string_view nameIn, std::string_view startFolder, std::string* notExecutable) {
    // Backslashes become slashes, so bin\tool counts as a name with a folder part.
    std::string name = Trim(nameIn);
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty()) return {};
    std::string start = Trim(startFolder);
    for (char& c : start)
        if (c == '\\') c = '/';
    // A relative start folder is taken from the current folder; with none given the current folder
    // is the base.
    std::string base = start.empty() ? CurrentFolder() : (start.front() == '/' ? start : CurrentFolder() + "/" + start);

    // A name with a folder part is looked for only at that place: neither the own folder nor PATH
    // is searched.
    if (name.find('/') != std::string::npos) {
        std::string p = ResolvePath(base, name);
        std::size_t slash = p.find_last_of('/');
        // A file at the root has the folder "/".
        std::string dir = slash == 0 ? "/" : p.substr(0, slash);
        return FindInFolder(dir, p.substr(slash + 1), notExecutable);
    }
    // The suite's own folder comes first, then the base folder, then PATH.
    std::string own = ProgramFolder();
    if (!own.empty())
        if (std::string p = FindInFolder(own, name, notExecutable); !p.empty()) return p;
    if (std::string p = FindInFolder(base, name, notExecutable); !p.empty()) return p;
    const char* path = std::getenv("PATH");
    // Used only when PATH is unset or empty.
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::vector<std::string> names{name};
    if (EndsWithExe(name)) names.push_back(name.substr(0, name.size() - 4));
    for (const std::string& n : names) {
        std::size_t i = 0;
        while (i <= dirs.size()) {
            std::size_t colon = dirs.find(':', i);
            if (colon == std::string::npos) colon = dirs.size();
            std::string dir = dirs.substr(i, colon - i);
            i = colon + 1;
            if (dir.empty()) continue;  // an empty entry would mean the current folder: not searched
            // Unlike the folder searches, PATH entries are matched by exact case only.
            std::string p = dir + "/" + n;
            if (IsExecutable(p)) return p;
            if (IsFile(p) && notExecutable && notExecutable->empty()) *notExecutable = p;
        }
    }
    return {};
}

// ---------------------------------------------------------------- the children

struct Child {
    bool running = true;
    int exitCode = 0;
    unsigned long generation = 0;
};

class Registry {
public:
    std::mutex mutex;
    std::condition_variable changed;
    std::unordered_map<int, Child> children;
    // Pid and generation of each finished child, in the order they were reaped; used to trim the
    // oldest.
    std::deque<std::pair<int, unsigned long>> finished;  // oldest first
    unsigned long generation = 0;
    // Children not yet reaped; the reaper stops when it reaches zero.
    int running = 0;
    bool reaperActive = false;

    static constexpr std::size_t kKeepFinished = 4096;

    void Add(int pid) {
        std::lock_guard<std::mutex> l(mutex);
        Child c;
        // Each registration gets a new generation, so an old finished entry for a reused pid no
        // longer matches it.
        c.generation = ++generation;
        auto it = children.find(pid);
        if (it != children.end() && it->second.running) --running;  // cannot happen for a live pid
        children[pid] = c;
        ++running;
        // The reaper starts on demand; reaperActive is read and written only under the mutex, so
        // at most one runs.
        if (!reaperActive) {
            reaperActive = true;
            // The thread holds this; that is why the Registry is never destroyed.
            std::thread([this] { Reap(); }).detach();
        }
    }

    // With the mutex held: asks once whether pid has ended.
    void TryReap(int pid, Child& c) {
        if (!c.running) return;
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        // Zero means the child has not changed state yet.
        if (r == 0) return;
        if (r < 0) {
            c.exitCode = -1;  // reaped elsewhere: the code is lost
        } else if (WIFEXITED(status)) {
            c.exitCode = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            // A child killed by signal 9 reports 137.
            c.exitCode = 128 + WTERMSIG(status);
        } else {
            return;  // stopped or continued: still there
        }
        c.running = false;
        --running;
        finished.emplace_back(pid, c.generation);
        while (finished.size() > kKeepFinished) {
            auto [oldPid, gen] = finished.front();
            finished.pop_front();
            auto it = children.find(oldPid);
            // An entry is erased only while it is still that same finished child: a pid registered
            // again since, or one ForgetProgram already dropped, is left as is.
            if (it != children.end() && !it->second.running && it->second.generation == gen) children.erase(it);
        }
        // Wakes WaitForProgram and the reaper, which both wait on this condition.
        changed.notify_all();
    }

    void ReapAll() {
        // Must be called with the mutex held, as TryReap requires.
        for (auto& [pid, c] : children) TryReap(pid, c);
    }

private:
    // The background reaper: runs while any child runs, ends when none does.
    void Reap() {
        std::unique_lock<std::mutex> l(mutex);
        while (true) {
            ReapAll();
            // reaperActive is cleared under the same lock Add checks, so a child added after this
            // starts a new reaper.
            if (running <= 0) {
                reaperActive = false;
                return;
            }
            // There is no SIGCHLD handler: children are found by polling, and the wait releases
            // the mutex meanwhile.
            changed.wait_for(l, std::chrono::milliseconds(50));
        }
    }
};

Registry& Children() {
    static Registry* r = new Registry;  // never destroyed: the reaper may outlive static destruction
    return *r;
}

// Maps the error number posix_spawn returns; any number not listed becomes kAccessDenied.
int ErrorFromErrno(int e) {
    switch (e) {
        case ENOENT: return kFileNotFound;
        case ENOTDIR: return kPathNotFound;
        case EACCES: case EPERM: return kAccessDenied;
        case ENOMEM: case E2BIG: return kInsufficientMemory;
        case EMFILE: case ENFILE: return kTooManyOpenFiles;
        case ENOEXEC: return kAccessDenied;
        default: return kAccessDenied;
    }
}

StartResult Failed(int code, std::string message) {
    StartResult r;
    r.error = code;
    r.message = std::move(message);
    return r;
}

int Spawn(const std::string& path, const std::vector<std::string>& args, const std::string& folder, pid_t& pid) {
    // A program named the Windows way ("KRMsg.EXE") runs under its own name
    // here: argv[0] is what the desktop shows as its process and window class.
    std::string name0;
    if (!args.empty()) {
        const std::string& a0 = args[0];
        const std::string file = path.substr(path.find_last_of('/') + 1);
        // For args[0] KRMsg.EXE found as /opt/kr/krmsg the child sees krmsg as argv[0]; a file
        // that itself ends in .EXE keeps args[0].
        if (a0.size() > 4 && Upper(a0.substr(a0.size() - 4)) == ".EXE" && Upper(file.substr(file.size() >= 4 ? file.size() - 4 : 0)) != ".EXE")
            name0 = file;
    }
    std::vector<char*> argv;
    // argv points into args and name0, which stay alive until posix_spawn returns.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    if (!name0.empty()) argv[0] = const_cast<char*>(name0.c_str());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder change happens in the child only.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // Closes every descriptor from 3 up in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // SIGKILL and SIGSTOP cannot have their handling changed, so they are left out of the set.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);     // the child starts with no signal blocked
    posix_spawnattr_setsigdefault(&attr, &all);   // and none ignored (SIGPIPE, SIGCHLD)
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // A file the kernel cannot run (ENOEXEC) is refused: it is never handed
    // to a shell, since documents on FAT, NTFS and SMB mounts carry the
    // execute bit too.
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    // Both are destroyed whether or not the start worked; rc is an error number, not errno.
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

}  // namespace

std::string CurrentFolder() {
    char buf[PATH_MAX];
    // When the folder cannot be read (too long, or removed) the answer is ".".
    if (::getcwd(buf, sizeof buf)) return buf;
    return ".";
}

std::string ProgramFolder() {
    {
        std::lock_guard<std::mutex> l(g_folderMutex);
        // A set folder wins; the lock is released before reading the link.
        if (!g_programFolder.empty()) return g_programFolder;
    }
    char buf[PATH_MAX];
    // readlink writes no terminating zero; the length n is used instead.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string exe(buf, static_cast<std::size_t>(n));
    std::size_t slash = exe.find_last_of('/');
    // A program at the root gives "/".
    return slash == std::string::npos ? std::string() : (slash == 0 ? "/" : exe.substr(0, slash));
}

void SetProgramFolder(std::string folder) {
    std::lock_guard<std::mutex> l(g_folderMutex);
    g_programFolder = std::move(folder);
}

std::string FindProgram(std::string_view name, std::string_view startFolder) {
    return FindProgramImpl(name, startFolder, nullptr);
}

StartResult StartProgram(std::string_view commandLine, std::string_view startFolder, bool wait) {
    StartOptions o;
    o.startFolder = std::string(startFolder);
    o.wait = wait;
    return StartProgram(commandLine, o);
}

bool IsProgramFile(const std::string& path) {
    // O_NONBLOCK keeps opening a FIFO from hanging; fstat then admits only regular files.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    char head[4] = {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const ssize_t n = regular ? ::read(fd, head, sizeof head) : 0;
    ::close(fd);
    // A "#!" script counts as a program, as does a file starting with the four ELF magic bytes.
    if (n >= 2 && head[0] == '#' && head[1] == '!') return true;
    return n == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
}

StartResult StartProgram(std::string_view commandLine, const StartOptions& options) {
    return StartProgramArgs(SplitCommandLine(commandLine), options);
}

StartResult StartProgramArgs(std::vector<std::string> args, const StartOptions& options) {
    if (args.empty() || Trim(args[0]).empty()) return Failed(kFileNotFound, "No program given");

    std::string folder = Trim(options.startFolder);
    for (char& c : folder)
        if (c == '\\') c = '/';
    // The start folder is checked before the lookup, so a missing one reports kPathNotFound and
    // quotes the folder as given.
    if (!folder.empty()) {
        if (folder.front() != '/') folder = CurrentFolder() + "/" + folder;
        if (!IsDir(folder)) return Failed(kPathNotFound, "Start folder not found: " + options.startFolder);
    }

    std::string notExecutable;
    std::string path = FindProgramImpl(args[0], folder, &notExecutable);
    if (path.empty()) {
        // A matching file without the right to run it is reported as access denied, not as not
        // found.
        if (!notExecutable.empty()) return Failed(kAccessDenied, "Not a program that can be run: " + notExecutable);
        return Failed(kFileNotFound, "Program not found: " + args[0]);
    }

    pid_t pid = 0;
    // A child that ends before it is registered stays a zombie until then,
    // so its exit code is not lost.
    int rc = Spawn(path, args, folder, pid);
    if (rc != 0) return Failed(ErrorFromErrno(rc), "Cannot start " + path + ": " + std::strerror(rc));
    // Registering starts the reaper when none runs.
    Children().Add(pid);

    // The priority is set after the start, so the child briefly runs at normal priority; the
    // result of setpriority is not checked.
    if (options.priority == ProgramPriority::Idle) ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), 19);
    if (options.priority == ProgramPriority::High) ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), -5);  // needs the right to; else stays normal

    StartResult r;
    r.pid = pid;
    if (options.wait) {
        // Without a limit; should the pid be gone from the registry, the exit code stays 0.
        ProgramState s = WaitForProgram(pid, -1);
        r.exitCode = s.exitCode;
    }
    return r;
}

int PollExitCode(int pid) {
    Registry& reg = Children();
    std::lock_guard<std::mutex> l(reg.mutex);
    auto it = reg.children.find(pid);
    // -1 for a pid never registered here or already dropped.
    if (it == reg.children.end()) return -1;
    // Asks at once rather than waiting for the reaper's next 50 ms round.
    reg.TryReap(pid, it->second);
    return it->second.running ? kStillActive : it->second.exitCode;
}

ProgramState WaitForProgram(int pid, int timeoutMs) {
    Registry& reg = Children();
    std::unique_lock<std::mutex> l(reg.mutex);
    // With a negative timeout the deadline is never consulted.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    while (true) {
        auto it = reg.children.find(pid);
        // An unknown pid gives known false.
        if (it == reg.children.end()) return ProgramState{};
        reg.TryReap(pid, it->second);
        if (!it->second.running) return ProgramState{true, false, it->second.exitCode};
        auto now = std::chrono::steady_clock::now();
        // A timeout reports the program as known and running, with exit code 0.
        if (timeoutMs >= 0 && now >= deadline) return ProgramState{true, true, 0};
        // Ask again shortly; the reaper's notices wake this sooner.
        auto step = std::chrono::milliseconds(10);
        // The last slice waits only up to the deadline: a 25 ms wait asks after 10, 20 and 25 ms.
        if (timeoutMs >= 0 && deadline - now < step)
            reg.changed.wait_until(l, deadline);
        else
            reg.changed.wait_for(l, step);
    }
}

void ForgetProgram(int pid) {
    Registry& reg = Children();
    std::lock_guard<std::mutex> l(reg.mutex);
    auto it = reg.children.find(pid);
    // A running child is kept so its end is still reaped and counted; its later entry in finished
    // matches nothing and is skipped.
    if (it != reg.children.end() && !it->second.running) reg.children.erase(it);
}

}  // namespace kr
