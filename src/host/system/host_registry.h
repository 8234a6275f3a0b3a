// host/system: the registry store behind RegistryGetDWORD and the notification calls.
// Devices write it; a change queues the callbacks of the notifications on that value,
// which then run inside the program's message loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace host::registry {

// Creates the key (and its parents) when needed; sets a DWORD value. A value that
// actually changes (or is created) fires every notification registered on it.
void SetDword(HKEY root, std::u16string_view key, std::u16string_view name, uint32_t value);
// Creates the key (and its parents) when needed, with no value.
void CreateKey(HKEY root, std::u16string_view key);
// Deletes one value; its notifications fire with no data (a null pointer, size 0).
void DeleteValue(HKEY root, std::u16string_view key, std::u16string_view name);
// Deletes a key, its values and subkeys; notifications on its values fire with no data.
void DeleteKey(HKEY root, std::u16string_view key);

bool KeyExists(HKEY root, std::u16string_view key);
std::optional<uint32_t> GetDword(HKEY root, std::u16string_view key, std::u16string_view name);

// Key paths compare case-insensitively, as on Windows; "A\\B" and "a\\b" are one key.

}  // namespace host::registry
