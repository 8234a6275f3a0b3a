// host/session: the line that tells the user their settings file is in an encoding the
// live program misreads, and how to turn it into one it reads.
#pragma once

#include <string>

namespace host::session {

// One line (without its end) naming the file's encoding and how to convert it; empty
// when the live program reads the file as written: UTF-16LE, UTF-8 (which the live
// machine hands the program as UTF-16LE), empty or missing. The program itself reads
// the file as it always has: this only says what it will make of it.
std::string SettingsEncodingWarning(const std::string& file);

// A shell command that turns `file` into the UTF-16LE file the program reads, in place:
// `vantlow-settings convert` into a new file, then renamed over it.
std::string ConvertInPlaceCommand(const std::string& file);

// `text` as one word for a POSIX shell.
std::string ShellQuoted(const std::string& text);

}  // namespace host::session
