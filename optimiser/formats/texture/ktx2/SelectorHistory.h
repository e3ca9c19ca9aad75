#pragma once
// The approximate move-to-front list of recently used ETC1S selector
// indices that BasisLZ slices refer to: new indices are written at a rover
// in the upper half, and a used entry moves halfway to the front.
#include <cstdint>
#include <utility>
#include <vector>

namespace tsnx::Ktx2 {

class SelectorHistory {
public:
    explicit SelectorHistory(std::uint32_t size) : values_(size, 0), rover_(size / 2) {}
    std::uint32_t size() const { return std::uint32_t(values_.size()); }
    std::uint32_t operator[](std::uint32_t index) const { return values_[index]; }
    // Index of the first entry holding value, or -1.
    int find(std::uint32_t value) const {
        for (std::uint32_t i = 0; i < values_.size(); ++i)
            if (values_[i] == value) return int(i);
        return -1;
    }
    void add(std::uint32_t value) {
        values_[rover_++] = value;
        if (rover_ == values_.size()) rover_ = std::uint32_t(values_.size() / 2);
    }
    void use(std::uint32_t index) {
        if (index) std::swap(values_[index / 2], values_[index]);
    }

private:
    std::vector<std::uint32_t> values_;
    std::uint32_t rover_;
};

} // namespace tsnx::Ktx2
