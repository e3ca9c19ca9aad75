// Triangulation of the polygons of a mesh: convex polygons by a fan from the
// first corner, others by ear clipping in the polygon's best-fit plane.
#include "fbxkit/FbxManager.h"
#include "fbxkit/FbxMeshReading.h"

#include <algorithm>

namespace fbxkit {
namespace {

// Ear clipping costs the square of the corner count or more; larger
// non-convex polygons get the fan.
constexpr int kEarClippingLimit = 512;

struct Point2 {
    double x, y;
};

double cross(const Point2& a, const Point2& b, const Point2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool inside(const Point2& p, const Point2& a, const Point2& b, const Point2& c) {
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// A quad's Newell normal is half the cross product of its diagonals; it is
// convex when every corner turns the same way about it.
bool convexQuad(const FbxMesh& mesh, int start) {
    Eigen::Vector3d c[4];
    for (int i = 0; i < 4; ++i) {
        const FbxVector4& v = mesh.controlPoints[std::size_t(mesh.polygonVertices[std::size_t(start + i)])];
        c[i] = Eigen::Vector3d(v[0], v[1], v[2]);
    }
    const Eigen::Vector3d n = (c[2] - c[0]).cross(c[3] - c[1]);
    if (!(n.squaredNorm() > 0)) return false;
    // Each edge once; corner i turns from edge i to edge i + 1.
    const Eigen::Vector3d e[4] = {c[1] - c[0], c[2] - c[1], c[3] - c[2], c[0] - c[3]};
    return e[0].cross(e[1]).dot(n) >= 0 && e[1].cross(e[2]).dot(n) >= 0 && e[2].cross(e[3]).dot(n) >= 0 &&
           e[3].cross(e[0]).dot(n) >= 0;
}

// Corner triples (0-based within the polygon) covering it.
void triangulatePolygon(const FbxMesh& mesh, int start, int size, std::vector<int>& out) {
    auto fan = [&] {
        for (int i = 1; i + 1 < size; ++i) out.insert(out.end(), {0, i, i + 1});
    };
    if (size == 3 || (size == 4 && convexQuad(mesh, start))) return fan();
    // Newell normal of the polygon, and a projection onto its plane.
    // Scratch buffers reused across polygons (the import runs on one thread).
    static thread_local std::vector<Eigen::Vector3d> p;
    static thread_local std::vector<Point2> q;
    static thread_local std::vector<int> ring;
    p.resize(std::size_t(size));
    for (int i = 0; i < size; ++i) {
        const FbxVector4& c = mesh.controlPoints[std::size_t(mesh.polygonVertices[std::size_t(start + i)])];
        p[std::size_t(i)] = Eigen::Vector3d(c[0], c[1], c[2]);
    }
    Eigen::Vector3d normal = Eigen::Vector3d::Zero();
    for (int i = 0; i < size; ++i) normal += p[std::size_t(i)].cross(p[std::size_t((i + 1) % size)]);
    if (!(normal.norm() > 0) || !normal.allFinite()) return fan();
    normal.normalize();
    const Eigen::Vector3d u = normal.unitOrthogonal();
    const Eigen::Vector3d v = normal.cross(u);
    q.resize(std::size_t(size));
    for (int i = 0; i < size; ++i) q[std::size_t(i)] = {p[std::size_t(i)].dot(u), p[std::size_t(i)].dot(v)};
    bool convex = true;
    for (int i = 0; i < size && convex; ++i)
        convex = cross(q[std::size_t(i)], q[std::size_t((i + 1) % size)], q[std::size_t((i + 2) % size)]) >= 0;
    if (convex || size > kEarClippingLimit) return fan();

    ring.resize(std::size_t(size));
    for (int i = 0; i < size; ++i) ring[std::size_t(i)] = i;
    std::size_t from = 0; // the search resumes where the last ear was cut
    while (ring.size() > 3) {
        bool cut = false;
        const std::size_t n = ring.size();
        for (std::size_t step = 0; step < n && !cut; ++step) {
            const std::size_t i = (from + step) % n;
            const int a = ring[(i + n - 1) % n], b = ring[i], c = ring[(i + 1) % n];
            if (cross(q[std::size_t(a)], q[std::size_t(b)], q[std::size_t(c)]) <= 0) continue;
            bool empty = true;
            for (std::size_t j = 0; j < n && empty; ++j) {
                const int x = ring[j];
                if (x == a || x == b || x == c) continue;
                empty = !inside(q[std::size_t(x)], q[std::size_t(a)], q[std::size_t(b)], q[std::size_t(c)]);
            }
            if (!empty) continue;
            out.insert(out.end(), {a, b, c});
            ring.erase(ring.begin() + std::ptrdiff_t(i));
            from = i == 0 ? 0 : i - 1;
            cut = true;
        }
        if (!cut) break; // degenerate outline: fan over what is left
    }
    for (std::size_t i = 1; i + 1 < ring.size(); ++i) out.insert(out.end(), {ring[0], ring[i], ring[i + 1]});
}

} // namespace

void triangulateMesh(FbxMesh& mesh) {
    // Every polygon of n >= 3 corners gives n - 2 triangles, whichever way it is cut.
    const int polygonCount = mesh.GetPolygonCount();
    std::size_t triangles = 0;
    for (int poly = 0; poly < polygonCount; ++poly)
        triangles += std::size_t(std::max(mesh.GetPolygonSize(poly) - 2, 0));
    // Sized without zeroing: every entry up to the final sizes is written below.
    // The new corners' control points are written here directly; the old corner
    // each comes from is kept only when some element is mapped by polygon vertex.
    const bool keepCorners = hasPolygonVertexElements(mesh);
    FbxArray<int> vertices(3 * triangles), corners(keepCorners ? 3 * triangles : 0), starts(triangles + 1),
        polygons(triangles);
    std::vector<int> local;
    starts[0] = 0;
    std::size_t t = 0;
    for (int poly = 0; poly < polygonCount; ++poly) {
        const int start = mesh.polygonStarts[std::size_t(poly)];
        const int size = mesh.polygonStarts[std::size_t(poly) + 1] - start;
        if (size < 3) continue;
        auto add = [&](int a, int b, int c) {
            if (t == triangles) return;
            const int* old = &mesh.polygonVertices[std::size_t(start)];
            int* vertex = &vertices[3 * t];
            vertex[0] = old[a];
            vertex[1] = old[b];
            vertex[2] = old[c];
            if (keepCorners) {
                int* corner = &corners[3 * t];
                corner[0] = start + a;
                corner[1] = start + b;
                corner[2] = start + c;
            }
            polygons[t] = poly;
            ++t;
            starts[t] = int(3 * t);
        };
        // Triangles and convex quads (most polygons) are fans from the first corner.
        if (size == 3 || (size == 4 && convexQuad(mesh, start))) {
            for (int i = 1; i + 1 < size; ++i) add(0, i, i + 1);
            continue;
        }
        local.clear();
        triangulatePolygon(mesh, start, size, local);
        for (std::size_t k = 0; k + 2 < local.size(); k += 3) add(local[k], local[k + 1], local[k + 2]);
    }
    vertices.resize(3 * t);
    if (keepCorners) corners.resize(3 * t);
    starts.resize(t + 1);
    polygons.resize(t);
    if (polygons.empty()) starts.clear();
    mesh.polygonVertices = std::move(vertices);
    mesh.polygonStarts = std::move(starts);
    remapElements(mesh, corners, polygons);
}

} // namespace fbxkit
