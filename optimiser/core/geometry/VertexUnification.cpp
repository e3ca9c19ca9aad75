#include "geometry/VertexUnification.h"

#include "base/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <utility>

namespace tsn {

namespace {

// The largest index of a buffer (0 for an empty one). A plain max reduction
// without branches or early exit, which the compiler vectorises.
std::uint32_t largestIndex(const UIntVector& buffer) {
    const std::uint32_t* data = buffer.data();
    const std::size_t size = buffer.size();
    std::uint32_t largest = 0;
    for (std::size_t i = 0; i < size; ++i) largest = std::max(largest, data[i]);
    return largest;
}

std::uint32_t bitsFor(std::uint64_t values) {
    std::uint32_t bits = 0;
    while (bits < 64 && (std::uint64_t(1) << bits) < values) ++bits;
    return bits;
}

// Whether corners x and y have the same indices in attributes first.. on.
bool sameTail(const std::vector<const UIntVector*>& buffers, std::size_t first, std::size_t attributes, std::uint32_t x,
              std::uint32_t y) {
    for (std::size_t j = first; j < attributes; ++j) {
        if ((*buffers[j])[x] != (*buffers[j])[y]) return false;
    }
    return true;
}

// Corner numbers sorted by their tuples, corners with equal tuples in
// ascending order. When the first attribute's indices are not much larger
// than the corner count, the corners are counted into one bucket per first
// index (which keeps them ascending) and only buckets whose corners differ in
// a later attribute are sorted; imported meshes mostly hold buckets of equal
// tuples. Otherwise the tuples are sorted as packed keys when they fit into
// 64 bits (the first channel most significant), else compared attribute by
// attribute. Every way gives the same order.
std::vector<std::uint32_t> sortedCorners(const std::vector<const UIntVector*>& buffers, std::size_t attributes) {
    const std::size_t corners = attributes == 0 ? 0 : buffers[0]->size();
    std::vector<std::uint32_t> order(corners);
    if (corners == 0) return order;
    std::vector<std::uint32_t> largest(attributes, 0);
    largest[0] = largestIndex(*buffers[0]);

    const auto laterIndicesLess = [&](std::uint32_t x, std::uint32_t y) {
        for (std::size_t j = 1; j < attributes; ++j) {
            const std::uint32_t a = (*buffers[j])[x], b = (*buffers[j])[y];
            if (a != b) return a < b;
        }
        return x < y;
    };
    if (std::uint64_t(largest[0]) < 2 * std::uint64_t(corners) + 1024) {
        const std::uint32_t* first = buffers[0]->data();
        std::vector<std::uint32_t> start(std::size_t(largest[0]) + 2, 0);
        const std::size_t buckets = start.size() - 1;
        // Many corners are counted and bucketed on several threads, with
        // atomic counts: a bucket's corners then arrive in any order, and
        // every bucket is sorted (ascending, or by laterIndicesLess, which
        // ends in the corner number), which orders it as one thread does.
        const int shares = parallelThreads(corners, std::uint64_t(1) << 16);
        if (shares > 1) {
#pragma omp parallel for schedule(static) num_threads(shares)
            for (std::size_t c = 0; c < corners; ++c)
                std::atomic_ref<std::uint32_t>(start[std::size_t(first[c]) + 1]).fetch_add(1, std::memory_order_relaxed);
        } else {
            for (std::size_t c = 0; c < corners; ++c) ++start[std::size_t(first[c]) + 1];
        }
        for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        if (shares > 1) {
#pragma omp parallel for schedule(static) num_threads(shares)
            for (std::size_t c = 0; c < corners; ++c)
                order[std::atomic_ref<std::uint32_t>(next[first[c]]).fetch_add(1, std::memory_order_relaxed)] =
                    std::uint32_t(c);
        } else {
            for (std::size_t c = 0; c < corners; ++c) order[next[first[c]]++] = std::uint32_t(c);
        }
        std::vector<std::uint32_t>().swap(next);
        if (attributes == 1 && shares == 1) return order;
        // Each bucket on its own: those whose corners all have the same later
        // indices in corner order, the others by those indices.
#pragma omp parallel for schedule(dynamic, 4096) num_threads(shares)
        for (std::size_t b = 0; b < buckets; ++b) {
            const auto begin = order.begin() + start[b], end = order.begin() + start[b + 1];
            if (end - begin < 2) continue;
            const std::uint32_t head = *begin;
            if (attributes == 1 ||
                std::all_of(begin + 1, end, [&](std::uint32_t c) { return sameTail(buffers, 1, attributes, head, c); })) {
                if (shares > 1) std::sort(begin, end);
                continue;
            }
            std::sort(begin, end, laterIndicesLess);
        }
        return order;
    }

    for (std::size_t j = 1; j < attributes; ++j) largest[j] = largestIndex(*buffers[j]);
    std::vector<std::uint32_t> bits(attributes);
    std::uint32_t total = 0;
    for (std::size_t j = 0; j < attributes; ++j) {
        bits[j] = bitsFor(std::uint64_t(largest[j]) + 1);
        total += bits[j];
    }
    if (total <= 64) {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(corners);
        for (std::size_t c = 0; c < corners; ++c) {
            std::uint64_t key = 0;
            for (std::size_t j = 0; j < attributes; ++j) key = bits[j] == 0 ? key : (key << bits[j]) | (*buffers[j])[c];
            keyed[c] = {key, std::uint32_t(c)};
        }
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t c = 0; c < corners; ++c) order[c] = keyed[c].second;
        return order;
    }
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t a = (*buffers[0])[x], b = (*buffers[0])[y];
        return a != b ? a < b : laterIndicesLess(x, y);
    });
    return order;
}

bool sameTuple(const std::vector<const UIntVector*>& buffers, std::size_t attributes, std::uint32_t x, std::uint32_t y) {
    return sameTail(buffers, 0, attributes, x, y);
}

// Checks the attribute structure and that every index is below its
// attribute's element count. sharesFirst[j] is set to 1 when attribute j reads
// the first attribute's indices (the same array or one with equal contents).
// Each distinct buffer is scanned once for its largest index, which is then
// compared with each count: a branch-free reduction instead of a test per
// index. An array equal to the first one costs a comparison in place of a
// scan, and a different one ends the comparison at its first difference.
Status checkIndexedAttributes(const std::vector<const UIntVector*>& indexBuffers,
                              const std::vector<const DoubleVector*>& values, const UIntVector& componentCounts,
                              std::vector<std::uint8_t>& sharesFirst) {
    const std::size_t attributes = componentCounts.size();
    sharesFirst.assign(attributes, 0);
    if (attributes == 0) return Status();
    if (indexBuffers.size() < attributes || values.size() < attributes) return Status(1);
    for (std::size_t j = 0; j < attributes; ++j) {
        if (!indexBuffers[j] || !values[j] || componentCounts[j] == 0) return Status(1);
    }
    const UIntVector& first = *indexBuffers[0];
    const std::size_t corners = first.size();
    for (std::size_t j = 0; j < attributes; ++j) {
        if (indexBuffers[j]->size() != corners) return Status(1);
    }
    if (corners == 0) {
        sharesFirst.assign(attributes, 1);
        return Status();
    }
    const std::uint32_t firstLargest = largestIndex(first);
    std::vector<std::pair<const UIntVector*, std::uint32_t>> others;
    for (std::size_t j = 0; j < attributes; ++j) {
        const UIntVector* buffer = indexBuffers[j];
        std::uint32_t largest = firstLargest;
        if (buffer == &first || std::equal(first.begin(), first.end(), buffer->begin())) {
            sharesFirst[j] = 1;
        } else {
            auto known = std::find_if(others.begin(), others.end(), [&](const auto& entry) { return entry.first == buffer; });
            if (known == others.end()) known = others.insert(others.end(), {buffer, largestIndex(*buffer)});
            largest = known->second;
        }
        if (largest >= values[j]->size() / componentCounts[j]) return Status(1);
    }
    return Status();
}

// Whether unification changes nothing: every attribute reads the first
// attribute's indices, which use every element of every value array. Then the
// tuples are (i, i, ...) for each element i and the unified vertex i is
// element i. The indices are known to be valid.
bool isIdentity(const std::vector<const UIntVector*>& buffers, const std::vector<const DoubleVector*>& values,
                const UIntVector& componentCounts, const std::vector<std::uint8_t>& sharesFirst) {
    const UIntVector& first = *buffers[0];
    const std::size_t corners = first.size();
    const std::size_t elements = values[0]->size() / componentCounts[0];
    for (std::size_t j = 0; j < buffers.size(); ++j) {
        if (!sharesFirst[j] || values[j]->size() != elements * componentCounts[j]) return false;
    }
    if (elements > corners) return false;
    // Marks without branches, then one counting pass.
    std::vector<std::uint8_t> used(elements, 0);
    for (std::uint32_t index : first) used[index] = 1;
    return std::size_t(std::count(used.begin(), used.end(), std::uint8_t(1))) == elements;
}

} // namespace

Status validateIndexedAttributes(const std::vector<const UIntVector*>& indexBuffers,
                                 const std::vector<const DoubleVector*>& values, const UIntVector& componentCounts) {
    std::vector<std::uint8_t> sharesFirst;
    return checkIndexedAttributes(indexBuffers, values, componentCounts, sharesFirst);
}

Status unifyVertices(const std::vector<const UIntVector*>& indexBuffers, const std::vector<DoubleVector*>& values,
                     const UIntVector& componentCounts, UIntVector& unifiedIndex, bool* alreadyUnified) {
    if (alreadyUnified) *alreadyUnified = false;
    const std::vector<const DoubleVector*> constValues(values.begin(), values.end());
    std::vector<std::uint8_t> sharesFirst;
    Status status = checkIndexedAttributes(indexBuffers, constValues, componentCounts, sharesFirst);
    if (status.code() != 0) return status;
    const std::size_t attributes = componentCounts.size();
    if (attributes == 0) {
        unifiedIndex.clear();
        return Status();
    }
    // Every index buffer is read before the unified index is stored, so the
    // output may be one of them.
    const std::vector<const UIntVector*> buffers(indexBuffers.begin(), indexBuffers.begin() + std::ptrdiff_t(attributes));
    if (isIdentity(buffers, constValues, componentCounts, sharesFirst)) {
        if (alreadyUnified) {
            *alreadyUnified = true;
        } else if (&unifiedIndex != buffers[0]) {
            unifiedIndex.vec() = buffers[0]->vec();
        }
        return Status();
    }
    const std::vector<std::uint32_t> order = sortedCorners(buffers, attributes);
    // One corner per distinct tuple, in tuple order: its values become the
    // vertex's. Many corners are numbered in contiguous shares of the order
    // on several threads: each share counts the tuples that start in it,
    // and then numbers them from the count before it on.
    const std::size_t corners = order.size();
    const int shares = parallelThreads(corners, std::uint64_t(1) << 16);
    auto startsTuple = [&](std::size_t k) { return k == 0 || !sameTuple(buffers, attributes, order[k - 1], order[k]); };
    std::vector<std::size_t> before(std::size_t(shares) + 1, 0);
#pragma omp parallel for schedule(static, 1) num_threads(shares)
    for (int k = 0; k < shares; ++k) {
        std::size_t count = 0;
        for (std::size_t i = shareStart(corners, k, shares); i < shareStart(corners, k + 1, shares); ++i)
            count += startsTuple(i);
        before[std::size_t(k) + 1] = count;
    }
    for (int k = 0; k < shares; ++k) before[std::size_t(k) + 1] += before[std::size_t(k)];
    std::vector<std::uint32_t> representatives(before[std::size_t(shares)]);
    std::vector<std::uint32_t> vertexOf(corners);
#pragma omp parallel for schedule(static, 1) num_threads(shares)
    for (int k = 0; k < shares; ++k) {
        std::size_t next = before[std::size_t(k)];
        for (std::size_t i = shareStart(corners, k, shares); i < shareStart(corners, k + 1, shares); ++i) {
            const std::uint32_t corner = order[i];
            if (startsTuple(i)) representatives[next++] = corner;
            vertexOf[corner] = std::uint32_t(next - 1);
        }
    }
    const std::size_t vertices = representatives.size();
    const int copyShares = parallelThreads(vertices, std::uint64_t(1) << 15);
    for (std::size_t j = 0; j < attributes; ++j) {
        const std::size_t n = componentCounts[j];
        DoubleVector old = std::move(*values[j]);
        DoubleVector rebuilt;
        rebuilt.resize(vertices * n);
        const UIntVector& buffer = *buffers[j];
        const double* from = old.data();
        double* to = rebuilt.data();
#pragma omp parallel for schedule(static) num_threads(copyShares)
        for (std::size_t v = 0; v < vertices; ++v)
            std::copy_n(from + n * buffer[representatives[v]], n, to + n * v);
        *values[j] = std::move(rebuilt);
    }
    unifiedIndex.vec() = std::move(vertexOf);
    return Status();
}

Status countUnifiedVertices(const std::vector<const UIntVector*>& indexBuffers,
                            const std::vector<const DoubleVector*>& values, const UIntVector& componentCounts,
                            std::uint64_t& count) {
    count = 0;
    Status status = validateIndexedAttributes(indexBuffers, values, componentCounts);
    if (status.code() != 0) return status;
    const std::size_t attributes = componentCounts.size();
    const std::vector<std::uint32_t> order = sortedCorners(indexBuffers, attributes);
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k == 0 || !sameTuple(indexBuffers, attributes, order[k - 1], order[k])) ++count;
    }
    return Status();
}

} // namespace tsn
