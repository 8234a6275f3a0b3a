// settings tool: `autostart`: vantlow started at login through a desktop entry in the
// user's autostart folder, which every XDG desktop reads.
#pragma once

#include <ostream>
#include <string>

#include "host/session/settings_location.h"

namespace settings_tool {

// `$XDG_CONFIG_HOME/autostart/vantlow.desktop` (by default in ~/.config); empty when the
// environment names no home.
std::string AutostartFile(const host::session::EnvironmentReader& environment);

// The desktop entry that starts `vantlow`: the package's own entry with Exec and TryExec
// lines that name this executable by its full path (Exec quoted as desktop entries quote),
// so it starts whatever PATH the session has, and a desktop skips it once the file is
// gone (after `apt remove`). Empty with a reason when the path cannot be written in a
// desktop entry (a control character, or not UTF-8).
std::string AutostartEntry(const std::string& vantlow, std::string& error);

// The Exec value that runs `program` with no arguments.
std::string DesktopExecValue(const std::string& program);
// The TryExec value that names `program`: a plain string, its backslashes escaped.
std::string DesktopTryExecValue(const std::string& program);

// Exit statuses: 0 done (or already so), 1 failed, 2 bad use.
int AutostartOn(const std::string& file, const std::string& vantlow, std::ostream& out, std::ostream& err);
int AutostartOff(const std::string& file, std::ostream& out, std::ostream& err);
// Says whether the entry is there and what it starts. 0.
int AutostartStatus(const std::string& file, std::ostream& out);

}  // namespace settings_tool
