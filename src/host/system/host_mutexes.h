// host/system: named mutexes other processes can see. A live host attaches a namespace
// that spans the machine's processes; CreateMutexW asks it before it makes a name's
// first local object, and gives the name back when that object dies.
#pragma once

#include <string_view>

namespace host::system {

class MutexNamespace {
public:
    virtual ~MutexNamespace() = default;
    // Takes the name for this process; false when another process holds it (the
    // create then reports ERROR_ALREADY_EXISTS).
    virtual bool Claim(std::u16string_view name) = 0;
    // The last local handle of a claimed name was closed.
    virtual void Release(std::u16string_view name) = 0;
};

// Null: names are seen by this process only.
void AttachMutexNamespace(MutexNamespace* space);

// A namespace attached for this object's life; names are this process's own again once
// it ends.
class MutexNamespaceAttachment {
public:
    explicit MutexNamespaceAttachment(MutexNamespace& space) { AttachMutexNamespace(&space); }
    ~MutexNamespaceAttachment() { AttachMutexNamespace(nullptr); }
    MutexNamespaceAttachment(const MutexNamespaceAttachment&) = delete;
    MutexNamespaceAttachment& operator=(const MutexNamespaceAttachment&) = delete;
};

}  // namespace host::system
