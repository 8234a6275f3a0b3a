// tests/host: the registry store, RegistryGetDWORD and the notification callbacks that run
// as host work inside the message loop.
#include <cstring>
#include <optional>

#include "system_fixture.h"
#include "host/system/host_registry.h"

namespace system_test {
namespace {

namespace reg = host::registry;

// Key used by most tests below; its levels are separated by backslashes.
const std::u16string kModem = u"System\\State\\Connections\\Modem";

// One callback invocation as Record saw it. value holds the first four bytes of the data, or
// nothing when the data pointer was null.
struct Call {
    HREGNOTIFY handle;
    DWORD user;
    std::optional<uint32_t> value;  // nothing: called with a null pointer
    UINT size;
};
// The callback is a plain function with only a DWORD of context, so calls are collected in a
// global. SetUp clears it for each test.
std::vector<Call> g_calls;
// When set, the next Record call closes this handle from inside a callback and then clears it, so
// the close happens once.
HREGNOTIFY g_close_on_call = nullptr;

// Copies the data with memcpy, so no alignment of the pointer is assumed. It reads four bytes
// whenever data is non-null.
void Record(HREGNOTIFY handle, DWORD user, const PBYTE data, const UINT size) {
    std::optional<uint32_t> value;
    if (data) {
        uint32_t v;
        std::memcpy(&v, data, sizeof v);
        value = v;
    }
    g_calls.push_back({handle, user, value, size});
    // Closing another notification from within a callback checks that its already-queued call is
    // then skipped.
    if (g_close_on_call) {
        EXPECT_EQ(RegistryCloseNotification(g_close_on_call), S_OK);
        g_close_on_call = nullptr;
    }
}

class RegistryTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        g_calls.clear();
        g_close_on_call = nullptr;
    }
    // Registers Record on the value "Count" under an HKLM key. A null condition means every
    // change. EXPECT_EQ is used because gtest's ASSERT macros need a void-returning function.
    HREGNOTIFY Watch(const WCHAR* key, DWORD user, NOTIFICATIONCONDITION* condition = nullptr) {
        HREGNOTIFY h = nullptr;
        EXPECT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, key, u"Count", Record, user, condition, &h),
                  S_OK);
        return h;
    }
};

TEST_F(RegistryTest, GetDwordFindsValuesIgnoringCase) {
    // Stored under this spelling and read back below with different letter case in both the key
    // and the value name.
    reg::SetDword(HKEY_LOCAL_MACHINE, kModem, u"Count", 2);
    DWORD value = 99;
    EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"system\\STATE\\connections\\modem", u"COUNT", &value),
              S_OK);
    EXPECT_EQ(value, 2u);

    const HRESULT not_found = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    value = 99;
    EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, kModem.c_str(), u"Other", &value), not_found);
    EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"System\\Nope", u"Count", &value), not_found);
    // The same path under HKCU was never written, so lookup stays within one root.
    EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, kModem.c_str(), u"Count", &value), not_found)
        << "each root has its own keys";
    EXPECT_EQ(value, 99u) << "a failed read leaves the output alone";
    // A null output pointer is an argument error, not a lookup failure.
    EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, kModem.c_str(), u"Count", nullptr), E_INVALIDARG);
}

TEST_F(RegistryTest, KeysHaveParentsAndDeleteWithTheirSubkeys) {
    // Leading, trailing and doubled backslashes are expected to name the same key as the clean
    // path. Every parent is created along the way.
    reg::SetDword(HKEY_CURRENT_USER, u"\\Software\\\\Sharp\\ShPhoneLib\\", u"RFStrength", 3);
    EXPECT_TRUE(reg::KeyExists(HKEY_CURRENT_USER, u"software"));
    EXPECT_TRUE(reg::KeyExists(HKEY_CURRENT_USER, u"Software\\Sharp\\ShPhoneLib"));
    EXPECT_EQ(reg::GetDword(HKEY_CURRENT_USER, u"SOFTWARE\\SHARP\\SHPHONELIB", u"rfstrength"), 3u);
    // "Sharpened" starts with "Sharp" but is a sibling. Deleting "Software\\Sharp" must match
    // whole path levels, not a text prefix.
    reg::CreateKey(HKEY_CURRENT_USER, u"Software\\Sharpened");
    reg::DeleteKey(HKEY_CURRENT_USER, u"Software\\Sharp");
    EXPECT_FALSE(reg::KeyExists(HKEY_CURRENT_USER, u"Software\\Sharp\\ShPhoneLib"));
    EXPECT_FALSE(reg::KeyExists(HKEY_CURRENT_USER, u"Software\\Sharp"));
    EXPECT_TRUE(reg::KeyExists(HKEY_CURRENT_USER, u"Software\\Sharpened")) << "only true subkeys go";
    EXPECT_TRUE(reg::KeyExists(HKEY_CURRENT_USER, u"Software"));
}

TEST_F(RegistryTest, NotificationOnlyOnAnExistingKey) {
    // Preset to non-null, so the check below shows that a failed registration writes nullptr.
    HREGNOTIFY h = reinterpret_cast<HREGNOTIFY>(uintptr_t(1));
    EXPECT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, kModem.c_str(), u"Count", Record, 0, nullptr, &h),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(h, nullptr);
    // A refused registration leaves no notification resource behind.
    EXPECT_EQ(host::LiveCount(host::ResourceKind::Notification), 0u);
    EXPECT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, nullptr, u"Count", nullptr, 0, nullptr, &h),
              E_INVALIDARG);

    // The key exists while "Count" does not, and that is enough to register.
    reg::CreateKey(HKEY_LOCAL_MACHINE, kModem);  // the value itself need not exist yet
    h = Watch(kModem.c_str(), 5);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(host::LiveCount(host::ResourceKind::Notification), 1u);
    EXPECT_EQ(RegistryCloseNotification(h), S_OK);
    // A handle already closed, and a null one, are both E_INVALIDARG.
    EXPECT_EQ(RegistryCloseNotification(h), E_INVALIDARG);
    EXPECT_EQ(RegistryCloseNotification(nullptr), E_INVALIDARG);
}

TEST_F(RegistryTest, ChangesQueueCallbacksThatRunInTheLoop) {
    reg::CreateKey(HKEY_LOCAL_MACHINE, kModem);
    HREGNOTIFY h = Watch(kModem.c_str(), 0x1234);

    // SetDword only queues the callback. RunHostTasks then runs it and returns the number of tasks
    // it ran, 1 here.
    reg::SetDword(HKEY_LOCAL_MACHINE, kModem, u"Count", 1);  // created
    EXPECT_TRUE(g_calls.empty()) << "callbacks run on the program's thread, not in the setter";
    EXPECT_EQ(host::RunHostTasks(), 1u);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].handle, h);
    EXPECT_EQ(g_calls[0].user, 0x1234u);
    EXPECT_EQ(g_calls[0].value, 1u);
    // 4 is the size of the DWORD passed.
    EXPECT_EQ(g_calls[0].size, 4u);

    // Same value under another spelling of the name is no change, so nothing is queued.
    reg::SetDword(HKEY_LOCAL_MACHINE, kModem, u"COUNT", 1);  // same value
    EXPECT_FALSE(host::HasHostTasks());

    // Each of these changes queues its own call with its own value: 2, 3, deletion, 4, and the
    // parent's deletion. Unwatched "Other" adds none, giving six calls in all.
    reg::SetDword(HKEY_LOCAL_MACHINE, kModem, u"Count", 2);
    reg::SetDword(HKEY_LOCAL_MACHINE, kModem, u"Count", 3);
    reg::DeleteValue(HKEY_LOCAL_MACHINE, kModem, u"Count");
    reg::SetDword(HKEY_LOCAL_MACHINE, kModem, u"Count", 4);
    // Removing System\\State takes Modem and its Count with it, which reaches the watcher as a
    // deletion.
    reg::DeleteKey(HKEY_LOCAL_MACHINE, u"System\\State");
    reg::SetDword(HKEY_LOCAL_MACHINE, kModem, u"Other", 9);  // another value: not watched
    host::RunHostTasks();
    ASSERT_EQ(g_calls.size(), 6u);
    EXPECT_EQ(g_calls[1].value, 2u) << "each change carries its own value";
    EXPECT_EQ(g_calls[2].value, 3u);
    EXPECT_EQ(g_calls[3].value, std::nullopt);
    EXPECT_EQ(g_calls[3].size, 0u);
    EXPECT_EQ(g_calls[4].value, 4u);
    EXPECT_EQ(g_calls[5].value, std::nullopt) << "deleting a parent key deletes the value";
    EXPECT_EQ(RegistryCloseNotification(h), S_OK);
}

TEST_F(RegistryTest, ClosedNotificationsAreNotCalled) {
    // "Count" exists before the watches, so the write below is a change for all three.
    reg::SetDword(HKEY_LOCAL_MACHINE, kModem, u"Count", 0);
    HREGNOTIFY first = Watch(kModem.c_str(), 1);
    HREGNOTIFY second = Watch(kModem.c_str(), 2);
    HREGNOTIFY third = Watch(kModem.c_str(), 3);

    reg::SetDword(HKEY_LOCAL_MACHINE, kModem, u"Count", 1);
    // The write at the line above queued a task for second. Closing it now must keep that task
    // from calling.
    EXPECT_EQ(RegistryCloseNotification(second), S_OK);  // queued, then closed before it runs
    // first's callback runs first and closes third, whose task is already queued, so only user 1
    // is called.
    g_close_on_call = third;                               // closed by the first callback
    host::RunHostTasks();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].user, 1u);

    EXPECT_EQ(RegistryCloseNotification(first), S_OK);
    reg::SetDword(HKEY_LOCAL_MACHINE, kModem, u"Count", 2);
    // With every watch closed, a change queues no work at all.
    EXPECT_FALSE(host::HasHostTasks());
}

TEST_F(RegistryTest, ConditionFiltersOnTheMaskedValue) {
    reg::SetDword(HKEY_LOCAL_MACHINE, kModem, u"Count", 0);
    NOTIFICATIONCONDITION equal{};
    equal.ctComparisonType = REG_CT_EQUAL;
    // Calls when Count & 0xFF equals 2.
    equal.dwMask = 0xFF;
    equal.TargetValue.dw = 2;
    NOTIFICATIONCONDITION low_bit{};
    low_bit.ctComparisonType = REG_CT_ANYCHANGE;
    // Calls when the masked value, bit 0 only, changes.
    low_bit.dwMask = 1;
    HREGNOTIFY a = Watch(kModem.c_str(), 1, &equal);
    HREGNOTIFY b = Watch(kModem.c_str(), 2, &low_bit);
    for (uint32_t v : {1u, 3u, 0x102u, 4u}) {
        reg::SetDword(HKEY_LOCAL_MACHINE, kModem, u"Count", v);
        host::RunHostTasks();
    }
    std::vector<std::pair<DWORD, uint32_t>> got;
    // Count is never deleted here, so every call carries a value to dereference.
    for (const Call& c : g_calls) got.emplace_back(c.user, *c.value);
    // 0->1 flips the low bit; 1->3 does not; 0x102 equals 2 under the mask and clears the
    // low bit; 0x102->4 does neither.
    const std::vector<std::pair<DWORD, uint32_t>> want = {{2, 1}, {1, 0x102}, {2, 0x102}};
    EXPECT_EQ(got, want);
    RegistryCloseNotification(a);
    RegistryCloseNotification(b);
}

}  // namespace
}  // namespace system_test
