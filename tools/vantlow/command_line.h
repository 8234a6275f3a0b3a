// vantlow: its command line: --help and --version answer and exit, anything else it does
// not know is a misuse; none of them starts the program or reaches a running copy.
#pragma once

#include <string>

#include "host/session/settings_location.h"

enum class Command { Run, Help, Version, Misuse };

struct CommandLine {
    Command command = Command::Run;
    std::string problem;  // for a misuse: what was wrong, for a person
};

CommandLine ParseCommandLine(int argc, char** argv);

// The synopsis, one line.
extern const char kUsageLine[];
// The whole help: the views, the environment, this user's settings file (as located for
// `executable`) and the manual.
std::string HelpText(const host::session::SettingsLocation& settings, const std::string& executable);
// "vantlow 0.32": the name, and the version the program's boxes show.
std::string VersionText();
