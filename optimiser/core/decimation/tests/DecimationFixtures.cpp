/*
 * Builds the triangle meshes that the decimation tests start from and measures meshes by position,
 * index range and area. The builders use formulas without random input and return index triples
 * over flat arrays of three doubles per vertex. The textured ones append position, normal and uv
 * together and one label per triangle, so the arrays stay parallel. Apart from poles left off the
 * axis, split vertices get equal coordinates, which lets countOpenPositionEdges join them by exact
 * comparison. That function and surfaceArea index without checking, so indicesInRange has to hold
 * first. The builders divide by their counts, which must be positive.
 */
#include "DecimationFixtures.h"

#include <array>
#include <cmath>
#include <map>

namespace decimationtest {

// Lays out rings + 1 rows of segments + 1 vertices, so at() steps a row by segments + 1. With
// rings 4 and segments 8 that makes 45 vertices and 48 triangles. The normals are the directions
// of the plain sphere and do not follow the bumps.
SeamSphere makeSeamSphere(int rings, int segments, double noise, bool polesOnAxis) {
    SeamSphere s;
    const double pi = 3.14159265358979323846;
    auto at = [&](int r, int k) { return std::uint32_t(r * (segments + 1) + k); };
    for (int r = 0; r <= rings; ++r) {
        const double theta = pi * r / rings;
        for (int k = 0; k <= segments; ++k) {
            // The angle and the bump come from the wrapped column, which gives the last column
            // exactly the coordinates of the first; computed at 2 pi they would differ by
            // rounding. The uv uses the unwrapped k, so the two copies differ in u alone.
            const int kk = k % segments;
            const double phi = 2 * pi * kk / segments;
            // Deterministic bumps keep the surface from being a perfect sphere.
            const double bump = 1.0 + noise * std::sin(13.0 * r + 7.0 * kk) * std::sin(theta);
            // The poles exactly on the axis, so that their copies coincide.
            const bool pole = polesOnAxis && (r == 0 || r == rings);
            const double st = pole ? 0.0 : std::sin(theta);
            const double ct = pole ? (r == 0 ? 1.0 : -1.0) : std::cos(theta);
            const double n[3] = {st * std::cos(phi), st * std::sin(phi), ct};
            const double p[3] = {bump * n[0], bump * n[1], bump * n[2]};
            s.positions.append(p, 3);
            s.normals.append(n, 3);
            s.uvs.push_back(double(k) / segments);
            s.uvs.push_back(double(r) / rings);
        }
    }
    for (int r = 0; r < rings; ++r) {
        for (int k = 0; k < segments; ++k) {
            const std::uint32_t a = at(r, k), b = at(r + 1, k), c = at(r + 1, k + 1), d = at(r, k + 1);
            // Taken at the middle of the column, so both triangles of a quad agree and the border
            // follows grid edges. With 8 segments, column 1 (67.5 degrees) gets 0, columns 2 to 5
            // (112.5 to 247.5 degrees) get 1 and column 6 gets 0 again. The border itself splits
            // no vertices.
            const double label = std::cos(2 * pi * (k + 0.5) / segments) >= 0.0 ? 0 : 1;
            // In the first row a and d both lie at the north pole, so this triangle would have
            // next to no area; in the last row the same holds for b and c, and the other triangle
            // is left out.
            if (r != 0) {
                s.indices.push_back(a), s.indices.push_back(b), s.indices.push_back(d);
                s.labels.push_back(std::uint32_t(label));
            }
            if (r != rings - 1) {
                s.indices.push_back(d), s.indices.push_back(b), s.indices.push_back(c);
                s.labels.push_back(std::uint32_t(label));
            }
        }
    }
    return s;
}

// Appends the wall first, then the bottom and the top cap. With 8 segments, 4 rows and 2 cap
// rings, 45 wall vertices and 17 per cap make 79, and 64 wall triangles and 24 per cap make 112.
SeamSphere makeTexturedCylinder(int segments, int rows, int capRings) {
    SeamSphere s;
    const double pi = 3.14159265358979323846;
    auto add = [&](double x, double y, double z, double u, double v) {
        const double p[3] = {x, y, z};
        s.positions.append(p, 3);
        // One constant normal for all vertices keeps the array parallel to the positions; it does
        // not follow the surface.
        const double n[3] = {0.0, 0.0, 1.0};
        s.normals.append(n, 3);
        s.uvs.push_back(u);
        s.uvs.push_back(v);
        return std::uint32_t(s.positions.size() / 3 - 1);
    };
    auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        s.indices.push_back(a), s.indices.push_back(b), s.indices.push_back(c);
        s.labels.push_back(0);
    };
    // The wall: (rows + 1) x (segments + 1) vertices, the last column a copy
    // of the first with u = 1. Its chart fills [0, 1] x [0, 0.5].
    const std::uint32_t wall = 0;
    for (int r = 0; r <= rows; ++r) {
        const double z = -1.0 + 2.0 * r / rows;
        for (int k = 0; k <= segments; ++k) {
            const double phi = 2 * pi * (k % segments) / segments;
            // The factor 1 - z * z is exactly 0 at both rims, so their radius is exactly 1. The
            // outer cap ring uses the same angle formula and radius, so the copies coincide; a
            // bump left at the rim would open a crack there.
            const double radius = 1.0 + 0.08 * std::sin(5 * phi) * (1.0 - z * z);
            add(radius * std::cos(phi), radius * std::sin(phi), z, double(k) / segments, 0.5 * r / rows);
        }
    }
    auto wallAt = [&](int r, int k) { return wall + std::uint32_t(r * (segments + 1) + k); };
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < segments; ++k) {
            const std::uint32_t a = wallAt(r, k), b = wallAt(r, k + 1), c = wallAt(r + 1, k + 1), d = wallAt(r + 1, k);
            triangle(a, b, c);
            triangle(a, c, d);
        }
    }
    // The caps: a centre and capRings rings of segments vertices, the
    // outermost on the rim; charts at [0, 0.5] x [0.5, 1] (bottom) and
    // [0.5, 1] x [0.5, 1] (top).
    for (const int side : {0, 1}) {
        const double z = side ? 1.0 : -1.0;
        const double cu = side ? 0.75 : 0.25, cv = 0.75;
        const std::uint32_t centre = add(0.0, 0.0, z, cu, cv);
        const std::uint32_t first = centre + 1;
        for (int ring = 1; ring <= capRings; ++ring) {
            const double radius = double(ring) / capRings;
            for (int k = 0; k < segments; ++k) {
                const double phi = 2 * pi * k / segments;
                const double x = radius * std::cos(phi), y = radius * std::sin(phi);
                // With x and y between -1 and 1, the factor 0.24 leaves a margin of 0.01: the
                // bottom cap covers u from 0.01 to 0.49, the top cap 0.51 to 0.99, and both stay
                // clear of the wall's chart, which ends at v = 0.5.
                add(x, y, z, cu + 0.24 * x, cv + 0.24 * y);
            }
        }
        // Rings count from 1, as the centre is stored before first. The column wraps, so a cap has
        // no seam: with 8 segments, capAt(2, 8) is first + 8, the same vertex as capAt(2, 0).
        auto capAt = [&](int ring, int k) {
            return first + std::uint32_t((ring - 1) * segments + (k % segments));
        };
        // Facing out: up on the top, down on the bottom.
        auto facing = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
            if (side) triangle(a, b, c);
            else triangle(a, c, b);
        };
        // With capRings 1 this fan is the whole cap and the loop after it adds nothing.
        for (int k = 0; k < segments; ++k) facing(centre, capAt(1, k), capAt(1, k + 1));
        for (int ring = 1; ring < capRings; ++ring) {
            for (int k = 0; k < segments; ++k) {
                const std::uint32_t a = capAt(ring, k), b = capAt(ring + 1, k), c = capAt(ring + 1, k + 1),
                                    d = capAt(ring, k + 1);
                facing(a, b, c);
                facing(a, c, d);
            }
        }
    }
    return s;
}

// Builds a welded sphere in p and triangles, then assigns each triangle to a chart and emits its
// corners as that chart's copies. It needs at least one chart, as centres is read for each kept
// triangle, and at least 2 rings, as the pole fans hang on the rows between the poles.
SeamSphere makeChartedSphere(int rings, int segments, int charts, double openAbove) {
    const double pi = 3.14159265358979323846;
    std::vector<double> p = {0.0, 0.0, 1.0};
    for (int r = 1; r < rings; ++r) {
        const double theta = pi * r / rings;
        for (int k = 0; k < segments; ++k) {
            const double phi = 2 * pi * k / segments;
            const double bump = 1.0 + 0.05 * std::sin(3 * phi) * std::sin(4 * theta);
            for (const double x : {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)})
                p.push_back(bump * x);
        }
    }
    p.insert(p.end(), {0.0, 0.0, -1.0});
    // The rows between the poles follow vertex 0, the north pole. With rings 4 and segments 8 they
    // take 1 to 24, and south is 25.
    const std::uint32_t south = std::uint32_t(p.size() / 3 - 1);
    auto at = [&](int r, int k) { return std::uint32_t(1 + (r - 1) * segments + (k % segments)); };
    std::vector<std::uint32_t> triangles;
    for (int k = 0; k < segments; ++k) triangles.insert(triangles.end(), {0, at(1, k), at(1, k + 1)});
    for (int r = 1; r < rings - 1; ++r) {
        for (int k = 0; k < segments; ++k) {
            triangles.insert(triangles.end(), {at(r, k), at(r + 1, k), at(r + 1, k + 1)});
            triangles.insert(triangles.end(), {at(r, k), at(r + 1, k + 1), at(r, k + 1)});
        }
    }
    for (int k = 0; k < segments; ++k) triangles.insert(triangles.end(), {at(rings - 1, k), south, at(rings - 1, k + 1)});
    // The chart centres: a Fibonacci spiral over the sphere.
    std::vector<std::array<double, 3>> centres;
    for (int i = 0; i < charts; ++i) {
        // The half step keeps the centres off the poles: 4 charts give z = 0.75, 0.25, -0.25 and
        // -0.75. The radius r makes each centre a unit vector, which the comparison of dot
        // products below relies on.
        const double z = 1.0 - 2.0 * (i + 0.5) / charts, r = std::sqrt(1.0 - z * z), phi = i * 2.399963229728653;
        centres.push_back({r * std::cos(phi), r * std::sin(phi), z});
    }
    SeamSphere s;
    // The smallest square grid with a cell for each chart: 5 charts give 3 x 3 cells, and chart 4
    // lands in column 1, row 1.
    const int cells = int(std::ceil(std::sqrt(double(charts))));
    std::map<std::pair<int, std::uint32_t>, std::uint32_t> copyOf;
    for (std::size_t t = 0; t < triangles.size() / 3; ++t) {
        double centre[3] = {0.0, 0.0, 0.0};
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) centre[j] += p[3 * std::size_t(triangles[3 * t + k]) + j] / 3.0;
        // Skipped before any copies are made, so the output holds no vertices that only left-out
        // triangles would use.
        if (centre[2] > openAbove) continue;
        int chart = 0;
        double best = -1e300;
        for (int i = 0; i < charts; ++i) {
            // All centres have length 1, so the largest dot product means the smallest angle, and
            // the triangle's centre needs no normalising. On a tie the lower chart index stays.
            const double d = centre[0] * centres[i][0] + centre[1] * centres[i][1] + centre[2] * centres[i][2];
            if (d > best) best = d, chart = i;
        }
        // The chart's projection plane: two unit vectors across its centre.
        const std::array<double, 3>& n = centres[chart];
        // Turning the xy part of n by 90 degrees gives a direction perpendicular to n. The cross
        // product w of two perpendicular unit vectors again has length 1, so both texture
        // directions share one scale.
        double u[3] = {-n[1], n[0], 0.0};
        const double length = std::hypot(u[0], u[1]);
        if (length < 1e-6) u[0] = 1.0, u[1] = 0.0;
        else u[0] /= length, u[1] /= length;
        const double w[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = triangles[3 * t + k];
            // Keyed by chart and welded vertex: triangles of one chart share a copy, while a
            // vertex on a chart border gets one copy per chart, all with the same position.
            auto found = copyOf.find({chart, v});
            if (found == copyOf.end()) {
                const double* q = &p[3 * std::size_t(v)];
                s.positions.append(q, 3);
                const double up[3] = {0.0, 0.0, 1.0};
                s.normals.append(up, 3);
                const double x = q[0] * u[0] + q[1] * u[1] + q[2] * u[2];
                const double y = q[0] * w[0] + q[1] * w[1] + q[2] * w[2];
                // The sphere's radius is at most 1.05, so 0.3 * x stays within 0.315 of the cell's
                // middle. A chart thus covers at most 0.185 to 0.815 of its cell and cannot reach
                // a neighbour's.
                s.uvs.push_back(((chart % cells) + 0.5 + 0.3 * x) / cells);
                s.uvs.push_back(((chart / cells) + 0.5 + 0.3 * y) / cells);
                found = copyOf.emplace(std::pair{chart, v}, std::uint32_t(s.positions.size() / 3 - 1)).first;
            }
            s.indices.push_back(found->second);
        }
        s.labels.push_back(0);
    }
    return s;
}

// The axis is y here, and there is no seam column: the last column joins the first by index. Both
// triangles of each quad are written even at the poles, 2 * rings * segments in all, so in the
// first row a and b of (a, c, b) coincide.
PlainMesh makeNearlyWeldedPoleSphere(int rings, int segments) {
    PlainMesh m;
    const double pi = 3.14159265358979323846;
    for (int r = 0; r <= rings; ++r) {
        const double theta = pi * r / rings;
        for (int k = 0; k < segments; ++k) {
            const double phi = 2 * pi * k / segments;
            const double radius = 1 + 0.1 * std::sin(3 * phi) * std::sin(theta);
            const double p[3] = {radius * std::sin(theta) * std::cos(phi), radius * std::cos(theta),
                                 radius * std::sin(theta) * std::sin(phi)};
            m.positions.append(p, 3);
        }
    }
    for (int r = 0; r < rings; ++r) {
        for (int k = 0; k < segments; ++k) {
            const std::uint32_t a = std::uint32_t(r * segments + k), b = std::uint32_t(r * segments + (k + 1) % segments);
            const std::uint32_t c = a + std::uint32_t(segments), d = b + std::uint32_t(segments);
            for (std::uint32_t v : {a, c, b, b, c, d}) m.indices.push_back(v);
        }
    }
    return m;
}

// Counts border edges, used once, as well as edges where three or more triangles meet. A lone
// triangle gives 3, two triangles sharing an edge give 4, an empty mesh 0. A triangle with two
// corners at one position is not skipped and adds an edge from that position to itself.
std::size_t countOpenPositionEdges(const tsn::DoubleVector& positions, const tsn::UIntVector& indices) {
    std::map<std::array<double, 3>, std::uint32_t> ids;
    std::vector<std::uint32_t> id(positions.size() / 3);
    for (std::size_t v = 0; v < id.size(); ++v) {
        const std::array<double, 3> p = {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]};
        // A position seen before keeps its first id, since emplace then inserts nothing; a new one
        // gets the next number. Comparison is exact, with no tolerance, but 0.0 and -0.0 count as
        // equal, which matters for pole copies computed as 0.0 * cos(phi).
        id[v] = ids.emplace(p, std::uint32_t(ids.size())).first->second;
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
    for (std::size_t t = 0; t < indices.size() / 3; ++t) {
        for (int k = 0; k < 3; ++k) {
            std::uint32_t a = id[indices[3 * t + k]], b = id[indices[3 * t + (k + 1) % 3]];
            // Ordering the ends gives both directions of an edge one key, so the winding of the
            // triangles does not affect the count.
            if (a > b) std::swap(a, b);
            ++uses[{a, b}];
        }
    }
    std::size_t open = 0;
    for (const auto& [edge, count] : uses)
        if (count != 2) ++open;
    return open;
}

// An empty index list passes; a count that is not a multiple of 3 fails.
bool indicesInRange(const tsn::DoubleVector& positions, const tsn::UIntVector& indices) {
    if (indices.size() % 3) return false;
    for (std::uint32_t i : indices)
        if (i >= positions.size() / 3) return false;
    return true;
}

double surfaceArea(const tsn::DoubleVector& positions, const tsn::UIntVector& indices) {
    double sum = 0.0;
    // Writing t + 2 < size() avoids the unsigned wrap that size() - 2 would give on an empty list,
    // and it ignores an incomplete last triple.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const double* a = &positions[3 * std::size_t(indices[t])];
        const double* b = &positions[3 * std::size_t(indices[t + 1])];
        const double* c = &positions[3 * std::size_t(indices[t + 2])];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // Half the length of the cross product of two edges: corners (0,0,0), (1,0,0), (0,1,0)
        // give (0,0,1) and an area of 0.5. The length has no sign, so flipped triangles add area
        // too, and overlapping ones count in full.
        sum += 0.5 * std::hypot(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]);
    }
    return sum;
}

} // namespace decimationtest
