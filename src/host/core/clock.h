// host/core: the live clock. A device on real time counts its milliseconds from here.
#pragma once

#include <cstdint>

namespace host {

// CLOCK_MONOTONIC in milliseconds: never goes back, does not jump with the wall clock.
uint64_t MonotonicMilliseconds();

}  // namespace host
