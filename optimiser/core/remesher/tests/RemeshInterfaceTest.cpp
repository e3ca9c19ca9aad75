// The C interface and the core entry as tables: the argument mapping, the
// face packing, the request's targets, the input checks with their exact
// error lines, and the null outputs of a refused call.
#include "remesher/HvkRemesh.h"
#include "remesher/Remesh.h"

#include "MeshGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace instantMeshes;

// The struct is filled with 0x7F bytes first, so a field the initialiser forgets reads 0x7F7F7F7F
// and fails its comparison instead of passing on a lucky zero.
TEST(RemeshInterface, DefaultsAndArgumentMapping) {
  HVK_RemeshParams p;
  std::memset(&p, 0x7F, sizeof p);
  hvk_initRemeshParams(&p);
  // Both arrays list the fields in the same order, and the loop bound 11 is written by hand. A new
  // integer parameter needs an entry in each array and a higher bound, or its default goes
  // unchecked.
  const int32_t ints[] = {p.extrinsic, p.quadDominant, p.alignToBoundaries, p.deterministic, p.rosy, p.posy,
                          p.useFaceCount, p.faceCount, p.vertexCount, p.knnPoints, p.smoothIterations};
  const int32_t expected[] = {1, 0, 0, 1, 4, 4, 1, -1, -1, 10, 2};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(ints[i], expected[i]) << "field " << i;
  EXPECT_EQ(p.creaseAngle, -1.0f);
  EXPECT_EQ(p.scale, -1.0f);

  // Counts are array lengths, so 3000 indices are 1000 triangles, and a remainder is dropped: 3001
  // still gives 1000. With faceCount left at -1 the face target is half the triangles, 500. A
  // useFaceCount of 7 acts like 1, while 0 leaves the target at 0. Two indices make no whole
  // triangle, so the last row is a point cloud of 30 / 3 = 10 vertices.
  struct Case {
    size_t indices, positions;
    int32_t useFaceCount;
    int faceTarget;
    size_t triangles, vertices;
    bool cloud;
  } cases[] = {{3000, 3000, 1, 500, 1000, 1000, false}, {3001, 3001, 1, 500, 1000, 1000, false},
               {3002, 3000, 1, 500, 1000, 1000, false}, {3000, 3000, 0, 0, 1000, 1000, false},
               {3000, 3000, 7, 500, 1000, 1000, false}, {2, 30, 1, 0, 0, 10, true}};
  for (const Case& c : cases) {
    HVK_RemeshParams params;
    hvk_initRemeshParams(&params);
    params.useFaceCount = c.useFaceCount;
    const RemeshArguments a = mapRemeshArguments(c.indices, c.positions, params);
    EXPECT_EQ(a.faceTarget, c.faceTarget) << c.indices;
    EXPECT_EQ(a.triangles, c.triangles);
    EXPECT_EQ(a.vertices, c.vertices);
    EXPECT_EQ(a.pointCloud, c.cloud);
  }
}

TEST(RemeshInterface, FacePacking) {
  // A face of width 4 is a triangle when its last corner repeats the third: {5, 6, 7, 7} packs to
  // 5, 6, 7. Four different corners give two triangles, split along the diagonal from the third
  // corner to the first. Other repeats drop the face, even {5, 6, 7, 5}, which still has three
  // different corners.
  struct Case {
    std::vector<uint32_t> face;
    std::vector<uint32_t> triangles;
  } cases[] = {{{5, 6, 7, 7}, {5, 6, 7}},       {{5, 6, 7, 8}, {5, 6, 7, 7, 8, 5}}, {{5, 6, 5, 8}, {}},
               {{5, 5, 7, 7}, {}},              {{5, 6, 7, 5}, {}}};
  for (const Case& c : cases) EXPECT_EQ(packFaces(c.face.data(), 4, 1).indices, c.triangles);

  // The dropped face in the middle takes no polygon id: the quad gets 0 on both of its triangles,
  // and the triangle after the gap gets 1, not 2.
  const uint32_t mixed[] = {1, 2, 3, 4, /*dropped*/ 1, 1, 2, 3, /*triangle*/ 4, 5, 6, 6};
  const PackedFaces packed = packFaces(mixed, 4, 3);
  EXPECT_EQ(packed.polygonIds, (std::vector<uint32_t>{0, 0, 1}));
  EXPECT_EQ(packed.indices, (std::vector<uint32_t>{1, 2, 3, 3, 4, 1, 4, 5, 6}));

  // With width 3 there is no quad to split, but the same numbering holds: {3, 3, 4} is dropped and
  // the two remaining triangles get ids 0 and 1.
  const uint32_t triangles[] = {0, 1, 2, 3, 3, 4, 4, 5, 6};
  EXPECT_EQ(packFaces(triangles, 3, 3).polygonIds, (std::vector<uint32_t>{0, 1}));
  EXPECT_TRUE(checkQuad(0, 1, 2, 3));
  EXPECT_FALSE(checkQuad(0, 1, 2, 1));
  EXPECT_FALSE(checkTriangle(2, 1, 2));
}

TEST(RemeshInterface, RequestTargets) {
  // Without quadDominant the requested count is divided by four: 1000 faces become 250. Kind 2
  // applies its ratio to the 1000 input triangles, so 0.5 gives 500, then 125. Kind 4 applies it
  // to the 30 / 3 = 10 vertices, giving 5, and 5 / 4 is cut to 1. Kind 0 sets no target, so both
  // counts stay at -1.
  struct Case {
    int32_t kind, quadDominant;
    int32_t faceCount = 1000;
    double faceRatio = 1.0;
    double vertexRatio = 1.0;
    size_t indices = 3000, positions = 30;
    int32_t useFaceCount, faceTarget, vertexTarget;
  } cases[] = {
      {1, 0, 1000, 1.0, 1.0, 3000, 30, 1, 250, -1},  {1, 1, 1000, 1.0, 1.0, 3000, 30, 1, 1000, -1},
      {2, 0, 1000, 0.5, 1.0, 3000, 30, 1, 125, -1},  {2, 1, 1000, 0.5, 1.0, 3000, 30, 1, 500, -1},
      {3, 0, 1000, 1.0, 1.0, 3000, 30, 0, -1, 250},  {4, 0, 1000, 1.0, 0.5, 3000, 30, 0, -1, 1},
      {4, 1, 1000, 1.0, 0.5, 3000, 30, 0, -1, 5},    {0, 0, 1000, 1.0, 1.0, 3000, 30, 1, -1, -1},
  };
  for (const Case& c : cases) {
    // The request's vertexCount is not set from the table, so the kind 3 row depends on its
    // default of 1000, which is checked after the loop.
    tsn::RemeshRequest r;
    r.targetKind = c.kind;
    r.quadDominant = c.quadDominant;
    r.faceCount = c.faceCount;
    r.faceRatio = c.faceRatio;
    r.vertexRatio = c.vertexRatio;
    const HVK_RemeshParams p = tsn::remeshParameters(r, c.indices, c.positions);
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " quadDominant " << c.quadDominant);
    EXPECT_EQ(p.useFaceCount, c.useFaceCount);
    EXPECT_EQ(p.faceCount, c.faceTarget);
    EXPECT_EQ(p.vertexCount, c.vertexTarget);
    EXPECT_EQ(p.quadDominant, c.quadDominant);
    EXPECT_EQ(p.posy, 4);
    EXPECT_EQ(p.deterministic, 1);
  }
  const tsn::RemeshRequest defaults;
  EXPECT_EQ(defaults.faceCount, 1000);
  EXPECT_EQ(defaults.vertexCount, 1000);
  EXPECT_EQ(defaults.faceRatio, 1.0);
}

TEST(RemeshInterface, MethodsOtherThanFieldAlignedLeaveOutputsUntouched) {
  // The outputs start with a 9 that no remesh of this triangle is expected to give, so a refused
  // call that cleared or resized the index or position output would show. They are compared after
  // both calls, which covers both refused methods.
  tsn::UIntVector indices{0, 1, 2}, outIndices{9}, outIds{9};
  tsn::DoubleVector positions{0, 0, 0, 1, 0, 0, 0, 1, 0}, outPositions{9.0};
  tsn::RemeshRequest request;
  request.method = 1;
  tsn::Status s = tsn::remesh(indices, positions, outIndices, outPositions, outIds, request);
  EXPECT_EQ(s.code(), 3);
  EXPECT_STREQ(s.message(), "The build you are using does not support the requested remesh feature.");
  request.method = 2;
  s = tsn::remesh(indices, positions, outIndices, outPositions, outIds, request);
  EXPECT_EQ(s.code(), 1);
  EXPECT_EQ(outIndices.vec(), std::vector<uint32_t>{9});
  EXPECT_EQ(outPositions.vec(), std::vector<double>{9.0});
}

namespace {

struct Input {
  std::vector<uint32_t> indices;
  std::vector<double> positions;
};

// A unit square in the plane z = 0, cut along the diagonal from vertex 0 to vertex 2. It is the
// valid base that the refusal cases spoil in one respect at a time.
Input square() {
  return {{0, 1, 2, 0, 2, 3}, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}};
}

// Marks "use the array's own size" in the case table. Zero could not serve, because it is a count
// a caller can really pass.
constexpr size_t kArraySize = ~size_t(0);

// Copies the matrices in storage order, so a face's three corners and a vertex's three coordinates
// have to lie next to each other in memory.
Input fromMesh(const remesher_test::Mesh& mesh) {
  return {std::vector<uint32_t>(mesh.F.data(), mesh.F.data() + mesh.F.size()),
          std::vector<double>(mesh.V.data(), mesh.V.data() + mesh.V.size())};
}

struct Output {
  bool ok = false;
  std::string err;
  bool nullArrays = false; // all three output pointers null
  std::vector<double> positions;
  std::vector<uint32_t> indices, polygonIds;
};

// One call with the outputs preset to values it must overwrite; the arrays
// are copied out and freed.
Output remeshed(const Input& in, const HVK_RemeshParams& params) {
  // Address 8 is never dereferenced. It is merely a value that differs from null, which lets the
  // check below tell an output set to null from one that was not written at all.
  double* const presetPositions = reinterpret_cast<double*>(8);
  uint32_t* const preset = reinterpret_cast<uint32_t*>(8);
  double* p = presetPositions;
  uint32_t *i = preset, *ids = preset;
  uint32_t np = 7, ni = 7, nids = 7;
  Output out;
  testing::internal::CaptureStderr();
  out.ok = hvk_remesh(in.indices.data(), in.indices.size(), in.positions.data(), in.positions.size(), &p, &np, &i, &ni,
                      &ids, &nids, &params);
  out.err = testing::internal::GetCapturedStderr();
  // Return before the copies and the free: a pointer still holding the preset would be read from,
  // or handed to the free function, as if it were an array.
  if (p == presetPositions || i == preset || ids == preset) {
    ADD_FAILURE() << "an output pointer was not written";
    return out;
  }
  // A null array comes with a zero count, and only then.
  EXPECT_EQ(p == nullptr, np == 0);
  EXPECT_EQ(i == nullptr, ni == 0);
  EXPECT_EQ(ids == nullptr, nids == 0);
  out.nullArrays = !p && !i && !ids;
  // The count is the number of doubles, three per vertex, so it bounds the copy directly without a
  // factor of 3.
  if (p) out.positions.assign(p, p + np);
  if (i) out.indices.assign(i, i + ni);
  if (ids) out.polygonIds.assign(ids, ids + nids);
  // The free function takes the indices before the positions, the reverse of hvk_remesh. It runs
  // after the copies, and also when the arrays are null.
  hvk_freeRemeshBuffers(i, p, ids);
  return out;
}

} // namespace

TEST(RemeshInterface, InputChecksRefuseWithTheirLineAndNullOutputs) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* message;
    Input input;
    // The no-op default applies just to cases that stop before this field. Those that pass {} here
    // get an empty std::function, and calling that throws, which is why the loop tests c.set
    // first.
    std::function<void(HVK_RemeshParams&)> set = [](HVK_RemeshParams&) {};
    bool nullParams = false, nullIndices = false, nullOutput = false;
    // Cleared for cases the core entry cannot repeat: it receives a default request and whole
    // vectors, so null pointers, altered parameters and false counts exist only on the C side.
    bool throughCore = true;
    // Counts passed instead of the arrays' sizes (the arrays stay as given).
    size_t indexCount = kArraySize, positionCount = kArraySize;
  };
  std::vector<Case> cases;
  cases.push_back({"hvk_remesh: missing argument", square(), {}, true, false, false, false});
  cases.push_back({"hvk_remesh: missing argument", square(), {}, false, true, false, false});
  cases.push_back({"hvk_remesh: missing argument", square(), {}, false, false, true, false});
  // Two coordinates are less than one vertex, 2 / 3 = 0, so the mesh counts as empty although
  // neither array is.
  cases.push_back({"Mesh data is empty!", {{0, 1, 2}, {0, 0}}});
  {
    // The counts alone are refused, before either array is read, so the
    // square's small arrays stand in for the huge ones: one vertex more than
    // 2^32 - 2, and one triangle more than (2^32 - 2) / 3.
    Case vertices{"Mesh data exceeds 32-bit indices!", square()};
    // That is 12884901885 coordinates, or 4294967295 vertices. The product needs a 64-bit size_t.
    vertices.positionCount = 3 * size_t(0xFFFFFFFFu);
    vertices.throughCore = false;
    cases.push_back(vertices);
    Case triangles{"Mesh data exceeds 32-bit indices!", square()};
    // (2^32 - 2) / 3 rounds down to 1431655764, so one more triangle makes 4294967295 indices.
    triangles.indexCount = 3 * (size_t(0xFFFFFFFEu) / 3 + 1);
    triangles.throughCore = false;
    cases.push_back(triangles);
  }
  // The square has vertices 0 to 3, so 4 is the smallest index out of bounds.
  cases.push_back({"Mesh data contains an out-of-bounds vertex reference!", {{0, 1, 4}, square().positions}});
  {
    Input in = square();
    // Element 4 is the y coordinate of vertex 1. The push_back copies the input, so changing this
    // element again below does not alter the cases already stored.
    in.positions[4] = inf;
    cases.push_back({"Mesh data contains a position that is not finite!", in});
    in.positions[4] = 1e300; // finite as a double, not as a float
    cases.push_back({"Mesh data contains a position that is not finite!", in});
    in.positions[4] = std::nan("");
    cases.push_back({"Mesh data contains a position that is not finite!", in});
  }
  cases.push_back({"Unsupported symmetry!", square(), [](HVK_RemeshParams& p) { p.rosy = 3; }, false, false, false,
                   false});
  // A posy of 6 is refused next to the default rosy of 4, while a later test runs with rosy 6 and
  // posy 3. The two fields are not interchangeable.
  cases.push_back({"Unsupported symmetry!", square(), [](HVK_RemeshParams& p) { p.posy = 6; }, false, false, false,
                   false});
  // The indices are in range and form two whole triangles, (0, 1, 1) and (2, 2, 3), but both
  // repeat a corner, so nothing is left after the degenerate ones are dropped.
  cases.push_back({"Mesh data contains no valid triangle!", {{0, 1, 1, 2, 2, 3}, square().positions}});
  // An empty index list selects the point cloud path, where the neighbour count matters.
  cases.push_back({"Point cloud needs knnPoints of at least 1!", {{}, square().positions},
                   [](HVK_RemeshParams& p) { p.knnPoints = 0; }, false, false, false, false});
  cases.push_back({"Remesh target edge length is not a positive finite number!", square(),
                   [](HVK_RemeshParams& p) { p.useFaceCount = 0; p.vertexCount = 0; }, false, false, false, false});
  cases.push_back({"Remesh target edge length is not a positive finite number!", square(),
                   [](HVK_RemeshParams& p) { p.scale = std::numeric_limits<float>::infinity(); }, false, false,
                   false, false});
  {
    // The vertices coincide but the corner indices still differ, so the triangles pass the
    // repeated-corner check and the refusal comes later, from the edge length.
    Input flat = square();
    for (size_t i = 0; i < flat.positions.size(); ++i) flat.positions[i] = 0.5; // zero area
    cases.push_back({"Remesh target edge length is not a positive finite number!", flat});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    HVK_RemeshParams params;
    hvk_initRemeshParams(&params);
    if (c.set) c.set(params);
    double* p = reinterpret_cast<double*>(8);
    uint32_t *i = reinterpret_cast<uint32_t*>(8), *ids = reinterpret_cast<uint32_t*>(8);
    uint32_t np = 7, ni = 7, nids = 7;
    testing::internal::CaptureStderr();
    const size_t indexCount = c.indexCount == kArraySize ? c.input.indices.size() : c.indexCount;
    const size_t positionCount = c.positionCount == kArraySize ? c.input.positions.size() : c.positionCount;
    const bool ok = hvk_remesh(c.nullIndices ? nullptr : c.input.indices.data(), indexCount, c.input.positions.data(),
                               positionCount, &p, &np, &i, &ni, c.nullOutput ? nullptr : &ids, &nids,
                               c.nullParams ? nullptr : &params);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    // The comparison covers everything captured, so an extra line on stderr fails the case as well
    // as a wrong message.
    EXPECT_EQ(err, std::string("Caught runtime error : ") + c.message + "\n");
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(i, nullptr);
    EXPECT_EQ(np, 0u);
    EXPECT_EQ(ni, 0u);
    // When the polygon id pointer itself is the null argument, there is no output to look at, and
    // its count is left unchecked too.
    if (!c.nullOutput) {
      EXPECT_EQ(ids, nullptr);
      EXPECT_EQ(nids, 0u);
    }
    if (c.throughCore) {
      // The core entry refuses the same input differently: its outputs keep their old content
      // instead of being emptied, and the status has code 4 with an empty message.
      tsn::UIntVector indices(c.input.indices), outIndices{9}, outIds{9};
      tsn::DoubleVector positions(c.input.positions), outPositions{9.0};
      testing::internal::CaptureStderr();
      const tsn::Status s = tsn::remesh(indices, positions, outIndices, outPositions, outIds, tsn::RemeshRequest());
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(s.code(), 4);
      EXPECT_STREQ(s.message(), "");
      EXPECT_EQ(outIndices.vec(), std::vector<uint32_t>{9});
      EXPECT_EQ(outPositions.vec(), std::vector<double>{9.0});
    }
  }
}

// Triangles with a repeated corner are dropped before the remesh, so a mesh
// with some of them, anywhere in its list and in every pattern, remeshes
// exactly as the mesh without them.
TEST(RemeshInterface, DegenerateTrianglesAmongValidOnesAreDropped) {
  const Input clean = fromMesh(remesher_test::icosphere(2));
  Input dirty;
  // One pattern for each pair of equal corners, plus all three equal. The indices are small enough
  // to exist in the sphere, so the bounds check does not refuse them first.
  const uint32_t degenerate[][3] = {{5, 5, 9}, {5, 9, 5}, {9, 5, 5}, {7, 7, 7}};
  const size_t triangles = clean.indices.size() / 3;
  for (size_t t = 0; t < triangles; ++t) {
    // One before the first triangle, some between, one after the last.
    if (t % 100 == 0) dirty.indices.insert(dirty.indices.end(), degenerate[(t / 100) % 4], degenerate[(t / 100) % 4] + 3);
    dirty.indices.insert(dirty.indices.end(), clean.indices.begin() + 3 * t, clean.indices.begin() + 3 * t + 3);
  }
  dirty.indices.insert(dirty.indices.end(), degenerate[3], degenerate[3] + 3);
  dirty.positions = clean.positions;
  // Insertions at t = 0, 100, 200 and 300 use the four patterns in turn, and the one after the
  // loop makes five. A sphere of another size would break this count.
  ASSERT_EQ(dirty.indices.size(), clean.indices.size() + 3 * 5);

  HVK_RemeshParams params;
  hvk_initRemeshParams(&params);
  params.faceCount = 100;
  const Output expected = remeshed(clean, params);
  const Output got = remeshed(dirty, params);
  ASSERT_TRUE(expected.ok);
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.err, "");
  EXPECT_FALSE(got.indices.empty());
  // Exact equality of doubles is reasonable because the default parameters ask for a deterministic
  // run.
  EXPECT_EQ(got.positions, expected.positions);
  EXPECT_EQ(got.indices, expected.indices);
  EXPECT_EQ(got.polygonIds, expected.polygonIds);
}

// A neighbour search cannot return more than the other n - 1 points, so a
// larger knnPoints works as n - 1 (and does not size the neighbour table by
// the caller's number).
TEST(RemeshInterface, PointCloudNeighboursBeyondTheOtherPointsAreTheOtherPoints) {
  const uint32_t n = 100;
  const MatrixXf points = remesher_test::spherePoints(n, 0.0f);
  const Input cloud{{}, std::vector<double>(points.data(), points.data() + points.size())};
  HVK_RemeshParams params;
  hvk_initRemeshParams(&params);
  // A cloud has no triangles to derive a face target from, so the size is given as a vertex count.
  params.useFaceCount = 0;
  params.vertexCount = 25;
  params.knnPoints = int32_t(n - 1);
  const Output expected = remeshed(cloud, params);
  ASSERT_TRUE(expected.ok) << expected.err;
  // Guards the comparisons below, which would pass trivially if both results were empty.
  EXPECT_FALSE(expected.indices.empty());
  // The values run from one above the limit, 100 against 99, to the largest int32_t, where a table
  // of n times knnPoints entries would be far too big to allocate.
  for (int32_t knn : {int32_t(n), int32_t(n + 1), int32_t(100 * n), std::numeric_limits<int32_t>::max()}) {
    SCOPED_TRACE(knn);
    params.knnPoints = knn;
    const Output got = remeshed(cloud, params);
    ASSERT_TRUE(got.ok) << got.err;
    EXPECT_EQ(got.positions, expected.positions);
    EXPECT_EQ(got.indices, expected.indices);
    EXPECT_EQ(got.polygonIds, expected.polygonIds);
  }
}

// A target edge length far above the input's size leaves no output face:
// that is a result, not a failure, with null arrays and zero counts.
TEST(RemeshInterface, NoOutputFaceIsATrueResultWithNullArrays) {
  // The longest side of this right triangle is about 1.41, so an edge length of 2 is already
  // longer than the whole input.
  const Input triangle{{0, 1, 2}, {0, 1, 0, 0, 0, 1, 0, 0, 0}};
  const Input sphere = fromMesh(remesher_test::icosphere(1));
  struct Case {
    const char* name;
    const Input* input;
    float scale;
    int32_t posy, rosy, smoothIterations;
  } cases[] = {{"triangle, scale 2", &triangle, 2.0f, 4, 4, 2},
               {"triangle, scale 2, triangle lattice", &triangle, 2.0f, 3, 6, 2},
               {"sphere, scale 100, no smoothing", &sphere, 100.0f, 4, 4, 0},
               {"sphere, scale 100", &sphere, 100.0f, 4, 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HVK_RemeshParams params;
    hvk_initRemeshParams(&params);
    params.scale = c.scale;
    params.posy = c.posy;
    params.rosy = c.rosy;
    params.smoothIterations = c.smoothIterations;
    const Output out = remeshed(*c.input, params);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.err, "");
    // remeshed() checked that the null arrays come with zero counts.
    EXPECT_TRUE(out.nullArrays);
  }
}

// Declared by hand rather than through a header, so the signature must be kept equal to the
// definition; with C linkage the linker does not notice a mismatch.
extern "C" int hvkRemeshFromC(void);

TEST(RemeshInterface, UsableFromC) { EXPECT_EQ(hvkRemeshFromC(), 0); }
