#pragma once
// The remesh mode of the report: whole remeshes of the report's inputs with
// the requests the remesh operation makes, measured for polygon structure,
// edge lengths, topology, size, speed and reproducibility.

#include "remesher/HvkRemesh.h"

#include "../tests/MeshGenerators.h"

#include <string>

namespace remesher_test {

struct RemeshRun {
  std::string input, option;
  const MatrixXu* F; // empty for a point cloud
  const MatrixXf* V;
  // For a point cloud, the faces of the mesh whose vertices the points are
  // (over V), the surface its output is measured against; else null.
  const MatrixXu* sourceF = nullptr;
  HVK_RemeshParams params;
  int requested = 0;           // polygons asked for
  int64_t inputEuler = 0;      // V - E + F of the input
  uint32_t inputBoundaryLoops = 0;
  size_t fieldSingularities = 0; // orientation singularities of the field on the same input
};

// The table's header lines.
void printRemeshHeader();
// Runs r on 1, 2, 4, 8 and all threads (the first count three times), once
// with deterministic 0, and prints one Markdown row and one JSON line; the
// result goes to objDirectory/<input>-<option>.obj when a directory is given.
void reportRemesh(const RemeshRun& r, const std::string& objDirectory);
// Boundary loops and V - E + F of a triangle mesh.
void inputTopology(const MatrixXu& F, uint32_t& boundaryLoops, int64_t& euler);

} // namespace remesher_test
