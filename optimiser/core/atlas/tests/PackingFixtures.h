#pragma once
// Synthetic chart sets for the packer tests and the checks every packed
// layout must pass.
#include "atlas/CellPyramid.h"
#include "atlas/FastPacking.h"
#include "atlas/HierarchicalPacking.h"
#include "atlas/UVTriangleOverlap.h"
#include "base/HandleLists.h"
#include "base/ProgressUpdate.h"
#include "geometry/MeshGeometry.h"
#include "geometry/Predicates2D.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace tsn::test {

// The two packers as the quality comparisons run them: the fast packer at
// pixel distance 2 and resolution 1024 (512 x 512 cells, a one-cell gap), the
// hierarchical one on a 256 x 256 pyramid with padding 2/1024, without
// mirroring; the bounds every packed UV lies in and the coverage goal
// against the reference packer.
constexpr double kComparedPadding = 2.0 / 1024;
struct ComparedPacker {
    const char* name;
    double low, high, goal;
    std::function<void(std::vector<Chart*>&, const DoubleVector&)> pack;
};
inline const std::vector<ComparedPacker>& comparedPackers() {
    static const std::vector<ComparedPacker> packers = {
        {"fast64", 0.0, 1.0, 0.95,
         [](std::vector<Chart*>& c, const DoubleVector& a) { packChartsFast(c, a, 2, 1024, nullptr, nullptr, 1.0); }},
        {"hierarchy", kComparedPadding, 1.0 - kComparedPadding, 0.85,
         [](std::vector<Chart*>& c, const DoubleVector& a) {
             CellPyramid pyramid;
             pyramid.build(256, 256);
             packChartsHierarchical(c, a, false, pyramid, nullptr, nullptr, 1.0, kComparedPadding);
         }},
    };
    return packers;
}

class RecordedProgress : public CommonProgressUpdate {
public:
    void update(const char*, double percent) override { values.push_back(percent); }
    std::vector<double> values;
};

inline std::unique_ptr<Chart> rectangleChart(double w, double h, double u0 = 0.0, double v0 = 0.0) {
    auto chart = Chart::create();
    chart->vertexIndices = {0, 1, 2, 0, 2, 3};
    chart->uvIndices = {0, 1, 2, 0, 2, 3};
    chart->uvs = {u0, v0, u0 + w, v0, u0 + w, v0 + h, u0, v0 + h};
    return chart;
}

inline std::unique_ptr<Chart> lShapeChart(double a, double b) {
    auto chart = Chart::create();
    // Outline (0,0) (a,0) (a,b) (b,b) (b,a) (0,a), split into four triangles.
    chart->uvs = {0, 0, a, 0, a, b, b, b, b, a, 0, a};
    chart->uvIndices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5};
    chart->vertexIndices = chart->uvIndices;
    return chart;
}

inline std::unique_ptr<Chart> discChart(double r, int sides) {
    auto chart = Chart::create();
    chart->uvs = {0.0, 0.0};
    for (int k = 0; k < sides; ++k) {
        const double a = 2 * std::numbers::pi * k / sides;
        chart->uvs.push_back(r * std::cos(a));
        chart->uvs.push_back(r * std::sin(a));
    }
    for (int k = 0; k < sides; ++k) {
        chart->uvIndices.push_back(0);
        chart->uvIndices.push_back(static_cast<std::uint32_t>(1 + k));
        chart->uvIndices.push_back(static_cast<std::uint32_t>(1 + (k + 1) % sides));
    }
    chart->vertexIndices = chart->uvIndices;
    return chart;
}

// Rectangles, L-shapes and discs of random sizes; chart areas = UV areas.
struct ChartSet {
    std::vector<std::unique_ptr<Chart>> owned;
    std::vector<Chart*> charts;
    DoubleVector areas;
};

inline ChartSet syntheticCharts(int count, std::uint32_t seed) {
    ChartSet set;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> size(0.05, 1.0);
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<Chart> chart;
        switch (i % 3) {
        case 0: {
            // One draw per statement: the height first, as the sets were first drawn.
            const double h = size(random);
            const double w = size(random);
            chart = rectangleChart(w, h);
            break;
        }
        case 1: {
            const double a = size(random);
            chart = lShapeChart(a, a * (0.2 + 0.5 * size(random)));
            break;
        }
        default: chart = discChart(0.5 * size(random), 12); break;
        }
        set.areas.push_back(computeChartUVArea(*chart));
        set.charts.push_back(chart.get());
        set.owned.push_back(std::move(chart));
    }
    return set;
}

inline double coverage(const std::vector<Chart*>& charts) {
    double sum = 0.0;
    for (const Chart* chart : charts) sum += computeChartUVArea(*chart);
    return sum;
}

// Pairs of triangles of different charts whose boxes meet and that overlap.
inline std::size_t overlappingPairs(const std::vector<Chart*>& charts) {
    struct Item {
        UVBox box;
        std::size_t chart, triangle;
    };
    std::vector<Item> items;
    for (std::size_t c = 0; c < charts.size(); ++c) {
        for (std::size_t t = 0; t < charts[c]->uvIndices.size() / 3; ++t) {
            Item item{{}, c, t};
            uvTriangleBounds(*charts[c], t, item.box);
            items.push_back(item);
        }
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.box.minU < b.box.minU; });
    std::size_t found = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t j = i + 1; j < items.size() && items[j].box.minU <= items[i].box.maxU; ++j) {
            const Item& a = items[i];
            const Item& b = items[j];
            if (a.chart == b.chart || a.box.maxV < b.box.minV || b.box.maxV < a.box.minV) continue;
            // Both triangles into one index space.
            const Chart& ca = *charts[a.chart];
            const Chart& cb = *charts[b.chart];
            DoubleVector uvs;
            UIntVector indices;
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t p = ca.uvIndices[3 * a.triangle + k];
                uvs.push_back(ca.uvs[2 * p]);
                uvs.push_back(ca.uvs[2 * p + 1]);
                indices.push_back(static_cast<std::uint32_t>(k));
            }
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t p = cb.uvIndices[3 * b.triangle + k];
                uvs.push_back(cb.uvs[2 * p]);
                uvs.push_back(cb.uvs[2 * p + 1]);
                indices.push_back(static_cast<std::uint32_t>(3 + k));
            }
            if (uvTrianglesOverlap(indices, uvs, 0, 1)) ++found;
        }
    }
    return found;
}

} // namespace tsn::test
