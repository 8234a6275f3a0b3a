// settings tool: where the user's files of the live vantlow are: its settings file (by
// the live program's own rule), the autostart folder, and the vantlow this tool serves,
// the one beside it.
#pragma once

#include <string>

#include "host/session/settings_location.h"

namespace settings_tool {

// The vantlow beside this running tool (it need not exist).
std::string VantlowBesideTool();

// The settings file the vantlow beside this tool reads with this environment.
host::session::SettingsLocation LiveSettings(const host::session::EnvironmentReader& environment);

// Whether that file is a portable copy's, beside the vantlow (not in the user's folder).
bool BesideVantlow(const host::session::SettingsLocation& location);

// The user's configuration folder by the XDG rules: an absolute $XDG_CONFIG_HOME, else
// $HOME/.config; empty without either.
std::string ConfigHome(const host::session::EnvironmentReader& environment);

// Makes the folder and any missing parents, each new one 0700 as the XDG rules ask for
// the user's own folders. False with a reason.
bool MakeFolders(const std::string& folder, std::string& error);

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace settings_tool
