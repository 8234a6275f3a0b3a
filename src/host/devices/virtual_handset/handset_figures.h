// virtual_handset: the handset's figures as it is switched on (memory, store, its NDIS
// driver, the phone library's signal strength) and the free memory a load leaves. Plain
// values with the standard library alone: the Wine shell starts its scripted figures
// from them too.
#pragma once

#include <cstdint>

namespace host::handset {

constexpr uint64_t kPowerOnMemoryTotal = 128ull << 20;
constexpr uint32_t kPowerOnMemoryLoad = 50;
constexpr uint64_t kPowerOnStoreTotal = 64ull << 20;
constexpr uint64_t kPowerOnStoreFree = 32ull << 20;
// Whether "UIO1:" can be opened.
constexpr bool kPowerOnNdisDriver = true;

// The phone library's signal strength, under HKEY_CURRENT_USER, 0 at power-on: this
// handset has a cellular modem.
constexpr char16_t kPhoneLibraryKey[] = u"Software\\Sharp\\ShPhoneLib";
constexpr char16_t kSignalStrengthValue[] = u"RFStrength";

// The bytes of `total` that a memory load of `load_percent` leaves free, without
// overflow for any 64-bit total.
constexpr uint64_t FreeMemory(uint64_t total, uint32_t load_percent) {
    const uint64_t free_share = 100 - load_percent;
    return total / 100 * free_share + total % 100 * free_share / 100;
}

}  // namespace host::handset
