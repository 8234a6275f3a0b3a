// host/core: which terminal a descriptor reaches, by the device behind it, whatever name
// it was opened by (/dev/pts/3, or /dev/tty standing for the controlling terminal).
#pragma once

#include <sys/types.h>

#include <optional>

namespace host {

// The device number of the terminal on `fd`; nothing when `fd` is no terminal. /dev/tty
// (and /dev/console) are resolved to the terminal they stand for, so that two
// descriptors of one terminal give the same number.
std::optional<dev_t> TerminalDevice(int fd);

}  // namespace host
