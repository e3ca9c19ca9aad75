#include "geometry/DuplicateWelding.h"

#include "geometry/PointTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace tsn {

namespace {

constexpr std::uint32_t kSurvives = 0xFFFFFFFFu;

// Keeps the values whose representative is kSurvives and rewrites the indices.
void rebuild(std::vector<double>& values, std::size_t width, std::vector<std::uint32_t>& indices,
             const std::vector<std::uint32_t>& representative) {
    const std::size_t count = representative.size();
    std::vector<std::uint32_t> newNumber(count, 0);
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (representative[i] == kSurvives) newNumber[i] = next++;
    }
    // Survivors move down in place: survivor n comes from element i >= n, so
    // no survivor is overwritten before it is moved.
    if (next != count) {
        double* data = values.data();
        for (std::size_t i = 0; i < count; ++i) {
            if (representative[i] != kSurvives) continue;
            const std::size_t n = newNumber[i];
            if (n != i) std::copy_n(data + width * i, width, data + width * n);
        }
    }
    values.resize(width * next);
    for (auto& e : indices) {
        // An index beyond the values addresses nothing; it stays beyond them
        // for the caller's checks to find.
        if (e >= count) continue;
        e = representative[e] == kSurvives ? newNumber[e] : newNumber[representative[e]];
    }
}

// Classes of exactly equal elements (== on every number, so 0 and -0 are
// equal and NaN is equal to nothing): leader[i] is the lowest element of i's
// class. Exactly equal elements lie at distance 0, within every search
// radius, so the radius searches need to run over the leaders only.
struct ElementHash {
    const double* values;
    std::size_t width;
    std::size_t operator()(std::uint32_t i) const {
        std::size_t h = 1469598103934665603ull;
        for (std::size_t k = 0; k < width; ++k) {
            double v = values[width * i + k];
            if (v == 0.0) v = 0.0; // one hash for 0 and -0
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
            h ^= h >> 29;
        }
        return h;
    }
};

struct ElementEqual {
    const double* values;
    std::size_t width;
    bool operator()(std::uint32_t a, std::uint32_t b) const {
        for (std::size_t k = 0; k < width; ++k) {
            if (!(values[width * a + k] == values[width * b + k])) return false;
        }
        return true;
    }
};

std::vector<std::uint32_t> exactLeaders(const double* values, std::size_t count, std::size_t width) {
    // Open addressing over element numbers; the table is at least twice as
    // large as the element count.
    const ElementHash hash{values, width};
    const ElementEqual equal{values, width};
    std::size_t capacity = 2;
    while (capacity < 2 * count) capacity <<= 1;
    constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    std::vector<std::uint32_t> table(capacity, kEmpty);
    std::vector<std::uint32_t> leader(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t h = hash(i) & (capacity - 1);
        while (table[h] != kEmpty && !equal(table[h], i)) h = (h + 1) & (capacity - 1);
        if (table[h] == kEmpty) table[h] = i;
        leader[i] = table[h];
    }
    return leader;
}

// The neighbours of class leaders within the weld radius, found without a
// tree: two distinct doubles lie less than 2^-511 apart only when both are
// below 2^-450 in magnitude (a larger double differs from any other by at
// least 2^-503), so leaders that can be near each other share their
// coordinates once every tiny coordinate is read as 0. Leaders are bucketed
// by those keys and compared pairwise inside a bucket, with the distance
// summed over the coordinates in order and compared strictly, as a radius
// search does; the answers are the same.
class LeaderNeighbours {
public:
    LeaderNeighbours(const std::vector<double>& leaderValues, std::size_t width)
        : values_(leaderValues), width_(width), count_(leaderValues.size() / width) {
        bucket_.assign(count_, kNone);
        // Leaders are pairwise unequal, so without a tiny non-zero coordinate
        // every key is its own leader's value and every bucket holds one.
        bool tiny = false;
        for (double k : leaderValues) tiny = tiny || (k != 0.0 && std::fabs(k) < 0x1p-450);
        if (!tiny) return;
        std::vector<double> keys(leaderValues);
        for (double& k : keys) {
            if (std::fabs(k) < 0x1p-450) k = 0.0;
        }
        const std::vector<std::uint32_t> bucketLeader = exactLeaders(keys.data(), count_, width);
        for (std::uint32_t l = 0; l < count_; ++l) {
            if (bucketLeader[l] == l) continue;
            std::uint32_t& b = bucket_[bucketLeader[l]];
            if (b == kNone) {
                b = std::uint32_t(buckets_.size());
                buckets_.push_back({bucketLeader[l]});
            }
            bucket_[l] = b;
            buckets_[b].push_back(l);
        }
    }

    // Leaders within the radius of leader l, itself included when finite.
    void near(std::uint32_t l, std::vector<std::uint32_t>& found) const {
        found.clear();
        if (bucket_[l] == kNone) {
            if (finite(l)) found.push_back(l);
            return;
        }
        for (std::uint32_t other : buckets_[bucket_[l]]) {
            double distance = 0.0;
            for (std::size_t k = 0; k < width_; ++k) {
                const double d = values_[width_ * l + k] - values_[width_ * other + k];
                distance += d * d;
            }
            if (distance < kCoincidentSquaredDistance) found.push_back(other);
        }
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    bool finite(std::uint32_t l) const {
        for (std::size_t k = 0; k < width_; ++k) {
            if (!std::isfinite(values_[width_ * l + k])) return false;
        }
        return true;
    }
    const std::vector<double>& values_;
    std::size_t width_;
    std::size_t count_;
    std::vector<std::uint32_t> bucket_;
    std::vector<std::vector<std::uint32_t>> buckets_;
};

// The plain weld without groups: the radius searches run over the class
// leaders, and every claim of a leader extends to its class. The result is
// the one a search from every value would give.
void weldValuesByClasses(std::vector<double>& values, std::size_t width, std::vector<std::uint32_t>& indices) {
    const std::size_t count = values.size() / width;
    const std::vector<std::uint32_t> leader = exactLeaders(values.data(), count, width);
    // slot[i]: the number of i's class among the leaders, in element order.
    std::vector<std::uint32_t> leaders;
    std::vector<std::uint32_t> slot(count, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (leader[i] == i) {
            slot[i] = std::uint32_t(leaders.size());
            leaders.push_back(i);
        } else {
            slot[i] = slot[leader[i]];
        }
    }
    std::vector<double> leaderValues(width * leaders.size());
    for (std::size_t l = 0; l < leaders.size(); ++l) {
        std::copy_n(values.data() + width * leaders[l], width, leaderValues.data() + width * l);
    }
    // claim[l]: the leader slot whose value class l's class merges into; a
    // later claim replaces an earlier one, and members follow their leader.
    std::vector<std::uint32_t> claim(leaders.size(), kSurvives);
    const LeaderNeighbours neighbours(leaderValues, width);
    std::vector<std::uint32_t> found;
    for (std::size_t l = 0; l < leaders.size(); ++l) {
        if (claim[l] != kSurvives) continue;
        neighbours.near(std::uint32_t(l), found);
        for (std::uint32_t other : found) {
            if (other != l) claim[other] = std::uint32_t(l);
        }
    }
    std::vector<std::uint32_t> representative(count, kSurvives);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t l = slot[i];
        if (claim[l] != kSurvives) {
            representative[i] = leaders[claim[l]];
        } else if (leaders[l] != i) {
            representative[i] = leaders[l];
        }
    }
    rebuild(values, width, indices, representative);
}

void weldValues(std::vector<double>& values, std::size_t width, std::vector<std::uint32_t>& indices,
                const std::vector<std::int32_t>* groups) {
    if (!groups) {
        weldValuesByClasses(values, width, indices);
        return;
    }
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
    // Searches run over the leaders of the classes of exactly equal entries
    // (default frames already point at D); a claim extends to the class.
    const std::vector<std::uint32_t> leader = exactLeaders(points.data(), count, 6);
    std::vector<std::uint32_t> leaders, slot(count, 0);
    std::vector<std::vector<std::uint32_t>> members;
    std::vector<double> leaderPoints;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (leader[i] == i) {
            slot[i] = std::uint32_t(leaders.size());
            leaders.push_back(i);
            members.emplace_back();
            leaderPoints.insert(leaderPoints.end(), points.begin() + 6 * std::ptrdiff_t(i), points.begin() + 6 * std::ptrdiff_t(i + 1));
        } else {
            members[slot[leader[i]]].push_back(i);
        }
    }
    const LeaderNeighbours neighbours(leaderPoints, 6);
    std::vector<std::uint32_t> found;
    for (std::size_t l = 0; l < leaders.size(); ++l) {
        const std::uint32_t k = leaders[l];
        if (k == defaultFrame || representative[k] != kSurvives) continue;
        for (std::uint32_t m : members[l]) {
            if (representative[m] == kSurvives) representative[m] = k;
        }
        neighbours.near(std::uint32_t(l), found);
        for (std::uint32_t other : found) {
            const std::uint32_t j = leaders[other];
            if (j == defaultFrame || j <= k || representative[j] != kSurvives) continue;
            representative[j] = k;
            for (std::uint32_t m : members[other]) {
                if (representative[m] == kSurvives) representative[m] = k;
            }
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
