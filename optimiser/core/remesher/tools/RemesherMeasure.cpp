// Measuring program of the remesher's solver stages: for generated meshes
// (sphere, torus, noisy scan-like torus, open grid, point cloud) and the
// sample models (read by Assimp, or the paths given on the command line) it
// runs the stages a remesh runs up to the solved fields and reports the time
// per stage and per million triangles, the field quality (mean squared
// orientation and position error of level 0), the singularities, the
// agreement of the normals with Assimp's smooth normals, and the thread
// scaling (1 thread against all) with a check that both give bit-identical
// fields.
//
// Usage: tsnRemesherMeasure [model files...]
#include "remesher/Adjacency.h"
#include "remesher/DirectedEdges.h"
#include "remesher/MeshStats.h"
#include "remesher/Normals.h"
#include "remesher/Optimizer.h"
#include "remesher/Singularities.h"
#include "remesher/Smoothing.h"
#include "remesher/Subdivide.h"

#include "../tests/TestMeshes.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace instantMeshes;

namespace {

using Clock = std::chrono::steady_clock;

// A mesh or cloud to measure. The reference normals have one column per vertex of V when read from
// a file and no columns for generated inputs, which is how run tells whether to compare.
struct Input {
  std::string name;
  MatrixXu F; // empty for a point cloud
  MatrixXf V;
  MatrixXf referenceNormals; // Assimp's smooth normals, when read from a file
};

// What one run yields. Stages are kept in the order they ran, so the results of two runs on the
// same input can be read side by side by index. A normalAngle of -1 means there was nothing to
// compare with.
struct Result {
  std::vector<std::pair<std::string, double>> stages; // seconds
  double total = 0;
  uint64_t digest = 0;
  float orientationError = 0, positionError = 0;
  size_t orientationSingularities = 0, positionSingularities = 0;
  int levels = 0;
  uint32_t vertices = 0, faces = 0;
  double normalAngle = -1; // mean angle to the reference normals, degrees
};

// Feeds a matrix's raw coefficients to the hash, so a difference in the last bit of one value
// changes the digest. The dimensions are not hashed.
template <typename M>
void hashInto(XXH64_state_t* state, const M& m) {
  XXH64_update(state, m.data(), size_t(m.size()) * sizeof(typename M::Scalar));
}

// Takes an input through the stages up to the solved fields. Each stage reads what earlier ones
// left in the local matrices or in h, so they cannot be reordered freely. It sets no thread limit
// itself; main does that around the call.
Result run(const Input& input) {
  Result result;
  // Runs the body at once and records its time. The total is the sum of the stages, so work done
  // between them, such as the normal comparison or the hashing, is not counted.
  auto stage = [&](const char* name, const std::function<void()>& body) {
    const auto start = Clock::now();
    body();
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    result.stages.emplace_back(name, s);
    result.total += s;
  };
  MultiResolutionHierarchy h;
  // Working copies, since subdivision replaces both matrices and the same input is run twice.
  MatrixXu F = input.F;
  MatrixXf V = input.V, N;
  MeshStats stats;
  stage("statistics", [&] { stats = compute_mesh_stats(F, V, true); });
  const bool cloud = F.size() == 0;
  float scale = 0;
  if (cloud) {
    stage("normals+bvh", [&] {
      // The tree refers to F, V and N by pointer and serves both calls. Normals are estimated
      // first because the adjacency step reads N.
      BVH bvh(&F, &V, &N, stats.bounds);
      estimate_pointcloud_normals(V, N, bvh, stats, 10);
      h.adj.push_back(generate_adjacency_matrix_pointcloud(V, N, &bvh, stats, 10, true));
    });
    scale = float(stats.meanEdgeLength) * 3.0f;
    // Without faces there are no dual areas, so each point gets an equal share: an area of 12 over
    // 1000 points gives 0.012 each.
    h.A.push_back(VectorXf::Constant(V.cols(), float(stats.surfaceArea / double(V.cols()))));
  } else {
    // Gives each output vertex a cell of scale * scale: an area of 20 gives sqrt(0.01) = 0.1.
    scale = float(std::sqrt(stats.surfaceArea / 2000.0)); // about 2000 output vertices
    VectorXu V2E, E2E;
    VectorXb boundary, nonManifold;
    // The comparison comes before subdivision, while the columns of V still match those of the
    // reference. Its own edge tables are built outside a stage and built again below, so that the
    // timed stage does the full work.
    if (input.referenceNormals.cols() == input.V.cols() && input.V.cols() > 0) {
      // Normals of the input as read, against Assimp's smooth normals.
      MatrixXf own;
      build_dedge(F, V, V2E, E2E, boundary, nonManifold);
      generate_smooth_normals(F, V, V2E, E2E, nonManifold, own);
      // The clamp guards acos, as rounding can push the dot product of two unit vectors just above
      // 1, where acos gives NaN and would spoil the mean.
      double sum = 0;
      for (Eigen::Index i = 0; i < V.cols(); ++i)
        sum += std::acos(std::clamp(double(own.col(i).dot(input.referenceNormals.col(i))), -1.0, 1.0));
      result.normalAngle = sum / double(V.cols()) * 180.0 / M_PI;
    }
    stage("directed edges", [&] { build_dedge(F, V, V2E, E2E, boundary, nonManifold); });
    // Subdivides when the longest edge exceeds half the scale. The limit is the smaller of half
    // the scale and half the longest edge: with scale 0.1, a longest edge of 0.3 gives 0.05 and
    // one of 0.08 gives 0.04.
    if (stats.maxEdgeLength * 2 > scale) {
      stage("subdivision", [&] {
        subdivide(F, V, V2E, E2E, boundary, nonManifold, std::min(scale / 2, float(stats.maxEdgeLength) / 2), true);
        // The old tables describe the mesh before subdivision. Adjacency, normals and areas below
        // all index through the new ones.
        build_dedge(F, V, V2E, E2E, boundary, nonManifold);
      });
    }
    stage("adjacency", [&] { h.adj.push_back(generate_adjacency_matrix_uniform(F, V2E, E2E, nonManifold)); });
    stage("normals", [&] { generate_smooth_normals(F, V, V2E, E2E, nonManifold, N); });
    VectorXf A;
    stage("dual areas", [&] { compute_dual_vertex_areas(F, V, V2E, E2E, nonManifold, A); });
    h.A.push_back(A);
    // The cloud branch sets neither of these, and the singularity stages are skipped for it.
    h.F = F;
    h.E2E = E2E;
  }
  // Completes level 0, next to the adjacency and areas pushed above. The levels that build() makes
  // start from it, and the starting fields are set once all levels exist.
  h.V.push_back(V);
  h.N.push_back(N);
  h.scale = scale;
  stage("hierarchy", [&] { h.build(true); });
  stage("random fields", [&] { h.resetSolution(); });
  Optimizer opt(h);
  opt.rosy = 4;
  opt.posy = 4;
  // Waiting inside the stage makes the recorded time cover the solve and not just the request for
  // it.
  stage("orientation solve", [&] {
    opt.optimizeOrientations(-1);
    opt.notify();
    opt.wait();
  });
  std::map<uint32_t, uint32_t> orientation;
  std::map<uint32_t, Vector2i> position;
  // Taken after the orientation solve. The map it fills is also an argument of the position count
  // further down, so this stage has to come first.
  if (!cloud) stage("orientation singularities", [&] { compute_orientation_singularities(h, orientation, true, 4); });
  stage("position solve", [&] {
    opt.optimizePositions(-1);
    opt.notify();
    opt.wait();
  });
  opt.shutdown();
  if (!cloud) stage("position singularities", [&] { compute_position_singularities(h, orientation, position, true, 4, 4); });
  result.orientationError = error_orientations(h, 0, true, 4);
  // The error is a squared length; dividing by the squared scale makes inputs of different size
  // comparable. An error of 0.0001 at scale 0.1 becomes 0.01.
  result.positionError = error_positions(h, 0, true, 4) / (scale * scale);
  result.orientationSingularities = orientation.size();
  result.positionSingularities = position.size();
  result.levels = h.levels();
  // Counts after subdivision, so the time per million refers to the triangles actually solved.
  result.vertices = uint32_t(V.cols());
  result.faces = uint32_t(F.cols());
  XXH64_state_t* state = XXH64_createState();
  XXH64_reset(state, 0);
  // Covers every level, and the positions as well as both fields, so a hierarchy that came out
  // differently shows up too.
  for (int l = 0; l < h.levels(); ++l) {
    hashInto(state, h.Q[l]);
    hashInto(state, h.O[l]);
    hashInto(state, h.V[l]);
  }
  result.digest = XXH64_digest(state);
  XXH64_freeState(state);
  return result;
}

// Like a plain model read, with a normal stored beside each vertex as the reference. Normals the
// file already has are kept by Assimp; it generates them where they are absent. On failure the
// caller drops the input and goes on.
bool readModel(const std::string& path, Input& input) {
  Assimp::Importer importer;
  const aiScene* scene =
      importer.ReadFile(path, aiProcess_JoinIdenticalVertices | aiProcess_Triangulate | aiProcess_GenSmoothNormals);
  if (!scene || scene->mNumMeshes == 0) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), importer.GetErrorString());
    return false;
  }
  size_t vertices = 0, faces = 0;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    vertices += scene->mMeshes[m]->mNumVertices;
    faces += scene->mMeshes[m]->mNumFaces;
  }
  input.name = path;
  input.V.resize(3, Eigen::Index(vertices));
  input.referenceNormals.resize(3, Eigen::Index(vertices));
  input.F.resize(3, Eigen::Index(faces));
  size_t v0 = 0, f = 0;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
      input.V.col(Eigen::Index(v0 + i)) << mesh->mVertices[i].x, mesh->mVertices[i].y, mesh->mVertices[i].z;
      if (mesh->mNormals)
        input.referenceNormals.col(Eigen::Index(v0 + i)) << mesh->mNormals[i].x, mesh->mNormals[i].y,
            mesh->mNormals[i].z;
    }
    for (unsigned k = 0; k < mesh->mNumFaces; ++k) {
      // Points and lines survive triangulation and are passed over; the spare columns are cut at
      // the end.
      if (mesh->mFaces[k].mNumIndices != 3) continue;
      for (int c = 0; c < 3; ++c) input.F(c, Eigen::Index(f)) = uint32_t(v0 + mesh->mFaces[k].mIndices[c]);
      ++f;
    }
    v0 += mesh->mNumVertices;
  }
  input.F.conservativeResize(3, Eigen::Index(f));
  return true;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<Input> inputs;
  {
    remesher_test::Mesh s = remesher_test::sphere(200, 300);
    inputs.push_back({"sphere", s.F, s.V, {}});
    remesher_test::Mesh t = remesher_test::torus(400, 200);
    inputs.push_back({"torus", t.F, t.V, {}});
    // Changes t in place. The plain torus was copied into the list before this, so it stays
    // smooth.
    remesher_test::addNoise(t, 0.002f, 5);
    inputs.push_back({"noisy torus (scan-like)", t.F, t.V, {}});
    remesher_test::Mesh g = remesher_test::grid(300);
    inputs.push_back({"open grid", g.F, g.V, {}});
    inputs.push_back({"point cloud (sphere)", MatrixXu(), remesher_test::spherePoints(100000, 0.001f), {}});
  }
  std::vector<std::string> models;
  for (int i = 1; i < argc; ++i) models.push_back(argv[i]);
#ifdef TSN_SAMPLE_MODEL
  if (models.empty()) models.push_back(TSN_SAMPLE_MODEL);
#endif
  for (const std::string& path : models) {
    Input input;
    if (readModel(path, input)) inputs.push_back(std::move(input));
  }

  const int all = tbb::info::default_concurrency();
  std::printf("threads: 1 and %d\n", all);
  for (const Input& input : inputs) {
    // The cap ends with the inner block, so the second run has all threads again.
    Result serial, parallel;
    {
      tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
      serial = run(input);
    }
    parallel = run(input);
    // A cloud has no faces and gets 0. For a mesh, 2 s over 500000 solved triangles gives 4 s per
    // million.
    const double perMillion = parallel.faces ? parallel.total / (double(parallel.faces) / 1e6) : 0.0;
    std::printf("\n%s: %u vertices, %u faces, %d levels\n", input.name.c_str(), parallel.vertices, parallel.faces,
                parallel.levels);
    // Pairs the stages of both runs by index, which relies on the two taking the same branches for
    // the same input.
    for (size_t s = 0; s < parallel.stages.size(); ++s)
      std::printf("  %-26s %9.3f s (1 thread %9.3f s)\n", parallel.stages[s].first.c_str(), parallel.stages[s].second,
                  serial.stages[s].second);
    std::printf("  total %.3f s, 1 thread %.3f s, speed-up %.2f; %.3f s per million solved triangles\n", parallel.total,
                serial.total, serial.total / parallel.total, perMillion);
    std::printf("  orientation error %.3f deg^2, position error %.4f scale^2\n", parallel.orientationError,
                parallel.positionError);
    std::printf("  singularities: %zu orientation, %zu position\n", parallel.orientationSingularities,
                parallel.positionSingularities);
    if (parallel.normalAngle >= 0) std::printf("  normals vs Assimp smooth normals: mean %.3f deg\n", parallel.normalAngle);
    std::printf("  fields on 1 and %d threads: %s\n", all, serial.digest == parallel.digest ? "bit-identical" : "DIFFER");
  }
  return 0;
}
