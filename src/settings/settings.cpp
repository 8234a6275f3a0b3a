// settings: the setting values with their built-in defaults, and the key table.
#include "settings/settings.h"

#define SETTINGS_DEFAULT(name, value, radix) value,
#define SETTINGS_GROUP_DEFAULT(prefix, name, value, radix) value,
SettingValues Settings = {SETTINGS_KEYS(SETTINGS_DEFAULT, SETTINGS_GROUP_DEFAULT)};
#undef SETTINGS_GROUP_DEFAULT
#undef SETTINGS_DEFAULT

// The key's text is its field's name.
#define SETTINGS_ROW(key, radix) {TEXT(#key), &Settings.key, radix},
#define SETTINGS_KEY_ROW(name, value, radix) SETTINGS_ROW(name, radix)
#define SETTINGS_GROUP_ROW(prefix, name, value, radix) SETTINGS_ROW(prefix##name, radix)
const SettingEntry SettingsTable[SETTINGS_KEY_COUNT + 1] = {
    SETTINGS_KEYS(SETTINGS_KEY_ROW, SETTINGS_GROUP_ROW)
    {NULL, NULL, 0},
};
#undef SETTINGS_GROUP_ROW
#undef SETTINGS_KEY_ROW
#undef SETTINGS_ROW
