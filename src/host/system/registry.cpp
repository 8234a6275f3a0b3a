// host/system: the registry store (DWORD values under keys of each root) and the State and
// Notification Broker calls on it. A change of a watched value queues the watcher's
// callback as host work, so it runs on the program's thread inside the message loop.
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "host/core/resources.h"
#include "host/core/text.h"
#include "host/system/host_registry.h"
#include "host/system/kernel_objects.h"

namespace host::registry {
namespace {

// Key paths are stored folded: components lower-cased (ASCII), separated by one '\',
// with no leading, trailing or doubled separators. The root key itself is "".
std::u16string FoldName(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& c : folded) c = FoldAsciiCase(c);
    return folded;
}

std::u16string FoldPath(std::u16string_view path) {
    std::u16string folded;
    std::size_t i = 0;
    while (i < path.size()) {
        if (path[i] == u'\\') {
            ++i;
            continue;
        }
        std::size_t end = path.find(u'\\', i);
        if (end == std::u16string_view::npos) end = path.size();
        if (!folded.empty()) folded += u'\\';
        folded += FoldName(path.substr(i, end - i));
        i = end;
    }
    return folded;
}

using KeyId = std::pair<uintptr_t, std::u16string>;  // root, folded path
KeyId MakeKeyId(HKEY root, std::u16string_view path) {
    return {reinterpret_cast<uintptr_t>(root), FoldPath(path)};
}

struct Key {
    std::map<std::u16string, uint32_t> values;  // by folded value name
};

std::map<KeyId, Key>& Keys() {
    static std::map<KeyId, Key> keys;
    return keys;
}

struct Notification {
    KeyId key;
    std::u16string value_name;  // folded
    REGISTRYNOTIFYCALLBACK callback = nullptr;
    DWORD user_data = 0;
    std::optional<NOTIFICATIONCONDITION> condition;
};

std::map<uintptr_t, Notification>& Notifications() {
    static std::map<uintptr_t, Notification> notifications;
    return notifications;
}

// Whether a change of a DWORD value from `before` to `after` (nothing: no value) meets a
// watcher's condition. The mask applies to the value, never to the target. A mask of 0
// makes the target a string, which no DWORD is ever compared with; string comparisons
// likewise never hold for a DWORD. A deleted value has nothing to compare, so only the
// watchers of any change hear of it.
bool ConditionMet(const std::optional<NOTIFICATIONCONDITION>& condition,
                  std::optional<uint32_t> before, std::optional<uint32_t> after) {
    if (!condition) return true;
    const NOTIFICATIONCONDITION& c = *condition;
    if (c.ctComparisonType == REG_CT_ANYCHANGE) {
        if (!after || !before || c.dwMask == 0) return true;
        return (*before & c.dwMask) != (*after & c.dwMask);
    }
    if (!after || c.dwMask == 0) return false;
    const uint32_t v = *after & c.dwMask;
    const uint32_t target = c.TargetValue.dw;
    switch (c.ctComparisonType) {
        case REG_CT_EQUAL: return v == target;
        case REG_CT_NOT_EQUAL: return v != target;
        case REG_CT_GREATER: return v > target;
        case REG_CT_GREATER_OR_EQUAL: return v >= target;
        case REG_CT_LESS: return v < target;
        case REG_CT_LESS_OR_EQUAL: return v <= target;
        default: return false;
    }
}

// Queues the callbacks of every watcher of one value. The task carries its own copy of
// the value, and looks the notification up again when it runs: a notification closed in
// the meantime is not called.
void Notify(const KeyId& key, const std::u16string& folded_name, std::optional<uint32_t> before,
            std::optional<uint32_t> after) {
    for (const auto& [id, n] : Notifications()) {
        if (n.key != key || n.value_name != folded_name) continue;
        if (!ConditionMet(n.condition, before, after)) continue;
        const uintptr_t handle = id;
        PostHostTask([handle, after] {
            auto it = Notifications().find(handle);
            if (it == Notifications().end()) return;
            const Notification n = it->second;  // the callback may close it
            uint32_t data = after.value_or(0);
            n.callback(reinterpret_cast<HREGNOTIFY>(handle), n.user_data,
                       after ? reinterpret_cast<PBYTE>(&data) : nullptr,
                       after ? UINT(sizeof data) : 0u);
        });
    }
}

void CreateKeyPath(const KeyId& id) {
    // Every parent exists too, as with a real registry.
    const std::u16string& path = id.second;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (path[i] == u'\\') Keys()[{id.first, path.substr(0, i)}];
    Keys()[id];
}

bool KeyExistsId(const KeyId& id) { return id.second.empty() || Keys().count(id) != 0; }

std::optional<uint32_t> Lookup(const KeyId& id, const std::u16string& folded_name) {
    auto key = Keys().find(id);
    if (key == Keys().end()) return std::nullopt;
    auto value = key->second.values.find(folded_name);
    if (value == key->second.values.end()) return std::nullopt;
    return value->second;
}

const bool g_registered = [] {
    RegisterResetHook([] {
        Keys().clear();
        Notifications().clear();
    });
    return true;
}();

std::u16string_view TextOrEmpty(LPCWSTR text) {
    return text ? host::system::BoundedText(text) : std::u16string_view();
}

}  // namespace

void SetDword(HKEY root, std::u16string_view key, std::u16string_view name, uint32_t value) {
    const KeyId id = MakeKeyId(root, key);
    const std::u16string folded_name = FoldName(name);
    CreateKeyPath(id);
    auto& values = Keys()[id].values;
    auto it = values.find(folded_name);
    std::optional<uint32_t> before;
    if (it != values.end()) {
        if (it->second == value) return;  // no change, no notification
        before = it->second;
        it->second = value;
    } else {
        values.emplace(folded_name, value);
    }
    Notify(id, folded_name, before, value);
}

void CreateKey(HKEY root, std::u16string_view key) { CreateKeyPath(MakeKeyId(root, key)); }

void DeleteValue(HKEY root, std::u16string_view key, std::u16string_view name) {
    const KeyId id = MakeKeyId(root, key);
    const std::u16string folded_name = FoldName(name);
    auto k = Keys().find(id);
    if (k == Keys().end()) return;
    auto it = k->second.values.find(folded_name);
    if (it == k->second.values.end()) return;
    const uint32_t before = it->second;
    k->second.values.erase(it);
    Notify(id, folded_name, before, std::nullopt);
}

void DeleteKey(HKEY root, std::u16string_view key) {
    const KeyId id = MakeKeyId(root, key);
    auto& keys = Keys();
    // The key itself and every key below it; deleting a root key empties the root.
    std::map<KeyId, Key> removed;
    for (auto it = keys.begin(); it != keys.end();) {
        const bool below = it->first.first == id.first &&
                           (id.second.empty() || it->first.second == id.second ||
                            it->first.second.starts_with(id.second + u'\\'));
        if (below) {
            removed.insert(std::move(*it));
            it = keys.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [kid, k] : removed)
        for (const auto& [name, value] : k.values) Notify(kid, name, value, std::nullopt);
}

bool KeyExists(HKEY root, std::u16string_view key) { return KeyExistsId(MakeKeyId(root, key)); }

std::optional<uint32_t> GetDword(HKEY root, std::u16string_view key, std::u16string_view name) {
    return Lookup(MakeKeyId(root, key), FoldName(name));
}

}  // namespace host::registry

HRESULT RegistryGetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD* pdwData) {
    using namespace host::registry;
    if (!hKey || !pdwData) return E_INVALIDARG;
    auto value = GetDword(hKey, TextOrEmpty(pszSubKey), TextOrEmpty(pszValueName));
    if (!value) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *pdwData = *value;
    return S_OK;
}

HRESULT RegistryNotifyCallback(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName,
                               REGISTRYNOTIFYCALLBACK pfnRegistryNotifyCallback, DWORD dwUserData,
                               NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify) {
    using namespace host::registry;
    if (phNotify) *phNotify = nullptr;
    if (!hKey || !pfnRegistryNotifyCallback || !phNotify) return E_INVALIDARG;
    const KeyId id = MakeKeyId(hKey, TextOrEmpty(pszSubKey));
    if (!KeyExistsId(id)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

    Notification n;
    n.key = id;
    n.value_name = FoldName(TextOrEmpty(pszValueName));
    n.callback = pfnRegistryNotifyCallback;
    n.user_data = dwUserData;
    if (pCondition) n.condition = *pCondition;  // the caller's record need not outlive the call
    const uintptr_t handle = host::system::NextHandleValue();
    Notifications().emplace(handle, std::move(n));
    host::CountAcquired(host::ResourceKind::Notification);
    *phNotify = reinterpret_cast<HREGNOTIFY>(handle);
    return S_OK;
}

HRESULT RegistryCloseNotification(HREGNOTIFY hNotify) {
    auto& notifications = host::registry::Notifications();
    auto it = notifications.find(reinterpret_cast<uintptr_t>(hNotify));
    if (it == notifications.end()) return E_INVALIDARG;
    notifications.erase(it);
    host::CountReleased(host::ResourceKind::Notification);
    return S_OK;
}
