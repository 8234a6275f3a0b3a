// settings tool: `edit`: the settings opened as UTF-8 text in the user's editor, checked
// with the program's own reader once the editor ends, and installed in the encoding of
// their place (through a new file renamed over it) only when no line would be skipped.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "handset_session.h"
#include "text_files.h"
#include "host/session/settings_location.h"

namespace settings_tool {

// Exit statuses of `edit`.
enum EditStatus { kInstalledOrUnchanged = 0, kNotInstalled = 1, kEditMisuse = 2 };

struct EditRequest {
    std::string file;     // the settings file (it need not exist yet)
    // A portable copy's file beside the executable, kept in the handset's own form
    // (UTF-16LE); else a file in the user's folder.
    bool beside_executable = false;
    std::string editor;   // a shell command: the copy to edit is passed as its argument
    Screen screen;        // what the check brings values into range for
    std::string screen_source;
    std::string scratch;  // the folder that gets the private folder of the copy to edit
    bool can_ask = false; // whether "edit again?" can be asked (a terminal answers)
};

struct EditStreams {
    std::istream& answers;
    std::ostream& out;
    std::ostream& err;
};

// The whole session: the copy made, the editor run (again, while the user wants and the
// check finds an error), and the result installed or not. Returns an EditStatus.
int EditSettings(const EditRequest& request, const EditStreams& streams);

// The encoding `edit` installs the settings in, given the file's own (Empty when there is
// none): UTF-16LE beside the executable, as a handset reads it; in the user's folder the
// file's own when the live vantlow reads it as written (UTF-16LE, or UTF-8 with or
// without its mark), else UTF-8, which Linux tools read.
Encoding InstallEncoding(bool beside_executable, Encoding current);

// The editor's command: $VISUAL, else $EDITOR, else `editor` when it is on the PATH (the
// system's choice), else `vi`. `on_path` tells whether a program is on the PATH.
std::string EditorCommand(const host::session::EnvironmentReader& environment,
                          bool (*on_path)(const std::string& program, const char* path));
bool IsOnPath(const std::string& program, const char* path);

// The folder for the private folder of the copy: an absolute $TMPDIR, else /tmp.
std::string ScratchFolder(const host::session::EnvironmentReader& environment);

}  // namespace settings_tool
