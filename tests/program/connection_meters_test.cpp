// tests/program: the RAS and NDIS meters: watches, samples, mended faults and tap boxes.
#include <cstring>
#include <functional>

#include "program_fixture.h"
// After the fixture, whose device interface must precede the platform header.
#include "host/system/host_registry.h"
#include "meters/connection_state.h"
#include "test_meters.h"

namespace program_test {
namespace {

// Registry keys whose values the meters watch. SetUp puts each watched value back to 0 before
// every test.
const char16_t kModem[] = u"System\\State\\Connections\\Modem";
const char16_t kCellular[] = u"System\\State\\Connections\\Cellular";
const char16_t kNetwork[] = u"System\\State\\Connections\\Network";
const char16_t kPhone[] = u"Software\\Sharp\\ShPhoneLib";

// Base fixture for both meters. It resets the counters that the registry callbacks write and the
// registry values they read. A value left by an earlier test would otherwise show up in the next
// meter's start-up reads.
class ConnectionTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        modemCount = cellularCount = 0;
        rfStrength = networkCount = 0;
        prevPacketsSent = prevPacketsReceived = 0;
        // Writing the values here, before any meter starts, means each test that needs other
        // counts sets them itself. It sets them either before StartMeter, so the start-up read
        // sees them, or after it together with Deliver.
        host::registry::SetDword(HKEY_LOCAL_MACHINE, kModem, u"Count", 0);
        host::registry::SetDword(HKEY_LOCAL_MACHINE, kCellular, u"Count", 0);
        host::registry::SetDword(HKEY_LOCAL_MACHINE, kNetwork, u"Count", 0);
        host::registry::SetDword(HKEY_CURRENT_USER, kPhone, u"RFStrength", 0);
    }
    // Lets the registry callbacks that a change queued run, as the message loop does.
    void Deliver() { host::RunHostTasks(); }
    // Rates are measured over the fake clock's elapsed milliseconds. Every sample that should give
    // a rate needs an Elapse first, and the tests advance by 2000 ms so the rates come out as
    // round numbers.
    void Elapse(uint64_t ms) { device.Advance(ms); }
};

// One connection meter of kind `Meter`, filled from the default settings and started.
template <class Meter>
class MeterTest : public ConnectionTest {
protected:
    // Created in StartMeter with new. The typed test deletes it itself before starting the next
    // one.
    Meter* meter = nullptr;

    // The settings are copied before Start, so the meter starts with the default settings already
    // in place.
    void StartMeter() {
        meter = new Meter;
        CopySettings(meter);
        Start(meter);
    }
    // One sample; `levels` receives transmit and receive, or stays {-1, -1} without data.
    LONG Sample(std::pair<LONG, LONG>& levels, LONG* plot = nullptr) {
        // The -1 starting values tell "meter wrote nothing" apart from a real level of 0. The 1
        // passed to Sample sits between the two level pointers and the plot pointer.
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

// RF strength goes through as value * 100 / 6, truncated: 3 gives 50, 1 gives 16, and 6 (used
// later) gives 100. The three notifications are the modem count, the cellular count and the signal
// watch; destroying the window must release all of them.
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

// With the phone key gone there is no signal watch. So plot stays 0, only two notifications are
// made, and rfStrength keeps its old 77. The missing modem value, in contrast, overwrites the 9
// with 0.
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

// The callbacks are called directly with raw notification buffers. The second call's data starts
// one byte into the array, so it is not 4-aligned. A length of 2 or a null pointer reads as 0. All
// ones read as -1 for the signed cellular count and as 0xFFFFFFFF for the unsigned network count.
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
    host::registry::SetDword(HKEY_CURRENT_USER, kPhone, u"RFStrength", 6);
    host::registry::SetDword(HKEY_LOCAL_MACHINE, kModem, u"Count", 1);
    StartMeter();
    // One connection with handle 7 and nonzero starting counters. The first sample only records
    // those counters as the baseline.
    device.ras = {{7, u"GPRS", 1000, 5000}};
    std::pair<LONG, LONG> levels;
    LONG plot = -1;

    Elapse(2000);
    ASSERT_EQ(Sample(levels, &plot), 1);
    EXPECT_EQ(levels, std::make_pair(0, 0));  // the first good sample only takes the counts
    EXPECT_EQ(plot, 100);
    EXPECT_EQ(meter->connection, reinterpret_cast<HRASCONN>(7));
    EXPECT_EQ(meter->transmittedRate, 0);

    struct Step {
        uint32_t sent, received;
        LONG transmit, receive;
        LONG transmit_rate;
    };
    // Transmit is scaled against 32000 bit/s and receive against 64000 bit/s. For example, 4000
    // bytes in 2000 ms is 16000 bit/s, which is 50 % of 32000 and 25 % of 64000. 64000 received
    // bytes give 256000 bit/s, held at 100.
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
    // This sample only sets the baseline just below the wrap. Its own levels are not checked.
    Elapse(2000);
    Sample(levels);
    Connection(0).bytes_sent = 0x00000F00u;
    Elapse(2000);
    ASSERT_EQ(Sample(levels), 1);
    // From 0xFFFFF000 to 0x00000F00 is 0x1000 + 0xF00 = 7936 bytes. 7936 * 8 / 2 s gives 31744
    // bit/s, and 31744 of 32000 truncates to 99 %.
    EXPECT_EQ(meter->transmittedRate, 31744);  // 7936 bytes in 2000 ms
    EXPECT_EQ(levels.first, 99);
}

// The first three records are skipped until the lower-case name; the fourth, GPRS, is never
// reached. modemCount is set directly because the meter samples only with a nonzero count.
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

    // Here the first usable record is the second one, so the search does not stop at the first
    // record with a backquote.
    device.ras = {{1, u"`USB", 0, 0}, {2, u"`US", 0, 0}};
    Elapse(2000);
    ASSERT_EQ(Sample(levels), 1);
    EXPECT_EQ(meter->connection, reinterpret_cast<HRASCONN>(2));  // shorter names never match
}

// The first two samples give a normal 50 % from 4000 bytes sent. Then a record with a different
// handle replaces the old one.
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
    EXPECT_EQ(meter->transmittedRate, 0);
    EXPECT_EQ(meter->connection, reinterpret_cast<HRASCONN>(2));
    // After the switch, index 0 is handle 2. Its baseline is the 900000 counters, so 4000 received
    // bytes read as 25 %.
    Connection(0).bytes_received += 4000;
    Elapse(2000);
    ASSERT_EQ(Sample(levels), 1);
    EXPECT_EQ(levels, std::make_pair(0, 25));
}

// 4000 bytes in 2000 ms is 16000 bit/s, which is 16000 / 1024 = 15.625 and shows as 15.6Kbps. 1000
// bytes give 4000 / 1024 = 3.9. Two records are listed, so the hang-up must pick handle 5, the one
// measured, not 6.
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
    // The first box is answered Cancel, so the first click hangs nothing up.
    display.answers = {host::BoxAnswer::Cancel};
    EXPECT_EQ(meter->OnClick(meter->hwnd, point), 1);
    EXPECT_TRUE(device.hung_up.empty());
    ASSERT_EQ(display.boxes.size(), 1u);
    EXPECT_EQ(display.boxes[0].caption, u"Vantlow Ver.0.32");
    EXPECT_EQ(display.boxes[0].type, unsigned(MB_OKCANCEL));
    EXPECT_EQ(display.boxes[0].text,
              u"Transmitted : 15.6Kbps\nReceived    : 3.9Kbps\n\n\n"
              u"Do you want to disconnect RAS connection?");

    // With the queued Cancel used up, this click takes the OK path and hangs up only the measured
    // handle 5.
    meter->OnClick(meter->hwnd, point);  // OK
    EXPECT_EQ(device.hung_up, std::vector<uint64_t>{5});

    // OK with no connection measured hangs nothing up.
    device.ras.clear();
    Elapse(2000);
    Sample(levels);
    meter->OnClick(meter->hwnd, point);
    EXPECT_EQ(device.hung_up.size(), 1u);
}

// Timer 124 is driven by hand. The window appears only once a nonzero count lets the meter measure
// the GPRS record, and it hides again when the record list empties.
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
    // Medium 1 marks the bindings these tests treat as wireless and 0 the wired ones. The default
    // speed of 110000 plots as 100.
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

// ETH1 has medium 0 and is passed over, so WLAN1 is the first wireless binding. Its speed of 10000
// plots as 10000 * 100 / 110000 = 9. After the sample the driver handle is closed again, so no
// handle stays live between samples.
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

    // 20 packets in 2 s is 10 per second, which is 31 % of 32. 100 packets is 50 per second, which
    // is 78 % of 64.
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

// The plot is speed * 100 / 110000, truncated and held at 100. 1099 gives 0, 1100 gives 1, and
// 540000 and 0xFFFFFFFF both give 100.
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

// With no bindings at all, or only a wired one, Sample returns 0 and leaves both levels at -1. The
// driver is closed on those paths too. Once a wireless binding appears, sampling works again.
TEST_F(NdisMeterTest, NoWirelessBindingIsNoDataAndTheDriverIsClosed) {
    StartMeter();
    networkCount = 0xFFFFFFFFu;  // any count but 0 lets the meter sample
    std::pair<LONG, LONG> levels;
    for (const auto& nics : {std::vector<host::NicBindingInfo>{}, {Nic(u"ETH1", 0)}}) {
        device.nics = nics;
        Elapse(2000);
        EXPECT_EQ(Sample(levels), 0);
        EXPECT_EQ(levels, std::make_pair(-1, -1));
        EXPECT_EQ(host::LiveCount(host::ResourceKind::Handle), 0u);
    }
    device.nics = {Nic(u"ETH1", 0), Nic(u"WLAN1", 1)};
    Elapse(2000);
    EXPECT_EQ(Sample(levels), 1);
    EXPECT_EQ(Adapter(), u"WLAN1");
}

// The remembered adapter WLAN1 vanishes. The next sample fails instead of searching. The one after
// it finds WLAN2, takes its 5000 and 9000 counters as a new baseline and reports 0 rather than a
// rate.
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

// Each case writes a binding record at the start of the buffer, with DeviceNameOffset and
// DeviceNameLength in bytes. BindingDeviceName must refuse offsets or lengths that overlap the
// record, leave the buffer or wrap around. It must also refuse names that are empty or too long
// for the output. A name without a terminator inside its length is still taken, and comes back
// terminated.
TEST_F(NdisMeterTest, BindingRecordsAreCheckedBeforeTheirNameIsTaken) {
    struct Case {
        const char* what;
        ULONG offset, length;
        std::u16string name;  // written at the offset when it fits the buffer
        bool taken;
        std::u16string expected;
    };
    // 255 units plus a terminator is 512 bytes, the longest case taken. 514 bytes, one unit more,
    // is refused.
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
        // Names that would not fit the buffer are not written, so the out-of-range cases test only
        // the header checks.
        if (c.offset + c.name.size() * 2 <= buffer.size())
            std::memcpy(buffer.data() + c.offset, c.name.data(), c.name.size() * 2);
        WCHAR name[NdisMeter::AdapterNameUnits];
        // The output starts with a marker. The check for a refused case depends only on the return
        // value, not on the contents of name.
        name[0] = u'?';
        EXPECT_EQ(NdisMeter::BindingDeviceName(buffer.data(), name, NdisMeter::AdapterNameUnits),
                  c.taken ? TRUE : FALSE);
        if (c.taken) {
            EXPECT_EQ(std::u16string(name), c.expected);
        }
    }
}

// The same sampling as in the rates test, 10 and 50 packets per second. This box has only an OK
// button and offers no hang-up.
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

// ---------------------------------------------------------------------------------------
// Both connection meters
// ---------------------------------------------------------------------------------------

void SetCount(const char16_t* key, uint32_t count) {
    host::registry::SetDword(HKEY_LOCAL_MACHINE, key, u"Count", count);
    host::RunHostTasks();  // the notification arrives
}

// A tick on which a meter has no data: how the device gets there and back, and whether
// the next good sample starts afresh (levels 0) or measures since the last good one.
struct NoDataCase {
    const char* what;
    // Puts the device into the no-data state before the failing sample.
    std::function<void(FakeDevice&)> fail;
    // Undoes fail before the next good sample, which then shows whether the baseline was kept.
    std::function<void(FakeDevice&)> heal;
    bool same_tick;  // the sample comes in the millisecond of the last good one
    // True when the failed tick drops the baseline, so the next good sample reports 0 instead of a
    // rate over 4000 ms.
    bool afresh;
};

// The RAS meter's source: one connection; a period's traffic is 4000 bytes each way.
struct RasSource {
    using Meter = RasMeter;
    // Modem 0 and cellular 1 add up to a count of 1, enough to sample.
    static void Connect(FakeDevice& device) {
        SetCount(kModem, 0);
        SetCount(kCellular, 1);
        device.ras = {{3, u"GPRS", 0, 0}};
    }
    // 4000 bytes each way over 2000 ms is 50 % transmit and 25 % receive. Over 4000 ms the same
    // traffic is 8000 bit/s, which is 25 % and 12 %.
    static void Traffic(FakeDevice& device) {
        device.ras[0].bytes_sent += 4000;
        device.ras[0].bytes_received += 4000;
    }
    // In the two count cases the meter does not look at the connection at all, so the baseline
    // survives. In those cases modem -5 plus cellular 1 adds up to -4. As the case names show,
    // ras_queries_left of 0 fails the connection listing, 1 lets the listing through and fails the
    // statistics query, and -1 lifts the limit.
    static std::vector<NoDataCase> NoDataCases() {
        const auto nothing = [](FakeDevice&) {};
        return {
            {"no count", [](FakeDevice&) { SetCount(kCellular, 0); },
             [](FakeDevice&) { SetCount(kCellular, 1); }, false, false},
            {"counts that add up below 1", [](FakeDevice&) { SetCount(kModem, uint32_t(-5)); },
             [](FakeDevice&) { SetCount(kModem, 0); }, false, false},
            {"no connection", [](FakeDevice& d) { d.ras_queries_left = 0; },
             [](FakeDevice& d) { d.ras_queries_left = -1; }, false, true},
            {"only the USB link", [](FakeDevice& d) { d.ras[0].name = u"`USB"; },
             [](FakeDevice& d) { d.ras[0].name = u"GPRS"; }, false, true},
            {"link statistics fail", [](FakeDevice& d) { d.ras_queries_left = 1; },
             [](FakeDevice& d) { d.ras_queries_left = -1; }, false, true},
            {"same millisecond", nothing, nothing, true, true},
        };
    }
    // OK on the rates box hangs up the connection measured last: none once the meter
    // starts afresh.
    static void CheckHangUpTarget(FakeDevice& device, RasMeter& meter, bool afresh) {
        // The list is saved and restored so a hang-up cannot change the records the heal step and
        // the next sample rely on.
        const std::vector<host::RasConnectionInfo> connections = device.ras;
        meter.OnClick(meter.hwnd, POINT{0, 0});
        EXPECT_EQ(device.hung_up, afresh ? std::vector<uint64_t>{} : std::vector<uint64_t>{3});
        device.hung_up.clear();
        device.ras = connections;
    }
};

// The NDIS meter's source: one wireless binding; a period's traffic is 32 packets each way.
struct NdisSource {
    using Meter = NdisMeter;
    // 32 packets each way over 2000 ms is 16 per second, which is 50 % of 32 and 25 % of 64, the
    // same levels as the RAS traffic.
    static void Connect(FakeDevice& device) {
        SetCount(kNetwork, 1);
        host::NicBindingInfo nic;
        nic.name = u"WLAN1";
        nic.physical_medium = 1;
        device.nics = {nic};
    }
    static void Traffic(FakeDevice& device) {
        device.nics[0].packets_sent += 32;
        device.nics[0].packets_received += 32;
    }
    static std::vector<NoDataCase> NoDataCases() {
        const auto nothing = [](FakeDevice&) {};
        return {
            {"no count", [](FakeDevice&) { SetCount(kNetwork, 0); },
             [](FakeDevice&) { SetCount(kNetwork, 1); }, false, false},
            {"no driver", [](FakeDevice& d) { d.ndis = false; }, [](FakeDevice& d) { d.ndis = true; },
             false, true},
            {"the binding is gone", [](FakeDevice& d) { d.nics[0].name = u"ETH1"; },
             [](FakeDevice& d) { d.nics[0].name = u"WLAN1"; }, false, true},
            {"media disconnected", [](FakeDevice& d) { d.nics[0].connected = false; },
             [](FakeDevice& d) { d.nics[0].connected = true; }, false, true},
            {"same millisecond", nothing, nothing, true, true},
        };
    }
    // The NDIS box only shows rates, so there is no hang-up to check.
    static void CheckHangUpTarget(FakeDevice&, NdisMeter&, bool) {}
};

template <class Source>
class ConnectionMeterTest : public MeterTest<typename Source::Meter> {};
using Sources = ::testing::Types<RasSource, NdisSource>;
TYPED_TEST_SUITE(ConnectionMeterTest, Sources);

// One fixture runs every case in turn, so each pass starts its own meter and connection and
// deletes them at the end. Two good samples set a known baseline before the failing tick.
TYPED_TEST(ConnectionMeterTest, ATickWithoutDataStartsAfreshUnlessNothingWasCounted) {
    FakeDevice& device = this->device;
    std::pair<LONG, LONG> levels;
    for (const NoDataCase& c : TypeParam::NoDataCases()) {
        SCOPED_TRACE(c.what);
        this->StartMeter();
        TypeParam::Connect(device);
        this->Elapse(2000);
        ASSERT_EQ(this->Sample(levels), 1);
        TypeParam::Traffic(device);
        this->Elapse(2000);
        ASSERT_EQ(this->Sample(levels), 1);
        EXPECT_EQ(levels, std::make_pair(50, 25));  // a period's traffic over 2000 ms

        c.fail(device);
        // Without an elapse the interval is 0 ms, so no rate can be formed and the meter treats
        // the tick as having no data.
        if (!c.same_tick) this->Elapse(2000);
        EXPECT_EQ(this->Sample(levels), 0);
        EXPECT_EQ(levels, std::make_pair(-1, -1));
        EXPECT_EQ(host::LiveCount(host::ResourceKind::Handle), 0u);  // no driver left open
        TypeParam::CheckHangUpTarget(device, *this->meter, c.afresh);

        // heal runs before Traffic, so the traffic lands on the restored record or binding that
        // the next sample measures.
        c.heal(device);
        TypeParam::Traffic(device);
        this->Elapse(2000);
        ASSERT_EQ(this->Sample(levels), 1);
        // Without a count nothing changed: the sample measures since the last good one,
        // a period's traffic over 4000 ms.
        EXPECT_EQ(levels, c.afresh ? std::make_pair(0, 0) : std::make_pair(25, 12));
        // The meter's window is destroyed and the meter deleted before the next case calls
        // StartMeter again.
        DestroyWindow(this->meter->hwnd);
        delete this->meter;
        cpuMeter = nullptr;
    }
}

}  // namespace
}  // namespace program_test
