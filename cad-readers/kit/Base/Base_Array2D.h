#pragma once

#include <cassert>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "kit/Base/Base_Allocator.h"

namespace ferrox {

// A two-dimensional array (of points, of doubles), row-major on the kit's
// allocator, addressed by (row, column). Sizes often come from files: a
// size whose byte count overflows (beyond the largest object, PTRDIFF_MAX
// bytes) is refused with BaseError_UnexpectedFormat before anything is
// reserved, and memory that cannot be had throws std::bad_alloc.
template <typename T>
class Base_Array2D {
public:
  Base_Array2D() = default;
  Base_Array2D(std::size_t rows, std::size_t columns) { Resize(rows, columns); }

  // Every element becomes a default T.
  void Resize(std::size_t rows, std::size_t columns) {
    if (columns != 0 && rows > kLargestCount / columns) {
      throw BaseError_UnexpectedFormat("array of " + std::to_string(rows) + " x " + std::to_string(columns) +
                                       " elements is too large");
    }
    myElements.assign(rows * columns, T());
    myRows = rows;
    myColumns = columns;
  }

  std::size_t Rows() const noexcept { return myRows; }
  std::size_t Columns() const noexcept { return myColumns; }
  bool IsEmpty() const noexcept { return myElements.empty(); }

  T& operator()(std::size_t row, std::size_t column) {
    assert(row < myRows && column < myColumns);
    return myElements[row * myColumns + column];
  }
  const T& operator()(std::size_t row, std::size_t column) const {
    assert(row < myRows && column < myColumns);
    return myElements[row * myColumns + column];
  }

  T* Data() noexcept { return myElements.data(); }
  const T* Data() const noexcept { return myElements.data(); }

private:
  static constexpr std::size_t kLargestCount =
      static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(T);

  std::vector<T, Base_Allocator<T>> myElements;
  std::size_t myRows = 0;
  std::size_t myColumns = 0;
};

}  // namespace ferrox
