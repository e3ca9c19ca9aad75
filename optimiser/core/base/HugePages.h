#pragma once
// Large working arrays that are read in random order (the decimator's
// quadrics, vertex and edge records, its queue) spend much of their time in
// page-table walks with 4 KiB pages. Asking the kernel for transparent huge
// pages on them, before they are first written, lets one TLB entry cover
// 2 MiB. Only advice: where the kernel does not offer them (or on other
// systems) nothing changes.
//
// A fresh page is cleared on its first write, by the thread that writes it.
// On virtual machines a first use of memory can cost far more than the
// clearing (on the machines measured, 6 ms per 2 MiB on one thread, a fifth
// of that on eight), so arrays that one thread fills are faulted in on
// several threads first.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace tsn {

// Advises huge pages for the whole 2 MiB pages inside [data, data + bytes).
void adviseHugePages(const void* data, std::size_t bytes);

// Writes a zero into every page that starts inside [data, data + bytes), on
// the threads of the pool, so that the pages are faulted in side by side.
// Only for storage that holds no values (a reservation's room). On one
// thread, or for less than 4 MiB, it does nothing: the first use faults the
// pages in as before.
void prefaultInParallel(void* data, std::size_t bytes);

// Reserves room for count elements and advises huge pages on it, so that
// a following assign or fill faults the array in as huge pages. Where the
// array is then filled on one thread, pass how many elements will be: the
// room after the current values up to there is faulted in on several
// threads first.
template <class T, class A>
void reserveWithHugePages(std::vector<T, A>& values, std::size_t count, std::size_t prefaulted = 0) {
    values.reserve(count);
    adviseHugePages(values.data(), values.capacity() * sizeof(T));
    const std::size_t end = std::min(prefaulted, values.capacity());
    if (end > values.size())
        prefaultInParallel(values.data() + values.size(), (end - values.size()) * sizeof(T));
}

// Moves the values into a fresh array advised for huge pages (an array
// written before it could be advised keeps its small pages otherwise).
// Arrays below one huge page stay where they are.
template <class T, class A>
void moveToHugePages(std::vector<T, A>& values) {
    if (values.size() * sizeof(T) < (std::size_t(2) << 20)) return;
    std::vector<T, A> moved(values.get_allocator());
    reserveWithHugePages(moved, values.size(), values.size());
    moved.assign(values.begin(), values.end());
    values.swap(moved);
}

} // namespace tsn
