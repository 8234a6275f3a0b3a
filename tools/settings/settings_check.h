// settings tool: `check`: what the program makes of a settings file, line by line, the
// values each meter then uses and where the meters stand, all found by running the
// program's own reader, validation and start-up on a virtual handset.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "handset_session.h"

namespace settings_tool {

// Exit statuses of `check`.
enum CheckStatus { kAsWritten = 0, kSkippedOrChanged = 1, kUnreadable = 2 };

// Lines of the report that list lines of the file; a file with more (binary noise, a
// wrong encoding) gets the first ones and a count of the rest.
constexpr std::size_t kMaxReportedLines = 300;

// What the check found, sorted for someone deciding whether to keep the file: each entry
// is the report's text for one line of the file (or for the file as a whole).
struct CheckFindings {
    // Lines the program skips or reads otherwise than written (no key, no value, a number
    // cut short, text it ignores), and a file it misreads altogether: worth editing again.
    std::vector<std::string> errors;
    // Values read as written that a meter uses otherwise (brought into range), and keys
    // set again further down: the file works, but not quite as it says.
    std::vector<std::string> warnings;
};

// Checks the bytes of a settings file as the live vantlow reads them (a UTF-8 file as the
// UTF-16LE text of its lines; any other as it is, as on a handset) with `screen`.
// `shown_name` names the file in the report and in the conversion commands it suggests. Returns kAsWritten or kSkippedOrChanged; when
// `findings` is given, it gets every finding, including those the report leaves out.
int CheckSettingsBytes(const std::vector<uint8_t>& bytes, const std::string& shown_name,
                       const Screen& screen, std::ostream& out, CheckFindings* findings = nullptr);

// The command that makes the file a handset or Vantlow.exe reads (UTF-16LE, named for the
// executable: Vantlow.ini) from `path`, in the current folder.
std::string HandsetConvertCommand(const std::string& path);

}  // namespace settings_tool
