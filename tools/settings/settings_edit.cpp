// settings tool: the edit session: a private copy for the editor, the editor run as the
// shell runs a command, the check, the question, and the file installed by a rename in
// the encoding of its place.
#include "settings_edit.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

#include "embedded_files.h"
#include "host/core/text_file.h"
#include "settings_check.h"
#include "text_files.h"
#include "user_files.h"

namespace settings_tool {
namespace {

// Of a file with hundreds of faults the first ones are shown, and a count of the rest.
constexpr std::size_t kMaxShownFindings = 40;

// The private folder that holds the copy the editor works on, gone with this object.
class ScratchCopy {
public:
    bool Make(const std::string& base, const std::vector<uint8_t>& text, std::string& error) {
        std::string pattern = base + "/vantlow-settings.XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            error = "a private folder cannot be made in " + base + ": " + std::strerror(errno);
            return false;
        }
        folder_ = pattern;
        // The name tells an editor what kind of file it is.
        file_ = folder_ + "/vantlow.ini";
        return WriteFileReplacing(file_, text, error);
    }
    const std::string& File() const { return file_; }
    ~ScratchCopy() {
        if (folder_.empty()) return;
        // An editor may leave a backup or swap file beside the copy.
        if (const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
            if (DIR* dir = ::fdopendir(fd)) {
                while (const dirent* entry = ::readdir(dir)) {
                    const std::string name = entry->d_name;
                    if (name != "." && name != "..") ::unlinkat(fd, name.c_str(), 0);
                }
                ::closedir(dir);
            } else {
                ::close(fd);
            }
        }
        ::rmdir(folder_.c_str());
    }

private:
    std::string folder_;
    std::string file_;
};

// Runs `command FILE` through /bin/sh as git and crontab do: the command may hold
// arguments, and the file reaches it as "$1", never as shell text. The tool ignores
// SIGINT and SIGQUIT meanwhile, as system() does: Ctrl-C belongs to the editor.
int RunEditor(const std::string& command, const std::string& file, std::string& error) {
    const std::string script = command + " \"$1\"";
    struct sigaction ignore {}, old_int {}, old_quit {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &old_int);
    ::sigaction(SIGQUIT, &ignore, &old_quit);
    const pid_t child = ::fork();
    if (child == 0) {
        ::sigaction(SIGINT, &old_int, nullptr);
        ::sigaction(SIGQUIT, &old_quit, nullptr);
        ::execl("/bin/sh", "sh", "-c", script.c_str(), "sh", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    bool ok = child > 0;
    if (!ok) error = std::string("the editor cannot be started: ") + std::strerror(errno);
    while (ok && ::waitpid(child, &status, 0) < 0) {
        if (errno == EINTR) continue;
        error = std::string("the editor cannot be waited for: ") + std::strerror(errno);
        ok = false;
    }
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
    if (!ok) return -1;
    if (WIFSIGNALED(status)) {
        error = "the editor (" + command + ") was ended by signal " + std::to_string(WTERMSIG(status));
        return -1;
    }
    const int code = WEXITSTATUS(status);
    if (code != 0) {
        error = "the editor (" + command + ") ended with status " + std::to_string(code) +
                (code == 127 ? ", as the shell does when it finds no such command" : "");
        return -1;
    }
    return 0;
}

// "Edit again? [Y/n]": anything but an answer starting with n is yes; the end of the
// input is no.
bool AskEditAgain(const EditStreams& streams) {
    streams.out << "Edit again? [Y/n] " << std::flush;
    std::string answer;
    if (!std::getline(streams.answers, answer)) {
        streams.out << '\n';
        return false;
    }
    const std::size_t first = answer.find_first_not_of(" \t");
    return first == std::string::npos || (answer[first] != 'n' && answer[first] != 'N');
}

void ShowFindings(const char* title, const std::vector<std::string>& findings, std::ostream& out) {
    if (findings.empty()) return;
    out << title << '\n';
    for (std::size_t i = 0; i < findings.size() && i < kMaxShownFindings; ++i) out << findings[i] << '\n';
    if (findings.size() > kMaxShownFindings)
        out << "  ... and " << findings.size() - kMaxShownFindings << " more\n";
}

// Where the settings go: through a link to the file it names, so that a settings file
// kept elsewhere and linked in stays where it is.
std::string InstallPath(const std::string& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return file;
    char resolved[PATH_MAX];
    return ::realpath(file.c_str(), resolved) ? std::string(resolved) : file;
}

// How the installed file is written, for the user.
std::string InstalledForm(Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf16Le: return "UTF-16LE text with CR LF line ends, as a handset reads it";
        case Encoding::Utf8Bom: return "UTF-8 text with a byte-order mark and LF line ends";
        default: return "UTF-8 text with LF line ends";
    }
}

// The settings file as the session finds it, and the text the editor is offered.
struct StartingPoint {
    bool exists = false;
    std::vector<uint8_t> installed;       // the file's bytes; none when there is no file
    Encoding encoding = Encoding::Empty;  // the file's own
    std::vector<uint8_t> offered;         // the settings as UTF-8 text, or the commented example
};

// Nothing, with the reason on `err`, for a file that cannot be read or is not text.
std::optional<StartingPoint> StartFrom(const std::string& file, std::ostream& err) {
    StartingPoint start;
    start.exists = ::access(file.c_str(), F_OK) == 0;
    if (!start.exists) {
        start.offered.assign(kExampleSettings.begin(), kExampleSettings.end());
        return start;
    }
    std::string error;
    if (!ReadFileBounded(file, kMaxSettingsBytes, start.installed, error)) {
        err << "vantlow-settings: " << file << " cannot be read: " << error << '\n';
        return std::nullopt;
    }
    const DecodedText decoded = DecodeText(start.installed);
    if (!decoded.ok) {
        err << "vantlow-settings: " << file << " cannot be edited as text: " << decoded.error
            << "; move it away to start from the example\n";
        return std::nullopt;
    }
    const std::string text = EncodeUtf8(host::TextLines(decoded.text));
    start.offered.assign(text.begin(), text.end());
    start.encoding = DetectEncoding(start.installed);
    return start;
}

// The editor run on the copy, and the copy read back into `edited`. False, with the
// reason on the error stream, when the editor failed or the copy cannot be read.
bool EditCopy(const std::string& editor, const ScratchCopy& copy, const EditStreams& streams,
              std::vector<uint8_t>& edited) {
    streams.out << std::flush;
    streams.err << std::flush;
    std::string error;
    if (RunEditor(editor, copy.File(), error) != 0) {
        streams.err << "vantlow-settings: " << error << "; nothing installed\n";
        return false;
    }
    if (!ReadFileBounded(copy.File(), kMaxSettingsBytes, edited, error)) {
        streams.err << "vantlow-settings: the edited copy cannot be read: " << error << "; nothing installed\n";
        return false;
    }
    return true;
}

// What the check finds in the settings as they would be installed, the warnings of
// their decoding first.
CheckFindings CheckInstalledForm(const std::vector<uint8_t>& result, const DecodedText& decoded,
                                 const EditRequest& request) {
    CheckFindings findings;
    std::ostringstream report;
    CheckSettingsBytes(result, request.file, request.screen, report, &findings);
    for (const auto& warning : decoded.warnings) findings.warnings.insert(findings.warnings.begin(), warning);
    return findings;
}

// The errors shown, and the user asked whether to edit again: true to edit again; false
// (said) when nothing is installed.
bool OfferToEditAgain(const CheckFindings& findings, const EditRequest& request, const EditStreams& streams,
                      bool exists) {
    const std::string& file = request.file;
    streams.out << "The program would not read these settings as written (screen: " << request.screen.width << 'x'
                << request.screen.height << ", " << request.screen_source << "):\n";
    ShowFindings("Errors (lines skipped or misread):", findings.errors, streams.out);
    ShowFindings("Warnings (values used otherwise than written):", findings.warnings, streams.out);
    if (!request.can_ask) {
        streams.err << "vantlow-settings: " << file << " not installed: fix the errors first (there is no "
                    << "terminal to ask whether to edit again)\n";
        return false;
    }
    if (AskEditAgain(streams)) return true;
    streams.out << "Nothing installed; " << (exists ? file + " is as it was" : "there is still no " + file) << ".\n";
    return false;
}

// The settings written over the file (through a link to the file it names), its
// warnings shown first; `converted_from` is the file's encoding when it changes. Returns
// an EditStatus.
int Install(const std::vector<uint8_t>& result, const CheckFindings& findings, const EditRequest& request,
            const EditStreams& streams, Encoding target, std::optional<Encoding> converted_from) {
    ShowFindings("Warnings (values used otherwise than written):", findings.warnings, streams.out);
    const std::string path = InstallPath(request.file);
    std::string error;
    if (!MakeFolders(FolderOf(path), error) || !WriteFileReplacing(path, result, error)) {
        streams.err << "vantlow-settings: " << path << " cannot be written: " << error << "; nothing installed\n";
        return kNotInstalled;
    }
    streams.out << "Installed " << path << " as " << InstalledForm(target)
                << (converted_from ? ", converted from " + EncodingName(*converted_from) : std::string()) << ".\n";
    return kInstalledOrUnchanged;
}

}  // namespace

int EditSettings(const EditRequest& request, const EditStreams& streams) {
    const std::string& file = request.file;
    const std::optional<StartingPoint> start = StartFrom(file, streams.err);
    if (!start) return kNotInstalled;
    // A file in another encoding than its place's is converted even when the text stays.
    const Encoding target = InstallEncoding(request.beside_executable, start->encoding);
    const bool keeps_encoding = start->encoding == target || start->encoding == Encoding::Empty;

    ScratchCopy copy;
    if (std::string error; !copy.Make(request.scratch, start->offered, error)) {
        streams.err << "vantlow-settings: " << error << '\n';
        return kNotInstalled;
    }

    for (;;) {
        std::vector<uint8_t> edited;
        if (!EditCopy(request.editor, copy, streams, edited)) return kNotInstalled;
        if (edited == start->offered && keeps_encoding) {
            streams.out << (start->exists ? file + " is unchanged"
                                          : "No change: there is still no " + file + " (the defaults apply)")
                        << "; nothing installed\n";
            return kInstalledOrUnchanged;
        }

        CheckFindings findings;
        std::vector<uint8_t> result;
        const DecodedText decoded = DecodeText(edited);
        if (decoded.ok) {
            result = EncodeSettingsText(host::TextLines(decoded.text), target);
            if (start->exists && result == start->installed) {
                streams.out << file << " is unchanged; nothing installed\n";
                return kInstalledOrUnchanged;
            }
            findings = CheckInstalledForm(result, decoded, request);
        } else {
            findings.errors.push_back("the edited copy is not text: " + decoded.error);
        }

        if (findings.errors.empty())
            return Install(result, findings, request, streams, target,
                           keeps_encoding ? std::nullopt : std::optional<Encoding>(start->encoding));
        if (!OfferToEditAgain(findings, request, streams, start->exists)) return kNotInstalled;
    }
}

Encoding InstallEncoding(bool beside_executable, Encoding current) {
    if (beside_executable) return Encoding::Utf16Le;
    switch (current) {
        case Encoding::Utf16Le:
        case Encoding::Utf8:
        case Encoding::Utf8Bom: return current;
        default: return Encoding::Utf8;
    }
}

std::string EditorCommand(const host::session::EnvironmentReader& environment,
                          bool (*on_path)(const std::string& program, const char* path)) {
    for (const char* name : {"VISUAL", "EDITOR"}) {
        const char* command = environment(name);
        if (command && std::string(command).find_first_not_of(" \t") != std::string::npos) return command;
    }
    return on_path("editor", environment("PATH")) ? "editor" : "vi";
}

bool IsOnPath(const std::string& program, const char* path) {
    const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + program;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

std::string ScratchFolder(const host::session::EnvironmentReader& environment) {
    const char* tmp = environment("TMPDIR");
    return tmp && tmp[0] == '/' ? tmp : "/tmp";
}

}  // namespace settings_tool
