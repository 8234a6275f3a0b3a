// settings tool: the program's settings table and meters seen from outside: defaults,
// key look-up, and the values each meter uses once startup has filled and validated it.
#pragma once

#include <string>
#include <vector>

namespace settings_tool {

enum class MeterKind { Cpu, Ras, Ndis };
const char* MeterLabel(MeterKind kind);  // "CPU meter", ...
std::string MeterTitle(MeterKind kind);  // its window's title, as the program names it
// The label of the meter whose window has `title`; empty for any other window.
std::string MeterLabelOfTitle(const std::string& title);

struct FieldValue {
    std::string key;   // the setting that feeds the field
    long before = 0;   // what the settings hold
    long after = 0;    // what the meter uses after its validation
    std::string rule;  // the range it was brought into, when it was
};

struct MeterValues {
    MeterKind kind = MeterKind::Cpu;
    bool created = true;
    std::string enable_key;  // none for the CPU meter, which always exists
    long enable_value = 1;
    std::vector<FieldValue> fields;
};

// Puts every setting back to its built-in default.
void ResetSettingsToDefaults();
// Index of the key in the settings table, or -1.
int FindRow(const std::string& key);
long DefaultValue(int row);
int Radix(int row);
std::string RowKey(int row);
int RowCount();

// Each meter as startup fills it from the current settings and has it validate itself.
// Needs the platform up: validation reads the screen size.
std::vector<MeterValues> ValidatedMeters();

}  // namespace settings_tool
