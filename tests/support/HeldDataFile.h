// Another program holding a data file as an open write transaction
// (BEGIN IMMEDIATE) holds it: a child process takes SQLite's reserved lock
// byte of the file and keeps it until Release. Every write of this process
// is refused as busy meanwhile (after its busy wait); reads go on.
// With `exclusive` it holds the file as a writer does while it commits or
// spills its cache (SQLite's pending, reserved and shared bytes, written):
// reads are refused as busy too.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace kr::test {

class OtherProgramHoldingTheFile {
public:
    explicit OtherProgramHoldingTheFile(const std::string& path, bool exclusive = false) {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            struct flock l {};
            l.l_type = F_WRLCK;
            l.l_whence = SEEK_SET;
            // SQLite's reserved byte; from its pending byte over the
            // reserved byte and the shared range for an exclusive hold.
            l.l_start = exclusive ? 0x40000000 : 0x40000001;
            l.l_len = exclusive ? 2 + 510 : 1;
            const char held = fd >= 0 && ::fcntl(fd, F_SETLK, &l) == 0 ? 'h' : 'x';
            if (::write(up[1], &held, 1) != 1) ::_exit(1);
            char c;
            while (::read(down[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        release_ = down[1];
        char held = 0;
        held_ = ::read(up[0], &held, 1) == 1 && held == 'h';
        ::close(up[0]);
    }
    ~OtherProgramHoldingTheFile() { Release(); }
    bool held() const { return held_; }
    void Release() {
        if (release_ >= 0) ::close(release_);
        release_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

}  // namespace kr::test
