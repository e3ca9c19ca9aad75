#include "geometry/UVCharts.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace tsn {

namespace {

constexpr std::uint32_t kNoChart = 0xFFFFFFFFu;

struct DisjointSets {
    explicit DisjointSets(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
    std::uint32_t find(std::uint32_t x) {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    }
    // The lower root survives, so every set is named by its lowest member.
    void join(std::uint32_t a, std::uint32_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return;
        if (a < b) parent[b] = a; else parent[a] = b;
    }
    std::vector<std::uint32_t> parent;
};

} // namespace

Status detectUVCharts(const UIntVector& uvIndices, const DoubleVector&, const UIntVector& polygonIds, double, double,
                      double, double, ChartList& charts, UIntVector& order) {
    charts.clear();
    order.clear();
    const std::size_t triangles = uvIndices.size() / 3;
    DisjointSets sets(triangles);

    std::unordered_map<std::uint64_t, std::uint32_t> edgeOwner;
    edgeOwner.reserve(3 * triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
        for (std::size_t k = 0; k < 3; ++k) {
            std::uint32_t a = uvIndices[3 * t + k], b = uvIndices[3 * t + (k + 1) % 3];
            if (a == b) continue;
            if (a > b) std::swap(a, b);
            const std::uint64_t key = (std::uint64_t(a) << 32) | b;
            auto [it, inserted] = edgeOwner.emplace(key, std::uint32_t(t));
            if (!inserted) sets.join(it->second, std::uint32_t(t));
        }
    }
    if (polygonIds.size() == triangles) {
        std::unordered_map<std::uint32_t, std::uint32_t> polygonOwner;
        for (std::size_t t = 0; t < triangles; ++t) {
            auto [it, inserted] = polygonOwner.emplace(polygonIds[t], std::uint32_t(t));
            if (!inserted) sets.join(it->second, std::uint32_t(t));
        }
    }

    // Charts in the order of their lowest triangle.
    std::vector<std::vector<std::uint32_t>> members;
    std::vector<std::uint32_t> chartOfRoot(triangles, kNoChart);
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t root = sets.find(std::uint32_t(t));
        if (chartOfRoot[root] == kNoChart) {
            chartOfRoot[root] = std::uint32_t(members.size());
            members.emplace_back();
        }
        members[chartOfRoot[root]].push_back(std::uint32_t(t));
    }

    std::unordered_map<std::uint32_t, std::uint32_t> localNumber;
    for (const auto& triangleList : members) {
        auto chart = Chart::create();
        localNumber.clear();
        for (std::uint32_t t : triangleList) {
            order.push_back(t);
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint32_t uv = uvIndices[3 * std::size_t(t) + k];
                auto [it, inserted] = localNumber.emplace(uv, std::uint32_t(localNumber.size()));
                chart->vertexIndices.push_back(uv);
                chart->uvIndices.push_back(it->second);
            }
        }
        chart->uvs.resize(2 * localNumber.size(), 0.0);
        charts.append(std::move(chart));
    }
    return Status();
}

Status chartsToMeshArrays(const ChartList& charts, UIntVector& triangleIndices, UIntVector& uvIndices,
                          DoubleVector& uvValues) {
    for (std::size_t c = 0; c < charts.size(); ++c) {
        const Chart& chart = charts.at(c);
        triangleIndices.append(chart.vertexIndices);
        const std::uint32_t base = std::uint32_t(uvValues.size() / 2);
        for (std::uint32_t local : chart.uvIndices) uvIndices.push_back(local + base);
        uvValues.append(chart.uvs);
    }
    return Status();
}

Status mergeChartsInto(const ChartList& charts, Chart& target) {
    for (std::size_t c = 0; c < charts.size(); ++c)
        if (charts.get(c) == &target) return Status(Status::Failure);
    return chartsToMeshArrays(charts, target.vertexIndices, target.uvIndices, target.uvs);
}

} // namespace tsn
