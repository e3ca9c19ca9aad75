#pragma once

// A vector of trivially copyable values that keeps its first N elements
// inside the object and moves to the heap only beyond them. For the many
// short lists built afresh in every frame (a measurement's few candidates
// and data pointers), where one heap block per list would dominate the cost
// of building them.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace KRV {

template <typename T, std::size_t N>
class SmallVector {
  static_assert(std::is_trivially_copyable_v<T>, "SmallVector holds trivially copyable values only");
  static_assert(N > 0, "SmallVector needs room for at least one value inside");

 public:
  SmallVector() = default;
  SmallVector(const SmallVector& other) { append(other.begin(), other.end()); }
  SmallVector(SmallVector&& other) noexcept { takeFrom(other); }
  SmallVector& operator=(const SmallVector& other) {
    if (this != &other) {
      size_ = 0;
      append(other.begin(), other.end());
    }
    return *this;
  }
  SmallVector& operator=(SmallVector&& other) noexcept {
    if (this != &other) {
      heap_.reset();
      takeFrom(other);
    }
    return *this;
  }
  ~SmallVector() = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return heap_ ? capacity_ : N; }

  T* data() { return heap_ ? heap_.get() : inline_; }
  const T* data() const { return heap_ ? heap_.get() : inline_; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }

  void clear() { size_ = 0; }
  void reserve(std::size_t count) {
    if (count > capacity()) grow(count);
  }
  void push_back(const T& value) {
    if (size_ == capacity()) {
      const T copy = value;  // `value` may live in the storage that moves
      grow(2 * capacity());
      data()[size_++] = copy;
      return;
    }
    data()[size_++] = value;
  }
  void assign(std::size_t count, const T& value) {
    const T copy = value;
    size_ = 0;
    reserve(count);
    std::fill_n(data(), count, copy);
    size_ = count;
  }
  /// Appends [first, last), which must not lie inside this vector.
  void append(const T* first, const T* last) {
    const std::size_t count = static_cast<std::size_t>(last - first);
    if (count == 0) return;
    reserve(size_ + count);
    std::memcpy(data() + size_, first, count * sizeof(T));
    size_ += count;
  }

 private:
  void grow(std::size_t count) {
    std::unique_ptr<T[]> bigger(new T[count]);
    if (size_ > 0) std::memcpy(bigger.get(), data(), size_ * sizeof(T));
    heap_ = std::move(bigger);
    capacity_ = count;
  }
  void takeFrom(SmallVector& other) {
    size_ = other.size_;
    if (other.heap_) {
      heap_ = std::move(other.heap_);
      capacity_ = other.capacity_;
    } else if (size_ > 0) {
      std::memcpy(inline_, other.inline_, size_ * sizeof(T));
    }
    other.size_ = 0;
  }

  T inline_[N];
  std::unique_ptr<T[]> heap_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // of heap_, when it is set
};

}  // namespace KRV
