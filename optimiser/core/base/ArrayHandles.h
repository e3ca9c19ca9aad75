#pragma once
// Owning array handles of the geometry core. A handle owns one growable array;
// copying a handle copies the values, nothing is ever shared between handles.
// Element access does not check the index: callers keep to the array's size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsn {

template <typename T>
class ArrayHandle {
public:
    using value_type = T;

    ArrayHandle() = default;
    explicit ArrayHandle(std::size_t count) : values_(count, T{}) {}
    ArrayHandle(std::size_t count, T fill) : values_(count, fill) {}
    ArrayHandle(std::initializer_list<T> init) : values_(init) {}
    explicit ArrayHandle(std::vector<T> values) : values_(std::move(values)) {}

    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }

    T& operator[](std::size_t i) { return values_[i]; }
    const T& operator[](std::size_t i) const { return values_[i]; }
    T& at(std::size_t i) { return values_[i]; }
    const T& at(std::size_t i) const { return values_[i]; }

    T* data() { return values_.data(); }
    const T* data() const { return values_.data(); }
    auto begin() { return values_.begin(); }
    auto end() { return values_.end(); }
    auto begin() const { return values_.begin(); }
    auto end() const { return values_.end(); }

    // Length 0; the storage is kept.
    void clear() { values_.clear(); }
    // New elements take the fill value.
    void resize(std::size_t count, T fill = T{}) { values_.resize(count, fill); }
    void assign(std::size_t count, T value) { values_.assign(count, value); }
    void push_back(T value) { values_.push_back(value); }
    void append(const ArrayHandle& other) {
        values_.insert(values_.end(), other.values_.begin(), other.values_.end());
    }
    // Appends count values starting at first.
    void append(const T* first, std::size_t count) { values_.insert(values_.end(), first, first + count); }
    void reserve(std::size_t count) { values_.reserve(count); }
    void shrinkToFit() { values_.shrink_to_fit(); }
    // Removes count elements starting at first; nothing when the run passes the end.
    void erase(std::size_t first, std::size_t count) {
        if (count == 0 || first > values_.size() || count > values_.size() - first) return;
        values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(first),
                      values_.begin() + static_cast<std::ptrdiff_t>(first + count));
    }

    // The owned array itself, for the routines that work on plain vectors.
    std::vector<T>& vec() { return values_; }
    const std::vector<T>& vec() const { return values_; }

    friend bool operator==(const ArrayHandle& a, const ArrayHandle& b) = default;

private:
    std::vector<T> values_;
};

// 64-bit floating-point values (positions, normals, UVs, colours, ...).
using DoubleVector = ArrayHandle<double>;
// Unsigned 32-bit values (index arrays).
using UIntVector = ArrayHandle<std::uint32_t>;
// 32-bit floating-point values (staging batches of ray-scene vertices).
using FloatVector = ArrayHandle<float>;

} // namespace tsn
