// tests/program: the RAS and NDIS meters: watches, samples, mended faults and tap boxes.
#include <cstring>

#include "program_fixture.h"
// After the fixture, whose device interface must precede the platform header.
#include "host/system/host_registry.h"
#include "meters/connection_state.h"
#include "test_meters.h"

namespace program_test {
namespace {

const char16_t kModem[] = u"System\\State\\Connections\\Modem";
const char16_t kCellular[] = u"System\\State\\Connections\\Cellular";
const char16_t kNetwork[] = u"System\\State\\Connections\\Network";
const char16_t kPhone[] = u"Software\\Sharp\\ShPhoneLib";

class ConnectionTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        modemCount = cellularCount = 0;
        rfStrength = networkCount = 0;
        prevPacketsSent = prevPacketsReceived = 0;
        host::registry::SetDword(HKEY_LOCAL_MACHINE, kModem, u"Count", 0);
        host::registry::SetDword(HKEY_LOCAL_MACHINE, kCellular, u"Count", 0);
        host::registry::SetDword(HKEY_LOCAL_MACHINE, kNetwork, u"Count", 0);
        host::registry::SetDword(HKEY_CURRENT_USER, kPhone, u"RFStrength", 0);
    }
    // Lets the registry callbacks that a change queued run, as the message loop does.
    void Deliver() { host::RunHostTasks(); }
    void Elapse(uint64_t ms) { device.Advance(ms); }
};

// One connection meter of kind `Meter`, filled from the default settings and started.
template <class Meter>
class MeterTest : public ConnectionTest {
protected:
    Meter* meter = nullptr;

    void StartMeter() {
        meter = new Meter;
        CopySettings(meter);
        Start(meter);
    }
    // One sample; `levels` receives transmit and receive, or stays {-1, -1} without data.
    LONG Sample(std::pair<LONG, LONG>& levels, LONG* plot = nullptr) {
        LONG level = -1, second = -1, plot_value = -1;
        const LONG result = meter->Sample(&level, &second, 1, &plot_value);
        levels = {level, second};
        if (plot) *plot = plot_value;
        return result;
    }
};

// ---------------------------------------------------------------------------------------
// RAS meter
// ---------------------------------------------------------------------------------------

class RasMeterTest : public MeterTest<RasMeter> {
protected:
    host::RasConnectionInfo& Connection(std::size_t i) { return device.ras[i]; }
};

TEST_F(RasMeterTest, CountsAndSignalStrengthFollowTheRegistry) {
    host::registry::SetDword(HKEY_LOCAL_MACHINE, kModem, u"Count", 2);
    host::registry::SetDword(HKEY_LOCAL_MACHINE, kCellular, u"Count", 1);
    host::registry::SetDword(HKEY_CURRENT_USER, kPhone, u"RFStrength", 3);
    StartMeter();
    EXPECT_EQ(modemCount, 2);
    EXPECT_EQ(cellularCount, 1);
    EXPECT_EQ(rfStrength, 50u);
    EXPECT_EQ(meter->plot, 1);
    EXPECT_EQ(host::LiveCount(host::ResourceKind::Notification), 3u);

    host::registry::SetDword(HKEY_LOCAL_MACHINE, kModem, u"Count", 0);
    host::registry::SetDword(HKEY_CURRENT_USER, kPhone, u"RFStrength", 1);
    Deliver();
    EXPECT_EQ(modemCount, 0);
    EXPECT_EQ(rfStrength, 16u);
    // A deleted value carries no data: 0.
    host::registry::DeleteValue(HKEY_LOCAL_MACHINE, kCellular, u"Count");
    Deliver();
    EXPECT_EQ(cellularCount, 0);

    DestroyWindow(meter->hwnd);
    EXPECT_EQ(host::LiveCount(host::ResourceKind::Notification), 0u);
}

TEST_F(RasMeterTest, MissingValuesReadAsZeroAndNoSignalWatchMeansNoPlot) {
    host::registry::DeleteKey(HKEY_CURRENT_USER, kPhone);
    host::registry::DeleteValue(HKEY_LOCAL_MACHINE, kModem, u"Count");
    modemCount = 9;
    rfStrength = 77;
    StartMeter();
    EXPECT_EQ(modemCount, 0);
    EXPECT_EQ(meter->plot, 0);
    EXPECT_EQ(meter->rfStrengthNotify, nullptr);
    EXPECT_EQ(rfStrength, 77u);
    EXPECT_EQ(host::LiveCount(host::ResourceKind::Notification), 2u);
}

TEST_F(RasMeterTest, NotificationValuesAreReadSafely) {
    const BYTE six[4] = {6, 0, 0, 0};
    const BYTE seven_unaligned[5] = {0xEE, 7, 0, 0, 0};
    RfStrengthChanged(nullptr, 0, const_cast<BYTE*>(six), 4);
    EXPECT_EQ(rfStrength, 100u);
    RfStrengthChanged(nullptr, 0, const_cast<BYTE*>(seven_unaligned) + 1, 4);
    EXPECT_EQ(rfStrength, 116u);  // above 100: the point lies above the graph
    RfStrengthChanged(nullptr, 0, const_cast<BYTE*>(six), 2);
    EXPECT_EQ(rfStrength, 0u);
    ModemCountChanged(nullptr, 0, const_cast<BYTE*>(six), 4);
    EXPECT_EQ(modemCount, 6);
    ModemCountChanged(nullptr, 0, nullptr, 0);
    EXPECT_EQ(modemCount, 0);
    const BYTE all_ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    CellularCountChanged(nullptr, 0, const_cast<BYTE*>(all_ones), 4);
    EXPECT_EQ(cellularCount, -1);
    NetworkCountChanged(nullptr, 0, const_cast<BYTE*>(all_ones), 4);
    EXPECT_EQ(networkCount, 0xFFFFFFFFu);
}

TEST_F(RasMeterTest, ThroughputOfTheConnectionAsLevels) {
    StartMeter();
    rfStrength = RfStrengthPercent(6);
    modemCount = 1;
    device.ras = {{7, u"GPRS", 1000, 5000}};
    std::pair<LONG, LONG> levels;
    LONG plot = -1;

    Elapse(2000);
    ASSERT_EQ(Sample(levels, &plot), 1);
    EXPECT_EQ(levels, std::make_pair(0, 0));  // the first good sample only takes the counts
    EXPECT_EQ(plot, 100);
    EXPECT_EQ(meter->connection, reinterpret_cast<HRASCONN>(7));
    EXPECT_EQ(meter->transmittedRate, 0u);

    struct Step {
        uint32_t sent, received;
        LONG transmit, receive;
        DWORD transmit_rate;
    };
    const Step steps[] = {
        {4000, 4000, 50, 25, 16000},   // 4000 bytes in 2000 ms: 16000 bit/s
        {12500, 0, 100, 0, 50000},     // 156 % is held at 100
        {0, 64000, 0, 100, 0},
    };
    for (const Step& s : steps) {
        Connection(0).bytes_sent += s.sent;
        Connection(0).bytes_received += s.received;
        Elapse(2000);
        ASSERT_EQ(Sample(levels), 1);
        EXPECT_EQ(levels, std::make_pair(s.transmit, s.receive));
        EXPECT_EQ(meter->transmittedRate, s.transmit_rate);
    }

    // Byte counters that wrap: the difference is taken modulo 2^32.
    Connection(0).bytes_sent = 0xFFFFF000u;
    Elapse(2000);
    Sample(levels);
    Connection(0).bytes_sent = 0x00000F00u;
    Elapse(2000);
    ASSERT_EQ(Sample(levels), 1);
    EXPECT_EQ(meter->transmittedRate, 0x1F00u * 8000 / 2000);
    EXPECT_EQ(levels.first, 99);
}

TEST_F(RasMeterTest, NoCountsMeansNoSampleAndNothingChanges) {
    StartMeter();
    device.ras = {{7, u"GPRS", 0, 0}};
    for (auto [modem, cellular] : {std::pair{0, 0}, std::pair{-5, 2}}) {
        modemCount = modem;
        cellularCount = cellular;
        meter->prevTick = 1234;
        meter->firstSample = FALSE;
        meter->connection = reinterpret_cast<HRASCONN>(99);
        Elapse(2000);
        std::pair<LONG, LONG> levels;
        EXPECT_EQ(Sample(levels), 0);
        EXPECT_EQ(levels, std::make_pair(-1, -1));
        EXPECT_EQ(meter->prevTick, 1234u);
        EXPECT_EQ(meter->firstSample, FALSE);
        EXPECT_EQ(meter->connection, reinterpret_cast<HRASCONN>(99));
    }
    meter->connection = nullptr;
}

TEST_F(RasMeterTest, OutcomesWithoutDataStartAfresh) {
    StartMeter();
    cellularCount = 1;
    std::pair<LONG, LONG> levels;
    struct Case {
        const char* what;
        std::vector<host::RasConnectionInfo> connections;
        int queries_left;  // -1: every query sees the connections
        bool same_tick;
    };
    const Case cases[] = {
        {"no connection", {}, -1, false},
        {"only the USB link", {{3, u"`USB", 0, 0}}, -1, false},
        {"link statistics fail", {{3, u"GPRS", 0, 0}}, 1, false},
        {"same millisecond", {{3, u"GPRS", 0, 0}}, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.ras = {{3, u"GPRS", 0, 0}};
        device.ras_queries_left = -1;
        Elapse(2000);
        ASSERT_EQ(Sample(levels), 1);  // a good sample first
        meter->firstSample = FALSE;
        device.ras = c.connections;
        device.ras_queries_left = c.queries_left;
        if (!c.same_tick) Elapse(2000);
        EXPECT_EQ(Sample(levels), 0);
        EXPECT_EQ(levels, std::make_pair(-1, -1));
        EXPECT_EQ(meter->firstSample, TRUE);
        EXPECT_EQ(meter->connection, nullptr);
    }
}

TEST_F(RasMeterTest, FirstUsableRecordIsMeasuredAmongAnyNumber) {
    StartMeter();
    modemCount = 1;
    device.ras = {{1, u"`USB", 0, 0}, {2, u"`USB2", 0, 0}, {3, u"`usb", 100, 100},
                  {4, u"GPRS", 0, 0}};
    std::pair<LONG, LONG> levels;
    Elapse(2000);
    ASSERT_EQ(Sample(levels), 1);
    EXPECT_EQ(meter->connection, reinterpret_cast<HRASCONN>(3));  // lower case is usable
    EXPECT_EQ(host::LiveCount(host::ResourceKind::Memory), 2u);     // meter and level table

    device.ras = {{1, u"`USB", 0, 0}, {2, u"`US", 0, 0}};
    Elapse(2000);
    ASSERT_EQ(Sample(levels), 1);
    EXPECT_EQ(meter->connection, reinterpret_cast<HRASCONN>(2));  // shorter names never match
}

TEST_F(RasMeterTest, ASwitchOfConnectionCountsAsAFirstSample) {
    StartMeter();
    modemCount = 1;
    device.ras = {{1, u"GPRS", 1000, 1000}};
    std::pair<LONG, LONG> levels;
    Elapse(2000);
    Sample(levels);
    Connection(0).bytes_sent += 4000;
    Elapse(2000);
    ASSERT_EQ(Sample(levels), 1);
    EXPECT_EQ(levels.first, 50);

    // Another connection with far larger counters takes over: no rate from mixed counters.
    device.ras = {{2, u"Dial-up", 900000, 900000}};
    Elapse(2000);
    ASSERT_EQ(Sample(levels), 1);
    EXPECT_EQ(levels, std::make_pair(0, 0));
    EXPECT_EQ(meter->transmittedRate, 0u);
    EXPECT_EQ(meter->connection, reinterpret_cast<HRASCONN>(2));
    Connection(0).bytes_received += 4000;
    Elapse(2000);
    ASSERT_EQ(Sample(levels), 1);
    EXPECT_EQ(levels, std::make_pair(0, 25));
}

TEST_F(RasMeterTest, TapShowsTheRatesAndOffersToHangUp) {
    StartMeter();
    modemCount = 1;
    device.ras = {{5, u"GPRS", 0, 0}, {6, u"Other", 0, 0}};
    std::pair<LONG, LONG> levels;
    Elapse(2000);
    Sample(levels);
    Connection(0).bytes_sent += 4000;
    Connection(0).bytes_received += 1000;
    Elapse(2000);
    Sample(levels);

    POINT point{0, 0};
    display.answers = {host::BoxAnswer::Cancel};
    EXPECT_EQ(meter->OnClick(meter->hwnd, point), 1);
    EXPECT_TRUE(device.hung_up.empty());
    ASSERT_EQ(display.boxes.size(), 1u);
    EXPECT_EQ(display.boxes[0].caption, u"Vantlow Ver.0.32");
    EXPECT_EQ(display.boxes[0].type, unsigned(MB_OKCANCEL));
    EXPECT_EQ(display.boxes[0].text,
              u"Transmitted : 15.6Kbps\nReceived    : 3.9Kbps\n\n\n"
              u"Do you want to disconnect RAS connection?");

    meter->OnClick(meter->hwnd, point);  // OK
    EXPECT_EQ(device.hung_up, std::vector<uint64_t>{5});

    // OK with no connection measured hangs nothing up.
    device.ras.clear();
    Elapse(2000);
    Sample(levels);
    meter->OnClick(meter->hwnd, point);
    EXPECT_EQ(device.hung_up.size(), 1u);
}

TEST_F(RasMeterTest, WindowShowsOnlyWhileAConnectionIsMeasured) {
    StartMeter();
    device.ras = {{5, u"GPRS", 0, 0}};
    EXPECT_FALSE(IsWindowVisible(meter->hwnd));
    Elapse(2000);
    meter->OnTimer(meter->hwnd, 124);  // no count yet
    EXPECT_FALSE(IsWindowVisible(meter->hwnd));
    host::registry::SetDword(HKEY_LOCAL_MACHINE, kCellular, u"Count", 1);
    Deliver();
    Elapse(2000);
    meter->OnTimer(meter->hwnd, 124);
    EXPECT_TRUE(IsWindowVisible(meter->hwnd));
    device.ras.clear();
    Elapse(2000);
    meter->OnTimer(meter->hwnd, 124);
    EXPECT_FALSE(IsWindowVisible(meter->hwnd));
}

// ---------------------------------------------------------------------------------------
// NDIS meter
// ---------------------------------------------------------------------------------------

class NdisMeterTest : public MeterTest<NdisMeter> {
protected:
    static host::NicBindingInfo Nic(std::u16string name, uint32_t medium, uint32_t speed = 110000) {
        host::NicBindingInfo nic;
        nic.name = std::move(name);
        nic.physical_medium = medium;
        nic.link_speed = speed;
        return nic;
    }
    std::u16string Adapter() const { return std::u16string(meter->adapterName); }
};

TEST_F(NdisMeterTest, NetworkCountFollowsTheRegistry) {
    host::registry::SetDword(HKEY_LOCAL_MACHINE, kNetwork, u"Count", 2);
    StartMeter();
    EXPECT_EQ(networkCount, 2u);
    host::registry::SetDword(HKEY_LOCAL_MACHINE, kNetwork, u"Count", 5);
    Deliver();
    EXPECT_EQ(networkCount, 5u);
    host::registry::DeleteValue(HKEY_LOCAL_MACHINE, kNetwork, u"Count");
    Deliver();
    EXPECT_EQ(networkCount, 0u);
    DestroyWindow(meter->hwnd);
    EXPECT_EQ(host::LiveCount(host::ResourceKind::Notification), 0u);
}

TEST_F(NdisMeterTest, PacketRatesOfTheFirstWirelessBinding) {
    StartMeter();
    networkCount = 1;
    device.nics = {Nic(u"ETH1", 0), Nic(u"WLAN1", 1, 10000), Nic(u"WLAN2", 1)};
    std::pair<LONG, LONG> levels;
    LONG plot = -1;
    Elapse(2000);
    ASSERT_EQ(Sample(levels, &plot), 1);
    EXPECT_EQ(Adapter(), u"WLAN1");
    EXPECT_EQ(levels, std::make_pair(0, 0));
    EXPECT_EQ(plot, 9);  // 1 Mbit/s of 11
    EXPECT_EQ(meter->device, INVALID_HANDLE_VALUE);
    EXPECT_EQ(host::LiveCount(host::ResourceKind::Handle), 0u);

    device.nics[1].packets_sent += 20;
    device.nics[1].packets_received += 100;
    Elapse(2000);
    ASSERT_EQ(Sample(levels), 1);
    EXPECT_EQ(levels, std::make_pair(31, 78));
    EXPECT_EQ(meter->transmittedRate, 10);
    EXPECT_EQ(meter->receivedRate, 50);

    // Low 32 bits that wrap, and rates beyond the maxima.
    device.nics[1].packets_sent = 0xFFFFFFF0ull;
    device.nics[1].packets_received += 1000;
    Elapse(2000);
    Sample(levels);
    EXPECT_EQ(levels.second, 100);
    device.nics[1].packets_sent = 0x100000010ull;
    Elapse(2000);
    ASSERT_EQ(Sample(levels), 1);
    EXPECT_EQ(meter->transmittedRate, 16);
    EXPECT_EQ(levels.first, 50);

    // A known adapter is used without searching again.
    device.nics.insert(device.nics.begin(), Nic(u"WLAN0", 1));
    Elapse(2000);
    ASSERT_EQ(Sample(levels), 1);
    EXPECT_EQ(Adapter(), u"WLAN1");
}

TEST_F(NdisMeterTest, LinkSpeedPlotsAsAShareOf11Mbits) {
    StartMeter();
    networkCount = 1;
    for (auto [speed, plot] : {std::pair{0u, 0}, {1099u, 0}, {1100u, 1}, {10000u, 9},
                               {110000u, 100}, {540000u, 100}, {0xFFFFFFFFu, 100}}) {
        device.nics = {Nic(u"WLAN1", 1, speed)};
        Elapse(2000);
        LONG value = -1;
        std::pair<LONG, LONG> levels;
        ASSERT_EQ(Sample(levels, &value), 1);
        EXPECT_EQ(value, plot) << speed;
    }
}

TEST_F(NdisMeterTest, OutcomesWithoutData) {
    StartMeter();
    std::pair<LONG, LONG> levels;

    // A zero count changes nothing.
    device.nics = {Nic(u"WLAN1", 1)};
    meter->prevTick = 55;
    meter->firstSample = FALSE;
    std::u16string name = u"KEEP";
    std::copy(name.begin(), name.end() + 1, meter->adapterName);
    Elapse(2000);
    EXPECT_EQ(Sample(levels), 0);
    EXPECT_EQ(meter->prevTick, 55u);
    EXPECT_EQ(meter->firstSample, FALSE);
    EXPECT_EQ(Adapter(), u"KEEP");

    // A known name is used without a search: the stale one fails, and is forgotten.
    networkCount = 0xFFFFFFFFu;  // any non-zero count proceeds
    Elapse(2000);
    EXPECT_EQ(Sample(levels), 0);
    EXPECT_EQ(Adapter(), u"");
    struct Case {
        const char* what;
        bool driver;
        std::vector<host::NicBindingInfo> nics;
        bool same_tick;
    };
    host::NicBindingInfo unplugged = Nic(u"WLAN1", 1);
    unplugged.connected = false;
    const Case cases[] = {
        {"no driver", false, {Nic(u"WLAN1", 1)}, false},
        {"no bindings", true, {}, false},
        {"wired only", true, {Nic(u"ETH1", 0)}, false},
        {"media disconnected", true, {unplugged}, false},
        {"same millisecond", true, {Nic(u"WLAN1", 1)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.ndis = true;
        device.nics = {Nic(u"WLAN1", 1)};
        Elapse(2000);
        ASSERT_EQ(Sample(levels), 1);
        meter->firstSample = FALSE;
        device.ndis = c.driver;
        device.nics = c.nics;
        if (!c.same_tick) Elapse(2000);
        EXPECT_EQ(Sample(levels), 0);
        EXPECT_EQ(levels, std::make_pair(-1, -1));
        EXPECT_EQ(meter->firstSample, TRUE);
        EXPECT_EQ(Adapter(), u"");
        EXPECT_EQ(meter->device, INVALID_HANDLE_VALUE);
        EXPECT_EQ(host::LiveCount(host::ResourceKind::Handle), 0u);
    }
}

TEST_F(NdisMeterTest, AnotherAdapterStartsAfresh) {
    StartMeter();
    networkCount = 1;
    device.nics = {Nic(u"WLAN1", 1)};
    std::pair<LONG, LONG> levels;
    Elapse(2000);
    Sample(levels);
    device.nics = {Nic(u"WLAN2", 1)};
    device.nics[0].packets_sent = 5000;
    device.nics[0].packets_received = 9000;
    Elapse(2000);
    EXPECT_EQ(Sample(levels), 0);  // the old adapter is gone
    Elapse(2000);
    ASSERT_EQ(Sample(levels), 1);
    EXPECT_EQ(levels, std::make_pair(0, 0));
    EXPECT_EQ(meter->transmittedRate, 0);
    EXPECT_EQ(prevPacketsSent, 5000u);
}

TEST_F(NdisMeterTest, BindingRecordsAreCheckedBeforeTheirNameIsTaken) {
    struct Case {
        const char* what;
        ULONG offset, length;
        std::u16string name;  // written at the offset when it fits the buffer
        bool taken;
        std::u16string expected;
    };
    const std::u16string long255(255, u'n');
    const Case cases[] = {
        {"usual", 20, 12, u"WLAN1", true, u"WLAN1"},
        {"name overlaps the record", 8, 12, u"", false, u""},
        {"offset past the buffer", 2050, 2, u"", false, u""},
        {"name runs past the buffer", 2040, 16, u"", false, u""},
        {"length wraps", 40, 0xFFFFFFF0u, u"", false, u""},
        {"empty", 20, 2, u"", false, u""},
        {"no terminator inside the length", 2038, 10, u"ABCDE", true, u"ABCDE"},
        {"longest that fits", 24, 512, long255, true, long255},
        {"too long", 24, 514, std::u16string(256, u'n'), false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> buffer(NdisMeter::BindingBufferBytes, 0);
        NDISUIO_QUERY_BINDING record{};
        record.DeviceNameOffset = c.offset;
        record.DeviceNameLength = c.length;
        std::memcpy(buffer.data(), &record, sizeof record);
        if (c.offset + c.name.size() * 2 <= buffer.size())
            std::memcpy(buffer.data() + c.offset, c.name.data(), c.name.size() * 2);
        WCHAR name[NdisMeter::AdapterNameUnits];
        name[0] = u'?';
        EXPECT_EQ(NdisMeter::BindingDeviceName(buffer.data(), name, NdisMeter::AdapterNameUnits),
                  c.taken ? TRUE : FALSE);
        if (c.taken) {
            EXPECT_EQ(std::u16string(name), c.expected);
        }
    }
}

TEST_F(NdisMeterTest, TapShowsThePacketRates) {
    StartMeter();
    networkCount = 1;
    device.nics = {Nic(u"WLAN1", 1)};
    std::pair<LONG, LONG> levels;
    Elapse(2000);
    Sample(levels);
    device.nics[0].packets_sent += 20;
    device.nics[0].packets_received += 100;
    Elapse(2000);
    Sample(levels);
    POINT point{1, 1};
    EXPECT_EQ(meter->OnClick(meter->hwnd, point), 1);
    ASSERT_EQ(display.boxes.size(), 1u);
    EXPECT_EQ(display.boxes[0].type, unsigned(MB_OK));
    EXPECT_EQ(display.boxes[0].caption, u"Vantlow Ver.0.32");
    EXPECT_EQ(display.boxes[0].text, u"Transmitted : 10 packets\nReceived    : 50 packets\n");
}

}  // namespace
}  // namespace program_test
