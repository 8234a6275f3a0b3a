// host/session: one running copy per user and screen: named mutexes across processes over an
// abstract local socket per name, a second start mirroring the running copy's windows
// and carrying its closes there.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/unique_fd.h"
#include "host/core/wait.h"
#include "host/system/host_mutexes.h"
#include "platform/platform.h"

namespace host::session {

// One message on the local socket; every message is exactly this size.
struct WireMessage {
    static constexpr uint32_t kMagic = 0x564C5331;  // "VLS1"
    static constexpr std::size_t kTextUnits = 64;
    enum Kind : uint32_t { List = 1, Entry = 2, End = 3, Close = 4 };

    uint32_t magic = kMagic;
    uint32_t kind = 0;
    uint64_t window = 0;  // the running copy's window handle (Entry, Close)
    uint16_t class_length = 0;
    uint16_t title_length = 0;
    char16_t class_name[kTextUnits] = {};
    char16_t title[kTextUnits] = {};
};

// Whether a received message is whole and sound: its exact size, the magic, a known
// kind, text lengths within bounds.
bool IsValidMessage(const void* data, std::size_t size);

// Named mutexes shared by the processes of one user: a name is held by the copy that
// bound the abstract local socket "vantlow/<scope>/<name>", and vanishes with it, so a
// killed copy blocks nothing. A copy that finds the name held connects, mirrors the
// running copy's windows as hidden host-owned windows of the same class and title, and
// a WM_CLOSE posted to one of them is carried over the socket. The running copy serves
// its socket on the one wait, answers only peers of its own user, and closes only its
// own program windows.
class SingleInstance final : public system::MutexNamespace, public WaitSource {
public:
    // `scope` tells users, screens and separate machines' views (such as a fixture root)
    // apart; DefaultScope gives it.
    explicit SingleInstance(std::string scope);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The user's id, the root the machine is read below when it is not "/", and the
    // screen the copy shows on (screen_scope.h; empty for a copy without one, so that
    // headless copies share one scope per user).
    static std::string DefaultScope(std::string_view root, std::string_view screen = {});
    // The socket's abstract name for a mutex name (without the leading NUL).
    std::string SocketName(std::u16string_view name) const;

    bool Claim(std::u16string_view name) override;
    void Release(std::u16string_view name) override;

    void WatchDescriptors(std::vector<pollfd>& out) override;
    void DescriptorReady(int fd, short revents) override;

    // Whether this process found a running copy holding a name: it is a second start,
    // there to close that copy.
    bool FoundRunningCopy() const { return static_cast<bool>(running_copy_); }
    // Windows mirrored from the running copy, and closes refused from other users.
    std::size_t ProxyCount() const { return proxies_.size(); }
    std::size_t RefusedPeers() const { return refused_peers_; }

    // The proxy's window procedure: a close goes to the running copy.
    static LRESULT CALLBACK ProxyProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    struct Listener {
        UniqueFd fd;
        std::vector<UniqueFd> peers;
    };
    static constexpr std::size_t kMaxPeers = 8;
    static constexpr std::size_t kMaxProxies = 64;

    bool Mirror(int fd);
    void ServePeer(Listener& listener, int fd);
    void DropPeer(Listener& listener, int fd);
    void AcceptPeer(Listener& listener);
    void ForwardClose(HWND proxy);

    std::string scope_;
    uid_t uid_;
    std::map<std::u16string, Listener> listeners_;
    UniqueFd running_copy_;  // connection to the copy that holds a name
    std::map<HWND, uint64_t> proxies_;  // proxy -> the running copy's window
    std::size_t refused_peers_ = 0;
};

}  // namespace host::session
