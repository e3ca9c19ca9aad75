#pragma once
// Large working arrays that are read in random order (the decimator's
// quadrics, vertex and edge records, its queue) spend much of their time in
// page-table walks with 4 KiB pages. Asking the kernel for transparent huge
// pages on them, before they are first written, lets one TLB entry cover
// 2 MiB. Only advice: where the kernel does not offer them (or on other
// systems) nothing changes.
#include <cstddef>
#include <vector>

namespace tsn {

// Advises huge pages for the whole 2 MiB pages inside [data, data + bytes).
void adviseHugePages(const void* data, std::size_t bytes);

// Reserves room for count elements and advises huge pages on it, so that
// a following assign or fill faults the array in as huge pages.
template <class T, class A>
void reserveWithHugePages(std::vector<T, A>& values, std::size_t count) {
    values.reserve(count);
    adviseHugePages(values.data(), values.capacity() * sizeof(T));
}

// Moves the values into a fresh array advised for huge pages (an array
// written before it could be advised keeps its small pages otherwise).
// Arrays below one huge page stay where they are.
template <class T, class A>
void moveToHugePages(std::vector<T, A>& values) {
    if (values.size() * sizeof(T) < (std::size_t(2) << 20)) return;
    std::vector<T, A> moved(values.get_allocator());
    reserveWithHugePages(moved, values.size());
    moved.assign(values.begin(), values.end());
    values.swap(moved);
}

} // namespace tsn
