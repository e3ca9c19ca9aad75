#pragma once
// One complete field-aligned remesh in memory: preparation and hierarchy,
// optional boundary constraints, the orientation and position fields solved
// on the optimizer's thread, then graph and face extraction.

#include "remesher/Common.h"

namespace instantMeshes {

// What one process call decided, for its callers' checks and reports.
struct ProcessInfo {
  float scale = 0.0f;
  bool pointCloud = false;
  bool subdivided = false;
  bool extractionBvh = false;
  uint32_t constrainedVertices = 0;
};

// F (3 x faces, empty for a point cloud) and V (3 x vertices) are moved
// into the hierarchy and are empty on return. Fout gets posy rows per face
// (posy 4: a triangle repeats its third corner), Vout 3 x vertices. Errors
// are raised as exceptions, a symmetry pair that does not fit
// (SymmetryPair.h) before any work.
void process(MatrixXu& F, MatrixXf& V, MatrixXu& Fout, MatrixXf& Vout, int rosy, int posy, float scale,
             int faceCount, int vertexCount, float creaseAngle, bool extrinsic, bool alignToBoundaries,
             int smoothIterations, int knnPoints, bool pureQuad, bool deterministic, ProcessInfo* info = nullptr);

} // namespace instantMeshes
