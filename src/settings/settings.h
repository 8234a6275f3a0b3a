// settings: the setting values with their defaults, the key table and the file reader.
#ifndef VANTLOW_SETTINGS_SETTINGS_H
#define VANTLOW_SETTINGS_SETTINGS_H

#include "platform/platform.h"
#include "settings/settings_keys.h"

// One signed 32-bit field per key, named exactly like the key, in table order.
#define SETTINGS_FIELD(name, value, radix) LONG name;
#define SETTINGS_GROUP_FIELD(prefix, name, value, radix) LONG prefix##name;
struct SettingValues {
    SETTINGS_KEYS(SETTINGS_FIELD, SETTINGS_GROUP_FIELD)
};
#undef SETTINGS_GROUP_FIELD
#undef SETTINGS_FIELD

// The settings of this run: the defaults until LoadSettings has read the file.
extern SettingValues Settings;

struct SettingEntry {
    LPCWSTR key;
    LONG* value;
    LONG radix;
};

// The number of keys, counted from the list.
#define SETTINGS_COUNT_KEY(name, value, radix) +1
#define SETTINGS_COUNT_GROUP_KEY(prefix, name, value, radix) +1
enum { SETTINGS_KEY_COUNT = 0 SETTINGS_KEYS(SETTINGS_COUNT_KEY, SETTINGS_COUNT_GROUP_KEY) };
#undef SETTINGS_COUNT_GROUP_KEY
#undef SETTINGS_COUNT_KEY

// Every key in table order, then a row of zeros that ends the table.
extern const SettingEntry SettingsTable[SETTINGS_KEY_COUNT + 1];

// Reads the settings file beside the executable (its file name with ".ini" in place of
// its extension) into Settings. True when the file was opened and read to its end.
BOOL LoadSettings(HINSTANCE instance);

// What the reader made of one entry, for a tool that explains a settings file to the
// person who wrote it. Positions count the units read from the start of the file.
struct SettingsEntryReport {
    DWORD firstUnit;          // the name's first unit
    DWORD endUnit;            // units read when the reader was done with the entry
    const WCHAR* name;        // the name as kept, at most EntryBufferUnits - 1 units
    DWORD nameUnits;          // units of the name read, dropped ones included
    BOOL hasValue;            // FALSE: the line or the file ended first; nothing stored
    DWORD valueFirstUnit;     // the value's first unit
    const WCHAR* value;       // the value as kept
    DWORD valueUnits;         // units of the value read, dropped ones included
    DWORD convertedUnits;     // leading units of the kept value that the conversion used
    const SettingEntry* row;  // the first row whose key is the name, or NULL
    LONG stored;              // what the conversion stored through that row
};

// Told what the reader does, line by line. The reader does exactly the same with or
// without one; the program itself never sets one.
class SettingsReadObserver {
public:
    virtual ~SettingsReadObserver() {}
    // A ';' comment, from the ';' to the end of its line.
    virtual void CommentSkipped(DWORD firstUnit, DWORD endUnit) = 0;
    virtual void EntryRead(const SettingsEntryReport& entry) = 0;
};

// Scans a settings file one UTF-16 unit at a time and stores each entry whose name is a
// key of the table. Only ever reads.
class SettingsFileReader {
public:
    enum { EntryBufferUnits = 256 };

    SettingsFileReader();
    virtual ~SettingsFileReader();

    // Opens `path`, reads it to its end and closes it. False when there is no path, no
    // table or the file cannot be opened.
    BOOL Parse();
    // Reads one entry whose first name unit has already been read.
    void ReadEntry(WCHAR unit);
    // Discards units through the next LF.
    void SkipLine();

    HANDLE file;
    WCHAR path[MAX_PATH];
    const SettingEntry* table;
    // Optional; told about every comment and entry. NULL after construction.
    SettingsReadObserver* observer;

private:
    BOOL ReadUnit(WCHAR* unit);
    void Store(const WCHAR* name, const WCHAR* value, SettingsEntryReport* report);

    // Units read so far from the open file; only observers are told about it.
    DWORD unitsRead;

    SettingsFileReader(const SettingsFileReader&);
    SettingsFileReader& operator=(const SettingsFileReader&);
};

#endif  // VANTLOW_SETTINGS_SETTINGS_H
