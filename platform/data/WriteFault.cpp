/*
 * Holds a process-wide, mutex-guarded switch for tests that counts the engine's writes and fails a
 * chosen run of them with a chosen cause. SetWriteFault and CountWrites arm the atomic flag
 * WriteFaultCheck reads; while armed each check ends in CountedWrite, which numbers the write and,
 * when it falls in the failing range, sets the last error as the matching SQLite failure would.
 * SetWriteFaultFromEnvironment does the same from KR_TEST_WRITE_FAULT and records the switch's
 * text, which then marks every fault it makes.
 */
#include "platform/data/WriteFault.h"

#include <sqlite3.h>

#include <cstdlib>
#include <mutex>

#include "platform/data/Errors.h"
#include "platform/runtime/ErrorCodes.h"

namespace kr::data {

namespace detail {
std::atomic<bool> g_writeFaultArmed{false};
}

namespace {

std::mutex g_mutex;
bool g_failing = false;  // a fault is set (else only counting)
WriteFaultCause g_cause = WriteFaultCause::DiskFull;
int64_t g_first = 0;     // the first failing write, 1-based
int64_t g_count = 0;     // 0: all from g_first on
int64_t g_seen = 0;
int64_t g_failed = 0;
// The switch as the program's environment set it ("KR_TEST_WRITE_FAULT=...");
// empty when a test set it in-process or nothing did.
std::string g_fromEnvironment;

// A fault's text: one the environment's switch makes says so, so that a
// stray switch in a user's environment is never taken for a full disk.
std::string Told(const std::string& text) {
    return g_fromEnvironment.empty() ? text : "test write fault: " + text;
}

int FailAs(WriteFaultCause cause) {
    // Each cause maps to a last-error code, the SQLite result code as text, and SQLite's own
    // message for that code.
    switch (cause) {
    case WriteFaultCause::DiskFull:
        return SetLastError(kDriverError, std::to_string(SQLITE_FULL),
                            Told(std::string("Disk full: ") + sqlite3_errstr(SQLITE_FULL)));
    case WriteFaultCause::Busy:
        return SetLastError(kFileLocked, std::to_string(SQLITE_BUSY), Told(sqlite3_errstr(SQLITE_BUSY)));
    case WriteFaultCause::Replaced:
        return SetLastError(kAccessDenied, std::to_string(SQLITE_READONLY_DBMOVED),
                            Told(sqlite3_errstr(SQLITE_READONLY_DBMOVED)));
    }
    // Reached only for a value outside the enum; no error is set then.
    return 0;
}

}  // namespace

int detail::CountedWrite() {
    std::lock_guard<std::mutex> l(g_mutex);
    // Every armed check is counted, failing or not, which is what CountWrites relies on.
    const int64_t n = ++g_seen;
    // Write n fails when g_first <= n < g_first + g_count, or from g_first on when g_count is 0:
    // with k 3 and count 2, writes 3 and 4 fail and write 5 passes.
    if (!g_failing || n < g_first || (g_count > 0 && n >= g_first + g_count)) return 0;
    ++g_failed;
    return FailAs(g_cause);
}

void SetWriteFault(WriteFaultCause cause, int64_t k, int64_t count) {
    std::lock_guard<std::mutex> l(g_mutex);
    g_failing = true;
    g_cause = cause;
    // k below 1 becomes 1 (the next write) and a negative count becomes 0 (no end).
    g_first = k < 1 ? 1 : k;
    g_count = count < 0 ? 0 : count;
    g_seen = 0;
    g_failed = 0;
    // A switch set here is not the environment's; SetWriteFaultFromEnvironment records its text
    // again after this call.
    g_fromEnvironment.clear();
    detail::g_writeFaultArmed.store(true, std::memory_order_relaxed);
}

void ClearWriteFault() {
    std::lock_guard<std::mutex> l(g_mutex);
    // g_seen and g_failed keep their values.
    g_failing = false;
    g_fromEnvironment.clear();
    detail::g_writeFaultArmed.store(false, std::memory_order_relaxed);
}

void CountWrites() {
    std::lock_guard<std::mutex> l(g_mutex);
    g_failing = false;
    g_seen = 0;
    g_failed = 0;
    detail::g_writeFaultArmed.store(true, std::memory_order_relaxed);
}

int64_t WritesCounted() {
    std::lock_guard<std::mutex> l(g_mutex);
    return g_seen;
}

int64_t WritesFailed() {
    std::lock_guard<std::mutex> l(g_mutex);
    return g_failed;
}

bool ParseWriteFault(const std::string& text, WriteFaultCause& cause, int64_t& k, int64_t& count) {
    const std::size_t c1 = text.find(':');
    if (c1 == std::string::npos) return false;
    const std::string name = text.substr(0, c1);
    if (name == "full") {
        cause = WriteFaultCause::DiskFull;
    } else if (name == "busy") {
        cause = WriteFaultCause::Busy;
    } else if (name == "replaced") {
        cause = WriteFaultCause::Replaced;
    } else {
        return false;
    }
    const std::size_t c2 = text.find(':', c1 + 1);
    const std::string first = text.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
    const std::string many = c2 == std::string::npos ? "0" : text.substr(c2 + 1);
    const auto number = [](const std::string& s, int64_t& out) {
        // Digits only and at most 15 of them, so no sign is accepted and atoll stays within
        // int64_t.
        if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 15) return false;
        out = std::atoll(s.c_str());
        return true;
    };
    // "full:3" gives k 3 and count 0; "busy:2:5" gives k 2 and count 5; "full:0", "full:3:" and
    // "disk:1" are rejected.
    return number(first, k) && k >= 1 && number(many, count);
}

bool SetWriteFaultFromEnvironment() {
    const char* v = std::getenv("KR_TEST_WRITE_FAULT");
    if (!v || !*v) return false;
    WriteFaultCause cause;
    int64_t k = 0, count = 0;
    if (!ParseWriteFault(v, cause, k, count)) return false;
    SetWriteFault(cause, k, count);
    std::lock_guard<std::mutex> l(g_mutex);
    g_fromEnvironment = std::string("KR_TEST_WRITE_FAULT=") + v;
    return true;
}

std::string WriteFaultFromEnvironment() {
    std::lock_guard<std::mutex> l(g_mutex);
    return g_fromEnvironment;
}

}  // namespace kr::data
