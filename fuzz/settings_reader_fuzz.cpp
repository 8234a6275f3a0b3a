// fuzz: arbitrary bytes as the settings file, read by LoadSettings, by a reader of its
// own, and by vantlow-settings: its check (the reader with an observer, validation, a
// start on a virtual handset, the report) and its conversion, which must keep every line
// and be, for UTF-8, the twin the live device hands the program.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fake_device.h"
#include "host/core/resources.h"
#include "host/core/text_file.h"
#include "settings/settings.h"
#include "settings_check.h"
#include "text_files.h"

namespace {

const char16_t kSettingsFile[] = u"\\Program Files\\Vantlow\\Vantlow.ini";

uint32_t ContentHash(const uint8_t* data, size_t size) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

// The tests' settable handset; the settings file lies beside its executable.
test_support::FakeDevice& Device() {
    static test_support::FakeDevice device;
    return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const SettingValues defaults = Settings;
    test_support::FakeDevice& device = Device();
    host::AttachDevice(&device);
    device.files[kSettingsFile].assign(data, data + size);

    // Through the real entry: the file beside the executable, into the process's record.
    Settings = defaults;
    if (!LoadSettings(nullptr)) __builtin_trap();  // the file exists: it must be read

    // Through a reader of its own, with a table whose rows share fields and bases.
    LONG fields[3] = {0, 0, 0};
    const SettingEntry table[] = {{u"A", &fields[0], 10}, {u"A_1", &fields[1], 16},
                                  {u"Key", &fields[2], 36}, {u"A", &fields[2], 8},
                                  {nullptr, nullptr, 0}};
    SettingsFileReader reader;
    const std::u16string path = kSettingsFile;
    for (std::size_t i = 0; i <= path.size(); ++i) reader.path[i] = path.c_str()[i];
    reader.table = table;
    if (!reader.Parse()) __builtin_trap();

    // Every handle the reader opened is closed again.
    if (host::LiveCount(host::ResourceKind::Handle) != 0) __builtin_trap();

    const std::vector<uint8_t> bytes(data, data + size);

    // Conversion keeps every line: the settings file it writes reads back as the same lines.
    // A UTF-8 file's twin, which the live device hands the program, is that very file.
    const settings_tool::DecodedText decoded = settings_tool::DecodeText(bytes);
    const auto twin = host::Utf16LeTwinOfUtf8(bytes);
    if (decoded.ok) {
        const auto lines = host::TextLines(decoded.text);
        const auto file = settings_tool::EncodeSettingsText(lines, settings_tool::Encoding::Utf16Le);
        if (host::TextLines(settings_tool::DecodeText(file).text) != lines) __builtin_trap();
        if (twin && *twin != file) __builtin_trap();
    } else if (twin) {
        __builtin_trap();
    }

    // The checker's whole path starts the program on a handset, hundreds of times slower
    // than the reader alone: one input in eight, chosen by its content so that every run
    // of an input does the same, takes it. It ends with the host reset and no device.
    if (ContentHash(data, size) % 8 == 0) {
        std::ostringstream report;
        const int status = settings_tool::CheckSettingsBytes(bytes, "fuzz.ini", {480, 640}, report);
        if (status != settings_tool::kAsWritten && status != settings_tool::kSkippedOrChanged) __builtin_trap();
    }
    Settings = defaults;
    return 0;
}
