// tests/host: RAS enumeration within the caller's buffer, link statistics and hang-up.
#include <cstring>

#include "system_fixture.h"

namespace system_test {
namespace {

// Fixture seeding three connections. The enumeration tests expect them back in this order. The
// third name does not fit in szEntryName and is expected cut to its first 20 units.
class RasTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        // Each entry is an id followed by two byte counts. LinkStatisticsOfAKnownConnection reads
        // 4000 and 12500 as transmitted and received for id 9.
        device.ras = {
            {7, u"`USB", 10, 20},
            {9, u"GPRS Internet", 4000, 12500},
            {12, u"An entry name that is far too long", 1, 2},
        };
    }
};

// Two records followed by a guard region, as the meter's two-record buffer sits in memory.
struct GuardedBuffer {
    // Exactly two records, one fewer than the three seeded connections, so the enumeration must
    // refuse the buffer.
    RASCONNW records[2];
    unsigned char guard[64];
};

TEST_F(RasTest, TooSmallBufferIsLeftUntouched) {
    GuardedBuffer buffer;
    // Filling with 0xAB makes any write visible to the memcmp below, even one that stores the same
    // bytes a field would hold. Only dwSize is then set, because enumeration checks it.
    std::memset(&buffer, 0xAB, sizeof buffer);
    buffer.records[0].dwSize = sizeof(RASCONNW);
    GuardedBuffer before = buffer;
    // The buffer holds two records against three connections. The call must answer
    // ERROR_BUFFER_TOO_SMALL and report the needed size, 3 * sizeof(RASCONNW), and the count, 3.
    DWORD cb = sizeof buffer.records;
    DWORD count = 0;
    EXPECT_EQ(RasEnumConnectionsW(buffer.records, &cb, &count), DWORD(ERROR_BUFFER_TOO_SMALL));
    EXPECT_EQ(cb, 3 * sizeof(RASCONNW));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::memcmp(&buffer, &before, sizeof buffer), 0) << "the buffer was written";
}

TEST_F(RasTest, RecordsAreFilledInOrderWithNamesCut) {
    RASCONNW records[3];
    std::memset(records, 0xAB, sizeof records);
    records[0].dwSize = sizeof(RASCONNW);
    DWORD cb = sizeof records;
    DWORD count = 0;
    // Three records fit exactly, so cb comes back as the bytes actually filled, which equals the
    // buffer size.
    ASSERT_EQ(RasEnumConnectionsW(records, &cb, &count), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(cb, sizeof records);
    const std::u16string names[] = {u"`USB", u"GPRS Internet", u"An entry name that i"};
    const uintptr_t ids[] = {7, 9, 12};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].dwSize, sizeof(RASCONNW));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(records[i].hrasconn), ids[i]);
        EXPECT_EQ(std::u16string(records[i].szEntryName), names[i]);
    }

    // With no connections, both outputs are overwritten: count goes from 5 to 0, and cb goes to 0
    // bytes filled.
    device.ras.clear();
    count = 5;
    EXPECT_EQ(RasEnumConnectionsW(records, &cb, &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(cb, 0u);
}

TEST_F(RasTest, EnumerationRefusesBadArguments) {
    RASCONNW record;
    // A dwSize four bytes short of the record is refused before the other arguments are looked at.
    record.dwSize = sizeof(RASCONNW) - 4;
    DWORD cb = sizeof record;
    DWORD count = 0;
    EXPECT_EQ(RasEnumConnectionsW(&record, &cb, &count), DWORD(ERROR_INVALID_SIZE));
    record.dwSize = sizeof(RASCONNW);
    EXPECT_EQ(RasEnumConnectionsW(&record, nullptr, &count), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RasEnumConnectionsW(&record, &cb, nullptr), DWORD(ERROR_INVALID_PARAMETER));

    // A null buffer with size 0 is the documented size query; with a size it is refused.
    cb = 0;
    EXPECT_EQ(RasEnumConnectionsW(nullptr, &cb, &count), DWORD(ERROR_BUFFER_TOO_SMALL));
    EXPECT_EQ(cb, 3 * sizeof(RASCONNW));
    // cb still holds the size reported by the previous call, so the null buffer now comes with a
    // nonzero size and is refused.
    EXPECT_EQ(RasEnumConnectionsW(nullptr, &cb, &count), DWORD(ERROR_INVALID_SIZE));
}

TEST_F(RasTest, LinkStatisticsOfAKnownConnection) {
    RAS_STATS stats;
    std::memset(&stats, 0xCD, sizeof stats);
    stats.dwSize = sizeof(RAS_STATS);
    // Subentries 0 and 1 both report the same figures for this connection.
    for (DWORD sub : {0u, 1u}) {
        ASSERT_EQ(RasGetLinkStatistics(reinterpret_cast<HRASCONN>(uintptr_t(9)), sub, &stats), 0u);
        EXPECT_EQ(stats.dwSize, sizeof(RAS_STATS));
        EXPECT_EQ(stats.dwBytesXmited, 4000u);
        EXPECT_EQ(stats.dwBytesRcved, 12500u);
        EXPECT_EQ(stats.dwCrcErr, 0u);
    }
    // Id 8 lies between seeded ids but is not one of them.
    EXPECT_EQ(RasGetLinkStatistics(reinterpret_cast<HRASCONN>(uintptr_t(8)), 0, &stats),
              DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RasGetLinkStatistics(nullptr, 0, &stats), DWORD(ERROR_INVALID_HANDLE));
    // Any dwSize other than sizeof(RAS_STATS), which was accepted above, is refused.
    stats.dwSize = 52;
    EXPECT_EQ(RasGetLinkStatistics(reinterpret_cast<HRASCONN>(uintptr_t(9)), 0, &stats),
              DWORD(ERROR_INVALID_SIZE));
}

TEST_F(RasTest, HangUpEndsOnlyAKnownConnection) {
    EXPECT_EQ(RasHangUpW(reinterpret_cast<HRASCONN>(uintptr_t(9))), 0u);
    // FakeDevice records the id and drops the connection, so the second hang-up below finds no
    // such handle.
    EXPECT_EQ(device.hung_up, std::vector<uint64_t>{9});
    EXPECT_EQ(RasHangUpW(reinterpret_cast<HRASCONN>(uintptr_t(9))), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RasHangUpW(nullptr), DWORD(ERROR_INVALID_HANDLE));
    RAS_STATS stats{};
    stats.dwSize = sizeof stats;
    EXPECT_EQ(RasGetLinkStatistics(reinterpret_cast<HRASCONN>(uintptr_t(9)), 0, &stats),
              DWORD(ERROR_INVALID_HANDLE)) << "the handle died with its connection";
}

}  // namespace
}  // namespace system_test
