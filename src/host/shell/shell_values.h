// host/shell: what the handset's shell keeps, as plain values with the standard library
// alone: the connection counts it publishes and its taskbar's height. The Wine shell,
// which plays this shell under Wine, keeps the same ones.
#pragma once

#include <algorithm>

namespace host::shell {

// The State and Notification Broker's connection counts, each the value "Count" under
// HKEY_LOCAL_MACHINE, 0 until a device reports connections.
constexpr const char16_t* kConnectionCountKeys[] = {u"System\\State\\Connections\\Modem",
                                                    u"System\\State\\Connections\\Cellular",
                                                    u"System\\State\\Connections\\Network"};
constexpr char16_t kConnectionCountValue[] = u"Count";

// The taskbar across the top of a screen of this size: taller on a screen whose short
// side is 480 pixels or more.
constexpr int TaskbarHeight(int width, int height) { return std::min(width, height) < 480 ? 26 : 52; }

}  // namespace host::shell
