/*
 * Measures chart surfaces and moves charts between lists. Transfers move the owning pointers, then
 * erase the emptied source entries, so a chart has one owner and no null entries stay behind.
 * Mutating calls reach the vector through a lazy accessor, while size and emptiness checks accept
 * a list not yet created. Transfers from a list to itself do nothing.
 */
#include "base/HandleLists.h"

#include <cmath>
#include <iterator>

namespace tsn {

namespace {

// Subtracting instead of adding first + count keeps huge values from wrapping round. A zero count
// never fits, so callers treat it as nothing to do.
bool rangeFits(std::size_t first, std::size_t count, std::size_t size) {
    return count != 0 && first <= size && count <= size - first;
}

// Half the length of the edge cross product: legs of 3 and 4 at a right angle give (0, 0, 12) and
// area 6.
double triangleArea(const double* p0, const double* p1, const double* p2) {
    const double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

} // namespace

std::unique_ptr<Chart> Chart::create(UIntVector vertexIndices, UIntVector uvIndices, DoubleVector uvs) {
    auto chart = std::make_unique<Chart>();
    chart->vertexIndices = std::move(vertexIndices);
    chart->uvIndices = std::move(uvIndices);
    chart->uvs = std::move(uvs);
    return chart;
}

// Position indices are not checked; one or two indices left after the last full triangle are
// ignored.
double Chart::area(const Chart& chart, const DoubleVector& positions) {
    double sum = 0.0;
    const std::size_t triangles = chart.vertexIndices.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        sum += triangleArea(&positions[3 * std::size_t(chart.vertexIndices[3 * t])],
                            &positions[3 * std::size_t(chart.vertexIndices[3 * t + 1])],
                            &positions[3 * std::size_t(chart.vertexIndices[3 * t + 2])]);
    }
    return sum;
}

std::vector<std::unique_ptr<Chart>>& ChartList::items() {
    if (!list_) create();
    return *list_;
}

void ChartList::removeLast() {
    if (!empty()) list_->pop_back();
}

void ChartList::erase(std::size_t first, std::size_t count) {
    if (!rangeFits(first, count, size())) return;
    auto& list = items();
    list.erase(list.begin() + std::ptrdiff_t(first), list.begin() + std::ptrdiff_t(first + count));
}

// Without the self check, clearing would destroy the charts about to be moved. An empty source
// leaves this list empty.
void ChartList::assignFrom(ChartList& other) {
    if (&other == this) return;
    auto& list = items();
    list.clear();
    appendAll(other);
}

void ChartList::appendAll(ChartList& other) {
    if (&other == this || other.empty()) return;
    auto& list = items();
    auto& source = other.items();
    list.insert(list.end(), std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
    source.clear();
}

void ChartList::appendRange(ChartList& other, std::size_t first, std::size_t count) {
    insertRange(size(), other, first, count);
}

// The position refers to this list before insertion and may equal its size, which appends. Since
// the two vectors differ, inserting leaves the source iterators valid for the erase.
void ChartList::insertRange(std::size_t position, ChartList& other, std::size_t first, std::size_t count) {
    if (&other == this || !rangeFits(first, count, other.size()) || position > size()) return;
    auto& list = items();
    auto& source = other.items();
    auto begin = source.begin() + std::ptrdiff_t(first);
    auto end = begin + std::ptrdiff_t(count);
    list.insert(list.begin() + std::ptrdiff_t(position), std::make_move_iterator(begin), std::make_move_iterator(end));
    source.erase(begin, end);
}

void ChartList::replaceRange(std::size_t first, std::size_t count, ChartList& other, std::size_t otherFirst) {
    if (&other == this || !rangeFits(first, count, size()) || !rangeFits(otherFirst, count, other.size())) return;
    auto& list = items();
    auto& source = other.items();
    // Move assignment destroys the chart previously held here; this list keeps its length while
    // the source shrinks by count.
    for (std::size_t k = 0; k < count; ++k) list[first + k] = std::move(source[otherFirst + k]);
    source.erase(source.begin() + std::ptrdiff_t(otherFirst), source.begin() + std::ptrdiff_t(otherFirst + count));
}

// Existing values in areas are kept and not summed. Each entry must hold a chart, because it is
// dereferenced.
double ChartList::appendAreas(const DoubleVector& positions, DoubleVector& areas) const {
    double sum = 0.0;
    for (std::size_t i = 0; i < size(); ++i) {
        const double a = Chart::area(at(i), positions);
        areas.push_back(a);
        sum += a;
    }
    return sum;
}

} // namespace tsn
