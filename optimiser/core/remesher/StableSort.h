#pragma once
// A parallel stable merge sort: halves are sorted as tasks of a task group
// (leaves of at most 500 elements by std::stable_sort), merged through one
// scratch buffer whose role alternates with the sequence from level to level;
// merges of more than 2000 elements split at matching keys so both parts run
// in parallel. Elements of equal key keep their input order, so the result
// does not depend on the schedule.

#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <new>

namespace pss {

// Test hook: when set, the scratch buffer counts as not allocatable, so that
// the serial fallback can be exercised.
inline std::atomic<bool> failScratchAllocation{false};

namespace internal {

constexpr std::ptrdiff_t kSortLeaf = 500;
constexpr std::ptrdiff_t kMergeLeaf = 2000;

template <typename In1, typename In2, typename Out, typename Compare>
void merge_task(In1 xs, In1 xe, In2 ys, In2 ye, Out zs, Compare comp) {
  tbb::task_group group;
  for (;;) {
    const auto total = (xe - xs) + (ye - ys);
    if (total <= kMergeLeaf) {
      while (xs != xe && ys != ye) {
        if (comp(*ys, *xs)) *zs++ = *ys++;
        else *zs++ = *xs++;
      }
      zs = std::copy(xs, xe, zs);
      std::copy(ys, ye, zs);
      break;
    }
    In1 xm;
    In2 ym;
    if ((xe - xs) < (ye - ys)) {
      ym = ys + (ye - ys) / 2;
      xm = std::upper_bound(xs, xe, *ym, comp);
    } else {
      xm = xs + (xe - xs) / 2;
      ym = std::lower_bound(ys, ye, *xm, comp);
    }
    const Out zm = zs + (xm - xs) + (ym - ys);
    group.run([=] { merge_task(xm, xe, ym, ye, zm, comp); });
    xe = xm;
    ye = ym;
  }
  group.wait();
}

// Sorts [xs, xe); the result ends in the sequence (toBuffer false) or in the
// buffer starting at zs (toBuffer true).
template <typename It, typename T, typename Compare>
void stable_sort_task(It xs, It xe, T* zs, bool toBuffer, Compare comp) {
  const auto n = xe - xs;
  if (n <= kSortLeaf) {
    std::stable_sort(xs, xe, comp);
    if (toBuffer) std::copy(xs, xe, zs);
    return;
  }
  const It xm = xs + n / 2;
  T* const zm = zs + n / 2;
  T* const ze = zs + n;
  {
    tbb::task_group group;
    group.run([=] { stable_sort_task(xm, xe, zm, !toBuffer, comp); });
    stable_sort_task(xs, xm, zs, !toBuffer, comp);
    group.wait();
  }
  if (toBuffer) merge_task(xs, xm, xm, xe, zs, comp);
  else merge_task(zs, zm, zm, ze, xs, comp);
}

} // namespace internal

template <typename It, typename Compare>
void parallel_merge_sort(It first, It last, Compare comp) {
  using T = typename std::iterator_traits<It>::value_type;
  const auto n = last - first;
  if (n <= 1) return;
  std::unique_ptr<T[]> buffer(failScratchAllocation.load(std::memory_order_relaxed) ? nullptr
                                                                                 : new (std::nothrow) T[size_t(n)]);
  if (!buffer) {
    std::stable_sort(first, last, comp);
    return;
  }
  internal::stable_sort_task(first, last, buffer.get(), false, comp);
}

} // namespace pss
