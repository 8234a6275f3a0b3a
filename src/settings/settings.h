// settings: the setting values with their defaults, the key table and the file reader.
#ifndef VANTLOW_SETTINGS_SETTINGS_H
#define VANTLOW_SETTINGS_SETTINGS_H

#include "platform/platform.h"

// One signed 32-bit field per key, named exactly like the key.
struct SettingValues {
    // General keys: the process and the CPU meter.
    LONG FixATOKProblem;
    LONG WindowLeft;
    LONG WindowTop;
    LONG WindowLeftHorizontal;
    LONG WindowTopHorizontal;
    LONG WindowWidth;
    LONG WindowHeight;
    LONG BarWidth;
    LONG TimerInterval;
    LONG ColorBG;
    LONG ColorBar0;
    LONG ColorBar50;
    LONG ColorBar100;
    LONG Gradation;
    LONG FillBar;
    LONG PlotFreeMemory;
    LONG ColorFreeMemory;
    LONG FreeMemoryMin;
    LONG FreeMemoryMax;
    // The RAS meter.
    LONG RAS_Enable;
    LONG RAS_WindowLeft;
    LONG RAS_WindowTop;
    LONG RAS_WindowLeftHorizontal;
    LONG RAS_WindowTopHorizontal;
    LONG RAS_WindowWidth;
    LONG RAS_WindowHeight;
    LONG RAS_BarWidth;
    LONG RAS_TimerInterval;
    LONG RAS_ColorBG;
    LONG RAS_ColorBarReceived;
    LONG RAS_ColorBarTransmitted;
    LONG RAS_ReceivedMax;
    LONG RAS_TransmittedMax;
    LONG RAS_PlotRFStrength;
    LONG RAS_ColorRFStrength;
    // The NDIS meter.
    LONG NDIS_Enable;
    LONG NDIS_WindowLeft;
    LONG NDIS_WindowTop;
    LONG NDIS_WindowLeftHorizontal;
    LONG NDIS_WindowTopHorizontal;
    LONG NDIS_WindowWidth;
    LONG NDIS_WindowHeight;
    LONG NDIS_BarWidth;
    LONG NDIS_TimerInterval;
    LONG NDIS_ColorBG;
    LONG NDIS_ColorBarReceived;
    LONG NDIS_ColorBarTransmitted;
    LONG NDIS_ReceivedMax;
    LONG NDIS_TransmittedMax;
    LONG NDIS_PlotRFStrength;
    LONG NDIS_ColorRFStrength;
};

// The settings of this run: the defaults until LoadSettings has read the file.
extern SettingValues Settings;

struct SettingEntry {
    LPCWSTR key;
    LONG* value;
    LONG radix;
};

#define SETTINGS_KEY_COUNT 51

// The 51 keys in table order, then a row of zeros that ends the table.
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
