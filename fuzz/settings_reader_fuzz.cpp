// fuzz: arbitrary bytes as the settings file, read by LoadSettings and a reader of its own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/core/device.h"
#include "host/core/resources.h"
#include "settings/settings.h"

namespace {

const char16_t kModule[] = u"\\Program Files\\Vantlow\\Vantlow.exe";
const char16_t kSettingsFile[] = u"\\Program Files\\Vantlow\\Vantlow.ini";

// A handset that has the settings file and nothing else of interest.
class SettingsFileDevice : public host::NullDevice {
public:
    std::vector<uint8_t> file;

    uint64_t Milliseconds() override { return 0; }
    std::u16string ModulePath() override { return kModule; }
    std::optional<std::vector<uint8_t>> ReadWholeFile(std::u16string_view path) override {
        if (path != kSettingsFile) return std::nullopt;
        return file;
    }
};

SettingsFileDevice& Device() {
    static SettingsFileDevice device;
    return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const SettingValues defaults = Settings;
    SettingsFileDevice& device = Device();
    host::AttachDevice(&device);
    device.file.assign(data, data + size);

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
    return 0;
}
