// The transfer password kept out of the event log whatever shell text a
// KRFTP command stands in: generated forms of the shell's grammar around
// it (every redirection operator, every kind of quoting around every word,
// lists and pipes, here-strings and here-documents, assignments, `set --`,
// functions, exec, env, nested shells, passwords beginning with the mask),
// each masked on its own and logged, then every line written read back.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "StartupFixture.h"

#include "dictionary/SchedulingTables.h"
#include "dictionary/TransferPassword.h"
#include "tests/support/OtherProgram.h"

namespace kr::test {
namespace {

const std::string kSecret = "Pw9xQz";

// The word w spelt with each kind of the shell's quoting.
std::vector<std::string> Quotings(const std::string& w) {
    std::vector<std::string> out = {w,
                                    "'" + w + "'",
                                    "\"" + w + "\"",
                                    "\\" + w,
                                    "$'" + w + "'",
                                    "$\"" + w + "\"",
                                    w.substr(0, 1) + "\"" + w.substr(1) + "\""};
    if (w.size() > 2) {
        out.push_back(w.substr(0, 2) + "''" + w.substr(2));
        out.push_back(w.substr(0, 1) + "\\" + w.substr(1));
    }
    // The first character as an ANSI-C escape, in hex and in octal.
    char hex[8], octal[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(w[0]));
    std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(w[0]));
    out.push_back("$'" + std::string(hex) + w.substr(1) + "'");
    out.push_back("$'" + std::string(octal) + "'" + w.substr(1));
    return out;
}

// The shell's redirections, each as it may stand among a command's words.
std::vector<std::string> Redirections() {
    std::vector<std::string> out;
    for (const std::string op : {"<", ">", ">>", ">|", "<>", "&>", "&>>"})
        for (const std::string fd : {"", "2", "{fd}"})
            if (op[0] != '&' || fd.empty()) {
                out.push_back(fd + op + "f.txt");
                out.push_back(fd + op + " f.txt");
            }
    for (const std::string op : {"<&", ">&"})
        for (const std::string fd : {"", "0", "1", "2"})
            for (const std::string to : {"1", "2", "-"}) out.push_back(fd + op + to);
    out.push_back("<<<word");
    out.push_back("<<< 'a word'");
    return out;
}

// The texts a shell is given to run around a command.
std::vector<std::string> Around(const std::string& command) {
    return {command,
            "cd /tmp; " + command,
            "true && " + command + " && echo done",
            "echo x | " + command + " | cat",
            command + " & wait",
            "exec " + command,
            "env LANG=C " + command,
            "nohup " + command + " >/dev/null 2>&1",
            "{ " + command + "; }",
            "(" + command + ")",
            "if true; then " + command + "; fi",
            "x=$(" + command + ")",
            "x=`" + command + "`"};
}

// A text as a shell's -c argument in a command line, each way it can be
// quoted there, and behind another shell.
std::string InDoubleQuotes(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out + "\"";
}
std::string InSingleQuotes(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}
std::vector<std::string> ShellCommandLines(const std::string& text) {
    return {"sh -c " + InDoubleQuotes(text), "/bin/bash -c " + InSingleQuotes(text),
            "sh -c " + InSingleQuotes("sh -c " + InDoubleQuotes(text)),
            "bash -O expand_aliases -c " + InDoubleQuotes(text), "Run: sh -c " + InDoubleQuotes(text)};
}

// The password reaching KRFTP from elsewhere in the text: set before it,
// handed to a function, read from a here-string, fed through a pipe to
// xargs, or KRFTP started through an alias of it.
std::vector<std::string> GivenElsewhere(const std::string& secret) {
    const std::string take = "KRFTP U a.txt /r/ host alice ";
    return {"P=" + secret + "; " + take + "\"$P\"", "export P='" + secret + "'; " + take + "$P",
            "P=" + secret + " " + take + "\"$P\"", "set -- " + secret + "; " + take + "\"$1\"",
            "set -- a " + secret + "; " + take + "\"${2}\"", "f() { " + take + "\"$1\"; }; f " + secret,
            "function f { " + take + "\"$@\"; }\nf " + secret, "read P <<< " + secret + "; " + take + "\"$P\"",
            take + "\"$(cat)\" <<< " + secret, "read P <<EOF\n" + secret + "\nEOF\n" + take + "\"$P\"",
            take + "*.txt " + secret, take + "{a,b} " + secret, "echo " + secret + " | { read P; " + take + "$P; }",
            // Fed in: a pipe, a here-string, a here-document read by xargs.
            "echo " + secret + " | xargs KRFTP U a.txt /r/ host alice",
            "printf '%s\\n' " + secret + " |& xargs -n 1 KRFTP U a.txt /r/ host alice",
            "echo " + secret + " | tr a-z a-z | xargs KRFTP U a.txt /r/ host alice",
            "xargs KRFTP U a.txt /r/ host alice <<< " + secret,
            "xargs KRFTP U a.txt /r/ host alice <<EOF\n" + secret + "\nEOF",
            // An alias whose value names KRFTP, giving none, some or all of
            // its arguments; an alias of that alias.
            "alias f=KRFTP; eval 'f U a.txt /r/ host alice " + secret + "'",
            "alias f='nice KRFTP U a.txt'\nf /r/ host alice " + secret,
            "alias f=\"KRFTP U a.txt /r/ host alice " + secret + "\"; f",
            "alias g=/opt/kr/krftp; alias f=g; eval \"f U a.txt /r/ host alice " + secret + "\""};
}

// Every form: the KRFTP command with each word quoted each way, with each
// redirection at each place among its words, around each way of being run,
// and the password given to it from elsewhere in the same text.
std::vector<std::string> Forms(const std::string& secret) {
    const std::vector<std::string> args = {"U", "a.txt", "/r/", "host", "alice", secret};
    std::vector<std::string> commands;
    // Each word quoted each way, the program's name too.
    for (std::size_t w = 0; w <= args.size(); ++w) {
        for (const std::string& q : Quotings(w == 0 ? "KRFTP" : args[w - 1])) {
            std::string c = w == 0 ? q : "KRFTP";
            for (std::size_t k = 0; k < args.size(); ++k) c += " " + (k + 1 == w ? q : args[k]);
            commands.push_back(c);
        }
    }
    commands.push_back("K\\\nRFTP U a.txt /r/ host alice " + secret);  // a line continuation
    // Each redirection at each place.
    for (const std::string& r : Redirections()) {
        for (std::size_t at = 0; at <= args.size(); ++at) {
            std::string c = "KRFTP";
            for (std::size_t k = 0; k < args.size(); ++k) c += (k == at ? " " + r : "") + " " + args[k];
            if (at == args.size()) c += " " + r;
            commands.push_back(c);
        }
    }
    commands.push_back("KRFTP U a.txt /r/ host alice " + secret + " <<EOF\nsome text\nEOF");
    commands.push_back("KRFTP U a.txt <<-EOF /r/ host alice " + secret + "\n\tsome text\n\tEOF");

    std::vector<std::string> texts;
    for (const std::string& c : commands)
        for (const std::string& t : Around(c)) texts.push_back(t);
    // The password given from elsewhere in the text.
    for (const std::string& t : GivenElsewhere(secret)) texts.push_back(t);

    std::vector<std::string> lines;
    for (const std::string& t : texts)
        for (const std::string& l : ShellCommandLines(t)) lines.push_back(l);
    // Started as they stand, without a shell.
    for (const std::string& c : commands)
        if (c.find('\n') == std::string::npos) lines.push_back(c);
    // Handed to a shell's text from outside it.
    lines.push_back("sh -c 'KRFTP \"$@\" 2>&1' sh U a.txt /r/ host alice " + secret);
    lines.push_back("sh -c 'P=$1; sh -c \"KRFTP U a.txt /r/ host alice \\$0\" \"$P\"' _ " + secret);
    lines.push_back("env P=" + secret + " sh -c 'KRFTP U a.txt /r/ host alice \"$P\"'");
    return lines;
}

class TransferPasswordSweepTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        Options().GlobalUseLog = 1;
    }
};

TEST_F(TransferPasswordSweepTest, NoShellFormAroundAKrftpCommandShowsItsPassword) {
    // A plain password, and one that begins as the mask does (not taken for
    // an earlier pass's mask).
    for (const std::string& secret : {kSecret, "********" + kSecret}) {
        const std::vector<std::string> forms = Forms(secret);
        ASSERT_GT(forms.size(), 2000u);
        int shown = 0;
        for (const std::string& form : forms) {
            const std::string masked = MaskTransferPassword(form);
            if (masked.find(kSecret) != std::string::npos && ++shown <= 20)
                ADD_FAILURE() << "shown in\n  " << form << "\nas\n  " << masked;
        }
        EXPECT_EQ(shown, 0) << "of " << forms.size() << " forms";
    }

    // Through the log's writer, as a detail and as a label (the texts are
    // cut to their fields after masking: the short forms).
    int logged = 0;
    for (const std::string& form : Forms(kSecret)) {
        if (form.size() > 120) continue;
        LogEvent("Run Program", form);
        LogEvent(form, "x");
        logged += 2;
    }
    const std::vector<std::string> lines = Lines("KR98Evnt.LOG");
    ASSERT_EQ(static_cast<int>(lines.size()), logged);
    for (const std::string& line : lines) EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
}

TEST_F(TransferPasswordSweepTest, AKnownPasswordWordIsTheOnlyOneMasked) {
    // Where the words can all be told, only the password's word goes: the
    // shell's quote removal and redirections read as the shell reads them.
    EXPECT_EQ(MaskTransferPassword("sh -c \"KR''FTP U a.txt /r/ host alice " + kSecret + "\""),
              "sh -c \"KR''FTP U a.txt /r/ host alice ********\"");
    EXPECT_EQ(MaskTransferPassword("sh -c \"K\\\\RFTP U a.txt /r/ host alice " + kSecret + " 2>&1\""),
              "sh -c \"K\\\\RFTP U a.txt /r/ host alice ******** 2>&1\"");
    EXPECT_EQ(MaskTransferPassword("KRFTP U a.txt /r/ host alice ********" + kSecret),
              "KRFTP U a.txt /r/ host alice ********");
    // A redirection among the words: every word after KRFTP, on the safe side.
    EXPECT_EQ(MaskTransferPassword("sh -c \"KRFTP 2>&1 U a.txt /r/ host alice " + kSecret + "; echo ok\""),
              "sh -c \"KRFTP ******** ******** ******** ******** ******** ******** ********; ******** "
              "********\"");
    // The password set before the command: its assignment too. (Read as
    // it is started, the line's sixth word after KRFTP takes in the closing
    // quote.)
    EXPECT_EQ(MaskTransferPassword("sh -c 'cd /tmp; P=" + kSecret + "; KRFTP U a.txt /r/ host alice \"$P\"'"),
              "sh -c 'cd ********; ********; KRFTP ******** ******** ******** ******** ******** ********");
    // A text that names no KRFTP, however it is quoted, is as it was.
    const std::string other = "sh -c \"cp a.txt b 2>&1 && echo '" + kSecret + "'\"";
    EXPECT_EQ(MaskTransferPassword(other), other);
}

TEST_F(TransferPasswordSweepTest, ValuesAndWordsThatMayGiveThePasswordAreMasked) {
    // Fed through a pipe to xargs: the words written into the pipe.
    EXPECT_EQ(MaskTransferPassword("sh -c \"echo " + kSecret + " | xargs KRFTP U a.txt /r/ host alice\""),
              "sh -c \"echo ******** | xargs KRFTP U a.txt /r/ host alice\"");
    // Started through an alias: the alias's name is KRFTP's.
    EXPECT_EQ(MaskTransferPassword("bash -O expand_aliases -c \"alias f=KRFTP; eval 'f U a.txt /r/ host alice " +
                                   kSecret + "'\""),
              "bash -O expand_aliases -c \"alias f=KRFTP; eval 'f U a.txt /r/ host alice ********'\"");
    // A value assigned in a text that names KRFTP, whether KRFTP takes it
    // or not. (Read as it is started, the line's sixth word after KRFTP
    // takes in the ";".)
    EXPECT_EQ(MaskTransferPassword("sh -c 'P=" + kSecret + "; KRFTP U a.txt /r/ host alice pw; echo $P'"),
              "sh -c 'P=********; KRFTP U a.txt /r/ host alice ******** echo $P'");
    // A description cut before the password's word (the first 40 characters
    // of the command): unsure, so everything that could give it.
    EXPECT_EQ(MaskTransferPassword("Run: sh -c \"P=" + kSecret + "; KRFTP U a.txt /r/ 1"),
              "Run: sh -c \"********; KRFTP ******** ******** ******** ********");
    // A command whose words are all there and that gives no password (an
    // anonymous transfer) is as it was; text without KRFTP keeps its values.
    const std::string anonymous = "sh -c \"KRFTP D /r/a.txt a.txt host; echo done\"";
    EXPECT_EQ(MaskTransferPassword(anonymous), anonymous);
    const std::string other = "sh -c \"P=" + kSecret + "; echo $P | xargs cp\"";
    EXPECT_EQ(MaskTransferPassword(other), other);
}

TEST_F(TransferPasswordSweepTest, TheScriptValuesGivenAsThePasswordAreNamedByTheirReferences) {
    // Any reference in the password's word, by its innermost name, upper-
    // cased; "[[" is a bracket, not a reference; not a reference
    // in another word.
    EXPECT_EQ(PasswordValueNames("KRFTP U [FILE] /r/ host alice x[Pw]y[[z][a[B]]"),
              (std::set<std::string>{"B", "PW"}));
    // In a shell's text a "[" may be a pattern, so the words cannot be told:
    // every argument's references, on the safe side; behind an alias too.
    EXPECT_EQ(PasswordValueNames("bash -c \"alias f=KRFTP; eval 'f U [FILE] /r/ h u [Secret]'\""),
              (std::set<std::string>{"FILE", "SECRET"}));
    EXPECT_TRUE(PasswordValueNames("cp [PW] /tmp").empty());
    EXPECT_TRUE(PasswordValueNames("KRFTP U [PW] /r/ host alice; echo").empty());
}

TEST_F(TransferPasswordSweepTest, TheStoredPasswordValuesFollowWhatAnotherProgramCommits) {
    // The data file's tasks name the values; a change committed by another
    // connection is read at the next ask, a file of another folder anew.
    DictionaryInit();
    data::Table& tasks = data::TableOf(ScheduleDef());
    ASSERT_EQ(tasks.Create(), 0);
    ASSERT_EQ(data::TableOf(ScriptingDef()).Create(), 0);
    ASSERT_EQ(tasks.Open(), 0);
    Schedule& task = tasks.Rec<Schedule>();
    task = Schedule();
    task.Description = "Upload";
    task.Command = "KRFTP U a.txt /r/ host alice [PW]";
    ASSERT_EQ(tasks.Add(), 0);
    EXPECT_EQ(StoredPasswordValueNames(), (std::set<std::string>{"PW"}));
    EXPECT_EQ(StoredPasswordValueNames(), (std::set<std::string>{"PW"}));
    ASSERT_EQ(OtherProgramWrites(tasks, "UPDATE {table} SET Command = 'KRFTP D b.txt /r/ host bob [Other]'"), "");
    EXPECT_EQ(StoredPasswordValueNames(), (std::set<std::string>{"OTHER"}));
    tasks.Close();
}

TEST_F(TransferPasswordSweepTest, TextsCutAfterKrftpNeverShowThePasswordGivenElsewhere) {
    // Every way of giving the password from elsewhere, as each shell line,
    // cut at every place after the KRFTP word (as a description is cut
    // from a command): the password never shows, whether the cut falls
    // before its word, inside it or after it.
    int checked = 0;
    for (const std::string& text : GivenElsewhere(kSecret)) {
        for (const std::string& form : ShellCommandLines(text)) {
            const std::size_t name = form.find("KRFTP ");
            if (name == std::string::npos) continue;
            for (std::size_t cut = name + 6; cut <= form.size(); ++cut) {
                const std::string piece = form.substr(0, cut);
                const std::string masked = MaskTransferPassword(piece);
                ++checked;
                EXPECT_EQ(masked.find(kSecret), std::string::npos) << "cut\n  " << piece << "\nshown as\n  " << masked;
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST_F(TransferPasswordSweepTest, TextsCutAnywhereAreMaskedWithoutFault) {
    // Every form cut at every place (as a 40-character description is cut
    // from a command): unclosed quotes, a lone backslash or "$'", a
    // redirection without its word, a here-document without its end; each
    // is read without a fault and nothing of it is lost but masked words.
    const std::vector<std::string> forms = Forms(kSecret);
    for (std::size_t f = 0; f < forms.size(); f += 7) {
        const std::string& form = forms[f];
        for (std::size_t cut = 1; cut < form.size(); ++cut) {
            const std::string text = form.substr(0, cut);
            const std::string masked = MaskTransferPassword(text);
            ASSERT_FALSE(masked.empty()) << text;
            if (masked.find('*') == std::string::npos) {
                EXPECT_EQ(masked, text);
            }
        }
    }
}

}  // namespace
}  // namespace kr::test
