// host/session: one running copy per user and screen, over an abstract local socket.
#include "host/session/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/wm/window_manager.h"

namespace host::session {
namespace {

// How long a starting copy waits for the running one's answers.
constexpr int kAnswerTimeoutMs = 2000;

// ProxyProcedure is a plain window procedure with no object to hand, so it reaches the instance
// through this pointer, which the constructor sets and the destructor clears.
SingleInstance* g_instance = nullptr;

// Space, '/', controls and anything past ASCII become '%' and four hex digits: u"a b" gives
// "a%0020b".
void AppendEscaped(std::string& out, std::u16string_view text) {
    for (char16_t unit : text) {
        // The name only tells sockets apart: ASCII stays, anything else becomes hex.
        if (unit > 0x20 && unit < 0x7F && unit != '/') {
            out += static_cast<char>(unit);
        } else {
            char hex[8];
            // Eight bytes hold '%', four hex digits for any char16_t and the terminator.
            std::snprintf(hex, sizeof hex, "%%%04X", static_cast<unsigned>(unit));
            out += hex;
        }
    }
}

// Depends only on the text's bytes, so two processes hashing one name reach the same address.
uint64_t Fnv1a(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

// sockaddr_un for an abstract name; names too long for the address are hashed.
socklen_t AbstractAddress(const std::string& name, sockaddr_un& address) {
    // The memset leaves sun_path[0] zero, which marks the name as abstract.
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::string bytes = name;
    // Room is sun_path less its leading zero byte; longer names become the fixed prefix and
    // sixteen hex digits.
    const std::size_t room = sizeof address.sun_path - 1;
    if (bytes.size() > room) {
        char hashed[40];
        std::snprintf(hashed, sizeof hashed, "vantlow/#%016llx", static_cast<unsigned long long>(Fnv1a(name)));
        bytes = hashed;
    }
    std::memcpy(address.sun_path + 1, bytes.data(), bytes.size());
    // The length counts only the bytes used, so for a 20-byte name it is offsetof + 21 and unused
    // zeros are not part of the name.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + bytes.size());
}

bool SendWire(int fd, const WireMessage& message) {
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into an error, not SIGPIPE; MSG_DONTWAIT fails on a
        // full buffer instead of waiting, and any short count is false.
        const ssize_t n = ::send(fd, &message, sizeof message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(sizeof message);
    }
}

// One message within the time-out; false on a time-out, an error, an end or a bad message.
bool ReceiveWire(int fd, WireMessage& message, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&p, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        break;
    }
    // The spare byte lets a longer record read as sizeof + 1, which IsValidMessage then refuses.
    unsigned char buffer[sizeof(WireMessage) + 1];
    ssize_t n;
    do n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n <= 0 || !IsValidMessage(buffer, static_cast<std::size_t>(n))) return false;
    std::memcpy(&message, buffer, sizeof message);
    return true;
}

uid_t PeerUid(int fd, bool& known) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // Without credentials `known` is false and the zeroed uid 0 comes back, so callers check
    // `known` too.
    known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && size == sizeof credentials;
    return credentials.uid;
}

void CopyText(std::u16string_view text, char16_t* out, uint16_t& length) {
    // Longer text is cut to kTextUnits and `length` records what was copied.
    const std::size_t n = std::min(text.size(), WireMessage::kTextUnits);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out);
    length = static_cast<uint16_t>(n);
}

}  // namespace

bool IsValidMessage(const void* data, std::size_t size) {
    if (size != sizeof(WireMessage)) return false;
    WireMessage message;
    // Copied into a local so the bytes are never read through a misaligned WireMessage pointer.
    std::memcpy(&message, data, sizeof message);
    if (message.magic != WireMessage::kMagic) return false;
    if (message.kind < WireMessage::List || message.kind > WireMessage::Close) return false;
    // Lengths within the arrays let receivers build strings from them without reading past the
    // message.
    return message.class_length <= WireMessage::kTextUnits && message.title_length <= WireMessage::kTextUnits;
}

SingleInstance::SingleInstance(std::string scope) : scope_(std::move(scope)), uid_(::getuid()) {
    g_instance = this;
}

SingleInstance::~SingleInstance() {
    // Proxy windows go first, then listeners and the link to a running copy close through
    // UniqueFd.
    for (auto& [proxy, remote] : proxies_) {
        (void)remote;
        DestroyWindow(proxy);
    }
    proxies_.clear();
    listeners_.clear();
    running_copy_.reset();
    // Cleared only when it still points here, so a newer instance stays reachable.
    if (g_instance == this) g_instance = nullptr;
}

std::string SingleInstance::DefaultScope(std::string_view root, std::string_view screen) {
    // For uid 1000, root "/" and screen "x11/:0.0" the result is "1000/x11/:0.0"; another root
    // adds '@' and its hash after the uid.
    std::string scope = std::to_string(::getuid());
    if (!root.empty() && root != "/") {
        char hashed[24];
        std::snprintf(hashed, sizeof hashed, "@%016llx", static_cast<unsigned long long>(Fnv1a(root)));
        scope += hashed;
    }
    if (!screen.empty()) {
        // The mutex name after it holds no '/', so the screen's own ones are unambiguous.
        scope += '/';
        for (const char c : screen) {
            const auto byte = static_cast<unsigned char>(c);
            // '%' is escaped too, so an escape never reads the same as a literal.
            if (byte > 0x20 && byte < 0x7F && byte != '%') {
                scope += c;
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", byte);
                scope += hex;
            }
        }
    }
    return scope;
}

std::string SingleInstance::SocketName(std::u16string_view name) const {
    // Scope "1000" and name u"app" give "vantlow/1000/app".
    std::string socket_name = "vantlow/" + scope_ + "/";
    AppendEscaped(socket_name, name);
    return socket_name;
}

// True lets this process go on as the name's owner; false means a copy of the same user answered,
// or the name is held but could not be reached.
bool SingleInstance::Claim(std::u16string_view name) {
    sockaddr_un address;
    const socklen_t length = AbstractAddress(SocketName(name), address);
    // SOCK_SEQPACKET keeps each WireMessage one record; non-blocking so accepting on the wait
    // never stalls.
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return true;  // no sockets: this process sees its own names only
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd.get(), 8) == 0) {
        listeners_[std::u16string(name)].fd = std::move(fd);
        return true;
    }
    // Saved before the close, which may change errno.
    const int bind_error = errno;
    fd.reset();
    // Only EADDRINUSE means another process holds the name; any other failure lets this copy run.
    if (bind_error != EADDRINUSE) return true;

    // Another process holds the name: reach it and mirror its windows.
    UniqueFd peer(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!peer) return false;
    // A running copy that is stopped must not hold this one up for ever.
    const timeval limit{kAnswerTimeoutMs / 1000, (kAnswerTimeoutMs % 1000) * 1000};
    ::setsockopt(peer.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // Blocking socket, so connect and the sends below wait at most the SO_SNDTIMEO limit.
    if (::connect(peer.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) return false;
    bool known = false;
    if (PeerUid(peer.get(), known) != uid_ || !known) {
        // Another user sits on this user's name (any local user may bind any abstract
        // name): it gets nothing from us, and it does not keep this copy from running.
        std::fprintf(stderr, "vantlow: another user holds this user's single-instance socket; running anyway\n");
        return true;
    }
    // Kept so ForwardClose can later send Close over it; Mirror's result does not change the
    // answer.
    running_copy_ = std::move(peer);
    Mirror(running_copy_.get());
    return false;
}

bool SingleInstance::Mirror(int fd) {
    WireMessage request;
    request.kind = WireMessage::List;
    if (!SendWire(fd, request)) return false;
    // kMaxProxies + 1 rounds, so an End right after the last allowed Entry is still read and one
    // Entry more fails.
    for (std::size_t count = 0; count <= kMaxProxies; ++count) {
        WireMessage answer;
        if (!ReceiveWire(fd, answer, kAnswerTimeoutMs)) return false;
        if (answer.kind == WireMessage::End) return true;
        if (answer.kind != WireMessage::Entry || count == kMaxProxies) return false;
        const std::u16string class_name(answer.class_name, answer.class_length);
        const std::u16string title(answer.title, answer.title_length);
        HWND proxy = wm::CreateHostWindow(class_name, title, WS_POPUP, 0, 0, 0, 0, 0, nullptr,
                                          &SingleInstance::ProxyProcedure);
        // Each proxy is a zero-size WS_POPUP window carrying the remote class and title, mapped to
        // the remote handle; one that cannot be made is skipped.
        if (proxy) proxies_[proxy] = answer.window;
    }
    return false;
}

void SingleInstance::Release(std::u16string_view name) {
    auto it = listeners_.find(std::u16string(name));
    // Erasing the Listener closes its socket and every accepted peer it holds.
    if (it != listeners_.end()) listeners_.erase(it);  // closes its socket and its peers
}

void SingleInstance::WatchDescriptors(std::vector<pollfd>& out) {
    for (const auto& [name, listener] : listeners_) {
        (void)name;
        out.push_back({listener.fd.get(), POLLIN, 0});
        for (const UniqueFd& peer : listener.peers) out.push_back({peer.get(), POLLIN, 0});
    }
}

void SingleInstance::DescriptorReady(int fd, short revents) {
    // Returns at the first match, because AcceptPeer and DropPeer change the containers being
    // walked.
    for (auto& [name, listener] : listeners_) {
        (void)name;
        if (fd == listener.fd.get()) {
            AcceptPeer(listener);
            return;
        }
        if (std::any_of(listener.peers.begin(), listener.peers.end(),
                        [fd](const UniqueFd& peer) { return peer.get() == fd; })) {
            // Hang-up or error without input drops the peer; with input, ServePeer learns of an
            // end from recv.
            if (revents & POLLIN)
                ServePeer(listener, fd);
            else
                DropPeer(listener, fd);
            return;
        }
    }
}

void SingleInstance::AcceptPeer(Listener& listener) {
    UniqueFd peer(::accept4(listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!peer) return;
    bool known = false;
    const uid_t uid = PeerUid(peer.get(), known);
    // Refused peers close as `peer` leaves scope; only a known other uid is counted in
    // refused_peers_.
    if (!known || uid != uid_ || listener.peers.size() >= kMaxPeers) {
        if (known && uid != uid_) ++refused_peers_;
        return;
    }
    listener.peers.push_back(std::move(peer));
}

void SingleInstance::DropPeer(Listener& listener, int fd) {
    std::erase_if(listener.peers, [fd](const UniqueFd& peer) { return peer.get() == fd; });
}

void SingleInstance::ServePeer(Listener& listener, int fd) {
    unsigned char buffer[sizeof(WireMessage) + 1];
    ssize_t n;
    do n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    // Nothing to read yet keeps the peer.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // An end, an error or anything unsound ends the conversation.
    if (n <= 0 || !IsValidMessage(buffer, static_cast<std::size_t>(n))) {
        DropPeer(listener, fd);
        return;
    }
    WireMessage request;
    std::memcpy(&request, buffer, sizeof request);
    // One Entry for each window the host does not own, at most kMaxProxies, then End.
    if (request.kind == WireMessage::List) {
        bool sent = true;
        std::size_t count = 0;
        for (const wm::WindowInfo& info : wm::WindowTree()) {
            if (info.host_owned || count == kMaxProxies) continue;
            WireMessage entry;
            entry.kind = WireMessage::Entry;
            entry.window = reinterpret_cast<uintptr_t>(info.handle);
            CopyText(info.class_name, entry.class_name, entry.class_length);
            CopyText(info.title, entry.title, entry.title_length);
            // After a failed send the short-circuit skips the rest, and the peer is dropped once
            // the loop ends.
            sent = sent && SendWire(fd, entry);
            ++count;
        }
        WireMessage end;
        end.kind = WireMessage::End;
        if (!sent || !SendWire(fd, end)) DropPeer(listener, fd);
        return;
    }
    if (request.kind == WireMessage::Close) {
        // Only one of the program's own live windows: a handle is not trusted otherwise.
        for (const wm::WindowInfo& info : wm::WindowTree()) {
            if (!info.host_owned && reinterpret_cast<uintptr_t>(info.handle) == request.window) {
                // Posted rather than sent, so the window handles WM_CLOSE on its own message loop
                // after this returns.
                PostMessageW(info.handle, WM_CLOSE, 0, 0);
                break;
            }
        }
        return;
    }
    // Entry and End from a peer end its conversation.
    DropPeer(listener, fd);  // answers are not requests
}

void SingleInstance::ForwardClose(HWND proxy) {
    auto it = proxies_.find(proxy);
    // Windows not made by Mirror, or no running copy, send nothing; the send's result is not
    // checked.
    if (it == proxies_.end() || !running_copy_) return;
    WireMessage close;
    close.kind = WireMessage::Close;
    close.window = it->second;
    SendWire(running_copy_.get(), close);
}

LRESULT CALLBACK SingleInstance::ProxyProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        if (g_instance) g_instance->ForwardClose(window);
        // Returning 0 keeps DefWindowProcW from destroying the proxy; only the running copy's
        // window is asked to close.
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace host::session
