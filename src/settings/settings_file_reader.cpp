// settings: the settings file reader, and LoadSettings, which finds the file to read.
#include "settings/settings.h"

static const WCHAR kLineFeed = 0x000A;
static const WCHAR kCarriageReturn = 0x000D;

static BOOL IsNameUnit(WCHAR unit) { return iswalnum(unit) || unit == TEXT('_'); }

static BOOL IsSeparator(WCHAR unit) {
    return unit == TEXT(' ') || unit == TEXT('\t') || unit == TEXT('=');
}

static BOOL IsLineEnd(WCHAR unit) { return unit == kCarriageReturn || unit == kLineFeed; }

SettingsFileReader::SettingsFileReader()
    : file(INVALID_HANDLE_VALUE), table(NULL), observer(NULL), unitsRead(0) {
    path[0] = 0;
}

SettingsFileReader::~SettingsFileReader() {}

BOOL SettingsFileReader::ReadUnit(WCHAR* unit) {
    WCHAR buffer = 0;
    DWORD bytesRead = 0;
    // Only a full unit counts: the end of the file, an error or a last odd byte all end
    // the scan. The call's own success flag adds nothing to the count.
    ReadFile(file, &buffer, 2, &bytesRead, NULL);
    if (bytesRead != 2) return FALSE;
    *unit = buffer;
    ++unitsRead;
    return TRUE;
}

BOOL SettingsFileReader::Parse() {
    if (path[0] == 0 || table == NULL) return FALSE;
    file = CreateFileW(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    unitsRead = 0;

    WCHAR unit;
    while (ReadUnit(&unit)) {
        if (unit == TEXT(';')) {
            DWORD first = unitsRead - 1;
            SkipLine();
            if (observer != NULL) observer->CommentSkipped(first, unitsRead);
        } else if (IsNameUnit(unit)) {
            ReadEntry(unit);
        }
        // Anything else at the top level (blanks, line ends, a byte-order mark, '[') is
        // passed over.
    }
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    return TRUE;
}

void SettingsFileReader::SkipLine() {
    WCHAR unit;
    while (ReadUnit(&unit))
        if (unit == kLineFeed) return;
}

void SettingsFileReader::ReadEntry(WCHAR unit) {
    WCHAR name[EntryBufferUnits];
    WCHAR value[EntryBufferUnits];
    const int keep = EntryBufferUnits - 1;
    SettingsEntryReport report;
    report.firstUnit = unitsRead - 1;
    report.name = name;
    report.hasValue = FALSE;
    report.valueFirstUnit = 0;
    report.value = value;
    report.valueUnits = 0;
    report.convertedUnits = 0;
    report.row = NULL;
    report.stored = 0;
    value[0] = 0;

    // Name: letters, digits and '_'; units beyond the buffer are read and dropped.
    int nameLength = 0;
    name[nameLength++] = unit;
    report.nameUnits = 1;
    WCHAR next = 0;
    BOOL more;
    for (;;) {
        more = ReadUnit(&next);
        if (!more || !IsNameUnit(next)) break;
        ++report.nameUnits;
        if (nameLength < keep) name[nameLength++] = next;
    }
    name[nameLength] = 0;
    // A name with no value (at the end of the file, or alone on its line) stores nothing,
    // and its line end stays a line end so that the next line is read as usual.
    BOOL hasValue = more && !IsLineEnd(next);

    // Separators: any run of blanks, tabs and '='.
    if (hasValue) {
        do {
            more = ReadUnit(&next);
        } while (more && IsSeparator(next));
        hasValue = more && !IsLineEnd(next);
    }

    if (hasValue) {
        // Value: one unit of any kind (a sign, say), then letters and digits.
        report.valueFirstUnit = unitsRead - 1;
        int valueLength = 0;
        value[valueLength++] = next;
        report.valueUnits = 1;
        for (;;) {
            more = ReadUnit(&next);
            if (!more || !iswalnum(next)) break;
            ++report.valueUnits;
            if (valueLength < keep) value[valueLength++] = next;
        }
        value[valueLength] = 0;

        Store(name, value, &report);

        // The rest of the line is ignored. An LF that ended the value already ended the
        // line, so files with LF-only line ends read like CR LF ones.
        if (more && next != kLineFeed) SkipLine();
    }

    if (observer != NULL) {
        report.hasValue = hasValue;
        report.endUnit = unitsRead;
        observer->EntryRead(report);
    }
}

void SettingsFileReader::Store(const WCHAR* name, const WCHAR* value,
                               SettingsEntryReport* report) {
    for (const SettingEntry* row = table; row->key != NULL && row->key[0] != 0; ++row) {
        // Both strings are terminated within the entry buffer's length, so this is an
        // exact, case-sensitive comparison of the whole name.
        if (wcsncmp(row->key, name, EntryBufferUnits) == 0) {
            WCHAR* end = NULL;
            LONG converted = wcstol(value, &end, (int)row->radix);
            *row->value = converted;
            if (report->row == NULL) {
                report->row = row;
                report->stored = converted;
                report->convertedUnits = end != NULL ? (DWORD)(end - value) : 0;
            }
        }
    }
}

BOOL LoadSettings(HINSTANCE instance) {
    WCHAR buffer[MAX_PATH];
    buffer[0] = 0;
    DWORD length = GetModuleFileNameW(instance, buffer, MAX_PATH);
    // No path, or one cut short by the buffer: read nothing and keep the defaults.
    if (length == 0 || length >= MAX_PATH) return FALSE;
    buffer[length] = 0;

    // The extension is looked for in the file name only: folders may hold dots, and a
    // program without an extension gets ".ini" appended.
    WCHAR* fileName = buffer;
    for (WCHAR* p = buffer; *p != 0; ++p)
        if (*p == TEXT('\\') || *p == TEXT('/')) fileName = p + 1;
    WCHAR* dot = wcsrchr(fileName, TEXT('.'));
    if (dot != NULL) *dot = 0;
    if (wcslen(buffer) + 4 >= MAX_PATH) return FALSE;
    wcscat_s(buffer, MAX_PATH, TEXT(".ini"));

    SettingsFileReader reader;
    wcscpy_s(reader.path, MAX_PATH, buffer);
    reader.table = SettingsTable;
    return reader.Parse();
}
