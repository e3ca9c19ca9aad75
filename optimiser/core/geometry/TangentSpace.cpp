// MikkTSpace tangent frames. The stages follow the reference algorithm:
// triangulate the served faces, weld identical corners, move degenerate
// triangles behind the others, compute per-triangle derivatives, orientation
// and neighbours, build the vertex groups, split each group into subgroups
// by the angular threshold and give each an angle-weighted frame, repair the
// degenerate triangles and deliver. All arithmetic is single precision.
#include "geometry/TangentSpace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace tsn {

namespace {

// Also carries texture coordinates, with z fixed at 1, so the same comparison and length functions
// serve both.
struct Vec {
    float x = 0, y = 0, z = 0;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(float s, Vec v) { return {s * v.x, s * v.y, s * v.z}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bool equal(Vec a, Vec b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
float length(Vec v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float lengthSquared(Vec v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
// Magnitudes up to the smallest normal float count as zero, which keeps the reciprocal of an
// accepted value finite. NaN fails the comparison and counts as zero as well.
bool notZero(float f) { return std::fabs(f) > std::numeric_limits<float>::min(); }
bool vecNotZero(Vec v) { return notZero(v.x) || notZero(v.y) || notZero(v.z); }
// Divides by the length only when it is greater than 0.
Vec normalise(Vec v) {
    const float len = length(v);
    // The negated test also catches a NaN length, so both cases return the zero vector.
    if (!(len > 0.0f)) return {};
    return (1.0f / len) * v;
}

// Bits of Triangle::flags. The first marks a triangle with two corners at one position, the second
// both triangles of a quad in which exactly one is degenerate. The third marks a triangle without
// usable texture derivatives, which may join a group of either orientation. The last marks a
// positive signed UV area.
constexpr int kMarkDegenerate = 1;
constexpr int kQuadOneDegenerate = 2;
constexpr int kGroupWithAny = 4;
constexpr int kOrientPreserving = 8;
// A fixed seed makes the edge order, and with it the choice of neighbours, repeatable from run to
// run.
constexpr unsigned kSortSeed = 39871946u;
// Number of slices weldCorners cuts the longest axis of the bounding box into.
constexpr int kCells = 2048;

// Result for one face corner. The initial values are what a corner receives when no group and no
// repair reaches it. The counter tells how many triangles have written the frame: 0, 1, or 2 once
// two were averaged.
struct Frame {
    Vec tangent{1, 0, 0};
    float magnitudeS = 1.0f;
    Vec bitangent{0, 1, 0};
    float magnitudeT = 1.0f;
    int counter = 0;
    bool orientation = false;
};

// Triangles around one welded corner that are connected through shared edges and have the same
// orientation. Its members are a contiguous run of faceCount entries in the member buffer.
struct Group {
    int faceCount = 0;
    int firstMember = 0; // offset into the member buffer
    int vertexRepresentative = 0;
    bool orientPreserving = false;
};

// neighbours[i] is the triangle across the edge from corner i to the next corner, and group[i] the
// group at corner i; -1 means none. corner[i] is the corner's number in the original face, so
// frameOffset + corner[i] finds its frame even after the triangles have been reordered.
struct Triangle {
    int neighbours[3] = {-1, -1, -1};
    int group[3] = {-1, -1, -1};
    Vec os, ot;
    float magnitudeS = 0, magnitudeT = 0;
    int originalFace = 0;
    int flags = 0;
    int frameOffset = 0;
    unsigned char corner[4] = {0, 0, 0, 0};
};

struct Edge {
    int key[3]; // lower end, higher end, triangle
};

// Holds the working state of one generation. The stages communicate through the member arrays and
// depend on their order: welding rewrites list_, markDegenerates reorders list_ and triangles_
// together, and the later stages index both by the new triangle numbers.
class Generator {
public:
    explicit Generator(const TangentSpaceContext* context) : context_(context), cb_(*context->callbacks) {}

    bool run(float thresholdDeg);

private:
    // Packs face and corner into one integer: face 5, corner 2 becomes 22, and 22 >> 2 and 22 & 3
    // give them back. Two bits suffice because served faces have at most 4 corners.
    static int address(int face, int corner) { return (face << 2) | corner; }
    Vec position(int a) const {
        float p[3];
        cb_.getPosition(context_, p, a >> 2, a & 3);
        return {p[0], p[1], p[2]};
    }
    Vec normal(int a) const {
        float n[3];
        cb_.getNormal(context_, n, a >> 2, a & 3);
        return {n[0], n[1], n[2]};
    }
    Vec texCoord(int a) const {
        float t[2];
        cb_.getTexCoord(context_, t, a >> 2, a & 3);
        // The constant third component cancels in differences and is equal in comparisons, so only
        // u and v matter.
        return {t[0], t[1], 1.0f};
    }

    int initialTriangles(int faceCount);
    void weldCorners();
    void mergeCell(std::vector<std::pair<Vec, int>>& cell, int left, int right);
    void weldLeaf(const std::vector<std::pair<Vec, int>>& cell, int left, int right);
    void markDegenerates();
    void initTriangles();
    void buildNeighbours();
    void buildGroups();
    void assignToGroup(int triangle, int groupIndex);
    void generateFrames(float thresholdCos);
    Frame evaluateFrame(const std::vector<int>& members, int vertexRepresentative) const;
    void repairDegenerates();
    float textureArea(int t) const;

    const TangentSpaceContext* context_;
    const TangentSpaceCallbacks& cb_;
    std::vector<int> list_; // three corner addresses per triangle
    std::vector<Triangle> triangles_;
    // After markDegenerates, triangles below this number are good and the rest degenerate. The
    // derivative, neighbour and group stages loop only up to it.
    int goodTriangles_ = 0;
    int frameCount_ = 0;
    std::vector<Group> groups_;
    std::vector<int> groupMembers_;
    // One frame per corner of the served faces, in face order.
    std::vector<Frame> frames_;
};

// Sorts the inclusive range left to right by a single key. Entries with equal keys may change
// places, so a caller that needs several keys must sort within runs of equal earlier keys.
void quickSortEdges(std::vector<Edge>& edges, int left, int right, int channel, unsigned seed) {
    while (true) {
        const int elements = right - left + 1;
        if (elements < 2) return;
        if (elements == 2) {
            if (edges[std::size_t(left)].key[channel] > edges[std::size_t(right)].key[channel]) {
                std::swap(edges[std::size_t(left)], edges[std::size_t(right)]);
            }
            return;
        }
        const unsigned t = seed & 31u;
        // Rotates the seed left by its own low five bits. A count of 0 is handled apart, because
        // shifting a 32-bit value by 32 is undefined.
        const unsigned rotated = t == 0 ? seed : ((seed << t) | (seed >> (32u - t)));
        seed = seed + rotated + 3u;
        int l = left, r = right;
        const int n = r - l + 1;
        const int index = int(seed % unsigned(n));
        // The pivot is copied by value, since the swaps below may move the entry it came from.
        const int mid = edges[std::size_t(index + l)].key[channel];
        do {
            while (edges[std::size_t(l)].key[channel] < mid) ++l;
            while (edges[std::size_t(r)].key[channel] > mid) --r;
            if (l <= r) {
                std::swap(edges[std::size_t(l)], edges[std::size_t(r)]);
                ++l;
                --r;
            }
        } while (l <= r);
        // Recurse into the left part, iterate over the right part: the same
        // order of work as two recursive calls with the same seed.
        if (left < r) quickSortEdges(edges, left, r, channel, seed);
        if (!(l < right)) return;
        left = l;
    }
}

// Splits the served faces into triangles and returns their total corner count, which becomes the
// number of frames. Faces with other corner counts do not advance the offset: faces of 3, 5 and 4
// corners get offsets 0, none and 3, and the result is 7.
int Generator::initialTriangles(int faceCount) {
    int offset = 0;
    for (int f = 0; f < faceCount; ++f) {
        const int corners = cb_.getFaceCornerCount(context_, f);
        if (corners != 3 && corners != 4) continue;
        auto addTriangle = [&](int a, int b, int c) {
            Triangle t;
            t.originalFace = f;
            t.frameOffset = offset;
            t.corner[0] = static_cast<unsigned char>(a);
            t.corner[1] = static_cast<unsigned char>(b);
            t.corner[2] = static_cast<unsigned char>(c);
            triangles_.push_back(t);
            list_.insert(list_.end(), {address(f, a), address(f, b), address(f, c)});
        };
        if (corners == 3) {
            addTriangle(0, 1, 2);
        } else {
            const int i0 = address(f, 0), i1 = address(f, 1), i2 = address(f, 2), i3 = address(f, 3);
            // The quad is cut along the diagonal that is shorter in UV space. A tie is decided by
            // the lengths in 3-D, and a tie there too picks diagonal 0-2.
            const float uv02 = lengthSquared(texCoord(i2) - texCoord(i0));
            const float uv13 = lengthSquared(texCoord(i3) - texCoord(i1));
            bool diagonal02;
            if (uv02 < uv13) {
                diagonal02 = true;
            } else if (uv13 < uv02) {
                diagonal02 = false;
            } else {
                const float p02 = lengthSquared(position(i2) - position(i0));
                const float p13 = lengthSquared(position(i3) - position(i1));
                diagonal02 = !(p13 < p02);
            }
            if (diagonal02) {
                addTriangle(0, 1, 2);
                addTriangle(0, 2, 3);
            } else {
                // Both ways of cutting keep the winding of the quad, which the neighbour search
                // relies on.
                addTriangle(0, 1, 3);
                addTriangle(1, 2, 3);
            }
        }
        offset += corners;
    }
    return offset;
}

int gridCell(float minimum, float maximum, float value) {
    // With a box from 0 to 4, the value 1 gives 2048 * 0.25 = 512, and the value 4 gives 2048,
    // which is pulled back to cell 2047. The range is tested before the conversion because
    // converting NaN or an out-of-range float to int is undefined.
    const float index = float(kCells) * ((value - minimum) / (maximum - minimum));
    if (!(index >= 0.0f)) return 0; // below the box, or no extent (NaN)
    if (index >= float(kCells)) return kCells - 1;
    return std::min(int(index), kCells - 1);
}

// Rewrites list_ so that corners with equal position, normal and texture coordinate share one
// address; later stages can then compare plain integers. Equal corners have the same coordinate on
// the chosen axis and so fall into the same cell, which is why comparisons within a cell are
// enough.
void Generator::weldCorners() {
    const std::size_t corners = list_.size();
    Vec minimum = position(0), maximum = minimum;
    for (std::size_t i = 1; i < corners; ++i) {
        const Vec p = position(list_[i]);
        minimum.x = std::min(minimum.x, p.x), maximum.x = std::max(maximum.x, p.x);
        minimum.y = std::min(minimum.y, p.y), maximum.y = std::max(maximum.y, p.y);
        minimum.z = std::min(minimum.z, p.z), maximum.z = std::max(maximum.z, p.z);
    }
    const Vec extent = maximum - minimum;
    int axis = 0;
    if (extent.y > extent.x && extent.y > extent.z) {
        axis = 1;
    } else if (extent.z > extent.x) {
        axis = 2;
    }
    auto component = [axis](Vec v) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); };
    const float low = component(minimum), high = component(maximum);

    std::vector<int> cellOf(corners);
    std::vector<int> count(kCells, 0);
    for (std::size_t i = 0; i < corners; ++i) {
        cellOf[i] = gridCell(low, high, component(position(list_[i])));
        ++count[std::size_t(cellOf[i])];
    }
    // start[k] is where cell k begins in the table: counts of 2, 0 and 3 give starts 0, 2, 2 and
    // 5.
    std::vector<int> start(kCells + 1, 0);
    for (int k = 0; k < kCells; ++k) start[std::size_t(k) + 1] = start[std::size_t(k)] + count[std::size_t(k)];
    std::vector<int> table(corners);
    {
        // A moving copy of the starts, so that start itself remains valid for reading the cells
        // back. Corners keep their ascending order within a cell.
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < corners; ++i) table[std::size_t(fill[std::size_t(cellOf[i])]++)] = int(i);
    }
    std::vector<std::pair<Vec, int>> cell;
    for (int k = 0; k < kCells; ++k) {
        const int entries = count[std::size_t(k)];
        // A lone corner has nothing to be welded to.
        if (entries < 2) continue;
        cell.clear();
        for (int e = 0; e < entries; ++e) {
            const int i = table[std::size_t(start[std::size_t(k)] + e)];
            // The position is stored beside the corner number so the splitting does not have to
            // fetch it through the callback at each level.
            cell.emplace_back(position(list_[std::size_t(i)]), i);
        }
        mergeCell(cell, 0, entries - 1);
    }
}

// Compares each corner with those before it in the range and takes the address of the first match.
// The earlier corners have already been handled, so the address copied is their final one and no
// chains of references arise.
void Generator::weldLeaf(const std::vector<std::pair<Vec, int>>& cell, int left, int right) {
    for (int l = left; l <= right; ++l) {
        const int i = cell[std::size_t(l)].second;
        const int a = list_[std::size_t(i)];
        const Vec p = position(a), n = normal(a), t = texCoord(a);
        for (int l2 = left; l2 < l; ++l2) {
            const int i2 = cell[std::size_t(l2)].second;
            const int b = list_[std::size_t(i2)];
            // Equality is exact, without tolerance: corners that differ in the last bit stay
            // apart, and a NaN component prevents a match.
            if (equal(p, position(b)) && equal(n, normal(b)) && equal(t, texCoord(b))) {
                list_[std::size_t(i)] = b;
                break;
            }
        }
    }
}

// Halves the range at the middle of its longest axis until a range cannot be split, then leaves it
// to weldLeaf. Equal corners give the same answer to the separator test, so a split cannot part
// them. Both bounds are inclusive, and the cell is reordered in place.
void Generator::mergeCell(std::vector<std::pair<Vec, int>>& cell, int left, int right) {
    float minimum[3], maximum[3];
    auto get = [](const Vec& v, int c) { return c == 0 ? v.x : (c == 1 ? v.y : v.z); };
    for (int c = 0; c < 3; ++c) minimum[c] = maximum[c] = get(cell[std::size_t(left)].first, c);
    for (int l = left + 1; l <= right; ++l) {
        for (int c = 0; c < 3; ++c) {
            const float v = get(cell[std::size_t(l)].first, c);
            if (minimum[c] > v) minimum[c] = v;
            if (maximum[c] < v) maximum[c] = v;
        }
    }
    const float dx = maximum[0] - minimum[0], dy = maximum[1] - minimum[1], dz = maximum[2] - minimum[2];
    int channel = 0;
    if (dy > dx && dy > dz) {
        channel = 1;
    } else if (dz > dx) {
        channel = 2;
    }
    const float separator = 0.5f * (maximum[channel] + minimum[channel]);
    // A separator that is not finite (non-finite positions) or not strictly
    // inside the extent ends the split: the corners are compared pairwise.
    if (!std::isfinite(separator) || separator >= maximum[channel] || separator <= minimum[channel]) {
        weldLeaf(cell, left, right);
        return;
    }
    // Partitions the range: entries below the separator move to the left, the others to the right.
    int l = left, r = right;
    while (l < r) {
        bool leftReady = false, rightReady = false;
        while (!leftReady && l < r) {
            leftReady = !(get(cell[std::size_t(l)].first, channel) < separator);
            if (!leftReady) ++l;
        }
        while (!rightReady && l < r) {
            rightReady = get(cell[std::size_t(r)].first, channel) < separator;
            if (!rightReady) --r;
        }
        if (leftReady && rightReady) {
            std::swap(cell[std::size_t(l)], cell[std::size_t(r)]);
            ++l;
            --r;
        }
    }
    // When both indices stop on one entry, that entry still has to be given to a side. For values
    // 0, 1, 4 and separator 2 they meet at entry 2; 4 is not below 2, so r drops to 1 and the
    // parts are 0 to 1 and 2 to 2.
    if (l == r) {
        if (get(cell[std::size_t(r)].first, channel) < separator) {
            ++l;
        } else {
            --r;
        }
    }
    // A side with a single corner needs no further work. Since the separator lies strictly between
    // minimum and maximum, both sides are smaller than the range and the recursion ends.
    if (left < r) mergeCell(cell, left, r);
    if (l < right) mergeCell(cell, l, right);
}

// Flags triangles with coinciding corners and moves them behind the others. It must run before the
// derivative, neighbour and group stages, which trust that the first goodTriangles_ entries are
// usable.
void Generator::markDegenerates() {
    const int total = int(triangles_.size());
    int degenerate = 0;
    for (int t = 0; t < total; ++t) {
        const Vec p0 = position(list_[std::size_t(3 * t)]);
        const Vec p1 = position(list_[std::size_t(3 * t + 1)]);
        const Vec p2 = position(list_[std::size_t(3 * t + 2)]);
        // Positions are compared rather than welded addresses, because corners at one point keep
        // different addresses when their normals or texture coordinates differ.
        if (equal(p0, p1) || equal(p0, p2) || equal(p1, p2)) {
            triangles_[std::size_t(t)].flags |= kMarkDegenerate;
            ++degenerate;
        }
    }
    goodTriangles_ = total - degenerate;
    // Quads of which exactly one triangle is degenerate.
    for (int t = 0; t + 1 < total;) {
        Triangle& a = triangles_[std::size_t(t)];
        Triangle& b = triangles_[std::size_t(t + 1)];
        // The two triangles of a quad are still next to each other here, as initialTriangles
        // appended them. The reordering below may separate them, so this marking has to come
        // first.
        if (a.originalFace == b.originalFace) {
            if (((a.flags & kMarkDegenerate) != 0) != ((b.flags & kMarkDegenerate) != 0)) {
                a.flags |= kQuadOneDegenerate;
                b.flags |= kQuadOneDegenerate;
            }
            t += 2;
        } else {
            ++t;
        }
    }
    // Good triangles first, in their order; degenerate ones behind them.
    std::vector<int> order(static_cast<std::size_t>(total));
    std::size_t next = 0;
    for (int t = 0; t < total; ++t) {
        // Two passes keep the relative order within both classes: if triangle 1 of 0, 1, 2 is
        // degenerate, the order becomes 0, 2, 1.
        if ((triangles_[std::size_t(t)].flags & kMarkDegenerate) == 0) order[next++] = t;
    }
    for (int t = 0; t < total; ++t) {
        if ((triangles_[std::size_t(t)].flags & kMarkDegenerate) != 0) order[next++] = t;
    }
    std::vector<Triangle> sortedTriangles(static_cast<std::size_t>(total));
    std::vector<int> sortedList(list_.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        sortedTriangles[k] = triangles_[std::size_t(order[k])];
        // The corner addresses move with their triangle, so entries 3k to 3k + 2 still belong to
        // triangle k.
        for (std::size_t c = 0; c < 3; ++c) sortedList[3 * k + c] = list_[3 * std::size_t(order[k]) + c];
    }
    triangles_.swap(sortedTriangles);
    list_.swap(sortedList);
}

float Generator::textureArea(int t) const {
    const Vec t1 = texCoord(list_[std::size_t(3 * t)]);
    const Vec t2 = texCoord(list_[std::size_t(3 * t + 1)]);
    const Vec t3 = texCoord(list_[std::size_t(3 * t + 2)]);
    // This is twice the UV area, which is sufficient since the value is only compared with another
    // one computed the same way.
    const float area = (t2.x - t1.x) * (t3.y - t1.y) - (t2.y - t1.y) * (t3.x - t1.x);
    return area < 0 ? -area : area;
}

// Derives the directions in which u and v grow across each good triangle, together with their
// magnitudes, then settles one orientation per quad and finds the neighbours.
void Generator::initTriangles() {
    for (int f = 0; f < goodTriangles_; ++f) {
        Triangle& tri = triangles_[std::size_t(f)];
        tri.flags |= kGroupWithAny; // assumed bad
        const Vec v1 = position(list_[std::size_t(3 * f)]);
        const Vec v2 = position(list_[std::size_t(3 * f + 1)]);
        const Vec v3 = position(list_[std::size_t(3 * f + 2)]);
        const Vec t1 = texCoord(list_[std::size_t(3 * f)]);
        const Vec t2 = texCoord(list_[std::size_t(3 * f + 1)]);
        const Vec t3 = texCoord(list_[std::size_t(3 * f + 2)]);
        const float t21x = t2.x - t1.x, t21y = t2.y - t1.y, t31x = t3.x - t1.x, t31y = t3.y - t1.y;
        const Vec d1 = v2 - v1, d2 = v3 - v1;
        // Twice the signed UV area. For positions (0,0,0), (2,0,0), (0,2,0) with UVs (0,0), (1,0),
        // (0,1) it is 1, os is (2,0,0) and ot is (0,2,0). The stored directions become (1,0,0) and
        // (0,1,0), both with magnitude 2.
        const float signedArea = t21x * t31y - t21y * t31x;
        const Vec os = (t31y * d1) - (t21y * d2);
        const Vec ot = (-t31x * d1) + (t21x * d2);
        if (signedArea > 0) tri.flags |= kOrientPreserving;
        if (notZero(signedArea)) {
            const float absArea = std::fabs(signedArea);
            const float lenOs = length(os), lenOt = length(ot);
            // The directions have yet to be divided by the signed area. Its sign goes in here and
            // its size into the magnitudes, so mirrored UVs turn both directions round.
            const float sign = (tri.flags & kOrientPreserving) == 0 ? -1.0f : 1.0f;
            if (notZero(lenOs)) tri.os = (sign / lenOs) * os;
            if (notZero(lenOt)) tri.ot = (sign / lenOt) * ot;
            tri.magnitudeS = lenOs / absArea;
            tri.magnitudeT = lenOt / absArea;
            // Only a triangle with both magnitudes usable loses the mark and may start a group of
            // its own.
            if (notZero(tri.magnitudeS) && notZero(tri.magnitudeT)) tri.flags &= ~kGroupWithAny;
        }
    }
    // Both triangles of a healthy quad take one orientation.
    for (int t = 0; t + 1 < goodTriangles_;) {
        Triangle& a = triangles_[std::size_t(t)];
        Triangle& b = triangles_[std::size_t(t + 1)];
        // Good triangles kept their order, so the two halves of a quad are still adjacent if both
        // are good. A quad with one degenerate half appears here as a single triangle and is
        // passed over.
        if (a.originalFace != b.originalFace) {
            ++t;
            continue;
        }
        const bool degenerate = ((a.flags | b.flags) & kMarkDegenerate) != 0;
        if (!degenerate && ((a.flags & kOrientPreserving) != 0) != ((b.flags & kOrientPreserving) != 0)) {
            bool chooseFirst = false;
            // The first triangle decides when the second has no usable derivatives or no larger UV
            // area; otherwise the second does. Without a common orientation the halves could not
            // belong to the same group.
            if ((b.flags & kGroupWithAny) != 0) {
                chooseFirst = true;
            } else if (textureArea(t) >= textureArea(t + 1)) {
                chooseFirst = true;
            }
            Triangle& source = chooseFirst ? a : b;
            Triangle& target = chooseFirst ? b : a;
            target.flags &= ~kOrientPreserving;
            target.flags |= source.flags & kOrientPreserving;
        }
        t += 2;
    }
    buildNeighbours();
}

// Which edge of a triangle (indices) the ends a and b are, with the ends in
// the triangle's own order.
void edgeOf(const int* indices, int a, int b, int& first, int& second, int& edge) {
    // Both ends must be corners of the triangle. Edge 0 joins corners 0 and 1, edge 1 joins 1 and
    // 2, edge 2 joins 2 and 0. With corners 7, 9, 4 and the ends 4 and 7 the result is edge 2,
    // running from 4 to 7.
    if (indices[0] == a || indices[0] == b) {
        if (indices[1] == a || indices[1] == b) {
            edge = 0, first = indices[0], second = indices[1];
        } else {
            edge = 2, first = indices[2], second = indices[0];
        }
    } else {
        edge = 1, first = indices[1], second = indices[2];
    }
}

// Links good triangles across shared edges by comparing welded addresses, so a seam in normals or
// texture coordinates separates triangles even where their positions agree. The final scan looks
// at entries directly following one another with the same two ends.
void Generator::buildNeighbours() {
    const int count = goodTriangles_;
    const int entries = 3 * count;
    if (entries == 0) return;
    std::vector<Edge> edges(static_cast<std::size_t>(entries));
    for (int f = 0; f < count; ++f) {
        for (int i = 0; i < 3; ++i) {
            const int i0 = list_[std::size_t(3 * f + i)];
            const int i1 = list_[std::size_t(3 * f + (i < 2 ? i + 1 : 0))];
            // The ends are stored lower first, so both triangles at an edge produce the same pair:
            // the edge from 9 to 4 of triangle 6 becomes {4, 9, 6}.
            edges[std::size_t(3 * f + i)] = {{std::min(i0, i1), std::max(i0, i1), f}};
        }
    }
    // Sorted in stages: by the lower end, then by the higher end within runs of one lower end,
    // then by triangle number within runs of one edge. Working inside such runs leaves the order
    // of the earlier keys intact.
    quickSortEdges(edges, 0, entries - 1, 0, kSortSeed);
    int runStart = 0;
    for (int i = 1; i < entries; ++i) {
        if (edges[std::size_t(runStart)].key[0] != edges[std::size_t(i)].key[0]) {
            quickSortEdges(edges, runStart, i - 1, 1, kSortSeed);
            runStart = i;
        }
    }
    runStart = 0;
    for (int i = 1; i < entries; ++i) {
        if (edges[std::size_t(runStart)].key[0] != edges[std::size_t(i)].key[0] ||
            edges[std::size_t(runStart)].key[1] != edges[std::size_t(i)].key[1]) {
            quickSortEdges(edges, runStart, i - 1, 2, kSortSeed);
            runStart = i;
        }
    }
    for (int i = 0; i < entries; ++i) {
        const int i0 = edges[std::size_t(i)].key[0], i1 = edges[std::size_t(i)].key[1], f = edges[std::size_t(i)].key[2];
        int a0, a1, edgeA;
        edgeOf(&list_[std::size_t(3 * f)], i0, i1, a0, a1, edgeA);
        // An earlier entry has already linked this edge from the other side.
        if (triangles_[std::size_t(f)].neighbours[edgeA] != -1) continue;
        for (int j = i + 1; j < entries && edges[std::size_t(j)].key[0] == i0 && edges[std::size_t(j)].key[1] == i1; ++j) {
            const int t = edges[std::size_t(j)].key[2];
            int b0, b1, edgeB;
            edgeOf(&list_[std::size_t(3 * t)], i0, i1, b1, b0, edgeB); // flipped
            // Neighbours with the same winding run along their shared edge in opposite directions,
            // so the ends must agree after the flip. Where more than two triangles meet, the first
            // fitting one is taken and a triangle left over keeps -1.
            if (a0 == b0 && a1 == b1 && triangles_[std::size_t(t)].neighbours[edgeB] == -1) {
                triangles_[std::size_t(f)].neighbours[edgeA] = t;
                triangles_[std::size_t(t)].neighbours[edgeB] = f;
                break;
            }
        }
    }
}

// Spreads a group from one triangle to its neighbours around the group's vertex, stopping at
// missing links, at corners already taken and at a change of orientation.
void Generator::assignToGroup(int start, int groupIndex) {
    // Depth first, left neighbour before right, like the recursive walk.
    std::vector<int> stack{start};
    while (!stack.empty()) {
        const int t = stack.back();
        stack.pop_back();
        Group& group = groups_[std::size_t(groupIndex)];
        Triangle& tri = triangles_[std::size_t(t)];
        const int* corners = &list_[std::size_t(3 * t)];
        int i = -1;
        // Welded addresses make this integer comparison enough to find the corner at which the
        // triangle touches the group's vertex.
        for (int k = 0; k < 3; ++k) {
            if (corners[k] == group.vertexRepresentative) {
                i = k;
                break;
            }
        }
        if (i < 0) continue;
        // A corner belongs to one group at most. This test also ends the walk once it has gone
        // right round a closed vertex.
        if (tri.group[i] != -1) continue;
        // The orientation may be changed only while none of the three corners is in a group; after
        // that, groups at the other corners have to match what was set.
        if ((tri.flags & kGroupWithAny) != 0 && tri.group[0] == -1 && tri.group[1] == -1 && tri.group[2] == -1) {
            // The first group to meet a group-with-anything triangle sets its orientation.
            tri.flags &= ~kOrientPreserving;
            tri.flags |= group.orientPreserving ? kOrientPreserving : 0;
        }
        // Mirrored texture coordinates end the group here, since averaging across such a seam
        // would mix opposing directions.
        if (((tri.flags & kOrientPreserving) != 0) != group.orientPreserving) continue;
        groupMembers_[std::size_t(group.firstMember + group.faceCount)] = t;
        ++group.faceCount;
        tri.group[i] = groupIndex;
        // The two edges that meet at corner i are edge i and the one before it: for corner 0 these
        // are edges 0 and 2. Only the triangles across them can share the vertex.
        const int left = tri.neighbours[i];
        const int right = tri.neighbours[i > 0 ? i - 1 : 2];
        // The right neighbour is pushed first so that the left one is popped and visited first.
        if (right >= 0) stack.push_back(right);
        if (left >= 0) stack.push_back(left);
    }
}

// Starts a group at every good corner not yet in one and lets assignToGroup extend it both ways. A
// corner is entered into one group at most, so three member entries per good triangle are enough.
void Generator::buildGroups() {
    groups_.clear();
    groups_.reserve(std::size_t(3 * goodTriangles_));
    groupMembers_.assign(std::size_t(3 * goodTriangles_), 0);
    int offset = 0;
    for (int f = 0; f < goodTriangles_; ++f) {
        for (int i = 0; i < 3; ++i) {
            Triangle& tri = triangles_[std::size_t(f)];
            // A triangle without usable derivatives does not start a group, as it has no
            // orientation of its own to offer; it can still be drawn into one by a neighbour.
            if ((tri.flags & kGroupWithAny) != 0 || tri.group[i] != -1) continue;
            const int groupIndex = int(groups_.size());
            Group group;
            group.vertexRepresentative = list_[std::size_t(3 * f + i)];
            group.orientPreserving = (tri.flags & kOrientPreserving) != 0;
            group.firstMember = offset;
            groups_.push_back(group);
            // The starting triangle is entered by hand as the first member, and the walks begin at
            // its neighbours. Marking its corner beforehand keeps them from adding it a second
            // time.
            tri.group[i] = groupIndex;
            groupMembers_[std::size_t(offset)] = f;
            groups_.back().faceCount = 1;
            const int left = tri.neighbours[i];
            const int right = tri.neighbours[i > 0 ? i - 1 : 2];
            if (left >= 0) assignToGroup(left, groupIndex);
            if (right >= 0) assignToGroup(right, groupIndex);
            // The offset moves on only after both walks, because they append to this group's run
            // and the next group must start behind it.
            offset += groups_[std::size_t(groupIndex)].faceCount;
        }
    }
}

// Averages the derivatives of the given triangles at one vertex, each weighted by the angle the
// triangle has there, so that cutting a flat surface into more triangles does not shift the
// result.
Frame Generator::evaluateFrame(const std::vector<int>& members, int vertexRepresentative) const {
    Frame result;
    result.tangent = {};
    result.bitangent = {};
    result.magnitudeS = 0;
    result.magnitudeT = 0;
    float angleSum = 0;
    for (int f : members) {
        const Triangle& tri = triangles_[std::size_t(f)];
        // Such a triangle may be a member of the group but has no reliable direction to
        // contribute.
        if ((tri.flags & kGroupWithAny) != 0) continue;
        const int* corners = &list_[std::size_t(3 * f)];
        int i = 0;
        while (i < 3 && corners[i] != vertexRepresentative) ++i;
        if (i == 3) continue;
        const Vec n = normal(corners[i]);
        // Removing the part along the normal puts the directions in the tangent plane of this
        // vertex. The two triangle edges below are treated the same way, so the angle is measured
        // in that plane too.
        Vec os = tri.os - dot(n, tri.os) * n;
        Vec ot = tri.ot - dot(n, tri.ot) * n;
        if (vecNotZero(os)) os = normalise(os);
        if (vecNotZero(ot)) ot = normalise(ot);
        const Vec p0 = position(corners[i > 0 ? i - 1 : 2]);
        const Vec p1 = position(corners[i]);
        const Vec p2 = position(corners[i < 2 ? i + 1 : 0]);
        Vec v1 = p0 - p1, v2 = p2 - p1;
        v1 = v1 - dot(n, v1) * n;
        if (vecNotZero(v1)) v1 = normalise(v1);
        v2 = v2 - dot(n, v2) * n;
        if (vecNotZero(v2)) v2 = normalise(v2);
        // Rounding may push the cosine just outside -1 to 1, where acos returns NaN.
        const float cosine = std::clamp(dot(v1, v2), -1.0f, 1.0f);
        const float angle = std::acos(cosine);
        result.tangent = result.tangent + angle * os;
        result.bitangent = result.bitangent + angle * ot;
        result.magnitudeS += angle * tri.magnitudeS;
        result.magnitudeT += angle * tri.magnitudeT;
        angleSum += angle;
    }
    if (vecNotZero(result.tangent)) result.tangent = normalise(result.tangent);
    if (vecNotZero(result.bitangent)) result.bitangent = normalise(result.bitangent);
    // A sum that cancels out, or a list without contributing triangles, falls back to fixed axes
    // rather than a zero vector.
    if (!vecNotZero(result.tangent)) result.tangent = {1, 0, 0};
    if (!vecNotZero(result.bitangent)) result.bitangent = {0, 1, 0};
    // Turns the weighted sums into means: angles 1 and 2 with magnitudes 3 and 6 give (3 + 12) / 3
    // = 5. With no angle at all the magnitudes stay 0.
    if (angleSum > 0) {
        result.magnitudeS /= angleSum;
        result.magnitudeT /= angleSum;
    }
    return result;
}

// Combines two frames written to the same corner. Counter and orientation are left at their
// defaults, so the caller has to set them afterwards.
Frame average(const Frame& a, const Frame& b) {
    Frame result;
    // Identical frames are copied, which spares them the rounding of another normalisation.
    if (a.magnitudeS == b.magnitudeS && a.magnitudeT == b.magnitudeT && equal(a.tangent, b.tangent) &&
        equal(a.bitangent, b.bitangent)) {
        result.magnitudeS = a.magnitudeS;
        result.magnitudeT = a.magnitudeT;
        result.tangent = a.tangent;
        result.bitangent = a.bitangent;
    } else {
        result.magnitudeS = 0.5f * (a.magnitudeS + b.magnitudeS);
        result.magnitudeT = 0.5f * (a.magnitudeT + b.magnitudeT);
        // The sum is not halved, as normalising removes the factor anyway.
        result.tangent = a.tangent + b.tangent;
        result.bitangent = a.bitangent + b.bitangent;
        if (vecNotZero(result.tangent)) result.tangent = normalise(result.tangent);
        if (vecNotZero(result.bitangent)) result.bitangent = normalise(result.bitangent);
    }
    return result;
}

// Gives each triangle of a group a frame built from those members whose directions lie within the
// angular threshold of its own. As a triangle is compared with all members, the work grows with
// the square of the group size.
void Generator::generateFrames(float thresholdCos) {
    std::vector<std::vector<int>> subgroups;
    std::vector<Frame> subgroupFrames;
    std::vector<int> members;
    std::vector<Vec> projectedS, projectedT;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const Group& group = groups_[g];
        subgroups.clear();
        subgroupFrames.clear();
        const int* groupFaces = &groupMembers_[std::size_t(group.firstMember)];
        // Every triangle of a group meets at the group's vertex, so all are
        // projected onto the plane of one normal: project each once.
        const Vec n = normal(group.vertexRepresentative);
        projectedS.resize(std::size_t(group.faceCount));
        projectedT.resize(std::size_t(group.faceCount));
        for (int j = 0; j < group.faceCount; ++j) {
            const Triangle& other = triangles_[std::size_t(groupFaces[j])];
            Vec os = other.os - dot(n, other.os) * n;
            Vec ot = other.ot - dot(n, other.ot) * n;
            if (vecNotZero(os)) os = normalise(os);
            if (vecNotZero(ot)) ot = normalise(ot);
            projectedS[std::size_t(j)] = os;
            projectedT[std::size_t(j)] = ot;
        }
        for (int i = 0; i < group.faceCount; ++i) {
            const int f = groupFaces[i];
            const Triangle& tri = triangles_[std::size_t(f)];
            // Finds the corner at which this triangle belongs to the group; it selects the frame
            // to write.
            int index = 0;
            while (index < 3 && tri.group[index] != int(g)) ++index;
            const Vec os = projectedS[std::size_t(i)], ot = projectedT[std::size_t(i)];
            members.clear();
            for (int j = 0; j < group.faceCount; ++j) {
                const int t = groupFaces[j];
                const Triangle& other = triangles_[std::size_t(t)];
                // Triangles without usable derivatives pass regardless of angle, and so do the two
                // halves of one quad, which keeps a quad from being split by the threshold.
                const bool any = ((tri.flags | other.flags) & kGroupWithAny) != 0;
                const bool sameFace = tri.originalFace == other.originalFace;
                if (any || sameFace ||
                    (dot(os, projectedS[std::size_t(j)]) > thresholdCos && dot(ot, projectedT[std::size_t(j)]) > thresholdCos)) {
                    members.push_back(t);
                }
            }
            // Member numbers are distinct, so any sort gives the reference's order.
            std::sort(members.begin(), members.end());
            // Members with the same neighbourhood get the same list, so a frame already evaluated
            // for an equal list is reused.
            std::size_t l = 0;
            while (l < subgroups.size() && subgroups[l] != members) ++l;
            if (l == subgroups.size()) {
                subgroups.push_back(members);
                subgroupFrames.push_back(evaluateFrame(members, group.vertexRepresentative));
            }
            Frame& out = frames_[std::size_t(tri.frameOffset + tri.corner[index])];
            // Two halves of a quad share the corners on its diagonal and both write there. The
            // first write stores the frame and sets the counter to 1, the second averages and sets
            // it to 2.
            if (out.counter == 1) {
                out = average(out, subgroupFrames[l]);
                out.counter = 2;
            } else {
                out = subgroupFrames[l];
                out.counter = 1;
            }
            // Set after the averaging, which returns a frame with the orientation reset.
            out.orientation = group.orientPreserving;
        }
    }
}

// Degenerate triangles take no part in the groups, so their corners still hold default frames.
// Their frames are copied from good triangles, which is why this stage has to follow
// generateFrames.
void Generator::repairDegenerates() {
    const int total = int(triangles_.size());
    // Degenerate corners by welded address.
    std::map<int, std::vector<std::pair<int, int>>> byAddress;
    for (int t = goodTriangles_; t < total; ++t) {
        // Quads with one good half are left to the second loop, which works by position.
        if ((triangles_[std::size_t(t)].flags & kQuadOneDegenerate) != 0) continue;
        for (int i = 0; i < 3; ++i) byAddress[list_[std::size_t(3 * t + i)]].emplace_back(t, i);
    }
    if (!byAddress.empty() && goodTriangles_ > 0) {
        for (int t = 0; t < goodTriangles_; ++t) {
            for (int i = 0; i < 3; ++i) {
                auto it = byAddress.find(list_[std::size_t(3 * t + i)]);
                if (it == byAddress.end()) continue;
                const Triangle& source = triangles_[std::size_t(t)];
                // Copied by value before frames_ is written. If several good corners share the
                // address, the last in triangle order decides; a corner without a match keeps its
                // default frame.
                const Frame frame = frames_[std::size_t(source.frameOffset + source.corner[i])];
                for (const auto& [dt, di] : it->second) {
                    const Triangle& target = triangles_[std::size_t(dt)];
                    frames_[std::size_t(target.frameOffset + target.corner[di])] = frame;
                }
            }
        }
    }
    // The good triangle of a quad repairs its degenerate partner.
    for (int t = 0; t < goodTriangles_; ++t) {
        const Triangle& tri = triangles_[std::size_t(t)];
        if ((tri.flags & kQuadOneDegenerate) == 0) continue;
        // A bit per corner used by the good triangle: corners 0, 1 and 3 give 1 + 2 + 8 = 11, bit
        // 4 is absent, and so corner 2 is the missing one.
        const int used = (1 << tri.corner[0]) | (1 << tri.corner[1]) | (1 << tri.corner[2]);
        int missing = 0;
        if ((used & 2) == 0) {
            missing = 1;
        } else if ((used & 4) == 0) {
            missing = 2;
        } else if ((used & 8) == 0) {
            missing = 3;
        }
        // The missing corner takes the frame of a corner at the same position, if the good
        // triangle has one. Addresses are formed from face and corner anew, so welding plays no
        // part here.
        const Vec target = position(address(tri.originalFace, missing));
        for (int i = 0; i < 3; ++i) {
            if (equal(position(address(tri.originalFace, tri.corner[i])), target)) {
                frames_[std::size_t(tri.frameOffset + missing)] = frames_[std::size_t(tri.frameOffset + tri.corner[i])];
                break;
            }
        }
    }
}

// Runs the stages in their required order and hands the frames to the callbacks. Returns false,
// without delivering anything, when the face count is out of range or no face has 3 or 4 corners.
bool Generator::run(float thresholdDeg) {
    const int faceCount = cb_.getFaceCount(context_);
    // The limit keeps packed addresses within a 32-bit int: the largest face number is 2^29 - 1,
    // and with corner 3 its address is 2^31 - 1.
    if (faceCount < 1 || faceCount >= (1 << 29)) return false;
    // The comparison is made on cosines, so a wider angle means a lower limit; 180 degrees gives
    // about -1.
    const float thresholdCos = std::cos((thresholdDeg * 3.1415927f) / 180.0f);
    int triangleCount = 0;
    for (int f = 0; f < faceCount; ++f) {
        const int corners = cb_.getFaceCornerCount(context_, f);
        if (corners == 3) {
            triangleCount += 1;
        } else if (corners == 4) {
            triangleCount += 2;
        }
    }
    if (triangleCount <= 0) return false;
    list_.reserve(3 * std::size_t(triangleCount));
    triangles_.reserve(std::size_t(triangleCount));
    frameCount_ = initialTriangles(faceCount);
    weldCorners();
    markDegenerates();
    initTriangles();
    buildGroups();
    frames_.assign(std::size_t(frameCount_), Frame{});
    generateFrames(thresholdCos);
    repairDegenerates();

    // Counts through the frames in the same face and corner order in which initialTriangles
    // assigned the offsets. The corner counts reported by the callback must therefore not change
    // during the run.
    std::size_t index = 0;
    for (int f = 0; f < faceCount; ++f) {
        const int corners = cb_.getFaceCornerCount(context_, f);
        if (corners != 3 && corners != 4) continue;
        for (int i = 0; i < corners; ++i) {
            const Frame& frame = frames_[index++];
            const float tangent[3] = {frame.tangent.x, frame.tangent.y, frame.tangent.z};
            const float bitangent[3] = {frame.bitangent.x, frame.bitangent.y, frame.bitangent.z};
            // The two delivery callbacks are independent: either, both or neither may be set.
            if (cb_.setTangentSpace) {
                cb_.setTangentSpace(context_, tangent, bitangent, frame.magnitudeS, frame.magnitudeT,
                                    frame.orientation ? 1 : 0, f, i);
            }
            if (cb_.setTangentSpaceBasic) {
                cb_.setTangentSpaceBasic(context_, tangent, frame.orientation ? 1.0f : -1.0f, f, i);
            }
        }
    }
    return true;
}

} // namespace

bool generateTangentSpace(const TangentSpaceContext* context, float angularThresholdDeg) {
    if (!context || !context->callbacks) return false;
    const TangentSpaceCallbacks& cb = *context->callbacks;
    // The five reading callbacks are required, as the stages call them without further checks.
    if (!cb.getFaceCount || !cb.getFaceCornerCount || !cb.getPosition || !cb.getNormal || !cb.getTexCoord) return false;
    Generator generator(context);
    return generator.run(angularThresholdDeg);
}

bool generateTangentSpaceDefault(const TangentSpaceContext* context) { return generateTangentSpace(context, 180.0f); }

// Packs each tangent with a sign that tells on which side the bitangent lies. For normal (0,0,1)
// and tangent (1,0,0) the cross product is (0,1,0), so bitangent (0,1,0) stores 1 and (0,-1,0)
// stores -1. The other two arrays must be at least as long as the normals.
void buildSignedTangents(const std::vector<double>& normals, const std::vector<double>& tangents,
                         const std::vector<double>& bitangents, std::vector<double>& out) {
    const std::size_t n = normals.size() / 3;
    out.assign(4 * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double* nv = &normals[3 * i];
        const double* t = &tangents[3 * i];
        const double* b = &bitangents[3 * i];
        const double c[3] = {nv[1] * t[2] - nv[2] * t[1], nv[2] * t[0] - nv[0] * t[2], nv[0] * t[1] - nv[1] * t[0]};
        const double d = c[0] * b[0] + c[1] * b[1] + c[2] * b[2];
        out[4 * i] = t[0];
        out[4 * i + 1] = t[1];
        out[4 * i + 2] = t[2];
        // A product of exactly 0, or NaN, falls to -1, so the sign is never 0.
        out[4 * i + 3] = d > 0 ? 1.0 : -1.0;
    }
}

// Solves the two edge equations of each triangle for the directions of growing u and v, taking
// each corner in turn as origin. The results are not normalised: the same triangle with half the
// UV extent yields vectors twice as long.
void computeCornerTangents(const std::vector<std::uint64_t>& positionIndices, const std::vector<std::uint64_t>& uvIndices,
                           const std::vector<double>& positions, const std::vector<double>& texCoords,
                           std::vector<double>& tangents, std::vector<double>& bitangents) {
    const std::size_t corners = positionIndices.size();
    tangents.assign(3 * corners, 0.0);
    bitangents.assign(3 * corners, 0.0);
    for (std::size_t t = 0; t < corners / 3; ++t) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t c0 = 3 * t + k, c1 = 3 * t + (k + 1) % 3, c2 = 3 * t + (k + 2) % 3;
            const double* p0 = &positions[3 * positionIndices[c0]];
            const double* p1 = &positions[3 * positionIndices[c1]];
            const double* p2 = &positions[3 * positionIndices[c2]];
            const double* u0 = &texCoords[2 * uvIndices[c0]];
            const double* u1 = &texCoords[2 * uvIndices[c1]];
            const double* u2 = &texCoords[2 * uvIndices[c2]];
            const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
            const double du1 = u1[0] - u0[0], dv1 = u1[1] - u0[1], du2 = u2[0] - u0[0], dv2 = u2[1] - u0[1];
            const double det = du1 * dv2 - dv1 * du2;
            // A nearly flat UV triangle gives zero vectors instead of huge ones and so adds
            // nothing in accumulateVertexTangents. UV legs of 1e-6 at a right angle have a
            // determinant of 1e-12 and fall under this limit.
            const double r = std::fabs(det) > 1e-10 ? 1.0 / det : 0.0;
            for (std::size_t a = 0; a < 3; ++a) {
                tangents[9 * t + 3 * k + a] = r * (dv2 * e1[a] - dv1 * e2[a]);
                bitangents[9 * t + 3 * k + a] = r * (du1 * e2[a] - du2 * e1[a]);
            }
        }
    }
}

void accumulateVertexTangents(const std::vector<std::uint64_t>& cornerVertices, const std::vector<double>& cornerTangents,
                              const std::vector<double>& cornerBitangents, std::size_t vertexCount,
                              std::vector<double>& tangents, std::vector<double>& bitangents) {
    // Resizing zero-fills only the entries it adds. Values already in the arrays stay and are
    // added to, so empty arrays are needed for a sum of these corners alone.
    tangents.resize(3 * vertexCount, 0.0);
    bitangents.resize(3 * vertexCount, 0.0);
    for (std::size_t c = 0; c < cornerVertices.size(); ++c) {
        for (std::size_t a = 0; a < 3; ++a) {
            tangents[3 * cornerVertices[c] + a] += cornerTangents[3 * c + a];
            bitangents[3 * cornerVertices[c] + a] += cornerBitangents[3 * c + a];
        }
    }
    // Normalising waits until the sums are complete, so longer corner vectors carry more weight in
    // the direction.
    for (std::size_t v = 0; v < vertexCount; ++v) {
        for (std::vector<double>* array : {&tangents, &bitangents}) {
            double* x = &(*array)[3 * v];
            const double len = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
            x[0] /= len, x[1] /= len, x[2] /= len;
        }
    }
}

// Makes each tangent perpendicular to its normal, which must have unit length, and rebuilds the
// bitangent from the two. With normal (0,0,1) and tangent (3,0,4), d is 4, the tangent becomes
// (1,0,0) and the bitangent (0,1,0).
void orthonormalizeTangents(const std::vector<double>& normals, std::vector<double>& tangents,
                            std::vector<double>& bitangents) {
    for (std::size_t i = 0; i < normals.size() / 3; ++i) {
        const double* n = &normals[3 * i];
        double* t = &tangents[3 * i];
        const double d = n[0] * t[0] + n[1] * t[1] + n[2] * t[2];
        for (std::size_t a = 0; a < 3; ++a) t[a] -= d * n[a];
        const double len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        for (std::size_t a = 0; a < 3; ++a) t[a] /= len;
        double* b = &bitangents[3 * i];
        // The old bitangent is overwritten without being read, so mirroring it expressed is gone
        // afterwards. A sign for buildSignedTangents has to come from the bitangents as they were
        // before this call.
        b[0] = n[1] * t[2] - n[2] * t[1];
        b[1] = n[2] * t[0] - n[0] * t[2];
        b[2] = n[0] * t[1] - n[1] * t[0];
    }
}

} // namespace tsn
