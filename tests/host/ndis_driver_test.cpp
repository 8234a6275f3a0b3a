// tests/host: the "UIO1:" driver: opening it, binding enumeration, the physical-medium
// query and NIC statistics, with the caller's buffers as the program lays them out.
#include <cstring>

#include "system_fixture.h"

namespace system_test {
namespace {

// Each test starts with the driver already open over three NICs; a test that closes the handle
// itself must set `driver` back to INVALID_HANDLE_VALUE.
class NdisTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        // Order here is binding order, so index 0 is NE20001. The fields are read back by the
        // statistics test: physical medium (0 comes back as Unspecified), connected, link speed,
        // packets sent, packets received. 123456789012 needs more than 32 bits, so the sent count
        // must travel whole.
        device.nics = {
            {u"NE20001", 0, true, 1000000, 5, 6},
            {u"TIACXWLN1", NdisPhysicalMediumWirelessLan, true, 110000, 123456789012ull, 42},
            {u"WLAN2", NdisPhysicalMediumWirelessLan, false, 540000, 1, 2},
        };
        // ASSERT in SetUp stops the test body from running on a failed open; TearDown then has
        // nothing to close.
        driver = Open();
        ASSERT_NE(driver, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        // DriverHandleAcceptsOnlyItsOwnRequests closes the handle itself and resets `driver`, so
        // this guard keeps it from being closed twice.
        if (driver != INVALID_HANDLE_VALUE) CloseHandle(driver);
        SystemTest::TearDown();
    }

    // Opened exactly as the meter opens it.
    static HANDLE Open() {
        // The same call must fail with ERROR_FILE_NOT_FOUND once `device.ndis` is false.
        return CreateFileW(u"UIO1:", GENERIC_ALL, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, INVALID_HANDLE_VALUE);
    }

    // A binding query into a buffer that starts one byte into the storage, so that records
    // are misaligned; the driver must cope with any buffer a caller hands it.
    BOOL QueryBinding(ULONG index, DWORD size, DWORD* returned) {
        // Zeroing the whole storage leaves every request field but BindingIndex at zero, and stops
        // name bytes from an earlier query from satisfying a later check.
        std::memset(storage, 0, sizeof storage);
        NDISUIO_QUERY_BINDING request{};
        request.BindingIndex = index;
        // The same misaligned buffer is both input and output, `size` bytes each way, so the
        // request is copied in with memcpy and the driver overwrites it with the answer.
        std::memcpy(Buffer(), &request, sizeof request);
        return DeviceIoControl(driver, IOCTL_NDISUIO_QUERY_BINDING, Buffer(), size, Buffer(), size,
                               returned, nullptr);
    }
    // Offset by one from the array's start, so the record is never on its natural alignment.
    unsigned char* Buffer() { return storage + 1; }
    // Copied out with memcpy, so the test itself never reads a struct at the misaligned address.
    NDISUIO_QUERY_BINDING Record() {
        NDISUIO_QUERY_BINDING r;
        std::memcpy(&r, Buffer(), sizeof r);
        return r;
    }

    HANDLE driver = INVALID_HANDLE_VALUE;
    // 2048 usable bytes behind Buffer() plus the one byte of offset.
    unsigned char storage[2048 + 1];
};

TEST_F(NdisTest, BindingsComeInIndexOrderUntilNoMoreItems) {
    const std::u16string names[] = {u"NE20001", u"TIACXWLN1", u"WLAN2"};
    for (ULONG i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        DWORD returned = 0;
        ASSERT_TRUE(QueryBinding(i, 2048, &returned));
        const NDISUIO_QUERY_BINDING r = Record();
        EXPECT_EQ(r.BindingIndex, i);
        // The offset is measured from the start of the caller's buffer and must land past the
        // fixed record on a 4-byte boundary.
        EXPECT_EQ(r.DeviceNameOffset % 4, 0u);
        EXPECT_GE(r.DeviceNameOffset, sizeof(NDISUIO_QUERY_BINDING));
        // The length counts the terminator, and the name is terminated within it.
        EXPECT_EQ(r.DeviceNameLength, (names[i].size() + 1) * 2);
        // One unit more than the name, for the terminator: NE20001 is 7 units, so DeviceNameLength
        // must be 16 bytes. The '?' fill would stay visible if the driver copied fewer bytes.
        std::u16string name(names[i].size() + 1, u'?');
        std::memcpy(name.data(), Buffer() + r.DeviceNameOffset, r.DeviceNameLength);
        EXPECT_EQ(name, names[i] + u'\0');
        EXPECT_EQ(r.DeviceDescrLength, 0u);
        // The reply ends exactly where the name does; no description follows.
        EXPECT_EQ(returned, r.DeviceNameOffset + r.DeviceNameLength);
    }
    // Starting from 7 proves a refused query writes 0 to `returned`.
    DWORD returned = 7;
    SetLastError(0);
    EXPECT_FALSE(QueryBinding(3, 2048, &returned));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
    EXPECT_EQ(returned, 0u);

    // The list is cleared after the driver was opened, so the driver must read the current NICs on
    // each query: even index 0 now reports no more items.
    device.nics.clear();
    EXPECT_FALSE(QueryBinding(0, 2048, &returned));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
}

TEST_F(NdisTest, BindingQueryNeedsRoomForTheName) {
    DWORD returned = 0;
    ASSERT_TRUE(QueryBinding(1, 2048, &returned));
    // For TIACXWLN1, `needed` is offset plus 20 bytes of name. One byte fewer is refused, the
    // exact size is accepted.
    const DWORD needed = returned;
    SetLastError(0);
    EXPECT_FALSE(QueryBinding(1, needed - 1, &returned));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_TRUE(QueryBinding(1, needed, &returned));
    // Even a buffer smaller than the fixed record is refused.
    EXPECT_FALSE(QueryBinding(1, sizeof(NDISUIO_QUERY_BINDING) - 1, &returned));
}

TEST_F(NdisTest, PhysicalMediumQueryByBindingName) {
    // `error_or_medium` is the medium expected on success and the last error expected on failure.
    struct Case {
        NDIS_OID oid;
        const WCHAR* name;
        BOOL ok;
        DWORD error_or_medium;
    } cases[] = {
        {OID_GEN_PHYSICAL_MEDIUM, u"TIACXWLN1", TRUE, NdisPhysicalMediumWirelessLan},
        {OID_GEN_PHYSICAL_MEDIUM, u"NE20001", TRUE, NdisPhysicalMediumUnspecified},
        {OID_GEN_PHYSICAL_MEDIUM, u"tiacxwln1", FALSE, ERROR_FILE_NOT_FOUND},
        {OID_GEN_PHYSICAL_MEDIUM, nullptr, FALSE, ERROR_INVALID_PARAMETER},
        {0x00010101, u"TIACXWLN1", FALSE, ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oid);
        // Filling with 0xEE makes a medium left unwritten show as garbage, so NE20001's
        // Unspecified (zero) must really be written by the driver.
        std::memset(storage, 0xEE, sizeof storage);
        NDISUIO_QUERY_OID query{};
        query.Oid = c.oid;
        // The name is passed by pointer, not inside the buffer; the cases show it is matched
        // case-sensitively and a null pointer is refused.
        query.ptcDeviceName = const_cast<PTCHAR>(c.name);
        std::memcpy(Buffer(), &query, sizeof query);
        SetLastError(0);
        DWORD returned = 0;
        const BOOL ok = DeviceIoControl(driver, IOCTL_NDISUIO_QUERY_OID_VALUE, Buffer(), 2048,
                                        Buffer(), 2048, &returned, nullptr);
        EXPECT_EQ(ok, c.ok);
        if (ok) {
            std::memcpy(&query, Buffer(), sizeof query);
            ULONG medium;
            // Data lies inside the misaligned record, so the medium is copied out rather than read
            // in place.
            std::memcpy(&medium, query.Data, sizeof medium);
            EXPECT_EQ(medium, c.error_or_medium);
            // The reply size is the fixed query record alone.
            EXPECT_EQ(returned, sizeof(NDISUIO_QUERY_OID));
        } else {
            EXPECT_EQ(GetLastError(), c.error_or_medium);
        }
    }
}

// Statistics take no input buffer: the record goes as output only, with its Size and name pointer
// filled in by the caller.
TEST_F(NdisTest, NicStatisticsFillTheRecordForAKnownName) {
    WCHAR name[] = u"TIACXWLN1";
    NIC_STATISTICS stats;
    std::memset(&stats, 0, sizeof stats);
    stats.Size = sizeof(NIC_STATISTICS);
    stats.ptcDeviceName = name;
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(driver, IOCTL_NDISUIO_NIC_STATISTICS, nullptr, 0, &stats,
                                sizeof stats, &returned, nullptr));
    EXPECT_EQ(returned, sizeof(NIC_STATISTICS));
    EXPECT_EQ(stats.Size, sizeof(NIC_STATISTICS));
    // The driver keeps the caller's name pointer as it was.
    EXPECT_EQ(stats.ptcDeviceName, name);
    EXPECT_EQ(stats.MediaState, ULONG(MEDIA_STATE_CONNECTED));
    EXPECT_EQ(stats.LinkSpeed, 110000u);
    EXPECT_EQ(stats.PacketsSent, 123456789012ull);
    EXPECT_EQ(stats.PacketsReceived, 42u);
    EXPECT_EQ(stats.PhysicalMediaType, ULONG(NdisPhysicalMediumWirelessLan));
    EXPECT_EQ(stats.MediaType, 0u);
    EXPECT_EQ(stats.DeviceState, 1u);

    // The same record is sent again with only the name changed; WLAN2's disconnected flag must
    // turn into MEDIA_STATE_DISCONNECTED.
    WCHAR down[] = u"WLAN2";
    stats.ptcDeviceName = down;
    ASSERT_TRUE(DeviceIoControl(driver, IOCTL_NDISUIO_NIC_STATISTICS, nullptr, 0, &stats,
                                sizeof stats, &returned, nullptr));
    EXPECT_EQ(stats.MediaState, ULONG(MEDIA_STATE_DISCONNECTED));
}

// Each case breaks one thing: an unknown name, a Size field 8 bytes short, no name, or an output
// buffer one byte short. `returned` starts at 5 to prove each refusal writes 0.
TEST_F(NdisTest, NicStatisticsRefuseBadRequests) {
    WCHAR known[] = u"NE20001";
    WCHAR unknown[] = u"NOPE1";
    struct Case {
        ULONG size_field;
        WCHAR* name;
        DWORD buffer_size;
        DWORD error;
    } cases[] = {
        {sizeof(NIC_STATISTICS), unknown, sizeof(NIC_STATISTICS), ERROR_FILE_NOT_FOUND},
        {sizeof(NIC_STATISTICS) - 8, known, sizeof(NIC_STATISTICS), ERROR_INVALID_PARAMETER},
        {sizeof(NIC_STATISTICS), nullptr, sizeof(NIC_STATISTICS), ERROR_INVALID_PARAMETER},
        {sizeof(NIC_STATISTICS), known, sizeof(NIC_STATISTICS) - 1, ERROR_INSUFFICIENT_BUFFER},
    };
    for (const Case& c : cases) {
        NIC_STATISTICS stats;
        std::memset(&stats, 0, sizeof stats);
        stats.Size = c.size_field;
        stats.ptcDeviceName = c.name;
        SetLastError(0);
        DWORD returned = 5;
        EXPECT_FALSE(DeviceIoControl(driver, IOCTL_NDISUIO_NIC_STATISTICS, nullptr, 0, &stats,
                                     c.buffer_size, &returned, nullptr));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(returned, 0u);
    }
}

TEST_F(NdisTest, DriverHandleAcceptsOnlyItsOwnRequests) {
    SetLastError(0);
    DWORD returned = 0;
    // A control code that is not one of the driver's own is refused with ERROR_INVALID_PARAMETER,
    // and reading from the handle fails.
    EXPECT_FALSE(DeviceIoControl(driver, 0x00120000, Buffer(), 16, Buffer(), 16, &returned, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    char byte;
    EXPECT_FALSE(ReadFile(driver, &byte, 1, &returned, nullptr));

    // The reverse case: a plain file handle refuses the driver's code with ERROR_NOT_SUPPORTED.
    device.files[u"a.ini"] = {1};
    HANDLE file = CreateFileW(u"a.ini", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(DeviceIoControl(file, IOCTL_NDISUIO_QUERY_BINDING, Buffer(), 2048, Buffer(), 2048,
                                 &returned, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    CloseHandle(file);

    // After the handle is closed it is no longer valid; `driver` is reset so TearDown does not
    // close it again.
    CloseHandle(driver);
    EXPECT_FALSE(QueryBinding(0, 2048, &returned));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    driver = INVALID_HANDLE_VALUE;

    device.ndis = false;
    EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace system_test
