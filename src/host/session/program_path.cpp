// host/session: the module path the live program is told: the real one, a short alias of
// its folder, or none with the reason.
#include "host/session/program_path.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

#include "host/core/utf.h"
#include "host/session/settings_location.h"

namespace host::session {
namespace {

// The program's path buffer (MAX_PATH), its terminator included.
constexpr std::size_t kProgramPathUnits = 260;
constexpr char kAliasFolders[] = "/proc/self/fd/";
// The widest descriptor number, so that a plan that fits holds for any descriptor.
constexpr std::size_t kWidestDescriptorUnits = 10;

// Whether the program takes `module_path` and the path of its settings file: both must
// be UTF-8 here and fit the program's buffer with their terminator.
bool ProgramTakes(const std::string& module_path) {
    const std::optional<std::u16string> module = Utf8ToUtf16(module_path);
    const std::optional<std::u16string> file = Utf8ToUtf16(SettingsFileOf(module_path));
    return module && file && !module->empty() && module->size() < kProgramPathUnits &&
           file->size() < kProgramPathUnits;
}

bool IsFolder(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

ProgramPathPlan PlanProgramPath(const std::string& module_path) {
    ProgramPathPlan plan;
    const std::optional<std::u16string> as_it_is = Utf8ToUtf16(module_path);
    if (ProgramTakes(module_path) || module_path.empty()) {
        // An empty path is given as it is too: the program then reads nothing.
        plan.way = ProgramPathPlan::Way::kAsItIs;
        plan.path = as_it_is.value_or(u"");
        return plan;
    }
    const std::string file = SettingsFileOf(module_path);
    const std::string why = as_it_is ? "longer than the 259 UTF-16 units the program takes" : "not UTF-8 text";
    const std::size_t slash = module_path.rfind('/');
    plan.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : module_path.substr(0, slash);
    const std::string name = module_path.substr(slash + 1);
    const std::optional<std::u16string> name_units = Utf8ToUtf16(name);
    if (!name_units) {
        plan.problem = file + " cannot be read by vantlow: its name is not UTF-8 text, and the program names files "
                              "in UTF-16; give it a UTF-8 name";
    } else if (!ProgramTakes(kAliasFolders + std::string(kWidestDescriptorUnits, '0') + "/" + name)) {
        plan.problem = file + " cannot be read by vantlow: its path is " + why +
                       ", and even beside a short alias of its folder its name is too long";
    } else if (!IsFolder("/proc/self/fd")) {
        plan.problem = file + " cannot be read by vantlow: its path is " + why +
                       ", and without /proc/self/fd its folder has no shorter name";
    } else {
        plan.way = ProgramPathPlan::Way::kThroughFolder;
        plan.name = *name_units;
    }
    return plan;
}

std::u16string ProgramModulePath::Path() {
    switch (plan_.way) {
        case ProgramPathPlan::Way::kAsItIs: return plan_.path;
        case ProgramPathPlan::Way::kNone: return {};
        case ProgramPathPlan::Way::kThroughFolder: break;
    }
    if (!folder_) folder_.reset(::open(plan_.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_) return {};
    const std::string folder = kAliasFolders + std::to_string(folder_.get()) + "/";
    return std::u16string(folder.begin(), folder.end()) + plan_.name;
}

}  // namespace host::session
