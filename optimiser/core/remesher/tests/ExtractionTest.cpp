// Face extraction from hand-made output graphs: loop tracing, hole filling,
// polygon splitting, pure-quad subdivision, smoothing and face normals.
#include "remesher/Bvh.h"
#include "remesher/ExtractFaces.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

using namespace instantMeshes;

namespace {

// An extraction state over its own matrices.
struct Fixture {
  OutputGraph adj;
  MatrixXf O, N;
  MatrixXu F;
  std::set<uint32_t> creases;
  ExtractionState state;

  Fixture(const std::vector<Vector3f>& points, int posy) : state(adj, O, N, F, creases, posy) {
    O.resize(3, Eigen::Index(points.size()));
    N.resize(3, Eigen::Index(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
      O.col(Eigen::Index(i)) = points[i];
      N.col(Eigen::Index(i)) = Vector3f(0, 0, 1);
    }
    state.n = state.vc = uint32_t(points.size());
    adj.resize(points.size());
    F.resize(posy, 0);
  }
  std::vector<uint32_t> face(uint32_t f) const {
    std::vector<uint32_t> c;
    for (int k = 0; k < F.rows(); ++k) c.push_back(F(k, f));
    return c;
  }
};

Loop loopOf(const std::vector<uint32_t>& vertices) {
  Loop loop;
  for (uint32_t v : vertices) loop.emplace_back(v, 0);
  return loop;
}

// A ring graph 0 - 1 - ... - (n-1) - 0, lists in (next, previous) order.
void ring(OutputGraph& adj, uint32_t n) {
  adj.assign(n, {});
  for (uint32_t i = 0; i < n; ++i) {
    adj[i].emplace_back((i + 1) % n);
    adj[i].emplace_back((i + n - 1) % n);
  }
}

std::vector<Vector3f> circle(uint32_t n) {
  std::vector<Vector3f> p;
  for (uint32_t i = 0; i < n; ++i)
    p.emplace_back(std::cos(2 * float(M_PI) * i / n), std::sin(2 * float(M_PI) * i / n), 0.0f);
  return p;
}

} // namespace

TEST(PolygonSplit, LoopsBecomeFacesOfTheTargetKind) {
  {
    Fixture f({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}}, 4);
    Loop loop = loopOf({0, 1, 2, 3, 4, 5});
    EXPECT_TRUE(split_polygon(loop, f.state).empty());
    ASSERT_EQ(f.state.fc, 2u);
    EXPECT_EQ(f.face(0), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(f.face(1), (std::vector<uint32_t>{0, 1, 4, 5}));
  }
  {
    Fixture f(circle(5), 3);
    Loop loop = loopOf({0, 1, 2, 3, 4});
    split_polygon(loop, f.state);
    EXPECT_EQ(f.state.fc, 3u);
    EXPECT_EQ(f.state.vc, 5u);
  }
  {
    Fixture f(circle(5), 4);
    Loop loop = loopOf({0, 1, 2, 3, 4});
    const std::vector<uint32_t> fan = split_polygon(loop, f.state);
    EXPECT_EQ(fan, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    ASSERT_EQ(f.state.vc, 6u);
    EXPECT_NEAR(f.O.col(5).norm(), 0.0f, 1e-6f);
    EXPECT_EQ(f.face(4), (std::vector<uint32_t>{4, 0, 5, 5}));
  }
  {
    Fixture f(circle(3), 4);
    Loop loop = loopOf({0, 1, 2});
    EXPECT_EQ(split_polygon(loop, f.state).size(), 3u);
    EXPECT_EQ(f.face(0), (std::vector<uint32_t>{0, 1, 3, 3}));
    EXPECT_EQ(f.face(2), (std::vector<uint32_t>{2, 0, 3, 3}));
  }
  {
    // Coincident corners: unnormalised zero directions give 90 degrees, and
    // the quad loop is one face.
    Fixture f({{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 4);
    Loop loop = loopOf({0, 1, 2, 3});
    split_polygon(loop, f.state);
    EXPECT_EQ(f.face(0), (std::vector<uint32_t>{0, 1, 2, 3}));
  }
  for (int posy : {3, 4}) {
    // No start scores a number (one NaN corner spoils every candidate of a
    // hexagon with posy 4 and of a pentagon with posy 3): the clip starts at
    // corner 0, so the faces are consecutive corners and cover each side of
    // the loop once. Started from 0xFFFFFFFF they would not be: (3, 0, 1, 2)
    // of the hexagon, (0, 0, 1) of the pentagon.
    const uint32_t corners = posy == 4 ? 6 : 5;
    std::vector<Vector3f> points = circle(corners);
    points[0] = Vector3f(NAN, 0.0f, 0.0f);
    Fixture f(points, posy);
    Loop loop;
    for (uint32_t i = 0; i < corners; ++i) loop.emplace_back(i, 0);
    split_polygon(loop, f.state);
    std::vector<std::vector<uint32_t>> faces;
    for (uint32_t k = 0; k < f.state.fc; ++k) faces.push_back(f.face(k));
    const std::vector<std::vector<uint32_t>> expected =
        posy == 4 ? std::vector<std::vector<uint32_t>>{{0, 1, 2, 3}, {0, 3, 4, 5}}
                  : std::vector<std::vector<uint32_t>>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
    EXPECT_EQ(faces, expected) << "posy " << posy;
  }
  for (uint32_t corners : {5u, 8u}) {
    Fixture f(circle(corners), 6);
    Loop loop;
    for (uint32_t i = 0; i < corners; ++i) loop.emplace_back(i, 0);
    EXPECT_THROW(split_polygon(loop, f.state), std::runtime_error) << corners;
    EXPECT_EQ(f.state.fc, corners == 8 ? 1u : 0u);
  }
}

TEST(FaceExtraction, RingsHolesAndMalformedGraphs) {
  {
    // A ring of four: two quads over the same corners, both from vertex 0.
    Fixture f(circle(4), 4);
    ring(f.adj, 4);
    Loop loop;
    EXPECT_FALSE(walk_face(f.adj, 0, 0, 3, loop));
    for (uint32_t k = 0; k < 2; ++k) EXPECT_TRUE(walk_face(f.adj, 0, k, 4, loop)) << k;
    EXPECT_EQ(loop.front().first, 0u);
  }
  for (uint32_t n : {6u, 7u}) {
    for (bool fill : {true, false}) {
      SCOPED_TRACE(testing::Message() << n << " links, fill " << fill);
      // A ring whose outer side a face already used, and a dangling spoke
      // at every ring vertex: every regular walk runs into a spoke and fails,
      // so the inner side of the ring is a hole of n links.
      std::vector<Vector3f> points = circle(n);
      for (uint32_t i = 0; i < n; ++i) points.push_back(points[i] * 2.0f);
      Fixture f(points, 4);
      for (uint32_t i = 0; i < n; ++i) {
        f.adj[i] = {TaggedLink((i + 1) % n, 1), TaggedLink(n + i), TaggedLink((i + n - 1) % n)};
        f.adj[n + i] = {TaggedLink(i)};
      }
      MatrixXf Nf;
      MatrixXu F;
      extract_faces(f.adj, f.O, f.N, Nf, F, 4, 1.0f, f.creases, fill, false, nullptr, 0);
      EXPECT_EQ(F.cols(), fill && n == 6 ? 2 : 0);
      for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(f.adj[i].size(), fill ? 2u : 3u);
        if (fill)
          for (const TaggedLink& l : f.adj[i]) EXPECT_TRUE(l.used() && l.holeBorder());
      }
    }
  }
  {
    // A triangle of the graph with posy 4 becomes a fan of three around a
    // new vertex; the unconnected vertex 3 is dropped.
    Fixture f({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, 4);
    f.adj[0] = {TaggedLink(1), TaggedLink(2)};
    f.adj[1] = {TaggedLink(2), TaggedLink(0)};
    f.adj[2] = {TaggedLink(0), TaggedLink(1)};
    MatrixXf Nf;
    MatrixXu F;
    extract_faces(f.adj, f.O, f.N, Nf, F, 4, 1.0f, f.creases, true, false, nullptr, 0);
    EXPECT_EQ(F.cols(), 6); // the fans on both sides of the triangle
    EXPECT_EQ(f.O.cols(), 5);
    for (Eigen::Index c = 0; c < F.cols(); ++c) EXPECT_EQ(F(2, c), F(3, c));
    for (Eigen::Index c = 0; c < f.O.cols(); ++c) EXPECT_NE(f.O.col(c), Vector3f(5, 5, 5));
  }
  {
    // Links whose twins are missing: a hole walk would circle forever; it
    // ends within the number of links.
    Fixture f(circle(4), 4);
    f.adj[0] = {TaggedLink(1, 2), TaggedLink(1, 2)};
    f.adj[1] = {TaggedLink(2, 2), TaggedLink(0, 3)};
    f.adj[2] = {TaggedLink(1, 3), TaggedLink(1, 2)};
    Loop loop;
    EXPECT_FALSE(walk_face(f.adj, 0, 0, 0, loop, 6));
    EXPECT_TRUE(loop.empty());
  }
  {
    Fixture f({}, 4);
    MatrixXf Nf;
    MatrixXu F;
    extract_faces(f.adj, f.O, f.N, Nf, F, 4, 1.0f, f.creases, true, true, nullptr, 2);
    EXPECT_EQ(F.cols(), 0);
    EXPECT_EQ(f.O.cols(), 0);
    EXPECT_EQ(Nf.cols(), 0);
  }
}

TEST(FaceExtraction, SpikesOfANeighbourListedTwiceStayOutOfFaces) {
  // A vertex merged into a neighbour leaves a vertex that listed both with
  // that neighbour twice; a walk can then run out to a vertex and straight
  // back (a -> t -> a). Such a spike has no width: its corners are dropped.
  const struct {
    std::vector<uint32_t> loop, kept;
  } rows[] = {
      {{0, 3, 2, 4, 2, 1}, {0, 3, 2, 1}},
      {{4, 2, 1, 0, 3, 2}, {1, 0, 3, 2}},       // the spike's tip first
      {{2, 1, 0, 3, 2, 4}, {1, 0, 3, 2}},       // the tip last
      {{0, 5, 6, 5, 0, 1, 2}, {0, 1, 2}},       // a spike two links long
      {{0, 1, 2, 3}, {0, 1, 2, 3}},             // no spike
      {{0, 1, 2, 0, 3, 4}, {0, 1, 2, 0, 3, 4}}, // a vertex passed twice is no spike
      {{1, 2}, {1, 2}},
  };
  for (const auto& row : rows) {
    Loop loop = loopOf(row.loop);
    drop_reversals(loop);
    std::vector<uint32_t> kept;
    for (const auto& corner : loop) kept.push_back(corner.first);
    EXPECT_EQ(kept, row.kept) << testing::PrintToString(row.loop);
  }

  // A ring of four with vertex 4 hanging off vertex 2 by a doubled link,
  // and vertex 0 listing 1 twice: walks into 0 from 1 and into 2 from 3 turn
  // straight back.
  std::vector<Vector3f> points = circle(4);
  points.push_back(points[2] * 0.5f);
  Fixture f(points, 4);
  f.adj[0] = {TaggedLink(1), TaggedLink(1), TaggedLink(3)};
  f.adj[1] = {TaggedLink(2), TaggedLink(0)};
  f.adj[2] = {TaggedLink(3), TaggedLink(4), TaggedLink(1)};
  f.adj[3] = {TaggedLink(0), TaggedLink(2)};
  f.adj[4] = {TaggedLink(2), TaggedLink(2)};
  MatrixXf Nf;
  MatrixXu F;
  extract_faces(f.adj, f.O, f.N, Nf, F, 4, 1.0f, f.creases, true, false, nullptr, 0);
  // Both sides of the ring are one quad each (without the spikes dropped:
  // the quad 0, 1, 2, 1 and two quads over the spike's tip).
  ASSERT_EQ(F.cols(), 2);
  EXPECT_EQ(f.O.cols(), 4); // the tip is in no face
  for (Eigen::Index c = 0; c < F.cols(); ++c) {
    const std::set<uint32_t> corners{F(0, c), F(1, c), F(2, c), F(3, c)};
    EXPECT_EQ(corners.size(), 4u) << "face " << c;
  }
}

TEST(PureQuads, QuadsAndFansSplitThroughSharedMidpoints) {
  {
    Fixture f({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 4);
    f.creases = {0, 1};
    f.F.resize(4, 1);
    f.F.col(0) << 0, 1, 2, 3;
    f.state.fc = 1;
    pure_quad_subdivision(f.state);
    ASSERT_EQ(f.state.fc, 4u);
    EXPECT_EQ(f.face(0), (std::vector<uint32_t>{5, 1, 6, 4}));
    EXPECT_EQ(f.face(1), (std::vector<uint32_t>{6, 2, 7, 4}));
    EXPECT_EQ(f.face(2), (std::vector<uint32_t>{7, 3, 8, 4}));
    EXPECT_EQ(f.face(3), (std::vector<uint32_t>{8, 0, 5, 4}));
    EXPECT_EQ(f.creases, (std::set<uint32_t>{0, 1, 5})); // midpoint of the crease edge only
    EXPECT_TRUE(f.O.col(4).isApprox(Vector3f(0.5f, 0.5f, 0)));
  }
  {
    Fixture f({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}, 4);
    f.F.resize(4, 2);
    f.F.col(0) << 0, 1, 2, 3;
    f.F.col(1) << 1, 4, 5, 2;
    f.state.fc = 2;
    pure_quad_subdivision(f.state);
    EXPECT_EQ(f.state.fc, 8u);
    EXPECT_EQ(f.state.vc, 6u + 9u);
  }
  {
    // A fan of three and a quad sharing the fan's outer edge 0-1.
    Fixture f({{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, 0.4f, 0}, {1, -1, 0}, {0, -1, 0}}, 4);
    f.F.resize(4, 4);
    f.F.col(0) << 5, 4, 1, 0; // quad below the edge 0-1
    f.F.col(1) << 0, 1, 3, 3;
    f.F.col(2) << 1, 2, 3, 3;
    f.F.col(3) << 2, 0, 3, 3;
    f.state.fc = 4;
    f.state.fans = {{1, 2, 3}};
    pure_quad_subdivision(f.state);
    EXPECT_EQ(f.state.fc, 4u + 3u); // the quad's three new columns; the fan keeps its own
    EXPECT_EQ(f.state.vc, 6u + 1u + 4u + 2u); // centre, 4 quad midpoints, 2 fan-only midpoints
    const uint32_t m01 = f.F(0, 1);
    EXPECT_TRUE(f.O.col(m01).isApprox(Vector3f(0.5f, 0, 0)));
    for (uint32_t c = 1; c <= 3; ++c) {
      EXPECT_EQ(f.F(3, c), 3u);
      EXPECT_NE(f.F(2, c), f.F(3, c));
    }
    EXPECT_EQ(f.face(1)[1], 1u);
  }
}

TEST(VertexSmoothing, CentroidsPlanesAndFixedVertices) {
  // A 3 x 3 grid of quads' corners: vertex 4 in the middle, creases fixed.
  std::vector<Vector3f> p;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) p.emplace_back(float(x), float(y), 0.0f);
  p[4] = Vector3f(1.2f, 0.9f, 0.3f);
  Fixture f(p, 4);
  f.F.resize(4, 4);
  f.F.col(0) << 0, 1, 4, 3;
  f.F.col(1) << 1, 2, 5, 4;
  f.F.col(2) << 3, 4, 7, 6;
  f.F.col(3) << 4, 5, 8, 7;
  f.state.fc = 4;
  f.creases = {0, 1, 2, 3, 5, 6, 7, 8};
  smooth_vertices(f.state, 1.0f, nullptr, 1, true);
  EXPECT_TRUE(f.O.col(4).isApprox(Vector3f(1, 1, 0))) << f.O.col(4).transpose();
  EXPECT_TRUE(f.N.col(4).isApprox(Vector3f(0, 0, 1)));
  EXPECT_EQ(f.O.col(0), Vector3f(0, 0, 0));

  MatrixXf Nf;
  compute_face_normals(f.state, Nf, true);
  for (int c = 0; c < 4; ++c) EXPECT_TRUE(Nf.col(c).isApprox(Vector3f(0, 0, 1)));
  f.N.setConstant(0.0f);
  f.N.row(2).setConstant(-1.0f);
  compute_face_normals(f.state, Nf, true);
  EXPECT_TRUE(Nf.col(0).isApprox(Vector3f(0, 0, -1)));

  // With a surface below, the centroid is pulled onto it along the normal,
  // but not when the hit is half a scale or more away.
  for (float depth : {0.2f, 0.5f}) {
    MatrixXu TF(3, 2);
    TF.col(0) << 0, 1, 2;
    TF.col(1) << 0, 2, 3;
    MatrixXf TV(3, 4), TN;
    TV.col(0) = Vector3f(-5, -5, -depth);
    TV.col(1) = Vector3f(5, -5, -depth);
    TV.col(2) = Vector3f(5, 5, -depth);
    TV.col(3) = Vector3f(-5, 5, -depth);
    BVH bvh(&TF, &TV, &TN, AABB(Vector3f(-5, -5, -depth), Vector3f(5, 5, -depth)));
    bvh.build();
    f.O.col(4) = Vector3f(1.2f, 0.9f, 0.3f);
    f.N.setConstant(0.0f);
    f.N.row(2).setConstant(1.0f);
    smooth_vertices(f.state, 1.0f, &bvh, 1, true);
    EXPECT_NEAR(f.O(2, 4), depth < 0.5f ? -depth : 0.0f, 1e-6f) << depth;
  }

  // A triangle left under pure quads is an internal error.
  f.F.col(3) << 4, 5, 8, 8;
  EXPECT_THROW(smooth_vertices(f.state, 1.0f, nullptr, 1, true), std::runtime_error);
}
