#include "geometry/DuplicateWelding.h"

#include "geometry/PointTree.h"

namespace tsn {

namespace {

constexpr std::uint32_t kSurvives = 0xFFFFFFFFu;

// Keeps the values whose representative is kSurvives and rewrites the indices.
void rebuild(std::vector<double>& values, std::size_t width, std::vector<std::uint32_t>& indices,
             const std::vector<std::uint32_t>& representative) {
    const std::size_t count = representative.size();
    std::vector<std::uint32_t> newNumber(count, 0);
    std::vector<double> kept;
    kept.reserve(values.size());
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (representative[i] != kSurvives) continue;
        newNumber[i] = next++;
        kept.insert(kept.end(), values.begin() + std::ptrdiff_t(width * i), values.begin() + std::ptrdiff_t(width * (i + 1)));
    }
    for (auto& e : indices) {
        // An index beyond the values addresses nothing; it stays beyond them
        // for the caller's checks to find.
        if (e >= count) continue;
        e = representative[e] == kSurvives ? newNumber[e] : newNumber[representative[e]];
    }
    values.swap(kept);
}

void weldValues(std::vector<double>& values, std::size_t width, std::vector<std::uint32_t>& indices,
                const std::vector<std::int32_t>* groups) {
    const std::size_t count = values.size() / width;
    std::vector<std::uint32_t> representative(count, kSurvives);
    std::vector<std::int32_t> valueGroup;
    if (groups) {
        valueGroup.assign(count, -1);
        for (std::size_t c = 0; c < indices.size(); ++c) {
            const std::size_t t = c / 3;
            if (t < groups->size() && indices[c] < count) valueGroup[indices[c]] = (*groups)[t];
        }
    }
    PointTree<-1> tree(values.data(), count, width, width);
    std::vector<std::uint32_t> found;
    for (std::size_t i = 0; i < count; ++i) {
        if (representative[i] != kSurvives) continue;
        tree.pointsNear(i, kCoincidentSquaredDistance, found);
        for (std::uint32_t j : found) {
            if (j == i) continue;
            if (groups && valueGroup[j] != valueGroup[i]) continue;
            representative[j] = std::uint32_t(i);
        }
    }
    rebuild(values, width, indices, representative);
}

} // namespace

void weldDuplicates2D(std::vector<double>& values, std::vector<std::uint32_t>& indices,
                      const std::vector<std::int32_t>* groups) {
    weldValues(values, 2, indices, groups);
}

void weldDuplicates2D(DoubleVector& values, UIntVector& indices) { weldDuplicates2D(values.vec(), indices.vec(), nullptr); }

void weldDuplicates3D(std::vector<double>& values, std::vector<std::uint32_t>& indices,
                      const std::vector<std::int32_t>* groups) {
    weldValues(values, 3, indices, groups);
}

void weldDuplicates3D(DoubleVector& values, UIntVector& indices) { weldDuplicates3D(values.vec(), indices.vec(), nullptr); }

void weldDuplicateElements(std::vector<double>& values, std::size_t width, std::vector<std::uint32_t>& indices) {
    if (width == 0) return;
    weldValues(values, width, indices, nullptr);
}

void weldDuplicatePairs(std::vector<double>& first, std::vector<double>& second, std::vector<std::uint32_t>& indices) {
    const std::size_t count = std::min(first.size(), second.size()) / 3;
    std::vector<std::uint32_t> representative(count, kSurvives);
    std::vector<double> points(6 * count);
    std::uint32_t defaultFrame = kSurvives;
    for (std::size_t i = 0; i < count; ++i) {
        const double* a = &first[3 * i];
        const double* b = &second[3 * i];
        std::copy_n(a, 3, &points[6 * i]);
        std::copy_n(b, 3, &points[6 * i + 3]);
        const bool isDefault = a[0] == 1.0 && a[1] == 0.0 && a[2] == 0.0 && b[0] == 0.0 && b[1] == 1.0 && b[2] == 0.0;
        if (!isDefault) continue;
        if (defaultFrame == kSurvives) {
            defaultFrame = std::uint32_t(i);
        } else {
            representative[i] = defaultFrame;
        }
    }
    PointTree<-1> tree(points.data(), count, 6, 6);
    std::vector<std::uint32_t> found;
    for (std::size_t k = 0; k < count; ++k) {
        if (k == defaultFrame || representative[k] != kSurvives) continue;
        tree.pointsNear(k, kCoincidentSquaredDistance, found);
        for (std::uint32_t j : found) {
            if (j == defaultFrame || j <= k || representative[j] != kSurvives) continue;
            representative[j] = std::uint32_t(k);
        }
    }
    // Both arrays keep the surviving entries; rebuild them in step.
    std::vector<std::uint32_t> indicesCopy = indices;
    rebuild(first, 3, indices, representative);
    rebuild(second, 3, indicesCopy, representative);
}

void weldDuplicatePairs(DoubleVector& first, DoubleVector& second, UIntVector& indices) {
    weldDuplicatePairs(first.vec(), second.vec(), indices.vec());
}

} // namespace tsn
