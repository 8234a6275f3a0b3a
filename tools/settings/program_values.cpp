// settings tool: meters filled and validated by the program's own startup code.
#include "program_values.h"

#include "app/startup.h"
#include "host/core/utf.h"
#include "settings/settings.h"
#include "window/meter_titles.h"

namespace settings_tool {
namespace {

// The values as the program starts: taken before anything has read a settings file.
const SettingValues kDefaultSettings = Settings;

// Chooses the range text that RuleText gives for a field whose value validation changed; None
// yields an empty text.
enum class Rule { None, Size, Left, Top, LeftHorizontal, TopHorizontal, Bar, FreeMemory, Rate };

// One meter field: the suffix added to the meter's key prefix to name its setting, a getter that
// reads the field back from a validated meter, and the rule to cite if the two differ.
template <class Meter>
struct Field {
    const char* suffix;
    long (*get)(const Meter&);
    Rule rule;
};

struct Screen {
    long short_side, long_side;
};

// Orders the screen's width and height by size, so 1280x800 and 800x1280 both give short 800 and
// long 1280, whichever way the screen is turned.
Screen ScreenSides() {
    const long w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    return {w < h ? w : h, w < h ? h : w};
}

// Fills the limits from the screen sides and from the meter's own width and height after
// validation. For example, Left with short side 800 and width 200 gives "portrait x is at most 800
// - width 200".
std::string RuleText(Rule rule, const MeterWindow& meter, const Screen& s, long rate_max) {
    const std::string S = std::to_string(s.short_side), L = std::to_string(s.long_side);
    const std::string w = std::to_string(meter.width), h = std::to_string(meter.height);
    switch (rule) {
        case Rule::None: return "";
        case Rule::Size: return "window sides are 1 to " + S + ", the screen's short side";
        case Rule::Left: return "portrait x is at most " + S + " - width " + w;
        case Rule::Top: return "portrait y is at most " + L + " - height " + h;
        case Rule::LeftHorizontal: return "landscape x is at most " + L + " - width " + w;
        case Rule::TopHorizontal: return "landscape y is at most " + S + " - height " + h;
        case Rule::Bar: return "1 to the window width, " + w;
        case Rule::FreeMemory: return "0 to 100, the lower below the upper; equal ones become 0 and 100";
        case Rule::Rate: return "1 to " + std::to_string(rate_max);
    }
    return "";
}

// The fields every meter type shares. The static list is built once per Meter type on first call,
// and each getter needs Meter to have these members.
template <class Meter>
const std::vector<Field<Meter>>& WindowFields() {
    static const std::vector<Field<Meter>> fields = {
        {"WindowLeft", [](const Meter& m) -> long { return m.left; }, Rule::Left},
        {"WindowTop", [](const Meter& m) -> long { return m.top; }, Rule::Top},
        {"WindowLeftHorizontal", [](const Meter& m) -> long { return m.leftHorizontal; }, Rule::LeftHorizontal},
        {"WindowTopHorizontal", [](const Meter& m) -> long { return m.topHorizontal; }, Rule::TopHorizontal},
        {"WindowWidth", [](const Meter& m) -> long { return m.width; }, Rule::Size},
        {"WindowHeight", [](const Meter& m) -> long { return m.height; }, Rule::Size},
        {"BarWidth", [](const Meter& m) -> long { return m.barWidth; }, Rule::Bar},
        {"TimerInterval", [](const Meter& m) -> long { return m.timerInterval; }, Rule::None},
        {"ColorBG", [](const Meter& m) -> long { return static_cast<LONG>(m.colorBG); }, Rule::None},
    };
    return fields;
}

// A copy of the shared fields with the CPU meter's own appended, built once by the lambda on first
// call. ColorBar0, 50 and 100 read barColors 0, 1 and 2.
const std::vector<Field<CpuMeter>>& CpuFields() {
    static const std::vector<Field<CpuMeter>> fields = [] {
        auto all = WindowFields<CpuMeter>();
        const std::vector<Field<CpuMeter>> own = {
            {"ColorBar0", [](const CpuMeter& m) -> long { return static_cast<LONG>(m.barColors[0]); }, Rule::None},
            {"ColorBar50", [](const CpuMeter& m) -> long { return static_cast<LONG>(m.barColors[1]); }, Rule::None},
            {"ColorBar100", [](const CpuMeter& m) -> long { return static_cast<LONG>(m.barColors[2]); }, Rule::None},
            {"Gradation", [](const CpuMeter& m) -> long { return m.gradation; }, Rule::None},
            {"FillBar", [](const CpuMeter& m) -> long { return m.fillBar; }, Rule::None},
            {"PlotFreeMemory", [](const CpuMeter& m) -> long { return m.plot; }, Rule::None},
            {"ColorFreeMemory", [](const CpuMeter& m) -> long { return static_cast<LONG>(m.plotColor); }, Rule::None},
            {"FreeMemoryMin", [](const CpuMeter& m) -> long { return m.freeMemoryMin; }, Rule::FreeMemory},
            {"FreeMemoryMax", [](const CpuMeter& m) -> long { return m.freeMemoryMax; }, Rule::FreeMemory},
        };
        all.insert(all.end(), own.begin(), own.end());
        return all;
    }();
    return fields;
}

// A copy of the shared fields with a connection meter's own appended, one list per meter type.
// ColorBarReceived reads barColors[1] and ColorBarTransmitted reads barColors[0].
template <class Meter>
const std::vector<Field<Meter>>& ConnectionFields() {
    static const std::vector<Field<Meter>> fields = [] {
        auto all = WindowFields<Meter>();
        const std::vector<Field<Meter>> own = {
            {"ColorBarReceived", [](const Meter& m) -> long { return static_cast<LONG>(m.barColors[1]); }, Rule::None},
            {"ColorBarTransmitted", [](const Meter& m) -> long { return static_cast<LONG>(m.barColors[0]); },
             Rule::None},
            {"ReceivedMax", [](const Meter& m) -> long { return m.receivedMax; }, Rule::Rate},
            {"TransmittedMax", [](const Meter& m) -> long { return m.transmittedMax; }, Rule::Rate},
            {"PlotRFStrength", [](const Meter& m) -> long { return m.plot; }, Rule::None},
            {"ColorRFStrength", [](const Meter& m) -> long { return static_cast<LONG>(m.plotColor); }, Rule::None},
        };
        all.insert(all.end(), own.begin(), own.end());
        return all;
    }();
    return fields;
}

// Reads the current setting through the table's value pointer. A key with no row gives 0.
long SettingValue(const std::string& key) {
    const int row = FindRow(key);
    return row >= 0 ? *SettingsTable[row].value : 0;
}

// The largest maximum a connection meter takes; the CPU meter has none.
long RateLimit(const CpuMeter&) { return 0; }
// The RAS and NDIS meters resolve to this overload.
long RateLimit(const DualGraphMeter& meter) { return meter.maxLimit; }

// Builds the meter from the current settings, lets it validate itself, then pairs each field's
// setting (before) with the value the meter keeps (after).
template <class Meter>
MeterValues Validate(MeterKind kind, const std::string& prefix, const std::vector<Field<Meter>>& fields) {
    MeterValues values;
    values.kind = kind;
    // Only prefixed meters have an enable key. The CPU meter keeps created = true and enable_value
    // = 1 from MeterValues.
    if (!prefix.empty()) {
        values.enable_key = prefix + "Enable";
        values.enable_value = SettingValue(values.enable_key);
        values.created = values.enable_value != 0;
    }
    // The meter is built and validated even when its enable value is 0, so its fields are still
    // reported.
    Meter* meter = new Meter;
    if (meter == nullptr) {
        values.created = false;
        return values;
    }
    CopySettings(meter);
    meter->ValidateSettings();
    // Read once per meter, after validation.
    const Screen sides = ScreenSides();
    for (const auto& field : fields) {
        FieldValue value;
        value.key = prefix + field.suffix;
        value.before = SettingValue(value.key);
        value.after = field.get(*meter);
        // An unchanged field keeps an empty rule.
        if (value.before != value.after) value.rule = RuleText(field.rule, *meter, sides, RateLimit(*meter));
        values.fields.push_back(std::move(value));
    }
    delete meter;
    return values;
}

}  // namespace

const char* MeterLabel(MeterKind kind) {
    switch (kind) {
        case MeterKind::Cpu: return "CPU meter";
        case MeterKind::Ras: return "RAS meter";
        case MeterKind::Ndis: return "NDIS meter";
    }
    return "";
}

std::string MeterTitle(MeterKind kind) {
    switch (kind) {
        case MeterKind::Cpu: return host::Utf16ToUtf8(CPU_METER_TITLE);
        case MeterKind::Ras: return host::Utf16ToUtf8(RAS_METER_TITLE);
        case MeterKind::Ndis: return host::Utf16ToUtf8(NDIS_METER_TITLE);
    }
    return {};
}

// Tries the three titles in the order CPU, RAS, NDIS and returns the label of the first match.
std::string MeterLabelOfTitle(const std::string& title) {
    for (const MeterKind kind : {MeterKind::Cpu, MeterKind::Ras, MeterKind::Ndis})
        if (title == MeterTitle(kind)) return MeterLabel(kind);
    return {};
}

// Restores the snapshot taken at static initialisation, before any settings file was read.
void ResetSettingsToDefaults() { Settings = kDefaultSettings; }

// A linear scan up to the row with a null key. Each UTF-16 unit is compared with one byte of
// `key`, and the match needs both to end together, so it is exact and case-sensitive. For example,
// "RAS_" does not find "RAS_Enable".
int FindRow(const std::string& key) {
    for (int row = 0; SettingsTable[row].key != nullptr; ++row) {
        const char16_t* k = SettingsTable[row].key;
        std::size_t i = 0;
        while (k[i] != 0 && i < key.size() && k[i] == static_cast<unsigned char>(key[i])) ++i;
        if (k[i] == 0 && i == key.size()) return row;
    }
    return -1;
}

// The table's value pointers point into Settings, so this swaps the defaults in, reads through the
// pointer, then puts the current values back. Reading before the swap would return the current
// value instead.
long DefaultValue(int row) {
    const SettingValues current = Settings;
    Settings = kDefaultSettings;
    const long value = *SettingsTable[row].value;
    Settings = current;
    return value;
}

int Radix(int row) { return static_cast<int>(SettingsTable[row].radix); }

// Narrows each UTF-16 unit of the key to one char.
std::string RowKey(int row) {
    std::string key;
    for (const char16_t* k = SettingsTable[row].key; *k; ++k) key.push_back(static_cast<char>(*k));
    return key;
}

// Counts rows up to the one with a null key.
int RowCount() {
    int rows = 0;
    while (SettingsTable[rows].key != nullptr) ++rows;
    return rows;
}

// Validated in the order CPU, RAS, NDIS. With prefixes "", "RAS_" and "NDIS_", a field's key is,
// for example, "RAS_WindowLeft".
std::vector<MeterValues> ValidatedMeters() {
    return {Validate<CpuMeter>(MeterKind::Cpu, "", CpuFields()),
            Validate<RasMeter>(MeterKind::Ras, "RAS_", ConnectionFields<RasMeter>()),
            Validate<NdisMeter>(MeterKind::Ndis, "NDIS_", ConnectionFields<NdisMeter>())};
}

}  // namespace settings_tool
