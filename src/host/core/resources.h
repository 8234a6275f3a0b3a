// host/core: accounting of every live platform resource, so that a leak is visible,
// plus the queue of host work that runs on the program's thread inside the message loop
// and the hooks that reset host state between tests.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace host {

enum class ResourceKind {
    Window,        // windows created by the program (host-owned windows are not counted)
    GdiObject,     // pens, bitmaps and other objects of DeleteObject
    MemoryDC,      // surfaces of CreateCompatibleDC
    WindowDC,      // contexts of GetDC not yet released
    Timer,         // running SetTimer timers
    Handle,        // kernel handles: mutexes, files, devices
    Notification,  // registry notifications
    Memory,        // LocalAlloc blocks
    Icon,          // icons of CreateIconIndirect
    Menu,          // menus of CreatePopupMenu
    Count_
};

// Name used in leak reports: "window", "gdi-object", "memory-dc", "window-dc",
// "timer", "handle", "notification", "memory", "icon", "menu".
const char* ResourceKindName(ResourceKind kind);

void CountAcquired(ResourceKind kind);
void CountReleased(ResourceKind kind);
std::size_t LiveCount(ResourceKind kind);

struct Leak {
    ResourceKind kind;
    std::size_t count;
};
// Every kind with live resources, in the order of ResourceKind.
std::vector<Leak> Leaks();

// Work that must run on the program's thread from inside the message loop (registry
// notification callbacks, for example). GetMessageW runs queued work before it looks
// at the message queue.
void PostHostTask(std::function<void()> task);
// Runs every queued task, including tasks queued while running; returns how many ran.
std::size_t RunHostTasks();
bool HasHostTasks();

// Allocation fault injection for tests: after `n` more successful LocalAlloc calls, the
// next one fails (returns null). A negative value turns injection off.
void FailAllocationAfter(long n);
// True when the allocation about to happen must fail; consumes one step.
bool ShouldFailAllocation();

// Each host subsystem registers how to drop all its state; ResetHost runs them all and
// zeroes the counters. Tests call it between cases; it never runs while a program does.
void RegisterResetHook(std::function<void()> hook);
void ResetHost();

}  // namespace host
