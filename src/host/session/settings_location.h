// host/session: where the live program's settings file is: beside the executable for a
// portable copy, else in the user's configuration folder, as Linux tools keep theirs.
#pragma once

#include <functional>
#include <string>

namespace host::session {

struct SettingsLocation {
    // The path the program is told is its own executable: it reads this with ".ini" in
    // place of its extension, so the folder of this path is the settings file's.
    std::string module_path;
    std::string file;    // the settings file the program reads
    std::string reason;  // why that one, for a person
};

// Reads an environment variable; null when it is not set.
using EnvironmentReader = std::function<const char*(const char*)>;

// `executable`: the running vantlow's full path. A `NAME.ini` beside it wins (a portable
// copy, as on the handset); else `$XDG_CONFIG_HOME/vantlow/vantlow.ini`, where a relative
// XDG_CONFIG_HOME is ignored as the XDG base directory rules say; else
// `$HOME/.config/vantlow/vantlow.ini`; without a home folder, beside the executable.
SettingsLocation LocateSettings(const std::string& executable, const EnvironmentReader& environment);

// The file the program reads for a given module path: its name with ".ini" in place of
// its extension, or added when it has none.
std::string SettingsFileOf(const std::string& module_path);

}  // namespace host::session
