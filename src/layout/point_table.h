// A table from layout points to counts or record numbers, for the lookups of
// the scans and writers: open addressing in one flat array, in constant time.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

// The key of a layout point: X in the high half, Y in the low one.
inline uint32_t PointKey(int16_t x, int16_t y) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16) | static_cast<uint16_t>(y);
}

class PointTable {
  public:
    // Empties the table and gives it the capacity for `points` points. The
    // mix of the key is drawn at random for each table, so that no choice of
    // points in a layout can make the keys collide on purpose.
    void Reset(std::size_t points);

    // The value at a point, or 0 when the point is not in the table.
    int32_t Find(int16_t x, int16_t y) const {
        if (slots_.empty()) return 0;
        const uint32_t key = Key(x, y);
        for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.value == 0) return 0;
            if (slot.key == key) return slot.value;
        }
    }
    // The value at a point, added as 0 when it is not in the table yet. A
    // value left at 0 leaves the point out again.
    int32_t& At(int16_t x, int16_t y);

  private:
    struct Slot {
        uint32_t key = 0;
        int32_t value = 0;  // 0: an empty slot
    };
    static uint32_t Key(int16_t x, int16_t y) { return PointKey(x, y); }
    std::size_t Home(uint32_t key) const {
        return static_cast<std::size_t>(((key ^ salt_) * multiplier_) >> shift_);
    }
    void Grow();

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
    int shift_ = 64;
    uint64_t multiplier_ = 0;
    uint64_t salt_ = 0;
};

}  // namespace velmora
