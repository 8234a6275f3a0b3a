// host/core: slot tables that turn host objects into opaque, never-reused handles.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace host::detail {

// A handle packs a kind tag (top byte), a slot generation and a slot index, so a lookup
// is one bounds check and one comparison, and a handle whose object is gone (or that was
// never made here, or belongs to another kind) is recognised instead of followed.
// A slot's generation moves on whenever its object goes; a slot whose generation would
// wrap is retired, so no handle value ever comes back during a run.
template <typename T>
class HandleTable {
public:
    static_assert(sizeof(uintptr_t) == 8, "handles pack a tag, a generation and an index");

    // `spares`: how many objects of released handles are kept for reuse.
    explicit HandleTable(uint8_t tag, std::size_t spares = 0) : tag_(tag), max_spares_(spares) {}

    // Stores the object; returns 0 when no slot is left. With spares, objects of released
    // handles are kept for reuse, so handles that come and go often (a paint context on
    // every paint) cost no allocation once the table has warmed up.
    uintptr_t Add(T value) {
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            if (slots_.size() >= kMaxSlots) return 0;
            index = static_cast<uint32_t>(slots_.size());
            slots_.push_back(Slot{});
        }
        Slot& slot = slots_[index];
        if (!spares_.empty()) {
            slot.object = std::move(spares_.back());
            spares_.pop_back();
            *slot.object = std::move(value);
        } else {
            slot.object = std::make_unique<T>(std::move(value));
        }
        ++live_;
        return Encode(index, slot.generation);
    }

    T* Find(uintptr_t handle) const {
        if ((handle >> kTagShift) != tag_) return nullptr;
        const uint32_t index = static_cast<uint32_t>(handle & kIndexMask);
        const uint32_t generation = static_cast<uint32_t>(handle >> kGenerationShift);
        if (index >= slots_.size()) return nullptr;
        const Slot& slot = slots_[index];
        if (slot.generation != generation || !slot.object) return nullptr;
        return slot.object.get();
    }

    // Frees the object; the handle is dead from here on. Objects live at stable addresses
    // until removed.
    bool Remove(uintptr_t handle) {
        if (!Find(handle)) return false;
        Release(static_cast<uint32_t>(handle & kIndexMask));
        return true;
    }

    // Drops every object; handles given out so far stay dead.
    void Clear() {
        for (uint32_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].object) Release(i);
    }

    std::size_t size() const { return live_; }

    // Visits live objects in slot order. The visitor must not add or remove objects.
    template <typename F>
    void ForEach(F&& visit) const {
        for (uint32_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].object) visit(Encode(i, slots_[i].generation), *slots_[i].object);
    }

private:
    static constexpr int kTagShift = 56;
    static constexpr int kGenerationShift = 24;
    static constexpr uintptr_t kIndexMask = (uintptr_t{1} << kGenerationShift) - 1;
    static constexpr std::size_t kMaxSlots = std::size_t{1} << kGenerationShift;

    struct Slot {
        uint32_t generation = 1;
        std::unique_ptr<T> object;
    };

    uintptr_t Encode(uint32_t index, uint32_t generation) const {
        return (uintptr_t{tag_} << kTagShift) | (uintptr_t{generation} << kGenerationShift) | index;
    }

    void Release(uint32_t index) {
        Slot& slot = slots_[index];
        std::unique_ptr<T> object = std::move(slot.object);
        --live_;
        if (++slot.generation != 0) free_.push_back(index);  // a wrapped slot is retired
        *object = T{};  // what the object held goes now
        if (spares_.size() < max_spares_) spares_.push_back(std::move(object));
    }

    uint8_t tag_;
    std::size_t max_spares_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    std::vector<std::unique_ptr<T>> spares_;
    std::size_t live_ = 0;
};

// Kind tags of the handle families.
constexpr uint8_t kWindowTag = 0x17;
constexpr uint8_t kDcTag = 0x2D;
constexpr uint8_t kGdiObjectTag = 0x3B;
constexpr uint8_t kStockObjectTag = 0x3C;

}  // namespace host::detail
