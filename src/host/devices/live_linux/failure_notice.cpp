// host/devices/live_linux: the one line on standard error for a source of figures that fails.
#include "host/devices/live_linux/failure_notice.h"

#include <cstdio>
#include <cstring>

namespace host::live {

FailureNotice::FailureNotice(std::string source, std::string consequence)
    : source_(std::move(source)), consequence_(std::move(consequence)) {}

void FailureNotice::Failed(std::string_view reason) {
    if (failing_) return;  // told already, or past telling, for this failure
    failing_ = true;
    if (told_ >= kMaxLines) return;
    ++told_;
    std::fprintf(stderr, "vantlow: %s: %.*s; %s\n", source_.c_str(), static_cast<int>(reason.size()), reason.data(),
                 consequence_.c_str());
    std::fflush(stderr);
}

void FailureNotice::Failed(int error) {
    if (failing_) return;
    Failed(error > 0 ? std::strerror(error) : "failed");
}

}  // namespace host::live
