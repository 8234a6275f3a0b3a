// host/core: the one wait of the message loop. When the program has nothing to handle,
// GetMessageW sleeps here until the next timer is due or a descriptor of the device, of
// the view or of another registered source has an event, all in one poll().
#pragma once

#include <poll.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace host {

// Something that owns descriptors the wait must watch (a netlink socket, a terminal, an
// X connection, a local socket). The device and the view are sources of their own;
// other host parts register with AddWaitSource.
class WaitSource {
public:
    virtual ~WaitSource() = default;
    // Appends the descriptors to watch, each with the poll() events wanted. Asked before
    // every wait, so a source may change its set at any time.
    virtual void WatchDescriptors(std::vector<pollfd>& out) { (void)out; }
    // Runs on the program's thread after poll() reported `revents` on one of the
    // descriptors this source appended. It may post messages, answer message boxes,
    // change the screen size or queue host tasks; the loop looks again afterwards.
    virtual void DescriptorReady(int fd, short revents) {
        (void)fd;
        (void)revents;
    }
    // Runs on the program's thread right before every wait, after the program has handled
    // all it had: a view presents what was painted since the last wait (once, whatever
    // number of windows changed), a device drops what it kept for this wake only.
    virtual void BeforeWait() {}
};

// Sources besides the current device and view. A source is removed before it dies.
void AddWaitSource(WaitSource* source);
void RemoveWaitSource(WaitSource* source);

// A source added for this object's life, removed when it ends; made after the source, it
// ends before it.
class WaitSourceAttachment {
public:
    explicit WaitSourceAttachment(WaitSource& source) : source_(source) { AddWaitSource(&source_); }
    ~WaitSourceAttachment() { RemoveWaitSource(&source_); }
    WaitSourceAttachment(const WaitSourceAttachment&) = delete;
    WaitSourceAttachment& operator=(const WaitSourceAttachment&) = delete;

private:
    WaitSource& source_;
};

// Called by the message loop when nothing is ready. `next_timer_in` is the time to the
// earliest timer (none when no timer runs). Every source's BeforeWait runs first. A
// device with a virtual clock lets time pass in Device::Idle; otherwise this blocks in
// poll() on every source's descriptors with the timer as time-out, then hands out the
// events. Returns false when nothing could
// ever wake it (no timer, no descriptor, no device); the loop then ends.
bool WaitForWork(std::optional<uint64_t> next_timer_in);

// Runs every source's BeforeWait, then hands out the events its descriptors already have,
// without waiting, once the loop has handled messages for kOverdueBeforeWaitMs of real time
// without a wait: a program that always has messages to handle, and so never waits, still
// presents what it paints and still reads the user's input. GetMessageW calls it each time
// it looks for a message.
constexpr uint64_t kOverdueBeforeWaitMs = 50;
void RunBeforeWaitIfOverdue();

}  // namespace host
