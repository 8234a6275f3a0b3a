// host/session: the line that tells the user their settings file is in an encoding the
// program misreads, and how to turn it into the one it reads.
#pragma once

#include <string>

namespace host::session {

// One line (without its end) naming the file's encoding and the command that converts
// it; empty when the file is UTF-16LE, empty or missing. The program itself reads the
// file as it always has: this only says what it will make of it.
std::string SettingsEncodingWarning(const std::string& file);

}  // namespace host::session
