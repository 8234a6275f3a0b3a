// settings tool: the live vantlow's files for this user.
#include "user_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace settings_tool {
namespace {

// One byte is held back from readlink, which adds no terminator. The returned length gives the
// string's end. Any failure or a zero length gives an empty string.
std::string RunningTool() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

// "/a/b" gives "/a", "/x" gives "/", and a name with no slash gives ".".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string VantlowBesideTool() {
    const std::string tool = RunningTool();
    // Without /proc the tool's own folder is unknown; the name alone is looked for here.
    if (tool.empty()) return "vantlow";
    return FolderOf(tool) + "/vantlow";
}

host::session::SettingsLocation LiveSettings(const host::session::EnvironmentReader& environment) {
    return host::session::LocateSettings(VantlowBesideTool(), environment);
}

// Plain string equality of the two paths, with no file-system lookup.
bool BesideVantlow(const host::session::SettingsLocation& location) {
    return location.file == host::session::SettingsFileOf(VantlowBesideTool());
}

std::string ConfigHome(const host::session::EnvironmentReader& environment) {
    const char* config = environment("XDG_CONFIG_HOME");
    // Only absolute values count: XDG_CONFIG_HOME="cfg" is ignored and the HOME rule applies.
    if (config && config[0] == '/') return config;
    const char* home = environment("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config";
    return {};
}

bool MakeFolders(const std::string& folder, std::string& error) {
    // Each prefix ending at a slash is tried in turn, then the whole path: "/a/b" tries "/a" and
    // then "/a/b". Starting the search at index 1 skips the leading slash. EEXIST is accepted, in
    // case another process made the folder meanwhile.
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        struct stat info {};
        if (!part.empty() && ::stat(part.c_str(), &info) != 0 && ::mkdir(part.c_str(), 0700) != 0 &&
            errno != EEXIST) {
            error = "'" + part + "' cannot be made: " + std::strerror(errno);
            return false;
        }
        if (end == std::string::npos) break;
    }
    struct stat info {};
    // An existing prefix may be a file rather than a folder, so the final path is checked to be a
    // folder.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "'" + folder + "' is not a folder";
        return false;
    }
    return true;
}

}  // namespace settings_tool
