// host/session: the settings file's place: beside the executable, or the XDG folder.
#include "host/session/settings_location.h"

#include <sys/stat.h>

namespace host::session {
namespace {

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

SettingsLocation InFolder(const std::string& folder, std::string reason) {
    SettingsLocation location;
    location.module_path = folder + "/vantlow/vantlow";
    location.file = SettingsFileOf(location.module_path);
    location.reason = std::move(reason);
    return location;
}

}  // namespace

std::string SettingsFileOf(const std::string& module_path) {
    // As the program does: the extension is the last dot of the name after the last '/' or
    // '\', a name's first one too. Those are ASCII bytes, never part of a longer UTF-8 sequence.
    const std::size_t separator = module_path.find_last_of("/\\");
    const std::size_t name = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = module_path.rfind('.');
    const bool has_extension = dot != std::string::npos && dot >= name;
    return (has_extension ? module_path.substr(0, dot) : module_path) + ".ini";
}

SettingsLocation LocateSettings(const std::string& executable, const EnvironmentReader& environment) {
    SettingsLocation beside;
    beside.module_path = executable;
    beside.file = SettingsFileOf(executable);
    if (IsFile(beside.file)) {
        beside.reason = "beside the executable (a portable copy)";
        return beside;
    }
    const char* config = environment("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return InFolder(config, "in $XDG_CONFIG_HOME");
    const char* home = environment("HOME");
    if (home && home[0] == '/') {
        return InFolder(std::string(home) + "/.config",
                        config && config[0] ? "in ~/.config (XDG_CONFIG_HOME is not an absolute path)"
                                            : "in ~/.config (XDG_CONFIG_HOME is not set)");
    }
    beside.reason = "beside the executable (no home folder)";
    return beside;
}

}  // namespace host::session
