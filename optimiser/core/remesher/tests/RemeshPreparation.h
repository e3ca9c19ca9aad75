#pragma once
// The remesher's preparation under the names the tests, the benchmarks and
// the field report use.

#include "remesher/Preparation.h"

namespace remesher_test {

using instantMeshes::MatrixXf;
using instantMeshes::MatrixXu;
using instantMeshes::PrepareOptions;
using instantMeshes::Prepared;
using instantMeshes::prepareMeshLevel0;
using instantMeshes::preparePointsLevel0;
using instantMeshes::prepareRemesh;
using instantMeshes::targetScale;

} // namespace remesher_test
