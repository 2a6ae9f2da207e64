// The transfer password kept out of the texts the suite writes down.
//
// The FTP transfer program takes its password as the sixth word after its
// name ("KRFTP U|D <local> <remote> <host> <user> <password>"). A task's
// command, its description made from the command ("Run: KRFTP ..."), a
// script item's text and any other line can hold such a command, behind a
// wrapper (env, nohup, sudo, xargs, exec ...) or inside a shell's command
// text. The event log's writer masks every line it writes with this, and the
// runner its "Could not start" box and the commands it keeps for the
// exit-code lines.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kr {

// The text with the transfer password shown as "********". Wherever a word
// names KRFTP (by its file name, in any folder, case or extension, or an
// alias whose value names it) its sixth argument is the password, and that
// word and every other place where its text (of four characters or more)
// stands become "********". Where the arguments' count cannot be told from
// the text (a redirection among them, a "$@", "$1", `...` or other
// expansion, a pattern of file names, a line that ends before the sixth),
// every argument after the KRFTP word is masked, and so are the words
// handed to the shell text it stands in ("sh -c 'KRFTP \"$@\"' sh U ...").
// In a text that names KRFTP, the values that may give the password are
// masked too: assigned values, `set`'s arguments, here-strings and
// here-documents, and the words piped into a command naming KRFTP. A text
// in which no word names KRFTP is given back unchanged.
//
// With a script value reader installed (the main program installs its
// store's), the current text of every script value that a stored task gives
// KRFTP as its password (StoredPasswordValueNames) is masked as well,
// wherever it stands in the text: a "Set Value" line, a message that shows
// the value. A text of fewer than four characters only where it stands as a
// word of its own.
std::string MaskTransferPassword(std::string_view text);

// The script values a text gives KRFTP as its password: the names of the
// references in the password's word of each KRFTP command in it ("[PW]"
// gives "PW"), upper-cased as the value store keys them.
std::set<std::string> PasswordValueNames(std::string_view text);

// The script values that any task of the data file in the current folder
// gives KRFTP as its password: in its command, in the commands of its
// script items, and as the password of its FTP file actions. Script values
// are program-wide, so a value set in one task's script and given to KRFTP
// by another's is one of them. Read on a connection of its own, again only
// after the file has changed.
std::set<std::string> StoredPasswordValueNames();

// The reader of the program's script values (the current text of a value by
// its upper-case name); empty to remove it.
void SetScriptValueReader(std::function<std::optional<std::string>(const std::string& name)> reader);

}  // namespace kr
