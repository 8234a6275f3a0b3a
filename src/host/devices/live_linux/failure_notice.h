// host/devices/live_linux: FailureNotice, how a source of the machine's figures that
// fails (a missing /proc file, a refused netlink socket, no nl80211) says so on standard
// error with its reason, instead of leaving its meter to flat-line in silence.
#pragma once

#include <string>
#include <string_view>

namespace host::live {

// One line, "vantlow: SOURCE: REASON; CONSEQUENCE", on the source's first failure, and one
// more on its first failure after it worked again; never more than those two, however
// often the source is asked (every tick) or comes and goes.
class FailureNotice {
public:
    // `source` names what failed ("/proc/stat"); `consequence` says what the meters show
    // without it, as a handset without the figure would.
    FailureNotice(std::string source, std::string consequence);

    // The source failed for `reason`, or for the error number `error`.
    void Failed(std::string_view reason);
    void Failed(int error);
    // The source answered: a later failure may be told once more.
    void Worked() { failing_ = false; }

    // Lines written so far.
    int Told() const { return told_; }

private:
    static constexpr int kMaxLines = 2;

    std::string source_;
    std::string consequence_;
    bool failing_ = false;
    int told_ = 0;
};

}  // namespace host::live
