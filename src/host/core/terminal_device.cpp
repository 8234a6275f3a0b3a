// host/core: the device behind a terminal descriptor.
#include "host/core/terminal_device.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

std::optional<dev_t> TerminalDevice(int fd) {
    if (fd < 0 || !::isatty(fd)) return std::nullopt;
    // The kernel answers with the terminal the descriptor really reaches: /dev/tty's own
    // device number (5,0) is the same for every terminal.
    unsigned int device = 0;
    if (::ioctl(fd, TIOCGDEV, &device) == 0) return static_cast<dev_t>(device);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return st.st_rdev;
}

}  // namespace host
