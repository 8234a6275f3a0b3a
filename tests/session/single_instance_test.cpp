// tests/session: the running copy's local socket: message checks, what a peer of the
// same user may ask (the window list, a close of one of the program's own windows), and
// that a peer of another user is refused.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "host/core/device.h"
#include "host/core/resources.h"
#include "host/session/single_instance.h"
#include "host/wm/window_manager.h"
#include "platform/platform.h"

namespace {

using host::session::SingleInstance;
using host::session::WireMessage;

// A message is valid only at exactly sizeof(WireMessage) bytes, with the magic, a known kind and a
// class name of at most 64 units, as the 64 and 65 cases show.
TEST(SessionWire, OnlyWholeKnownMessagesWithBoundedTextAreValid) {
    struct Case { const char* name; std::size_t size; uint32_t magic; uint32_t kind; uint16_t class_length; bool valid; };
    const Case cases[] = {
        {"a list request", sizeof(WireMessage), WireMessage::kMagic, WireMessage::List, 0, true},
        {"a close", sizeof(WireMessage), WireMessage::kMagic, WireMessage::Close, 64, true},
        {"short", sizeof(WireMessage) - 1, WireMessage::kMagic, WireMessage::Close, 0, false},
        {"long", sizeof(WireMessage) + 1, WireMessage::kMagic, WireMessage::Close, 0, false},
        {"empty", 0, WireMessage::kMagic, WireMessage::Close, 0, false},
        {"wrong magic", sizeof(WireMessage), 0x12345678, WireMessage::Close, 0, false},
        {"kind 0", sizeof(WireMessage), WireMessage::kMagic, 0, 0, false},
        {"unknown kind", sizeof(WireMessage), WireMessage::kMagic, 5, 0, false},
        {"text too long", sizeof(WireMessage), WireMessage::kMagic, WireMessage::Entry, 65, false},
    };
    for (const Case& c : cases) {
        // One byte longer than a message, so the "long" case can pass size + 1 from memory that
        // exists; zeroed, so unset fields read as zero.
        unsigned char buffer[sizeof(WireMessage) + 1] = {};
        // Close sets only kind and window yet is accepted, so a default-constructed WireMessage
        // carries the magic and zero lengths.
        WireMessage message;
        message.magic = c.magic;
        message.kind = c.kind;
        message.class_length = c.class_length;
        std::memcpy(buffer, &message, sizeof message);
        EXPECT_EQ(host::session::IsValidMessage(buffer, c.size), c.valid) << c.name;
    }
}

// The running copy: this process, with one program window, serving its socket on the
// one wait. Peers are raw sockets, as any local process could open.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::AttachDevice(&device);
        // The pid in the scope keeps concurrent test runs from claiming the same socket name.
        scope = "test-" + std::to_string(::getpid());
        instance.emplace(scope);
        // Registering the instance makes host::WaitForWork serve its socket, which Serve relies
        // on.
        host::AddWaitSource(&*instance);
        ASSERT_TRUE(instance->Claim(u"Vantlow_Mutex"));
        // A zeroed dialog template whose first four bytes are the style; the dialog reports its
        // class as "Dialog" and takes its title afterwards.
        alignas(4) BYTE bytes[36] = {};
        const DWORD style = WS_POPUP;
        std::memcpy(bytes, &style, 4);
        window = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes), nullptr, nullptr, 0);
        ASSERT_NE(window, nullptr);
        SetWindowTextW(window, u"Vantlow");
    }
    // Undoes SetUp in reverse: the window first, then the wait source before the instance it
    // points to is destroyed.
    void TearDown() override {
        DestroyWindow(window);
        host::RemoveWaitSource(&*instance);
        instance.reset();
        host::AttachDevice(nullptr);
        host::ResetHost();
    }

    // Connects as an outside peer would, on the abstract socket name: sun_path starts with a zero
    // byte, and the length counts exactly the name with no trailing NUL. Returns -1 when no one
    // listens.
    int Connect() {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = instance->SocketName(u"Vantlow_Mutex");
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            ::close(fd);
            return -1;
        }
        // A two-second receive timeout, so a missing reply fails the recv instead of hanging the
        // test.
        timeval limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        return fd;
    }
    // Lets the running copy handle what is waiting on its socket.
    void Serve() {
        // Four 20 ms waits give the running copy a few turns to accept, read and answer.
        for (int i = 0; i < 4; ++i) host::WaitForWork(uint64_t{20});
    }
    static void Send(int fd, const void* data, std::size_t size) {
        ASSERT_EQ(::send(fd, data, size, MSG_NOSIGNAL), static_cast<ssize_t>(size));
    }
    static WireMessage Close(uint64_t window) {
        WireMessage close;
        close.kind = WireMessage::Close;
        close.window = window;
        return close;
    }
    // Drains every posted message and counts WM_CLOSE for the test window, so each call counts
    // only what arrived since the previous one.
    std::size_t ClosesPosted() {
        std::size_t closes = 0;
        MSG m;
        // Timers are off; only posted messages come back before the loop finds nothing.
        while (host::wm::PendingMessageCount() > 0 && GetMessageW(&m, nullptr, 0, 0) > 0)
            if (m.message == WM_CLOSE && m.hwnd == window) ++closes;
        return closes;
    }

    host::NullDevice device;
    std::string scope;
    std::optional<SingleInstance> instance;
    HWND window = nullptr;
};

// One peer on one connection, in order: a list, a stray close, a real close, then a malformed
// message.
TEST_F(SessionTest, APeerOfTheSameUserListsTheWindowsAndClosesOnlyAProgramWindow) {
    const int peer = Connect();
    ASSERT_GE(peer, 0);
    WireMessage list;
    list.kind = WireMessage::List;
    Send(peer, &list, sizeof list);
    Serve();
    WireMessage entry;
    // The list answer is one Entry for each program window, here just one, followed by an End
    // message.
    ASSERT_EQ(::recv(peer, &entry, sizeof entry, 0), static_cast<ssize_t>(sizeof entry));
    EXPECT_EQ(entry.kind, uint32_t{WireMessage::Entry});
    EXPECT_EQ(std::u16string(entry.title, entry.title_length), u"Vantlow");
    EXPECT_EQ(std::u16string(entry.class_name, entry.class_length), u"Dialog");
    EXPECT_EQ(entry.window, reinterpret_cast<uintptr_t>(window));
    WireMessage end;
    ASSERT_EQ(::recv(peer, &end, sizeof end, 0), static_cast<ssize_t>(sizeof end));
    EXPECT_EQ(end.kind, uint32_t{WireMessage::End});

    // A handle that is no window of the program's closes nothing.
    const WireMessage stray = Close(reinterpret_cast<uintptr_t>(window) + 4);
    Send(peer, &stray, sizeof stray);
    Serve();
    EXPECT_EQ(ClosesPosted(), 0u);

    const WireMessage close = Close(reinterpret_cast<uintptr_t>(window));
    Send(peer, &close, sizeof close);
    Serve();
    EXPECT_EQ(ClosesPosted(), 1u);

    // Anything unsound ends the conversation, and is not acted on.
    unsigned char garbage[sizeof(WireMessage) - 3];
    std::memcpy(garbage, &close, sizeof garbage);
    Send(peer, garbage, sizeof garbage);
    Serve();
    char byte;
    EXPECT_EQ(::recv(peer, &byte, 1, 0), 0);
    EXPECT_EQ(ClosesPosted(), 0u);
    ::close(peer);
}

TEST_F(SessionTest, APeerOfAnotherUserIsRefused) {
    // Only root can switch to another user in the child.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(10);
        // The child runs as uid and gid 65534, so its connection comes from another user than the
        // parent's.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int peer = Connect();
        if (peer < 0) ::_exit(4);
        const WireMessage close = Close(reinterpret_cast<uintptr_t>(window));
        // The child succeeds once the send goes through; the refusal shows only in the parent's
        // counters.
        if (::send(peer, &close, sizeof close, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof close)) ::_exit(5);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    Serve();
    // The refused peer is counted, and its close is never posted.
    EXPECT_EQ(instance->RefusedPeers(), 1u);
    EXPECT_EQ(ClosesPosted(), 0u);
}

// Another user binds this user's socket name first; Claim must still succeed, and the squatter
// must not be taken for a running copy to hand over to.
TEST(SessionSquatter, ANameHeldByAnotherUserDoesNotStopThisUsersCopy) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    const std::string scope = "squat-" + std::to_string(::getpid());
    SingleInstance probe(scope);
    const std::string name = probe.SocketName(u"Vantlow_Mutex");
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(10);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0) ::_exit(4);
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(5);
        // Holds the name until the parent is done; never answers.
        if (::read(done[0], &byte, 1) < 0) ::_exit(6);
        ::_exit(0);
    }
    char byte = 0;
    // Waits until the child is listening, so Claim meets the name already taken.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_TRUE(probe.Claim(u"Vantlow_Mutex"));
    EXPECT_EQ(probe.ProxyCount(), 0u);
    // Only now is the child let go, so it holds the name for the whole of Claim.
    ASSERT_EQ(::write(done[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST_F(SessionTest, AClaimedNameIsHeldUntilReleased) {
    // Scopes keep users (and fixture machines) apart; within one, a released name is free
    // again and no one answers on it.
    SingleInstance other(scope + "-other");
    // A second scope gets a different name, so it claims freely while the fixture's instance holds
    // its own.
    EXPECT_TRUE(other.Claim(u"Vantlow_Mutex"));
    other.Release(u"Vantlow_Mutex");
    EXPECT_TRUE(other.Claim(u"Vantlow_Mutex"));
    instance->Release(u"Vantlow_Mutex");
    // After Release no one answers on the name, so a peer cannot connect.
    EXPECT_LT(Connect(), 0);
    // The released name can be claimed again, and peers reach it once more.
    EXPECT_TRUE(instance->Claim(u"Vantlow_Mutex"));
    const int peer = Connect();
    EXPECT_GE(peer, 0);
    ::close(peer);
}

}  // namespace
