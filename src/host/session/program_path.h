// host/session: the module path the live program is told, chosen so that the program can
// read its settings file through it, or the reason why no path can name that file.
#pragma once

#include <string>

#include "host/core/unique_fd.h"

namespace host::session {

// The program asks for its module path in a buffer of MAX_PATH units, takes nothing that
// does not fit, and reads the path with ".ini" in place of its extension, which must fit
// too. It names files in UTF-16, and the file system's names are bytes: a path that is not
// UTF-8, or is too long, cannot be given as it is. Then the program is told a short alias:
// its folder held open, named through /proc/self/fd.
struct ProgramPathPlan {
    enum class Way {
        kAsItIs,        // `path` is the real path
        kThroughFolder, // "/proc/self/fd/N/" + `name`, N a descriptor of `folder`
        kNone,          // no path names the file: `problem` says why
    };
    Way way = Way::kNone;
    std::u16string path;
    std::string folder;
    std::u16string name;
    std::string problem;
};

// How the program is told `module_path` (the file system's bytes).
ProgramPathPlan PlanProgramPath(const std::string& module_path);

// The program's module path of one run. The folder of an alias is opened when the program
// first asks, not before: the program then reads the folder that is there when it reads,
// which is the one the settings watch follows from its start. A folder missing then (the
// file cannot be there) is looked for again at the next question. The descriptor is
// close-on-exec, so a restarted program opens its own.
class ProgramModulePath {
public:
    explicit ProgramModulePath(const std::string& module_path) : plan_(PlanProgramPath(module_path)) {}
    ProgramModulePath(const ProgramModulePath&) = delete;
    ProgramModulePath& operator=(const ProgramModulePath&) = delete;

    // What GetModuleFileNameW answers; empty (the program reads nothing) when no path
    // can be given or the alias's folder is missing.
    std::u16string Path();
    // Why the program cannot read its settings file; empty when it can.
    const std::string& Problem() const { return plan_.problem; }

private:
    ProgramPathPlan plan_;
    UniqueFd folder_;
};

}  // namespace host::session
