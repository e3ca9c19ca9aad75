#pragma once
// A closed box of the command-line tests whose faces are grids of cells, so
// that decimation and visibility have triangles to work on: over
// [low, low + side]^3, cells x cells squares per face (12 cells^2
// triangles), vertices shared along the edges, wound outwards.
#include "testsupport/ViewSphereOracle.h"

#include <array>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tsnx::testing {

inline tsntest::TriangleArrays gridBox(double low, double side, int cells) {
    tsntest::TriangleArrays box;
    std::map<std::array<int, 3>, std::uint32_t> vertexOf;
    auto vertex = [&](const std::array<int, 3>& lattice) {
        const auto found = vertexOf.find(lattice);
        if (found != vertexOf.end()) return found->second;
        const auto index = std::uint32_t(box.positions.size() / 3);
        for (int k = 0; k < 3; ++k) box.positions.push_back(low + side * lattice[std::size_t(k)] / cells);
        vertexOf.emplace(lattice, index);
        return index;
    };
    for (int axis = 0; axis < 3; ++axis)
        for (int high = 0; high < 2; ++high) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3; // u x v points along +axis
            for (int a = 0; a < cells; ++a)
                for (int b = 0; b < cells; ++b) {
                    auto corner = [&](int da, int db) {
                        std::array<int, 3> p{};
                        p[std::size_t(axis)] = high * cells;
                        p[std::size_t(u)] = a + da;
                        p[std::size_t(v)] = b + db;
                        return vertex(p);
                    };
                    const std::uint32_t p00 = corner(0, 0), p10 = corner(1, 0), p01 = corner(0, 1), p11 = corner(1, 1);
                    if (high) {
                        box.indices.insert(box.indices.end(), {p00, p10, p11, p00, p11, p01});
                    } else {
                        box.indices.insert(box.indices.end(), {p00, p11, p10, p00, p01, p11});
                    }
                }
        }
    return box;
}

// The boxes as OBJ text, one object each.
inline std::string gridBoxesObj(const std::vector<tsntest::TriangleArrays>& boxes) {
    std::ostringstream obj;
    std::size_t base = 1;
    int n = 0;
    for (const auto& box : boxes) {
        obj << "o box" << n++ << "\n";
        for (std::size_t i = 0; i + 2 < box.positions.size(); i += 3)
            obj << "v " << box.positions[i] << " " << box.positions[i + 1] << " " << box.positions[i + 2] << "\n";
        for (std::size_t t = 0; t + 2 < box.indices.size(); t += 3)
            obj << "f " << base + box.indices[t] << " " << base + box.indices[t + 1] << " " << base + box.indices[t + 2]
                << "\n";
        base += box.positions.size() / 3;
    }
    return obj.str();
}

} // namespace tsnx::testing
