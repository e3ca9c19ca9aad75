#include "remesher/Driver.h"

#include "remesher/Bvh.h"
#include "remesher/ExtractFaces.h"
#include "remesher/ExtractGraph.h"
#include "remesher/Hierarchy.h"
#include "remesher/Optimizer.h"
#include "remesher/Preparation.h"
#include "remesher/SymmetryPair.h"

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

namespace instantMeshes {

void process(MatrixXu& F, MatrixXf& V, MatrixXu& Fout, MatrixXf& Vout, int rosy, int posy, float scale,
             int faceCount, int vertexCount, float creaseAngle, bool extrinsic, bool alignToBoundaries,
             int smoothIterations, int knnPoints, bool pureQuad, bool deterministic, ProcessInfo* info) {
  // A lattice that the orientation symmetry's turns do not map onto itself
  // gives a broken mesh; refuse it before any work.
  requireFittingSymmetryPair(rosy, posy);
  MultiResolutionHierarchy h;
  PrepareOptions options;
  options.scale = scale;
  options.faceCount = faceCount;
  options.vertexCount = vertexCount;
  options.posy = posy;
  options.rosy = rosy;
  options.creaseAngle = creaseAngle;
  options.alignToBoundaries = alignToBoundaries;
  options.knn = knnPoints > 0 ? uint32_t(knnPoints) : 1u;
  options.deterministic = deterministic;
  options.refuseBadScale = true;
  const bool pointCloud = F.size() == 0;
  Prepared prepared = prepareRemesh(h, std::move(F), std::move(V), options);
  F.resize(3, 0);
  V.resize(3, 0);

  // The smoothing's hierarchy over the (subdivided) input; a point cloud's
  // hierarchy is handed over as it is (its face matrix is empty, so no ray
  // is cast).
  std::shared_ptr<BVH> bvh = std::move(prepared.bvh);
  const bool buildBvh = !pointCloud && smoothIterations > 0;
  if (buildBvh) bvh = std::make_unique<BVH>(&h.F, &h.V[0], &h.N[0], prepared.stats.bounds);
  if (info) {
    info->scale = prepared.scale;
    info->pointCloud = pointCloud;
    info->subdivided = prepared.subdivided;
    info->extractionBvh = !pointCloud && bvh != nullptr;
    info->constrainedVertices = 0;
    if (!h.COw.empty())
      for (Eigen::Index i = 0; i < h.COw[0].size(); ++i) info->constrainedVertices += h.COw[0][i] != 0.0f;
  }

  {
    Optimizer optimizer(h, false);
    optimizer.rosy = rosy;
    optimizer.posy = posy;
    optimizer.extrinsic = extrinsic;
    // On an exception from wait() the destructor stops the solver thread.
    optimizer.optimizeOrientations(-1);
    optimizer.notify();
    optimizer.wait();
    optimizer.optimizePositions(-1);
    optimizer.notify();
    optimizer.wait();
    optimizer.shutdown();
  }
  // The sweeps are done: their layouts need not stay through the extraction.
  h.sweepLayouts = {};

  OutputGraph adj;
  MatrixXf N, Nf;
  std::set<uint32_t> creases;
  {
    // The smoothing's hierarchy is built while the graph is extracted: the
    // extraction's merge steps keep one thread busy and leave the others
    // free, and both only read the hierarchy's level 0. The build is the
    // same tree whichever threads run it. On an exception the group is
    // cancelled and waited for before the hierarchy goes.
    tbb::task_group bvhBuild;
    if (buildBvh) bvhBuild.run([&] { bvh->build(); });
    // Isolated, so that a thread waiting inside the extraction's parallel
    // loops does not take up a piece of the build and delay the serial steps.
    tbb::this_task_arena::isolate([&] {
      extract_graph(h, extrinsic, rosy, posy, adj, Vout, N, prepared.creases, creases, deterministic, true, true,
                    true);
    });
    bvhBuild.wait();
  }
  extract_faces(adj, Vout, N, Nf, Fout, posy, h.scale, creases, true, pureQuad, bvh.get(), smoothIterations);
}

} // namespace instantMeshes
