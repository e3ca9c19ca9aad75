#pragma once
// Writes bit fields least significant bit first, the order BitReader reads.
#include <cstdint>
#include <vector>

namespace tsnx::Ktx2 {

class BitWriter {
public:
    void put(std::uint32_t value, unsigned bits) {
        for (unsigned i = 0; i < bits; ++i, ++bit_) {
            if ((bit_ & 7) == 0) bytes_.push_back(0);
            bytes_.back() |= std::uint8_t(((value >> i) & 1) << (bit_ & 7));
        }
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t bit_ = 0;
};

} // namespace tsnx::Ktx2
