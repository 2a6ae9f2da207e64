// The transfer password masked in a text: the words are read both as a
// program is started (by the starter's own splitter, SplitCommandLineWords)
// and as a shell reads them (after its quote removal, with its operators
// and redirections),
// and every word that can hold a command of its own is read again by the
// shell's rules, to any depth up to eight. So no list of wrappers is kept:
// KRFTP behind nohup, nice, sudo, env or exec, inside a `-c` text, a group,
// an `if` or a backquoted command is found the same way.
#include "dictionary/TransferPassword.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <cctype>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dictionary/FileNames.h"
#include "dictionary/SchedulingTables.h"
#include "platform/data/DataFileCheck.h"
#include "platform/data/Names.h"
#include "platform/runtime/Process.h"
#include "platform/runtime/Strings.h"

namespace kr {

namespace {

constexpr std::string_view kMask = "********";
// The shortest password text that is masked elsewhere in the line too.
constexpr std::size_t kShortestText = 4;

// The last part of a program's name, without its folder (either slash) or
// extension, in upper case: "/opt/kr/krftp.exe" gives "KRFTP".
std::string ProgramName(std::string_view word) {
    const std::size_t slash = word.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? word : word.substr(slash + 1);
    const std::size_t dot = name.find('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return Upper(name);
}

// One word of a command line with where it came from: the span it takes in
// the logged text (quotes included) and the place of each of its characters,
// so that a word found inside a word (a shell's command text) can be
// masked in the text the log shows.
struct SourceWord {
    std::string value;
    std::vector<std::size_t> from;
    std::size_t begin = 0, end = 0;
    bool redirect = false;  // a redirection with its word, or a here-document
    bool input = false;     // a here-string or a here-document's lines: words fed to the command
};
// One simple command: its words and redirections, in order.
using SourceCommand = std::vector<SourceWord>;

// The words of a command line split as programs are started, by the
// starter's own splitter; `at` gives the logged place of each character.
SourceCommand SplitStarted(std::string_view s, const std::vector<std::size_t>& at) {
    SourceCommand out;
    for (CommandLineWord& part : SplitCommandLineWords(s)) {
        SourceWord w;
        w.value = std::move(part.value);
        for (std::size_t k : part.from) w.from.push_back(at[k]);
        w.begin = at[part.begin];
        w.end = part.end > part.begin ? at[part.end - 1] + 1 : w.begin;
        out.push_back(std::move(w));
    }
    return out;
}

bool IsShellBlank(char c) { return c == ' ' || c == '\t'; }
// The characters that end a word in a shell's text (a blank, a line end, an
// operator); "<" and ">" begin a redirection.
bool EndsShellWord(char c) {
    return IsShellBlank(c) || c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' ||
           c == '`' || c == '<' || c == '>';
}

// The character of an ANSI-C quoted text ($'...') at s[i] (after its
// backslash when it has one), its value added to w; the place after it.
std::size_t TakeAnsiC(std::string_view s, std::size_t i, SourceWord& w, std::size_t origin) {
    const std::size_t n = s.size();
    auto put = [&](unsigned long c) {
        // A code point as UTF-8, every byte of it placed at the escape.
        std::string bytes;
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
            bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
        for (char b : bytes) {
            w.value += b;
            w.from.push_back(origin);
        }
    };
    auto digits = [&](std::size_t from, std::size_t most, int base, unsigned long& v) {
        std::size_t k = from;
        v = 0;
        while (k < n && k - from < most) {
            const char c = s[k];
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0 || d >= base) break;
            v = v * static_cast<unsigned long>(base) + static_cast<unsigned long>(d);
            ++k;
        }
        return k;
    };
    const char c = s[i];
    unsigned long v = 0;
    switch (c) {
    case 'a': put(7); return i + 1;
    case 'b': put(8); return i + 1;
    case 'e': case 'E': put(27); return i + 1;
    case 'f': put(12); return i + 1;
    case 'n': put(10); return i + 1;
    case 'r': put(13); return i + 1;
    case 't': put(9); return i + 1;
    case 'v': put(11); return i + 1;
    case 'c':
        if (i + 1 < n) {
            put(static_cast<unsigned char>(s[i + 1]) & 0x1F);
            return i + 2;
        }
        break;
    case 'x': {
        const std::size_t k = digits(i + 1, 2, 16, v);
        if (k == i + 1) break;
        put(v);
        return k;
    }
    case 'u':
    case 'U': {
        const std::size_t k = digits(i + 1, c == 'u' ? 4 : 8, 16, v);
        if (k == i + 1) break;
        put(v);
        return k;
    }
    default:
        if (c >= '0' && c <= '7') {
            const std::size_t k = digits(i, 3, 8, v);
            put(v & 0xFF);
            return k;
        }
        if (c == '\\' || c == '\'' || c == '"' || c == '?') {
            put(static_cast<unsigned char>(c));
            return i + 1;
        }
    }
    // Not an escape: the backslash and the character stand.
    put('\\');
    return i;
}

// The simple commands of a shell's command text ("sh -c TEXT") as the shell
// reads them: words split at blanks after the shell's quote removal (single
// and double quotes, $'...' with its escapes, $"...", backslashes, line
// continuations); commands split at unquoted line ends, ";", "&", "|", "(",
// ")" and "`"; a redirection (an operator with its file descriptor number
// or {name}, "<", ">", ">>", ">|", "<>", "<&", ">&", "&>", "&>>", "<<",
// "<<-", "<<<", and the word it takes) one item marked `redirect`, and a
// here-document's lines another, in the command that reads them. `pipedIn`
// gets, for each command, whether a pipe ("|", "|&") feeds it the output of
// the command before it.
std::vector<SourceCommand> SplitShellText(std::string_view s, const std::vector<std::size_t>& at,
                                          std::vector<char>* pipedIn = nullptr) {
    std::vector<SourceCommand> out(1);
    std::vector<char> piped(1, 0);
    const std::size_t n = s.size();
    std::size_t i = 0;
    // Here-documents whose lines follow the next line end: the command
    // that reads each, its end word and whether leading tabs go.
    struct PendingHere {
        std::size_t command;
        std::string delimiter;
        bool stripTabs;
    };
    std::vector<PendingHere> pending;

    auto newCommand = [&] {
        if (!out.back().empty()) {
            out.emplace_back();
            piped.push_back(0);
        }
    };
    // Reads one word from s[i] after the shell's quote removal; stops at an
    // unquoted character that ends a word.
    auto readWord = [&](SourceWord& w) {
        const std::size_t first = i;
        auto take = [&](std::size_t k) {
            w.value += s[k];
            w.from.push_back(at[k]);
        };
        while (i < n) {
            const char d = s[i];
            if (EndsShellWord(d)) break;
            if (d == '\\') {
                if (i + 1 < n && s[i + 1] == '\n') {
                    i += 2;  // a line continuation
                } else {
                    if (i + 1 < n) take(i + 1);
                    i += 2;
                }
            } else if (d == '\'') {
                for (++i; i < n && s[i] != '\''; ++i) take(i);
                ++i;
            } else if (d == '$' && i + 1 < n && s[i + 1] == '\'') {
                for (i += 2; i < n && s[i] != '\'';) {
                    if (s[i] == '\\' && i + 1 < n)
                        i = TakeAnsiC(s, i + 1, w, at[i]);
                    else
                        take(i++);
                }
                ++i;
            } else if (d == '"' || (d == '$' && i + 1 < n && s[i + 1] == '"')) {
                for (i += d == '"' ? 1 : 2; i < n && s[i] != '"'; ++i) {
                    if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') {
                        ++i;
                        continue;
                    }
                    if (s[i] == '\\' && i + 1 < n &&
                        std::string_view("$`\"\\").find(s[i + 1]) != std::string_view::npos)
                        ++i;
                    take(i);
                }
                ++i;
            } else {
                take(i++);
            }
        }
        i = std::min(i, n);
        w.begin = at[std::min(first, n - 1)];
        w.end = i > first ? at[i - 1] + 1 : w.begin;
    };
    auto skipBlanks = [&] {
        while (i < n && IsShellBlank(s[i])) ++i;
    };
    // The here-documents that begin after the line end at s[i - 1].
    auto readHereDocuments = [&] {
        for (const PendingHere& h : pending) {
            SourceWord body;
            body.redirect = true;
            const std::size_t first = i;
            while (i < n) {
                std::size_t e = s.find('\n', i);
                if (e == std::string_view::npos) e = n;
                std::size_t b = i;
                if (h.stripTabs)
                    while (b < e && s[b] == '\t') ++b;
                if (s.substr(b, e - b) == h.delimiter) {
                    i = std::min(e + 1, n);
                    break;
                }
                for (std::size_t k = i; k < e; ++k) {
                    body.value += s[k];
                    body.from.push_back(at[k]);
                }
                if (e < n) {
                    body.value += '\n';
                    body.from.push_back(at[e]);
                }
                i = std::min(e + 1, n);
            }
            if (body.from.empty()) continue;
            body.input = true;
            body.begin = at[first];
            body.end = body.from.back() + 1;
            out[h.command].push_back(std::move(body));
        }
        pending.clear();
    };

    while (i < n) {
        const char c = s[i];
        if (IsShellBlank(c)) {
            ++i;
            continue;
        }
        if (c == '\\' && i + 1 < n && s[i + 1] == '\n') {
            i += 2;
            continue;
        }
        if (c == '#') {  // a comment, to the end of the line
            while (i < n && s[i] != '\n') ++i;
            continue;
        }
        // A redirection: an optional file descriptor number or {name}, the
        // operator, then the word it takes (the here-document's end word).
        std::size_t op = i;
        if (c >= '0' && c <= '9') {
            while (op < n && s[op] >= '0' && s[op] <= '9') ++op;
        } else if (c == '{') {
            std::size_t k = i + 1;
            while (k < n && (std::isalnum(static_cast<unsigned char>(s[k])) || s[k] == '_')) ++k;
            if (k > i + 1 && k < n && s[k] == '}') op = k + 1;
        }
        const bool ampersand = op == i && c == '&' && i + 1 < n && s[i + 1] == '>';
        if (op < n && (s[op] == '<' || s[op] == '>' || ampersand) &&
            !(op + 1 < n && s[op + 1] == '(' && s[op] != '&')) {
            SourceWord r;
            r.redirect = true;
            const std::size_t first = i;
            std::size_t k = op;
            bool here = false, stripTabs = false;
            if (ampersand) {
                k += 2;
                if (k < n && s[k] == '>') ++k;  // &>>
            } else if (s[k] == '<') {
                ++k;
                if (k < n && s[k] == '<') {
                    ++k;
                    if (k < n && s[k] == '<') {
                        ++k;  // <<< a here-string
                        r.input = true;
                    } else {
                        here = true;
                        if (k < n && s[k] == '-') {
                            stripTabs = true;
                            ++k;
                        }
                    }
                } else if (k < n && (s[k] == '&' || s[k] == '>')) {
                    ++k;
                }
            } else {
                ++k;
                if (k < n && (s[k] == '>' || s[k] == '|' || s[k] == '&')) ++k;
            }
            for (std::size_t t = first; t < k; ++t) {
                r.value += s[t];
                r.from.push_back(at[t]);
            }
            i = k;
            skipBlanks();
            SourceWord target;
            const bool hasTarget = i < n && !EndsShellWord(s[i]);
            if (hasTarget) readWord(target);
            r.value += target.value;
            r.from.insert(r.from.end(), target.from.begin(), target.from.end());
            r.begin = at[first];
            r.end = hasTarget ? target.end : at[k - 1] + 1;
            if (here) pending.push_back({out.size() - 1, target.value, stripTabs});
            out.back().push_back(std::move(r));
            continue;
        }
        if (c == '\n') {
            newCommand();
            ++i;
            readHereDocuments();
            continue;
        }
        if (c == '|' && !(i + 1 < n && s[i + 1] == '|')) {
            // A pipe ("|", or "|&" with the errors): the next command reads
            // what this one writes.
            newCommand();
            piped.back() = 1;
            i += i + 1 < n && s[i + 1] == '&' ? 2 : 1;
            continue;
        }
        if (c == '|') {  // "||"
            newCommand();
            i += 2;
            continue;
        }
        if (c == ';' || c == '&' || c == '(' || c == ')' || c == '`' || c == '<' || c == '>') {
            newCommand();
            ++i;
            continue;
        }
        SourceWord w;
        readWord(w);
        if (w.end > w.begin || !w.value.empty()) out.back().push_back(std::move(w));
        else ++i;
    }
    if (out.back().empty() && out.size() > 1) {
        out.pop_back();
        piped.pop_back();
    }
    if (pipedIn) *pipedIn = std::move(piped);
    return out;
}

using Span = std::pair<std::size_t, std::size_t>;

// The names that start KRFTP: its own, and each alias whose value names it,
// with the number of KRFTP's arguments that the alias's value already gives
// (-1 when that cannot be told).
using ProgramNames = std::map<std::string, int>;

// Where a text shows the transfer password: the spans to mask, the texts of
// known password words (to find the same text elsewhere), the words
// already read again, and the aliases found that name KRFTP.
struct PasswordFinds {
    std::vector<Span> spans;
    std::vector<std::string> texts;
    std::set<std::tuple<std::size_t, std::size_t, std::string>> read;
    ProgramNames aliases;
    std::vector<std::string> passwords;  // the password words' texts (all arguments where unsure)
};

// A word that may hold a command of its own: a shell's command text, a
// quoted command line, a backquoted command, a here-document.
bool MayHoldCommand(std::string_view word) {
    return word.find_first_of(" \t\r\n;&|()`") != std::string_view::npos;
}

// Whether a word may stand for another number of words when the command
// runs: in a command line as it is started, a redirection's character ("<",
// ">", which a shell reading takes the word away or the next one with);
// in a text a shell runs, an expansion ("$@", "$1", "${x}", `...`) or a
// pattern of file names or braces. The outermost text is a command line
// started as it stands (or the description made from one), whose "$" or
// "*" reach the program as they are, as in a password. The mask itself, as
// an earlier pass left it, is none of these.
bool MayChangeTheCount(std::string_view word, bool shellText) {
    std::string w(word);
    for (std::size_t p = w.find(kMask); p != std::string::npos; p = w.find(kMask, p))
        w.erase(p, kMask.size());
    return w.find_first_of(shellText ? "<>$`*?[{" : "<>") != std::string::npos;
}

// A shell's assignment word: NAME=value or NAME+=value. The place of its
// "=", or npos.
std::size_t AssignmentAt(std::string_view word) {
    std::size_t k = 0;
    while (k < word.size() && (word[k] == '_' || std::isalnum(static_cast<unsigned char>(word[k])))) ++k;
    if (k == 0 || std::isdigit(static_cast<unsigned char>(word[0]))) return std::string_view::npos;
    if (k < word.size() && word[k] == '+') ++k;
    return k < word.size() && word[k] == '=' ? k : std::string_view::npos;
}
bool IsAssignment(std::string_view word) { return AssignmentAt(word) != std::string_view::npos; }

// The place of the command's name among its items: the first that is not
// an assignment or a redirection; items.size() when there is none.
std::size_t CommandNameAt(const SourceCommand& items) {
    for (std::size_t k = 0; k < items.size(); ++k)
        if (!items[k].redirect && !IsAssignment(items[k].value)) return k;
    return items.size();
}
std::string CommandName(const SourceCommand& items) {
    const std::size_t k = CommandNameAt(items);
    return k < items.size() ? ProgramName(items[k].value) : std::string();
}

// Whether the item at k of a command gives a value to what runs later in
// the same text or in a text inside it: an assignment (of the command or
// of export, declare, local, readonly, typeset), an argument of `set`
// (the positional parameters), a here-string or a here-document.
bool CarriesValue(const SourceCommand& items, std::size_t k) {
    if (items[k].redirect || IsAssignment(items[k].value)) return true;
    const std::size_t name = CommandNameAt(items);
    return name < k && ProgramName(items[name].value) == "SET";
}

// Whether a command's NAME=value arguments are assignments it makes (the
// shell's declarations; env's reach a text only through the program it
// starts, where they are handed on like the other values).
bool AssignsItsArguments(const std::string& program) {
    return program == "EXPORT" || program == "DECLARE" || program == "LOCAL" || program == "READONLY" ||
           program == "TYPESET";
}

// The part of an assignment word after its "=": its text and the places of
// its characters.
struct AssignedValue {
    std::string text;
    std::vector<std::size_t> from;
    std::size_t begin = 0, end = 0;
};
std::optional<AssignedValue> ValueOf(const SourceWord& w) {
    const std::size_t eq = AssignmentAt(w.value);
    // "x=$(...)": the "$" is all the word holds before the command.
    if (eq == std::string::npos || eq + 1 >= w.value.size() || w.value.substr(eq + 1) == "$") return std::nullopt;
    AssignedValue v;
    v.text = w.value.substr(eq + 1);
    v.from.assign(w.from.begin() + static_cast<std::ptrdiff_t>(eq) + 1, w.from.end());
    // From behind the "=": an opening quote of the value goes with it.
    v.begin = w.from[eq] + 1;
    v.end = w.end;
    return v;
}

// How many of KRFTP's arguments an alias's value gives: the words after the
// name of KRFTP (or of another such alias) in its value; -1 when a
// redirection stands among them or the value's name cannot be told.
std::optional<int> ArgumentsGivenBy(const AssignedValue& value, const ProgramNames& names) {
    for (const SourceCommand& words : SplitShellText(value.text, value.from)) {
        for (std::size_t j = 0; j < words.size(); ++j) {
            const auto known = names.find(ProgramName(words[j].value));
            if (words[j].redirect || known == names.end()) continue;
            if (known->second < 0) return -1;
            int given = known->second;
            for (std::size_t k = j + 1; k < words.size(); ++k) {
                if (words[k].redirect || MayChangeTheCount(words[k].value, true)) return -1;
                ++given;
            }
            return given;
        }
    }
    return std::nullopt;
}

// One reading of a text: its commands, and each item with its command.
struct Reading {
    std::vector<SourceCommand> commands;
    std::vector<char> pipedIn;  // per command: fed by a pipe from the one before
    bool shell = false;         // read as a shell reads it (else as it is started)
};

// Finds the transfer password in a text. Wherever a word names KRFTP (or an
// alias of it), the sixth argument after it in the same command is its
// password, unless an earlier one, or it, may change the count (a
// redirection among them, an expansion in a shell's text), or the line ends
// before it (a description cut short): then, on the safe side, every item
// of the text after the KRFTP word, every item before it but the names of
// the commands (assignments, `set --`, a function's arguments, a
// here-string read into a variable), and `handed` too: at every outer
// level, the words after the word this text stands in (a shell gives them
// to its text as "$0", "$1" ...) and the values given before it
// (assignments, here-strings). In a text that names KRFTP, at this level or
// in a text inside it, every value assigned, every argument of `set`, every
// here-string and here-document, and every word of the commands whose
// output a pipe feeds to a command naming KRFTP (`echo PW | xargs KRFTP
// ...`) is masked too: the password may come from any of them. True when
// the text names KRFTP.
bool FindTransferPasswords(std::string_view text, const std::vector<std::size_t>& at, int depth,
                           const std::string& line, const std::vector<Span>& handed, const ProgramNames& names,
                           PasswordFinds& found) {
    if (depth > 8 || text.empty()) return false;
    // Where the line's text ends: a text that reaches it may have been cut
    // there (a description is the first 40 characters of a command).
    std::size_t lineEnd = line.size();
    while (lineEnd > 0 && (line[lineEnd - 1] == ' ' || line[lineEnd - 1] == '\t')) --lineEnd;
    bool namesKrftp = false;
    std::vector<Reading> readings;
    {
        Reading shell;
        shell.commands = SplitShellText(text, at, &shell.pipedIn);
        shell.shell = true;
        readings.push_back(std::move(shell));
    }
    if (depth == 0) {
        Reading started;
        started.commands.push_back(SplitStarted(text, at));
        started.pipedIn.push_back(0);
        readings.push_back(std::move(started));
    }
    auto maskAll = [&](const std::vector<SourceCommand>& commands, const SourceWord& w, std::size_t c,
                       std::size_t i) {
        for (std::size_t d = 0; d < commands.size(); ++d) {
            const std::size_t name = CommandNameAt(commands[d]);
            for (std::size_t k = 0; k < commands[d].size(); ++k) {
                const SourceWord& x = commands[d][k];
                const bool after = x.begin >= w.end && !(d == c && k == i);
                const bool before = x.end <= w.begin && k != name;
                if (after || before) found.spans.emplace_back(x.begin, x.end);
            }
        }
        found.spans.insert(found.spans.end(), handed.begin(), handed.end());
    };
    for (const Reading& reading : readings) {
        const std::vector<SourceCommand>& commands = reading.commands;
        std::vector<char> named(commands.size(), 0);
        for (std::size_t c = 0; c < commands.size(); ++c) {
            const SourceCommand& words = commands[c];
            const std::string commandName = CommandName(words);
            for (std::size_t i = 0; i < words.size(); ++i) {
                const SourceWord& w = words[i];
                const auto known = w.redirect ? names.end() : names.find(ProgramName(w.value));
                if (known != names.end()) {
                    named[c] = 1;
                    // The sixth argument, unless the count cannot be told.
                    // An alias that gives some arguments itself leaves fewer.
                    const int wanted = known->second < 0 ? -1 : 6 - known->second;
                    bool unsure = wanted < 0;
                    const SourceWord* password = nullptr;
                    int counted = 0;
                    std::size_t last = i;
                    for (std::size_t k = i + 1; !unsure && k < words.size() && counted < wanted; ++k) {
                        if (words[k].redirect) {
                            unsure = true;
                            break;
                        }
                        ++counted;
                        last = k;
                        if (MayChangeTheCount(words[k].value, reading.shell && depth > 0)) {
                            unsure = true;
                            break;
                        }
                        if (counted == wanted) password = &words[k];
                    }
                    // The line ends before the password's word: it may have
                    // been cut there, after a value the password came from.
                    if (!unsure && wanted > 0 && (!password || password->value.empty()) && words[last].end >= lineEnd)
                        unsure = true;
                    if (unsure) {
                        maskAll(commands, w, c, i);
                        // Any of its arguments may be the password.
                        for (std::size_t k = i + 1; k < words.size(); ++k)
                            if (!words[k].redirect) found.passwords.push_back(words[k].value);
                    } else if (password && !password->value.empty()) {
                        // Masked whole even when it begins with the mask: a
                        // password may.
                        found.spans.emplace_back(password->begin, password->end);
                        found.passwords.push_back(password->value);
                        found.texts.push_back(password->value);
                        found.texts.push_back(line.substr(password->begin, password->end - password->begin));
                    }
                }
                // An alias: its value is a command of its own, and one that
                // names KRFTP makes the alias's name one of KRFTP's.
                if (commandName == "ALIAS" && i > CommandNameAt(words)) {
                    if (const std::optional<AssignedValue> value = ValueOf(w)) {
                        const std::string alias = ProgramName(w.value.substr(0, AssignmentAt(w.value)));
                        if (const std::optional<int> given = ArgumentsGivenBy(*value, names))
                            found.aliases.emplace(alias, *given);
                        if (found.read.emplace(value->begin, value->end, value->text).second &&
                            FindTransferPasswords(value->text, value->from, depth + 1, line, handed, names, found))
                            named[c] = 1;
                    }
                    continue;
                }
                // A word equal to the whole text would split the same way again.
                if (w.value.size() == text.size() || !MayHoldCommand(w.value)) continue;
                if (!found.read.emplace(w.begin, w.end, w.value).second) continue;
                std::vector<Span> inner = handed;
                for (std::size_t k = i + 1; k < words.size(); ++k)
                    inner.emplace_back(words[k].begin, words[k].end);
                for (std::size_t d = 0; d < commands.size(); ++d)
                    for (std::size_t k = 0; k < commands[d].size(); ++k)
                        if (commands[d][k].end <= w.begin && CarriesValue(commands[d], k))
                            inner.emplace_back(commands[d][k].begin, commands[d][k].end);
                if (FindTransferPasswords(w.value, w.from, depth + 1, line, inner, names, found)) named[c] = 1;
            }
        }
        if (std::find(named.begin(), named.end(), 1) == named.end()) continue;
        namesKrftp = true;
        // Assignments, `set` and pipes are a shell's: a program started as
        // the line stands takes such words as they are.
        if (!reading.shell) continue;
        // The text names KRFTP: whatever gives a value in it may give the
        // password.
        for (std::size_t d = 0; d < commands.size(); ++d) {
            const SourceCommand& items = commands[d];
            const std::size_t name = CommandNameAt(items);
            const std::string program = CommandName(items);
            for (std::size_t k = 0; k < items.size(); ++k) {
                const SourceWord& x = items[k];
                if (x.input) {
                    found.spans.emplace_back(x.begin, x.end);
                } else if (x.redirect) {
                    continue;
                } else if (IsAssignment(x.value) && (k < name || AssignsItsArguments(program))) {
                    if (const std::optional<AssignedValue> value = ValueOf(x)) {
                        found.spans.emplace_back(value->begin, value->end);
                        found.texts.push_back(value->text);
                    }
                } else if (program == "SET" && k > name) {
                    found.spans.emplace_back(x.begin, x.end);
                }
            }
        }
        // Words fed by a pipe into a command that names KRFTP (read by
        // xargs, or by KRFTP itself): all but the names of the commands that
        // write them.
        for (std::size_t c = 0; c < commands.size(); ++c) {
            if (!named[c]) continue;
            for (std::size_t d = c; d > 0 && d < reading.pipedIn.size() && reading.pipedIn[d]; --d) {
                const SourceCommand& feeder = commands[d - 1];
                const std::size_t name = CommandNameAt(feeder);
                for (std::size_t k = 0; k < feeder.size(); ++k)
                    if (k != name) {
                        found.spans.emplace_back(feeder[k].begin, feeder[k].end);
                        if (!feeder[k].redirect) found.texts.push_back(feeder[k].value);
                    }
            }
        }
    }
    return namesKrftp;
}

// Whether the text holds "KRFTP" in any case: no word can name the program
// without it, so any other text is given back as it is at once.
// Whether the text may name KRFTP: it holds "KRFTP" in any case once the
// shell's quotes, backslashes and line ends are taken out ("KR''FTP",
// "K\\RFTP"), or an ANSI-C quoted text ($'...'), which can spell any name
// with escapes. No word can name the program otherwise, so any other text
// is given back as it is at once.
bool MayNameKrftp(std::string_view text) {
    if (text.find("$'") != std::string_view::npos) return true;
    std::string letters;
    for (char c : text)
        if (c != '\'' && c != '"' && c != '\\' && c != '$' && c != '\n') letters += c;
    return Upper(letters).find("KRFTP") != std::string::npos;
}

// Reads a line: KRFTP's names (its own and its aliases') and what of the
// line shows its password.
PasswordFinds FindInLine(const std::string& line) {
    std::vector<std::size_t> at(line.size());
    for (std::size_t k = 0; k < at.size(); ++k) at[k] = k;
    // KRFTP's own name, and the aliases that name it (an alias may name
    // another alias: read again until no new one is found).
    ProgramNames names{{"KRFTP", 0}};
    if (Upper(line).find("ALIAS") != std::string::npos) {
        for (int pass = 0; pass < 8; ++pass) {
            PasswordFinds probe;
            FindTransferPasswords(line, at, 0, line, {}, names, probe);
            bool more = false;
            for (const auto& [alias, given] : probe.aliases) more = names.emplace(alias, given).second || more;
            if (!more) break;
        }
    }
    PasswordFinds found;
    FindTransferPasswords(line, at, 0, line, {}, names, found);
    return found;
}

// The line with KRFTP's password (and whatever may give it) masked.
std::string MaskKrftpArguments(const std::string& line) {
    if (!MayNameKrftp(line)) return line;
    const PasswordFinds found = FindInLine(line);
    if (found.spans.empty()) return line;
    // The password's text is masked wherever else it stands too (echoed,
    // written to a file, passed to another program).
    std::vector<bool> masked(line.size(), false);
    for (auto [begin, end] : found.spans) {
        // A word read inside a quoted text begins at its first character;
        // the backslashes that escape it in the outer text go with it.
        while (begin > 0 && begin <= line.size() && line[begin - 1] == '\\') --begin;
        for (std::size_t k = begin; k < end && k < line.size(); ++k) masked[k] = true;
    }
    for (const std::string& t : found.texts) {
        // A text of a few characters (a password cut short with its line)
        // stands in too many words to be told from them.
        if (t.size() < kShortestText) continue;
        for (std::size_t p = line.find(t); p != std::string::npos; p = line.find(t, p + 1))
            for (std::size_t k = p; k < p + t.size(); ++k) masked[k] = true;
    }
    // Each run of masked characters shows as one "********".
    std::string shown;
    for (std::size_t k = 0; k < line.size(); ++k) {
        if (!masked[k])
            shown += line[k];
        else if (k == 0 || !masked[k - 1])
            shown += kMask;
    }
    return shown;
}

// The references of a text to script values ("[PW]", "a[PW]b"): the names
// between the innermost brackets, as the value store keys them (upper case,
// 32 characters, no trailing blanks). "[[" and "[]" are the bracket
// characters themselves.
void ReferencedValues(std::string_view text, std::set<std::string>& names) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '[') continue;
        if (i + 1 < text.size() && (text[i + 1] == '[' || text[i + 1] == ']')) {
            ++i;
            continue;
        }
        const std::size_t close = text.find_first_of("[]", i + 1);
        if (close == std::string_view::npos) return;
        if (text[close] == '[') continue;  // an inner reference comes first
        std::string name = Upper(text.substr(i + 1, std::min<std::size_t>(close - i - 1, 32)));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (!name.empty()) names.insert(name);
        i = close;
    }
}

// The script values the program's stored tasks give KRFTP as its password,
// read from the data file of the current folder on a connection of its own
// (the program's own connections and record buffers are left alone). The
// connection is kept, so the key is derived once per file, and the tasks
// are read again only once another connection has changed the file (its
// data version); a read that fails (the file busy) keeps what was read
// before and is tried again a second later.
struct StoredNames {
    std::mutex m;
    std::string path;
    ino_t inode = 0;
    sqlite3* db = nullptr;
    int64_t version = -1;
    std::chrono::steady_clock::time_point failed{};
    std::set<std::string> names;
};
StoredNames& Stored() {
    static StoredNames s;
    return s;
}

// The connection's data version: it changes with every commit of another
// connection to the file. -1 when it cannot be read.
int64_t DataVersion(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    int64_t version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return version;
}

bool ReadStoredPasswordValueNames(sqlite3* db, std::set<std::string>& names) {
    auto table = [](const data::TableDef& def) { return data::SplitTableName(def.storedAs, def.driver).table; };
    auto quoted = [](const std::string& id) { return "\"" + id + "\""; };
    bool ok = true;
    auto each = [&](const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
        if (rc != SQLITE_DONE) ok = false;
        sqlite3_finalize(st);
    };
    auto text = [](sqlite3_stmt* st, int column) {
        const unsigned char* t = sqlite3_column_text(st, column);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    // Every task's command, and the script items that start a program.
    auto fromCommand = [&](const std::string& command) {
        if (!MayNameKrftp(command)) return;
        for (const std::string& password : FindInLine(command).passwords) ReferencedValues(password, names);
    };
    each("SELECT Command FROM " + quoted(table(ScheduleDef())), [&](sqlite3_stmt* st) { fromCommand(text(st, 0)); });
    each("SELECT Action, Command, DDEType, DDEApplicationTopic FROM " + quoted(table(ScriptingDef())),
         [&](sqlite3_stmt* st) {
             const std::string action = text(st, 0);
             if (action == "File Actions") {
                 // An FTP transfer's password: the second half of its topic.
                 const std::string type = text(st, 2);
                 const std::string topic = text(st, 3);
                 if (type.rfind("FTP ", 0) == 0 && topic.size() > 128) ReferencedValues(topic.substr(128), names);
             } else {
                 fromCommand(text(st, 1));
             }
         });
    return ok;
}

std::mutex g_readerMutex;
std::function<std::optional<std::string>(const std::string&)> g_valueReader;

// Every place where `value` stands in the line: anywhere for a text of four
// characters or more, as a word of its own for a shorter one.
void MaskValue(std::string& line, const std::string& value) {
    if (value.empty()) return;
    auto isWordCharacter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::string out;
    std::size_t from = 0;
    for (std::size_t p = line.find(value); p != std::string::npos; p = line.find(value, p + 1)) {
        if (p < from) continue;
        const std::size_t end = p + value.size();
        if (value.size() < kShortestText &&
            ((p > 0 && isWordCharacter(line[p - 1])) || (end < line.size() && isWordCharacter(line[end]))))
            continue;
        out += line.substr(from, p - from);
        if (out.size() < kMask.size() || out.compare(out.size() - kMask.size(), kMask.size(), kMask) != 0)
            out += kMask;
        from = end;
    }
    if (from == 0) return;
    out += line.substr(from);
    line = std::move(out);
}

}  // namespace

std::set<std::string> PasswordValueNames(std::string_view text) {
    std::set<std::string> names;
    const std::string line(text);
    if (!MayNameKrftp(line)) return names;
    for (const std::string& password : FindInLine(line).passwords) ReferencedValues(password, names);
    return names;
}

std::set<std::string> StoredPasswordValueNames() {
    const std::string path = data::ResolveFilePath(kDataFileName);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    StoredNames& s = Stored();
    std::lock_guard<std::mutex> l(s.m);
    const auto now = std::chrono::steady_clock::now();
    if (now - s.failed < std::chrono::seconds(1)) return s.names;
    if (s.db && (s.path != path || s.inode != st.st_ino)) {
        // Another file took the name (a restore, a repair): read it anew.
        sqlite3_close(s.db);
        s.db = nullptr;
    }
    if (!s.db) {
        if (sqlite3_open_v2(path.c_str(), &s.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(s.db);
            s.db = nullptr;
            s.failed = now;
            return s.names;
        }
        data::KeyConnection(s.db, path, kOwnerPassword);
        s.path = path;
        s.inode = st.st_ino;
        s.version = -1;
    }
    const int64_t version = DataVersion(s.db);
    if (version != -1 && version == s.version) return s.names;
    std::set<std::string> names;
    if (version == -1 || !ReadStoredPasswordValueNames(s.db, names)) {
        s.failed = now;
        return s.names;
    }
    s.version = version;
    s.names = std::move(names);
    return s.names;
}

void SetScriptValueReader(std::function<std::optional<std::string>(const std::string& name)> reader) {
    std::lock_guard<std::mutex> l(g_readerMutex);
    g_valueReader = std::move(reader);
}

std::string MaskTransferPassword(std::string_view text) {
    std::string line = MaskKrftpArguments(std::string(text));
    std::function<std::optional<std::string>(const std::string&)> reader;
    {
        std::lock_guard<std::mutex> l(g_readerMutex);
        reader = g_valueReader;
    }
    if (!reader || line.empty()) return line;
    for (const std::string& name : StoredPasswordValueNames())
        if (const std::optional<std::string> value = reader(name)) MaskValue(line, *value);
    return line;
}

}  // namespace kr
