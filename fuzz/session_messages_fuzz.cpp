// fuzz: what a peer sends over the session's local socket. In the running copy's part, a
// peer's datagrams are served on the one wait: it answers only with whole, sound
// messages, lists at most its own windows and never more than its bound, and a bad
// datagram ends the conversation. In the starting copy's part, a running copy's answers
// to the window list become at most the bounded number of mirrored windows, all gone
// again with the copy.
//
// Input: one byte choosing the part, then datagrams, each a two-byte little-endian length
// and that many bytes. A window field of 1 stands for the running copy's program window.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/core/device.h"
#include "host/core/unique_fd.h"
#include "host/core/wait.h"
#include "host/session/single_instance.h"
#include "host/wm/window_manager.h"
#include "platform/platform.h"

namespace {

using host::UniqueFd;
using host::session::SingleInstance;
using host::session::WireMessage;

constexpr char16_t kName[] = u"Vantlow_Mutex";
constexpr std::size_t kMaxProxies = 64;

std::vector<std::string> Datagrams(std::string_view rest) {
    std::vector<std::string> datagrams;
    while (rest.size() >= 2 && datagrams.size() < 64) {
        std::size_t length = static_cast<uint8_t>(rest[0]) | static_cast<std::size_t>(static_cast<uint8_t>(rest[1])) << 8;
        rest.remove_prefix(2);
        if (length > rest.size()) length = rest.size();
        datagrams.emplace_back(rest.substr(0, length));
        rest.remove_prefix(length);
    }
    return datagrams;
}

socklen_t Address(const std::string& name, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// The running copy: this process, with one program window, serving its name on the wait.
struct RunningCopy {
    host::NullDevice device;
    std::unique_ptr<SingleInstance> instance;
    HWND window = nullptr;

    RunningCopy() {
        host::AttachDevice(&device);
        instance = std::make_unique<SingleInstance>("fuzz-" + std::to_string(::getpid()));
        host::AddWaitSource(instance.get());
        if (!instance->Claim(kName)) __builtin_trap();
        alignas(4) BYTE bytes[36] = {};
        const DWORD style = WS_POPUP;
        std::memcpy(bytes, &style, 4);
        window = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes), nullptr, nullptr, 0);
        SetWindowTextW(window, u"Vantlow");
    }
};

RunningCopy& Running() {
    static RunningCopy running;
    return running;
}

void ServeDatagrams(const std::vector<std::string>& datagrams) {
    RunningCopy& running = Running();
    sockaddr_un address;
    const socklen_t length = Address(running.instance->SocketName(kName), address);
    UniqueFd peer(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!peer || ::connect(peer.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) __builtin_trap();
    for (std::string datagram : datagrams) {
        if (datagram.size() == sizeof(WireMessage)) {
            uint64_t window;
            std::memcpy(&window, datagram.data() + offsetof(WireMessage, window), sizeof window);
            if (window == 1) {
                window = reinterpret_cast<uintptr_t>(running.window);
                std::memcpy(datagram.data() + offsetof(WireMessage, window), &window, sizeof window);
            }
        }
        if (::send(peer.get(), datagram.data(), datagram.size(), MSG_NOSIGNAL) < 0) break;
    }
    // One round accepts; each further one serves one datagram, or drops the peer.
    for (std::size_t round = 0; round < datagrams.size() + 2; ++round) host::WaitForWork(uint64_t{0});

    std::size_t entries = 0;
    unsigned char answer[sizeof(WireMessage) + 1];
    ssize_t got;
    while ((got = ::recv(peer.get(), answer, sizeof answer, MSG_DONTWAIT)) > 0) {
        if (!host::session::IsValidMessage(answer, static_cast<std::size_t>(got))) __builtin_trap();
        WireMessage message;
        std::memcpy(&message, answer, sizeof message);
        if (message.kind == WireMessage::Entry) {
            if (message.window != reinterpret_cast<uintptr_t>(running.window)) __builtin_trap();
            if (++entries > kMaxProxies) __builtin_trap();
        } else if (message.kind == WireMessage::End) {
            entries = 0;
        } else {
            __builtin_trap();  // the running copy only answers
        }
    }
    peer.reset();
    host::WaitForWork(uint64_t{0});  // the running copy hears the hang-up and lets the peer go
    // Closes asked for are posted to the program window; take them off the queue.
    MSG message;
    while (host::wm::PendingMessageCount() > 0 && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_CLOSE && message.hwnd != running.window) __builtin_trap();
    }
}

void MirrorAnswers(const std::vector<std::string>& datagrams) {
    host::NullDevice device;
    host::AttachDevice(&device);
    const std::size_t windows_before = host::wm::WindowTree().size();
    const std::string scope = "fuzz-mirror-" + std::to_string(::getpid());
    {
        // The "running copy" is this thread, answering whatever the input says.
        SingleInstance starting(scope);
        sockaddr_un address;
        const socklen_t length = Address(starting.SocketName(kName), address);
        UniqueFd listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        if (!listener || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener.get(), 1) != 0)
            __builtin_trap();
        std::thread answering([&] {
            UniqueFd peer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!peer) return;
            char request[sizeof(WireMessage) + 1];
            if (::recv(peer.get(), request, sizeof request, 0) <= 0) return;
            for (const std::string& datagram : datagrams)
                if (::send(peer.get(), datagram.data(), datagram.size(), MSG_NOSIGNAL) < 0) break;
            // Hanging up ends the starting copy's wait for more.
        });
        const bool claimed = starting.Claim(kName);
        answering.join();
        if (claimed) __builtin_trap();  // the name is held: the starting copy does not get it
        if (starting.ProxyCount() > kMaxProxies) __builtin_trap();
        if (host::wm::WindowTree().size() != windows_before + starting.ProxyCount()) __builtin_trap();
    }
    if (host::wm::WindowTree().size() != windows_before) __builtin_trap();  // the mirrors go with the copy
    host::AttachDevice(&Running().device);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Running();
    const std::vector<std::string> datagrams =
        Datagrams(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    if (data[0] & 1) MirrorAnswers(datagrams);
    else ServeDatagrams(datagrams);
    return 0;
}
