#include "layout/point_table.h"

#include <atomic>
#include <bit>
#include <random>

namespace velmora {

namespace {

// A fresh word for each table, from one seed the system draws once per
// process: asking the system for every table costs more than a small table.
uint64_t RandomWord() {
    static const uint64_t seed = [] {
        std::random_device source;
        return (static_cast<uint64_t>(source()) << 32) ^ source();
    }();
    static std::atomic<uint64_t> drawn{0};
    // splitmix64: distinct counters give unrelated words.
    uint64_t z = seed + 0x9E3779B97F4A7C15ull * (drawn.fetch_add(1, std::memory_order_relaxed) + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

void PointTable::Reset(std::size_t points) {
    // At most half full: probe runs stay short.
    const std::size_t capacity = std::bit_ceil(points * 2 < 16 ? std::size_t{16} : points * 2);
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    used_ = 0;
    shift_ = 64 - std::countr_zero(capacity);
    multiplier_ = RandomWord() | 1;  // odd: the multiply-shift mix
    salt_ = RandomWord() & 0xFFFFFFFFu;
}

int32_t& PointTable::At(int16_t x, int16_t y) {
    if (slots_.empty() || (used_ + 1) * 2 > slots_.size()) Grow();
    const uint32_t key = Key(x, y);
    for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
        Slot& slot = slots_[i];
        if (slot.value == 0) {
            // A new point; a caller that leaves its value at 0 gives the slot back.
            ++used_;
            slot.key = key;
            return slot.value;
        }
        if (slot.key == key) return slot.value;
    }
}

void PointTable::Grow() {
    std::vector<Slot> old = std::move(slots_);
    Reset(old.size());
    for (const Slot& slot : old)
        if (slot.value != 0)
            At(static_cast<int16_t>(slot.key >> 16), static_cast<int16_t>(slot.key)) = slot.value;
}

}  // namespace velmora
