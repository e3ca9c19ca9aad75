#pragma once
// A camera sample, the surface point a ray of it hit, and the shaded result.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace tsn {

// One value per UV set of the scene, held inline: a scene has at most eight
// UV sets (the slots of a mesh record), so that filling a shading point for
// every hit allocates nothing. Sizes beyond eight are cut to eight.
template <typename T>
class UVSetValues {
public:
    static constexpr std::size_t kCapacity = 8;

    // Only the first size() entries are ever written or read (and copied).
    UVSetValues() {}
    UVSetValues(const UVSetValues& other) : size_(other.size_) {
        for (std::size_t i = 0; i < size_; ++i) values_[i] = other.values_[i];
    }
    UVSetValues& operator=(const UVSetValues& other) {
        size_ = other.size_;
        for (std::size_t i = 0; i < size_; ++i) values_[i] = other.values_[i];
        return *this;
    }
    UVSetValues(std::initializer_list<T> values) {
        for (const T& value : values) {
            if (size_ == kCapacity) break;
            values_[size_++] = value;
        }
    }

    void assign(std::size_t count, const T& value) {
        size_ = count < kCapacity ? count : kCapacity;
        for (std::size_t i = 0; i < size_; ++i) values_[i] = value;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return values_[i]; }
    const T& operator[](std::size_t i) const { return values_[i]; }

private:
    std::array<T, kCapacity> values_;
    std::size_t size_ = 0;
};

struct SampleId {
    std::uint64_t pixel = 0;
    std::uint64_t sample = 0;
    std::uint64_t sampleCount = 1;
};

struct ShadingPoint {
    SampleId sampleId;
    std::uint64_t triangle = 0; // scene triangle
    std::uint64_t material = 0;
    double w0 = 0.0; // weight of corner 0
    double w1 = 0.0; // weight of corner 1; corner 2 has 1 - w0 - w1
    std::array<double, 3> position = {0, 0, 0};
    UVSetValues<std::array<double, 2>> uvs; // one per UV set of the scene
    UVSetValues<bool> uvAvailable;          // the hit mesh has that set
    std::array<double, 4> transmitted = {0, 0, 0, 1};
    double transmissionWeight = 0.0;
};

struct ShadedSample {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;
    double coverage = 1.0;
};

} // namespace tsn
