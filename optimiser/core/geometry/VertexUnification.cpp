#include "geometry/VertexUnification.h"

#include <algorithm>
#include <numeric>

namespace tsn {

namespace {

std::uint32_t bitsFor(std::uint64_t values) {
    std::uint32_t bits = 0;
    while (bits < 64 && (std::uint64_t(1) << bits) < values) ++bits;
    return bits;
}

// Corner numbers sorted by their tuples. Corners with equal tuples end up
// next to each other. When the tuples fit into 64 bits (the first channel
// most significant) they are sorted as packed keys, which gives the same
// tuple order.
std::vector<std::uint32_t> sortedCorners(const std::vector<const UIntVector*>& buffers, std::size_t attributes) {
    const std::size_t corners = attributes == 0 ? 0 : buffers[0]->size();
    std::vector<std::uint32_t> order(corners);
    std::iota(order.begin(), order.end(), 0u);
    std::vector<std::uint32_t> bits(attributes);
    std::uint32_t total = 0;
    for (std::size_t j = 0; j < attributes; ++j) {
        std::uint32_t largest = 0;
        for (std::uint32_t index : *buffers[j]) largest = std::max(largest, index);
        bits[j] = bitsFor(std::uint64_t(largest) + 1);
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
    std::vector<const std::uint32_t*> columns(attributes);
    for (std::size_t j = 0; j < attributes; ++j) columns[j] = buffers[j]->data();
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
        for (const std::uint32_t* column : columns) {
            if (column[x] != column[y]) return column[x] < column[y];
        }
        return false;
    });
    return order;
}

bool sameTuple(const std::vector<const UIntVector*>& buffers, std::size_t attributes, std::uint32_t x, std::uint32_t y) {
    for (std::size_t j = 0; j < attributes; ++j) {
        if ((*buffers[j])[x] != (*buffers[j])[y]) return false;
    }
    return true;
}

} // namespace

Status validateIndexedAttributes(const std::vector<const UIntVector*>& indexBuffers,
                                 const std::vector<const DoubleVector*>& values, const UIntVector& componentCounts) {
    const std::size_t attributes = componentCounts.size();
    if (attributes == 0) return Status();
    if (indexBuffers.size() < attributes || values.size() < attributes) return Status(1);
    for (std::size_t j = 0; j < attributes; ++j) {
        if (!indexBuffers[j] || !values[j] || componentCounts[j] == 0) return Status(1);
    }
    const std::size_t corners = indexBuffers[0]->size();
    for (std::size_t j = 0; j < attributes; ++j) {
        const UIntVector& buffer = *indexBuffers[j];
        if (buffer.size() != corners) return Status(1);
        const std::size_t elements = values[j]->size() / componentCounts[j];
        for (std::uint32_t index : buffer) {
            if (index >= elements) return Status(1);
        }
    }
    return Status();
}

Status unifyVertices(const std::vector<const UIntVector*>& indexBuffers, const std::vector<DoubleVector*>& values,
                     const UIntVector& componentCounts, UIntVector& unifiedIndex) {
    const std::vector<const DoubleVector*> constValues(values.begin(), values.end());
    Status status = validateIndexedAttributes(indexBuffers, constValues, componentCounts);
    if (status.code() != 0) return status;
    const std::size_t attributes = componentCounts.size();
    if (attributes == 0) {
        unifiedIndex.clear();
        return Status();
    }
    // An index buffer may be shared by several attributes and may also be the
    // output; read from copies.
    std::vector<UIntVector> bufferCopies;
    bufferCopies.reserve(attributes);
    std::vector<const UIntVector*> buffers;
    for (std::size_t j = 0; j < attributes; ++j) {
        bufferCopies.push_back(*indexBuffers[j]);
        buffers.push_back(&bufferCopies.back());
    }
    const std::vector<std::uint32_t> order = sortedCorners(buffers, attributes);
    std::vector<DoubleVector> copies;
    copies.reserve(attributes);
    for (std::size_t j = 0; j < attributes; ++j) {
        copies.push_back(std::move(*values[j]));
        values[j]->clear();
    }
    const std::size_t corners = order.size();
    unifiedIndex.clear();
    unifiedIndex.resize(corners, 0);
    std::uint32_t vertex = 0;
    for (std::size_t k = 0; k < corners; ++k) {
        const std::uint32_t corner = order[k];
        if (k == 0 || !sameTuple(buffers, attributes, order[k - 1], corner)) {
            if (k != 0) ++vertex;
            for (std::size_t j = 0; j < attributes; ++j) {
                const std::size_t n = componentCounts[j];
                values[j]->append(copies[j].data() + n * (*buffers[j])[corner], n);
            }
        }
        unifiedIndex[corner] = vertex;
    }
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
