#pragma once
// The Stanford bunny of the npm package "bunny" (a scan of 1,839 vertices and
// 3,674 triangles) cut into charts by dominant normal axis: the triangles
// whose normals point mostly along the same one of the six axis directions,
// split into edge-connected patches. Each patch's UV vertices are given one
// fan each, and only the patches the fixed-boundary start map flattens are
// kept, so that every chart is one both flattening methods accept.
#include "atlas/ConformalUnwrap.h"
#include "atlas/FanSplit.h"
#include "atlas/FixedBoundary.h"
#include "atlas/IsometricUnwrap.h"
#include "base/HandleLists.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tsn::test {

// The two flattening methods the charts are put through, by name.
struct FlatteningMethod {
    const char* name;
    std::function<Status(Chart&, const DoubleVector&)> unwrap;
};
inline const std::vector<FlatteningMethod>& flatteningMethods() {
    static const std::vector<FlatteningMethod> methods = {
        {"conformal", [](Chart& c, const DoubleVector& p) { return unwrapConformal(c, p); }},
        {"isometric", [](Chart& c, const DoubleVector& p) { return unwrapIsometric(c, p, nullptr, 0.0); }},
    };
    return methods;
}

struct BunnyCharts {
    DoubleVector positions;
    UIntVector indices;
    std::vector<Chart> charts;
    std::size_t patches = 0; // patches before the start-map filter
};

// Reads the numbers of "exports.<name>=[[...],...]" from the package's
// index.js into values. False when the name is missing or a value is not a
// number.
inline bool readBunnyArray(const std::string& text, const std::string& name, std::vector<double>& values) {
    const std::string key = "exports." + name + "=";
    const std::size_t start = text.find(key);
    if (start == std::string::npos) return false;
    std::size_t pos = start + key.size();
    int depth = 0;
    do {
        const char c = text[pos];
        if (c == '[') {
            ++depth;
            ++pos;
        } else if (c == ']') {
            --depth;
            ++pos;
        } else if (c == ',' || c == ' ' || c == '\n' || c == '\r') {
            ++pos;
        } else {
            const char* begin = text.c_str() + pos;
            char* end = nullptr;
            const double value = std::strtod(begin, &end);
            if (end == begin) return false;
            values.push_back(value);
            pos += static_cast<std::size_t>(end - begin);
        }
    } while (depth > 0 && pos < text.size());
    return depth == 0;
}

// False when the file is missing or does not hold a triangle mesh.
inline bool loadBunny(const std::string& path, DoubleVector& positions, UIntVector& indices) {
    std::ifstream in(path);
    if (!in) return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    std::vector<double> p, c;
    if (!readBunnyArray(text, "positions", p) || !readBunnyArray(text, "cells", c)) return false;
    if (p.size() % 3 != 0 || c.size() % 3 != 0 || c.empty()) return false;
    positions.clear();
    for (double v : p) positions.push_back(v);
    indices.clear();
    for (double v : c) {
        if (!(v >= 0 && v < double(p.size() / 3))) return false;
        indices.push_back(static_cast<std::uint32_t>(v));
    }
    return true;
}

// Dominant axis direction of each triangle's normal: 0..5 for +x, -x, +y,
// -y, +z, -z.
inline std::vector<int> dominantAxes(const DoubleVector& positions, const UIntVector& indices) {
    std::vector<int> axes(indices.size() / 3, 0);
    for (std::size_t t = 0; t < axes.size(); ++t) {
        const double* a = &positions[3 * indices[3 * t]];
        const double* b = &positions[3 * indices[3 * t + 1]];
        const double* c = &positions[3 * indices[3 * t + 2]];
        const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double f[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
        int axis = 0;
        for (int k = 1; k < 3; ++k) {
            if (std::abs(n[k]) > std::abs(n[axis])) axis = k;
        }
        axes[t] = 2 * axis + (n[axis] < 0 ? 1 : 0);
    }
    return axes;
}

// The patches: triangles of one axis group joined across shared edges.
inline std::vector<std::vector<std::uint32_t>> axisPatches(const DoubleVector& positions, const UIntVector& indices) {
    const std::vector<int> axes = dominantAxes(positions, indices);
    std::vector<std::uint32_t> parent(axes.size());
    std::iota(parent.begin(), parent.end(), 0u);
    auto root = [&](std::uint32_t t) {
        while (parent[t] != t) t = parent[t] = parent[parent[t]];
        return t;
    };
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> firstAtEdge;
    for (std::uint32_t t = 0; t < axes.size(); ++t) {
        for (int k = 0; k < 3; ++k) {
            std::uint32_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            if (a > b) std::swap(a, b);
            const auto [it, inserted] = firstAtEdge.emplace(std::make_pair(a, b), t);
            if (!inserted && axes[it->second] == axes[t]) parent[root(t)] = root(it->second);
        }
    }
    std::map<std::uint32_t, std::size_t> patchOf;
    std::vector<std::vector<std::uint32_t>> patches;
    for (std::uint32_t t = 0; t < axes.size(); ++t) {
        const auto [it, inserted] = patchOf.emplace(root(t), patches.size());
        if (inserted) patches.emplace_back();
        patches[it->second].push_back(t);
    }
    return patches;
}

// The bunny's charts, or no charts when the package is not installed.
inline BunnyCharts bunnyCharts(const std::string& modulesDir) {
    BunnyCharts bunny;
    if (!loadBunny(modulesDir + "/bunny/index.js", bunny.positions, bunny.indices)) return bunny;
    const auto patches = axisPatches(bunny.positions, bunny.indices);
    bunny.patches = patches.size();
    for (const auto& patch : patches) {
        Chart chart;
        std::map<std::uint32_t, std::uint32_t> local;
        for (std::uint32_t t : patch) {
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t v = bunny.indices[3 * t + k];
                const auto it = local.emplace(v, static_cast<std::uint32_t>(local.size())).first;
                chart.vertexIndices.push_back(v);
                chart.uvIndices.push_back(it->second);
            }
        }
        chart.uvs.assign(2 * local.size(), 0.0);
        std::uint64_t added = 0;
        if (!splitNonManifoldVertices(chart.uvIndices, chart.uvs, 2, added).ok()) continue;
        Chart trial = chart;
        if (!unwrapChartFixedBoundary(trial, bunny.positions, nullptr).ok()) continue;
        bunny.charts.push_back(std::move(chart));
    }
    return bunny;
}

} // namespace tsn::test
