// tests/host: last error, handles, named mutexes, the module path, file reads, local
// memory and the device-backed status calls.
#include <cstring>
#include <set>

#include "system_fixture.h"

namespace system_test {
namespace {

using KernelTest = SystemTest;

TEST_F(KernelTest, NamedMutexIsSharedUntilItsLastHandleCloses) {
    // A stale error is set first, so the check below shows that creating a new object clears it.
    SetLastError(ERROR_ALREADY_EXISTS);
    HANDLE first = CreateMutexW(nullptr, FALSE, u"Vantlow_Mutex");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), 0u) << "a new object clears a stale error";

    // The same name yields a new handle to the existing object, with ERROR_ALREADY_EXISTS set.
    HANDLE second = CreateMutexW(nullptr, FALSE, u"Vantlow_Mutex");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));

    // Names are case-sensitive: another spelling is another object.
    HANDLE other = CreateMutexW(nullptr, FALSE, u"vantlow_mutex");
    // The lowercase spelling created a fresh object, so the error is cleared.
    EXPECT_EQ(GetLastError(), 0u);

    EXPECT_TRUE(CloseHandle(first));
    // Only first was closed; second still holds the object.
    HANDLE third = CreateMutexW(nullptr, TRUE, u"Vantlow_Mutex");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS)) << "the second handle keeps it alive";
    // third was created with initial ownership (TRUE), so releasing it succeeds.
    EXPECT_TRUE(ReleaseMutex(third));
    // Open handles: second, third and other.
    EXPECT_EQ(host::LiveCount(host::ResourceKind::Handle), 3u);

    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(third));
    // After second and third close, no handle names the object and the name is free again.
    HANDLE fresh = CreateMutexW(nullptr, FALSE, u"Vantlow_Mutex");
    EXPECT_EQ(GetLastError(), 0u) << "the object died with its last handle";
    EXPECT_TRUE(CloseHandle(fresh));
    EXPECT_TRUE(CloseHandle(other));
}

TEST_F(KernelTest, UnnamedMutexesAreDistinctAndHandlesAreNeverReused) {
    std::set<HANDLE> seen;
    for (int i = 0; i < 4; ++i) {
        // Alternates a null name with an empty one. The test expects both to give a new, unnamed
        // object each time.
        HANDLE h = CreateMutexW(nullptr, FALSE, i % 2 ? u"" : nullptr);
        EXPECT_EQ(GetLastError(), 0u);
        // Each handle is closed before the next is created, yet no value may repeat.
        EXPECT_TRUE(seen.insert(h).second) << "handle value reused";
        EXPECT_TRUE(CloseHandle(h));
    }
}

TEST_F(KernelTest, BadHandlesFailWithInvalidHandle) {
    HANDLE h = CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(h));
    // A closed handle, null, INVALID_HANDLE_VALUE and a value never issued are all refused.
    for (HANDLE bad : {h, HANDLE(nullptr), INVALID_HANDLE_VALUE, HANDLE(uintptr_t(0x1234567))}) {
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(ReleaseMutex(bad));
        DWORD read = 99;
        char byte;
        EXPECT_FALSE(ReadFile(bad, &byte, 1, &read, nullptr));
        // The byte count is written as 0 even when the read fails.
        EXPECT_EQ(read, 0u);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
}

TEST_F(KernelTest, ModuleFileNameFitsOrIsCutToTheBuffer) {
    // 16 UTF-16 units, matching length below.
    device.module_path = u"\\Windows\\App.exe";  // 16 units
    const DWORD length = 16;
    // For each buffer size: the expected return, the last error (0 meaning untouched) and the text
    // left in the buffer.
    struct Case {
        DWORD size;
        DWORD result;
        DWORD error;  // 0: last error untouched
        std::u16string text;
    } cases[] = {
        {260, length, 0, u"\\Windows\\App.exe"},
        {length + 1, length, 0, u"\\Windows\\App.exe"},
        {length, length, ERROR_INSUFFICIENT_BUFFER, u"\\Windows\\App.ex"},
        {4, 4, ERROR_INSUFFICIENT_BUFFER, u"\\Wi"},
        {1, 1, ERROR_INSUFFICIENT_BUFFER, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The buffer is c.size units long plus one guard unit.
        std::vector<WCHAR> buffer(c.size + 1, u'#');  // one guard unit past the given size
        SetLastError(0);
        EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), c.size), c.result);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(std::u16string(buffer.data()), c.text);
        EXPECT_EQ(buffer[c.size], u'#') << "wrote past the buffer";
    }
    WCHAR untouched = u'#';
    // A size of 0 returns 0 and writes nothing.
    EXPECT_EQ(GetModuleFileNameW(nullptr, &untouched, 0), 0u);
    EXPECT_EQ(untouched, u'#');
}

TEST_F(KernelTest, FileReadsReportByteCountsToTheEnd) {
    // Five bytes: two reads of two bytes, then one odd byte.
    device.files[u"\\Windows\\App.ini"] = {'a', 0, 'b', 0, 'c'};  // two units and an odd byte
    HANDLE file = CreateFileW(u"\\Windows\\App.ini", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(host::LiveCount(host::ResourceKind::Handle), 1u);
    // Reads of 2 bytes give 2, 2, then the odd 1. Past the end, reads succeed with 0, and repeat.
    const DWORD expected[] = {2, 2, 1, 0, 0};
    for (DWORD want : expected) {
        WCHAR unit = 0;
        DWORD read = 99;
        EXPECT_TRUE(ReadFile(file, &unit, 2, &read, nullptr));
        EXPECT_EQ(read, want);
    }
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(KernelTest, FileOpenRefusesMissingFilesAndWriting) {
    device.files[u"a.ini"] = {1, 2};
    struct Case {
        const WCHAR* name;
        DWORD access;
        DWORD disposition;
        DWORD error;
    } cases[] = {
        {u"missing.ini", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {u"a.ini", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {u"a.ini", GENERIC_ALL, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {u"a.ini", GENERIC_READ, OPEN_ALWAYS, ERROR_ACCESS_DENIED},
        {u"a.ini", GENERIC_READ, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {nullptr, GENERIC_READ, OPEN_EXISTING, ERROR_INVALID_PARAMETER},
    };
    // Each refusal returns INVALID_HANDLE_VALUE with its own error, and opens no handle, as the
    // count check after the loop confirms.
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateFileW(c.name, c.access, 0, nullptr, c.disposition, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(host::LiveCount(host::ResourceKind::Handle), 0u);

    // A mutex is no file.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    DWORD read = 0;
    char byte;
    // A mutex handle is refused by ReadFile with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(ReadFile(mutex, &byte, 1, &read, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    CloseHandle(mutex);
}

TEST_F(KernelTest, LocalAllocZeroesCountsAndSurvivesBadFrees) {
    auto* block = static_cast<unsigned char*>(LocalAlloc(LPTR, 64));
    ASSERT_NE(block, nullptr);
    // LPTR zero-fills the block.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0);
    EXPECT_EQ(host::LiveCount(host::ResourceKind::Memory), 1u);
    EXPECT_EQ(LocalFree(block), nullptr);
    EXPECT_EQ(host::LiveCount(host::ResourceKind::Memory), 0u);

    // A failed LocalFree returns the pointer it was given, which is how the second free shows it
    // was refused.
    EXPECT_EQ(LocalFree(block), block) << "a second free fails instead of corrupting the heap";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(LocalFree(nullptr), nullptr);

    // One more allocation is allowed; the next fails with ERROR_NOT_ENOUGH_MEMORY.
    host::FailAllocationAfter(1);
    HLOCAL ok = LocalAlloc(LMEM_FIXED, 8);
    EXPECT_NE(ok, nullptr);
    EXPECT_EQ(LocalAlloc(LPTR, 8), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    // A request of 2^40 bytes fails outright.
    EXPECT_EQ(LocalAlloc(LPTR, SIZE_T(1) << 40), nullptr) << "beyond the process's address space";
    // Freed so TearDown finds no live memory.
    LocalFree(ok);
}

TEST_F(KernelTest, StatusCallsReadTheDevice) {
    // Set just below the 32-bit wrap; GetTickCount returns it unchanged.
    device.now = 0xFFFFFF00u;
    device.idle = 77;
    // These figures exceed 32 bits; the expectations below compare them as SIZE_T.
    device.memory = {93, 5ull << 30, 3ull << 30};  // more than 32 bits can count
    device.store = {8ull << 30, 1ull << 30};
    EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
    EXPECT_EQ(GetIdleTime(), 77u);

    MEMORYSTATUS ms;
    std::memset(&ms, 0xCC, sizeof ms);
    GlobalMemoryStatus(&ms);
    EXPECT_EQ(ms.dwLength, sizeof(MEMORYSTATUS));
    EXPECT_EQ(ms.dwMemoryLoad, 93u);
    EXPECT_EQ(ms.dwTotalPhys, SIZE_T(5ull << 30));
    EXPECT_EQ(ms.dwAvailPhys, SIZE_T(3ull << 30));
    EXPECT_EQ(ms.dwTotalPageFile, 0u);
    // Virtual memory is a fixed 32 MiB, 32u << 20, not read from the device.
    EXPECT_EQ(ms.dwTotalVirtual, SIZE_T(32u << 20));
    EXPECT_LE(ms.dwAvailVirtual, ms.dwTotalVirtual);

    STORE_INFORMATION si{};
    EXPECT_TRUE(GetStoreInformation(&si));
    // 8 GiB does not fit the 32-bit field and is expected clamped to 0xFFFFFFFF. The 1 GiB of free
    // space fits as it is.
    EXPECT_EQ(si.dwStoreSize, 0xFFFFFFFFu);  // the store record is 32-bit
    EXPECT_EQ(si.dwFreeSize, 1u << 30);
    EXPECT_FALSE(GetStoreInformation(nullptr));

    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
    // Any index other than the two screen sides answers 0.
    EXPECT_EQ(GetSystemMetrics(42), 0);
}

// Without a device of its own the platform is served by the null device: a machine with
// nothing, whose calls answer cleanly.
TEST_F(KernelTest, WithoutADeviceTheNullDeviceAnswers) {
    // Detaching leaves the null device serving every call.
    host::AttachDevice(nullptr);
    WCHAR path[MAX_PATH] = u"x";
    // 12 units, the length of "\\Vantlow.exe".
    EXPECT_EQ(GetModuleFileNameW(nullptr, path, MAX_PATH), 12u);
    EXPECT_EQ(std::u16string(path), u"\\Vantlow.exe");
    EXPECT_EQ(CreateFileW(u"a.ini", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(CreateFileW(u"UIO1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetIdleTime(), 0u);
    // Preset to 1, 1, so the zeros below show the call wrote them.
    STORE_INFORMATION si{1, 1};
    EXPECT_TRUE(GetStoreInformation(&si));
    EXPECT_EQ(si.dwStoreSize, 0u);
    EXPECT_EQ(si.dwFreeSize, 0u);
    // The screen is the shell's: without one started there is no screen to speak of.
    host::ResetHost();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 0);
}

}  // namespace
}  // namespace system_test
