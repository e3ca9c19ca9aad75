/*
 * Groups points by starting with one cluster of everything and cutting clusters in two until the
 * limit is reached or nothing is left to cut. clusterPoints owns the clusters and a queue of their
 * errors; Splitter only reads the points and does the geometry. Clusters hold point indices, and
 * each cut divides one index list, so every point stays in exactly one cluster.
 */
#include "texture/ktx2/VectorClustering.h"

#include <queue>

namespace tsnx::Ktx2 {

namespace {

struct Cluster {
    std::vector<std::uint32_t> members;
    double error = 0;
};

// Keeps a reference to the points, which must outlive it. Member lists must not be empty: split
// reads members[0] and centroid divides by the size.
class Splitter {
public:
    Splitter(const std::vector<float>& points, std::size_t dims) : points_(points), dims_(dims) {}

    double sumSquaredError(const std::vector<std::uint32_t>& members) const {
        std::vector<double> mean = centroid(members);
        double error = 0;
        for (std::uint32_t m : members) error += distance(m, mean);
        return error;
    }

    // Splits members in two; false when every member is the same point.
    bool split(const std::vector<std::uint32_t>& members, std::vector<std::uint32_t>& a, std::vector<std::uint32_t>& b) const {
        const std::vector<double> mean = centroid(members);
        std::uint32_t far = members[0];
        double farDistance = -1;
        for (std::uint32_t m : members) {
            const double d = distance(m, mean);
            if (d > farDistance) farDistance = d, far = m;
        }
        // The seeds are the point farthest from the mean and the point farthest from that one. For
        // 0, 1 and 10 the mean is 3.67, so the seeds are 10 and 0, and the first pass gives a =
        // {10}, b = {0, 1}.
        std::vector<double> seedA = pointOf(far), seedB = mean;
        double fartherDistance = -1;
        for (std::uint32_t m : members) {
            const double d = distance(m, seedA);
            if (d > fartherDistance) fartherDistance = d, seedB = pointOf(m);
        }
        if (fartherDistance <= 0) return false;
        for (int iteration = 0; iteration < 4; ++iteration) {
            a.clear();
            b.clear();
            // Equal distances go to a, which keeps the result repeatable.
            for (std::uint32_t m : members) (distance(m, seedA) <= distance(m, seedB) ? a : b).push_back(m);
            // centroid would divide by zero for an empty side; the check after the loop then
            // reports failure.
            if (a.empty() || b.empty()) break;
            seedA = centroid(a);
            seedB = centroid(b);
        }
        return !a.empty() && !b.empty();
    }

private:
    std::vector<double> pointOf(std::uint32_t m) const {
        return std::vector<double>(points_.begin() + std::ptrdiff_t(m * dims_), points_.begin() + std::ptrdiff_t((m + 1) * dims_));
    }
    std::vector<double> centroid(const std::vector<std::uint32_t>& members) const {
        std::vector<double> mean(dims_, 0.0);
        for (std::uint32_t m : members)
            for (std::size_t d = 0; d < dims_; ++d) mean[d] += points_[m * dims_ + d];
        for (double& v : mean) v /= double(members.size());
        return mean;
    }
    double distance(std::uint32_t m, const std::vector<double>& to) const {
        double sum = 0;
        for (std::size_t d = 0; d < dims_; ++d) {
            const double diff = points_[m * dims_ + d] - to[d];
            sum += diff * diff;
        }
        return sum;
    }

    const std::vector<float>& points_;
    std::size_t dims_;
};

} // namespace

std::vector<std::uint32_t> clusterPoints(const std::vector<float>& points, std::size_t dims, std::size_t maxClusters,
                                         std::uint32_t& clusterCount) {
    // dims of 0 yields no points instead of a division by zero.
    const std::size_t count = dims ? points.size() / dims : 0;
    std::vector<std::uint32_t> assignment(count, 0);
    clusterCount = count ? 1 : 0;
    if (count == 0 || maxClusters <= 1) return assignment;

    const Splitter splitter(points, dims);
    std::vector<Cluster> clusters(1);
    clusters[0].members.resize(count);
    for (std::size_t i = 0; i < count; ++i) clusters[0].members[i] = std::uint32_t(i);
    clusters[0].error = splitter.sumSquaredError(clusters[0].members);

    using Entry = std::pair<double, std::size_t>; // error, cluster (larger error first, then lower number)
    // The queue's top is the greatest entry, so the index comparison is reversed to put the lower
    // cluster number first among equal errors.
    auto order = [](const Entry& x, const Entry& y) { return x.first < y.first || (x.first == y.first && x.second > y.second); };
    std::priority_queue<Entry, std::vector<Entry>, decltype(order)> queue(order);
    queue.push({clusters[0].error, 0});
    while (clusters.size() < maxClusters && !queue.empty()) {
        const std::size_t index = queue.top().second;
        queue.pop();
        // The top has the largest error, so at 0 no other cluster has anything to gain either.
        if (clusters[index].error <= 0) break;
        std::vector<std::uint32_t> a, b;
        // Rounding in the mean can leave a small error for identical points. Such a cluster stays
        // whole and is not queued again, so the loop cannot pick it forever.
        if (!splitter.split(clusters[index].members, a, b)) continue;
        // One half takes over the old number and the other gets the next free one, so numbers stay
        // dense. The error must be updated before the push, since the queue holds its own copy.
        clusters[index].members = std::move(a);
        clusters[index].error = splitter.sumSquaredError(clusters[index].members);
        Cluster other;
        other.members = std::move(b);
        other.error = splitter.sumSquaredError(other.members);
        clusters.push_back(std::move(other));
        queue.push({clusters[index].error, index});
        queue.push({clusters.back().error, clusters.size() - 1});
    }
    for (std::size_t c = 0; c < clusters.size(); ++c)
        for (std::uint32_t m : clusters[c].members) assignment[m] = std::uint32_t(c);
    clusterCount = std::uint32_t(clusters.size());
    return assignment;
}

} // namespace tsnx::Ktx2
