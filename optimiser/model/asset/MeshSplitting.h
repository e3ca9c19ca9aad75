#pragma once
// Extraction of the faces of one group of a multi-indexed mesh attribute.
#include "base/ArrayHandles.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tsnx {

// Appends the corners of every face i with faceGroups[i] == group to
// destIndices, numbering source vertices in first-use order, and appends
// each newly met vertex's components values to destValues. The vertex map
// is emptied first. Nothing happens for an empty source index array; a
// vertex beyond the source values reads as zeros.
template <typename T>
void extractFaceSubset(const std::vector<std::uint64_t>& faceGroups, std::uint64_t group, const tsn::UIntVector& sourceIndices,
                       tsn::UIntVector& destIndices, const tsn::ArrayHandle<T>& sourceValues, std::size_t components,
                       tsn::ArrayHandle<T>& destValues, std::unordered_map<std::uint32_t, std::uint32_t>& vertexMap) {
    if (sourceIndices.empty()) return;
    vertexMap.clear();
    const std::size_t faces = sourceIndices.size() / 3;
    for (std::size_t i = 0; i < faces && i < faceGroups.size(); ++i) {
        if (faceGroups[i] != group) continue;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::uint32_t v = sourceIndices[3 * i + c];
            const auto [it, isNew] = vertexMap.emplace(v, std::uint32_t(destValues.size() / components));
            destIndices.push_back(it->second);
            if (!isNew) continue;
            const std::size_t first = std::size_t(v) * components;
            for (std::size_t k = 0; k < components; ++k) {
                destValues.push_back(first + k < sourceValues.size() ? sourceValues[first + k] : T{});
            }
        }
    }
}

} // namespace tsnx
