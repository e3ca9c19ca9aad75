// Field report of the remesher: for generated inputs and the project's sample
// models (read by Assimp, or the paths given on the command line) it prepares
// each input as the remesh driver does, builds the hierarchy and solves the
// orientation and then the position field, and prints one Markdown row and
// one JSON line per input and option: triangles after subdivision, levels and
// their sizes, time per million input triangles per stage, the level-0 error
// measures before and after the solve, the singularity counts, the speed-up
// over one thread, whether the fields are bit-identical across thread counts
// and runs, and the peak memory.
//
// With --remesh it remeshes the same inputs instead (RemeshRuns.h): pure
// quads and quad-dominant output through the remesh operation's requests,
// triangle output, the point cloud, creases and boundary alignment directly
// through hvk_remesh, each measured and written as an OBJ.
//
// Usage: tsnRemeshReport --help.
#include "../tests/FieldReport.h"
#include "RemeshRuns.h"

#include "remesher/Remesh.h"
#include "remesher/SymmetryPair.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <sys/resource.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace remesher_test;

namespace {

// One row of the report before it is run: the input, a label for the option and the prepare
// options. The label is more than text: main matches --only against it and looks for "100k" in it
// to choose the large remesh target, so a reworded label can change which runs happen.
struct Case {
  std::string name, option;
  MatrixXu F; // empty for a point cloud
  MatrixXf V;
  PrepareOptions options;
  MatrixXu sourceF; // a point cloud's: the faces of the mesh its points are the vertices of
};

// Flattens the meshes of a scene into one vertex and face matrix. Vertices are joined on import
// because the solver works on connectivity, which a format that stores separate corners per
// triangle does not give. Node transforms are not applied. On failure it prints the importer's
// message and returns false, leaving F and V as they were.
bool readModel(const std::string& path, MatrixXu& F, MatrixXf& V) {
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path, aiProcess_JoinIdenticalVertices | aiProcess_Triangulate);
  if (!scene || scene->mNumMeshes == 0) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), importer.GetErrorString());
    return false;
  }
  // The first pass sizes the matrices. The face count is an upper bound, since faces that are not
  // triangles are dropped in the second pass.
  size_t vertices = 0, faces = 0;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    vertices += scene->mMeshes[m]->mNumVertices;
    faces += scene->mMeshes[m]->mNumFaces;
  }
  V.resize(3, Eigen::Index(vertices));
  F.resize(3, Eigen::Index(faces));
  // v0 is the number of vertices copied from earlier meshes and shifts each mesh's own zero-based
  // indices: after a first mesh of 8 vertices, index 0 of the second becomes 8.
  size_t v0 = 0, f = 0;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    for (unsigned i = 0; i < mesh->mNumVertices; ++i)
      V.col(Eigen::Index(v0 + i)) << mesh->mVertices[i].x, mesh->mVertices[i].y, mesh->mVertices[i].z;
    for (unsigned k = 0; k < mesh->mNumFaces; ++k) {
      // Triangulation leaves points and lines as they are, with one or two indices, and those have
      // no third corner to store.
      if (mesh->mFaces[k].mNumIndices != 3) continue;
      for (int c = 0; c < 3; ++c) F(c, Eigen::Index(f)) = uint32_t(v0 + mesh->mFaces[k].mIndices[c]);
      ++f;
    }
    v0 += mesh->mNumVertices;
  }
  // Cuts the unused columns left by skipped faces. conservativeResize keeps the columns already
  // written, where resize could discard them.
  F.conservativeResize(3, Eigen::Index(f));
  return true;
}

// Builds the generated inputs with the options each is meant to exercise. One PrepareOptions
// object is reused and changed between inputs, so it is reset to the defaults wherever a setting
// must not reach the next input.
std::vector<Case> generatedCases(Size size) {
  std::vector<Case> cases;
  // Takes the options by value, so raising the face target for the second case does not leak into
  // the caller's object. At full size a large input yields two cases, for example "rosy 4" and
  // "rosy 4, 100k faces"; at small size it yields one.
  auto add = [&](const std::string& name, const std::string& option, const Mesh& mesh, PrepareOptions o,
                 bool large) {
    cases.push_back({name, option, mesh.F, mesh.V, o, MatrixXu()});
    if (large && size == Size::Full) {
      o.faceCount = 100000;
      cases.push_back({name, option + ", 100k faces", mesh.F, mesh.V, o, MatrixXu()});
    }
  };
  PrepareOptions o;
  const Mesh ico = icosphere(size);
  // A 6-fold field only fits the triangle lattice (SymmetryPair.h).
  for (int rosy : {4, 6, 2}) {
    o.rosy = rosy;
    o.posy = rosy == 6 ? 3 : 4;
    add("icosphere", "rosy " + std::to_string(rosy) + (rosy == 6 ? ", posy 3" : ""), ico, o, true);
  }
  // Clears the rosy 2 and posy 4 left by the last pass of the loop.
  o = PrepareOptions();
  add("torus", "rosy 4", torus(size), o, true);
  const Mesh bumpy = bumpySphere(size);
  add("bumpy sphere", "rosy 4", bumpy, o, true);
  o.alignToBoundaries = true;
  add("noisy terrain", "boundary alignment", noisyTerrain(size), o, false);
  // Drops the boundary alignment set for the terrain before the crease cases.
  o = PrepareOptions();
  const Mesh cube = sharpCube(size);
  o.creaseAngle = 30;
  add("sharp cube", "crease 30", cube, o, true);
  // A negative angle stands for no crease handling: the remesh runs copy the angle into their
  // parameters from 0 upwards. The same cube with and without creases makes the two rows
  // comparable.
  o.creaseAngle = -1;
  add("sharp cube", "crease -1", cube, o, false);
  o.creaseAngle = 30;
  add("capped cylinder", "crease 30", cappedCylinder(size), o, true);
  o = PrepareOptions();
  // The cloud is the bumpy sphere's vertices without faces. The faces travel along as sourceF, so
  // the remeshed output can still be measured against the surface the points lie on.
  cases.push_back({"point cloud", "knn 10", MatrixXu(), bumpy.V, o, bumpy.F});
  return cases;
}

// Makes two cases per readable model, one for each face target. A model that cannot be read is
// skipped after readModel has printed why, and the remaining paths still run.
std::vector<Case> modelCases(const std::vector<std::string>& paths) {
  std::vector<Case> cases;
  for (const std::string& path : paths) {
    Case c;
    if (!readModel(path, c.F, c.V)) continue;
    // Keeps what follows the last slash. Without a slash find_last_of returns npos, and npos + 1
    // wraps to 0, so the whole path becomes the name.
    c.name = path.substr(path.find_last_of('/') + 1);
    // Creases and boundary alignment are chosen by bare file name, so a file of the same name
    // given on the command line gets the same treatment, and a renamed sample loses it.
    const bool sharp = c.name == "box.obj" || c.name == "bracket_bin.stl";
    const bool dome = c.name == "helmet.glb";
    for (int target : {500, 2000}) {
      Case t = c;
      t.options.faceCount = target;
      t.options.creaseAngle = sharp ? 30.0f : -1.0f;
      t.options.alignToBoundaries = dome;
      t.option = std::to_string(target) + " faces" + (sharp ? ", crease 30" : "") + (dome ? ", boundary alignment" : "");
      cases.push_back(std::move(t));
    }
  }
  return cases;
}

// Linux gives ru_maxrss in kilobytes. It is the high-water mark of the whole process and does not
// fall again, so a small input after a large one shows the large one's peak; use --only to measure
// one input by itself.
double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// Solves the fields of one case at each thread count, compares the digests of all runs with the
// first, and prints the row. Errors, singularities and stage times in the row come from that first
// run on one thread; the other runs contribute their solve time and digest.
void report(const Case& c, int runs) {
  const int all = int(tbb::info::default_concurrency());
  std::vector<int> counts = {1, 2, 4, 8, all};
  // Drops counts above the machine's concurrency, then the duplicate that arises when the full
  // count is itself in the list. With 8 threads 1, 2, 4, 8, 8 becomes 1, 2, 4, 8; with 6 threads
  // the list is 1, 2, 4, 6. The list stays ascending, so unique, which compares neighbours, is
  // enough.
  counts.erase(std::remove_if(counts.begin(), counts.end(), [&](int k) { return k > all; }), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  std::vector<double> solveTimes;
  FieldRun first;
  bool identical = true;
  for (size_t i = 0; i < counts.size(); ++i) {
    // The limit holds while this object lives, so each pass of the loop sets its own cap and lifts
    // it at the end.
    tbb::global_control cap(tbb::global_control::max_allowed_parallelism, size_t(counts[i]));
    // The first count repeats for the determinism check across runs.
    const int repeats = i == 0 ? std::max(1, runs) : 1;
    for (int r = 0; r < repeats; ++r) {
      FieldRun run = solveField(c.F, c.V, c.options);
      if (i == 0 && r == 0) first = run;
      else identical = identical && run.digest == first.digest;
      // One time per thread count, from its first repeat, which keeps solveTimes aligned with
      // counts. Preparation is left out, so the speed-up describes the hierarchy build and the two
      // solves.
      if (r == 0) solveTimes.push_back(run.prepared.buildSeconds + run.orientationSeconds + run.positionSeconds);
    }
  }
  // Times are scaled to a million input triangles, or points for a cloud, counted before
  // subdivision. With 50000 triangles perM is 20, so a stage of 0.1 s is printed as 2.000.
  const double input = c.F.cols() > 0 ? double(c.F.cols()) : double(c.V.cols());
  const double perM = 1e6 / input;
  std::string sizes, jsonSizes;
  for (size_t l = 0; l < first.levelSizes.size(); ++l) {
    // gcc 12 false positive: -Wrestrict in the inlined copy of a literal into a std::string.
    #pragma GCC diagnostic push
    #if !defined(__clang__)
    #pragma GCC diagnostic ignored "-Wrestrict"
    #endif
    sizes += (l ? " " : "") + std::to_string(first.levelSizes[l]);
    jsonSizes += (l ? "," : "") + std::to_string(first.levelSizes[l]);
    #pragma GCC diagnostic pop
  }
  std::string speedups, jsonSpeedups;
  // Starts at 1 because entry 0 is the one-thread baseline. With 8 s on one thread and 2 s on
  // four, the entry reads 4:4.00.
  for (size_t i = 1; i < counts.size(); ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%d:%.2f", i > 1 ? " " : "", counts[i], solveTimes[0] / solveTimes[i]);
    speedups += buf;
    std::snprintf(buf, sizeof buf, "%s\"%d\":%.3f", i > 1 ? "," : "", counts[i], solveTimes[0] / solveTimes[i]);
    jsonSpeedups += buf;
  }
  // Tells whether coarsening got down to a single vertex or stopped earlier.
  const bool oneVertex = !first.levelSizes.empty() && first.levelSizes.back() == 1;
  const FieldRun& f = first;
  std::printf("| %s | %s | %u | %zu | %s%s | %.3f | %.3f | %.3f | %.3f | %.4g → %.4g | %.4g → %.4g | %zu (%+ld) | %zu | %s | %s | %.0f |\n",
              c.name.c_str(), c.option.c_str(), f.prepared.triangles, f.levelSizes.size(), sizes.c_str(),
              oneVertex ? " (one vertex reached)" : "", f.prepared.preparationSeconds * perM, f.prepared.buildSeconds * perM,
              f.orientationSeconds * perM, f.positionSeconds * perM, f.orientationErrorBefore, f.orientationErrorAfter,
              f.positionErrorBefore, f.positionErrorAfter, f.orientationSingularities, f.signedOrientationSingularities,
              f.positionSingularities, speedups.c_str(), identical ? "yes" : "NO", peakMegabytes());
  std::printf("{\"input\":\"%s\",\"option\":\"%s\",\"triangles\":%u,\"levels\":%zu,\"levelSizes\":[%s],"
              "\"oneVertexLevel\":%s,\"secondsPerMillion\":{\"preparation\":%.4f,\"build\":%.4f,\"orientations\":%.4f,"
              "\"positions\":%.4f},\"errorOrientations\":[%.6g,%.6g],\"errorPositions\":[%.6g,%.6g],"
              "\"orientationSingularities\":%zu,\"signedOrientationSingularities\":%ld,\"positionSingularities\":%zu,"
              "\"speedup\":{%s},\"deterministic\":%s,\"peakMB\":%.1f}\n",
              c.name.c_str(), c.option.c_str(), f.prepared.triangles, f.levelSizes.size(), jsonSizes.c_str(),
              oneVertex ? "true" : "false", f.prepared.preparationSeconds * perM, f.prepared.buildSeconds * perM,
              f.orientationSeconds * perM, f.positionSeconds * perM, f.orientationErrorBefore, f.orientationErrorAfter,
              f.positionErrorBefore, f.positionErrorAfter, f.orientationSingularities, f.signedOrientationSingularities,
              f.positionSingularities, jsonSpeedups.c_str(), identical ? "true" : "false", peakMegabytes());
  // Pushes the finished row out before the next input starts, so it is kept in a redirected log
  // even if a later input aborts the program.
  std::fflush(stdout);
}

// The remesh runs of one report input.
std::vector<RemeshRun> remeshRuns(const Case& c, bool large) {
  // The runs hold pointers into c, not copies of its matrices, so c must outlive the returned
  // vector. main keeps its cases in a vector for the whole loop.
  std::vector<RemeshRun> runs;
  RemeshRun base;
  base.input = c.name;
  base.F = &c.F;
  base.V = &c.V;
  if (c.sourceF.cols() > 0) base.sourceF = &c.sourceF;
  if (c.F.cols() > 0) inputTopology(c.F, base.inputBoundaryLoops, base.inputEuler);
  // Solved once per case and copied into each run made from base, so the singularity column refers
  // to a field with the case's own symmetry.
  base.fieldSingularities = solveField(c.F, c.V, c.options).orientationSingularities;
  const int target = large ? 100000 : c.options.faceCount;
  if (c.options.rosy != 4) {
    // The other orientation symmetries through hvk_remesh, on each lattice
    // they fit: quads with the face targets the operation's requests give,
    // and triangles.
    if (instantMeshes::symmetryPairFits(c.options.rosy, 4))
      for (int quadDominant : {0, 1}) {
        RemeshRun r = base;
        hvk_initRemeshParams(&r.params);
        r.params.rosy = c.options.rosy;
        r.params.quadDominant = quadDominant;
        // For pure quads the remesher is given a quarter of the target while requested keeps the
        // full number: a target of 2000 sets faceCount to 500, and the row still compares the
        // output with 2000.
        r.params.faceCount = quadDominant ? target : target / 4;
        r.requested = target;
        r.option = c.option + (quadDominant ? ", quad-dominant " : ", pure quads ") + std::to_string(target);
        runs.push_back(r);
      }
    if (instantMeshes::symmetryPairFits(c.options.rosy, 3)) {
      RemeshRun r = base;
      hvk_initRemeshParams(&r.params);
      r.params.rosy = c.options.rosy;
      r.params.posy = 3;
      r.params.faceCount = target;
      r.requested = target;
      r.option = c.option + ", triangles " + std::to_string(target);
      runs.push_back(r);
    }
    return runs;
  }
  // Adds the crease angle and boundary alignment of the case, which the requests below do not
  // carry. It has to run after remeshParameters, whose result is assigned over the whole parameter
  // struct.
  auto direct = [&](HVK_RemeshParams& p) {
    if (c.options.creaseAngle >= 0) p.creaseAngle = c.options.creaseAngle;
    if (c.options.alignToBoundaries) p.alignToBoundaries = 1;
  };
  // A cloud has no faces to count, so its target is a number of vertices. It gets this single run.
  if (c.F.cols() == 0) {
    RemeshRun r = base;
    hvk_initRemeshParams(&r.params);
    r.params.useFaceCount = 0;
    r.params.vertexCount = target;
    r.requested = target;
    r.option = c.option + ", vertex target " + std::to_string(target);
    runs.push_back(r);
    return runs;
  }
  // size() counts matrix entries, not columns: 1000 triangles give 3000 indices, and 500 vertices
  // give 1500 position values.
  const size_t indices = size_t(c.F.size()), positions = size_t(c.V.size());
  for (int quadDominant : {0, 1}) {
    tsn::RemeshRequest request;
    request.targetKind = 1;
    request.faceCount = target;
    request.quadDominant = quadDominant;
    RemeshRun r = base;
    r.params = tsn::remeshParameters(request, indices, positions);
    direct(r.params);
    r.requested = target;
    r.option = c.option + (quadDominant ? ", quad-dominant " : ", pure quads ") + std::to_string(target);
    runs.push_back(r);
  }
  const bool smooth = c.name == "icosphere" || c.name == "torus";
  if (smooth && !large) {
    tsn::RemeshRequest request;
    request.targetKind = 2;
    // Asks for a share of the input's faces instead of a count. The expected number in the row is
    // worked out separately as a quarter of the triangles, so the ratio and that division must
    // change together.
    request.faceRatio = 0.25;
    RemeshRun r = base;
    r.params = tsn::remeshParameters(request, indices, positions);
    r.requested = int(c.F.cols() / 4);
    r.option = c.option + ", pure quads, ratio 0.25";
    runs.push_back(r);

    // The icosphere's 6-fold case gives its triangle rows; elsewhere they
    // come here, next to the singularities of a 6-fold field.
    if (c.name != "icosphere") {
      r = base;
      // The count in base belongs to the case's 4-fold field, so a 6-fold field is solved anew to
      // give this row a matching number.
      PrepareOptions sixFold = c.options;
      sixFold.rosy = 6;
      sixFold.posy = 3;
      r.fieldSingularities = solveField(c.F, c.V, sixFold).orientationSingularities;
      hvk_initRemeshParams(&r.params);
      r.params.posy = 3;
      r.params.rosy = 6;
      r.params.faceCount = target;
      r.requested = target;
      r.option = "triangles (posy 3, rosy 6) " + std::to_string(target);
      runs.push_back(r);
    }

    tsn::RemeshRequest quads;
    quads.targetKind = 1;
    quads.faceCount = target;
    r = base;
    r.params = tsn::remeshParameters(quads, indices, positions);
    // Repeats the pure-quads request above with the smoothing iterations set to 0, so the two rows
    // show side by side what smoothing changes.
    r.params.smoothIterations = 0;
    r.requested = target;
    r.option = c.option + ", pure quads " + std::to_string(target) + ", smoothIterations 0";
    runs.push_back(r);
  }
  return runs;
}

const char usage[] =
    "Usage: tsnRemeshReport [--small] [--remesh] [--obj DIR] [--only SUBSTRING] [--runs N] [model files...]\n"
    "  --small   the small input sizes (as the tests use)\n"
    "  --remesh  the remesh report instead of the field report\n"
    "  --obj     with --remesh, the directory the OBJ files go to (default: none)\n"
    "  --only    only the inputs whose name and option contain SUBSTRING\n"
    "  --runs    runs at one thread count for the determinism check (1-100, default 3)\n"
    "Without model files the bundled sample models are read.\n";

} // namespace

// Parses the arguments, gathers generated and model cases, and hands each one that passes the
// filter to the chosen report. Returns 0 after a report or the help text and 2 for a bad argument.
int main(int argc, char** argv) {
  Size size = Size::Full;
  std::string only;
  int runs = 3;
  bool remesh = false;
  std::string objDirectory;
  std::vector<std::string> models;
  for (int i = 1; i < argc; ++i) {
    // An option that needs a value but comes last fails its own test and falls through to the
    // branch for unknown options, whose message also covers the missing value.
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(usage, stdout);
      return 0;
    } else if (!std::strcmp(argv[i], "--small")) size = Size::Small;
    else if (!std::strcmp(argv[i], "--only") && hasValue) only = argv[++i];
    else if (!std::strcmp(argv[i], "--runs") && hasValue) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      // The end pointer catches trailing text such as "3x". An empty argument parses as 0 and
      // fails the lower bound, and a number too big for long is clamped by strtol and fails the
      // upper one.
      if (*end != '\0' || value < 1 || value > 100) {
        std::fprintf(stderr, "tsnRemeshReport: --runs takes a count from 1 to 100, not \"%s\"\n", argv[i]);
        return 2;
      }
      runs = int(value);
    } else if (!std::strcmp(argv[i], "--remesh")) remesh = true;
    else if (!std::strcmp(argv[i], "--obj") && hasValue) objDirectory = argv[++i];
    else if (argv[i][0] == '-') {
      std::fprintf(stderr, "tsnRemeshReport: unknown option or missing value: %s\n%s", argv[i], usage);
      return 2;
    } else models.push_back(argv[i]);
  }
  if (models.empty()) {
    for (const char* path : {"examples/kwHost/data/box.obj", "optimiser/formats/obj/tests/data/armchair.obj",
                             "optimiser/formats/ply/tests/data/bust_scan.ply",
                             "optimiser/formats/stl/tests/data/bracket_bin.stl",
                             "optimiser/formats/gltf/tests/data/helmet.glb"})
      models.push_back(std::string(TSN_SOURCE_DIR) + "/" + path);
  }
  // The two modes share the cases and the filter. The remesh mode repeats its one-thread run a
  // fixed number of times, so --runs plays no part in it.
  if (remesh) {
    printRemeshHeader();
    std::vector<Case> cases = generatedCases(size);
    for (Case& c : modelCases(models)) cases.push_back(std::move(c));
    for (const Case& c : cases) {
      // The filter sees name and option joined by a space, so "cube crease 30" selects one
      // combination. It matches case-sensitively and applies after all inputs have been generated
      // and read.
      if (!only.empty() && (c.name + " " + c.option).find(only) == std::string::npos) continue;
      const bool large = c.option.find("100k") != std::string::npos;
      for (const RemeshRun& r : remeshRuns(c, large)) reportRemesh(r, objDirectory);
    }
    return 0;
  }
  // The columns must stay in step with the row that report prints, 16 in each.
  std::printf("| input | option | triangles | L | n_l | prep s/M | build s/M | orient s/M | pos s/M | "
              "error_orientations | error_positions | orient. sing. (signed) | pos. sing. | speed-up | "
              "identical | peak MB |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  std::vector<Case> cases = generatedCases(size);
  for (Case& c : modelCases(models)) cases.push_back(std::move(c));
  for (const Case& c : cases)
    if (only.empty() || (c.name + " " + c.option).find(only) != std::string::npos) report(c, runs);
  return 0;
}
