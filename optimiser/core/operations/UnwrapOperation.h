#pragma once
// The unwrap operation: selected meshes of an asset get new, non-overlapping
// texture coordinates packed into one atlas over the unit square, written
// into UV set 0 or into a new UV set of each mesh.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "base/Metrics.h"
#include "base/Status.h"

#include <cstdint>
#include <map>
#include <vector>

namespace tsnx {

class Asset;
class Mesh;
class ProgressListener;

struct MeshSelection {
    std::vector<std::uint64_t> meshes;
    bool useFirstUVSet = true;
};

// Mesh index -> the UV set holding its atlas coordinates.
using UVSetMap = std::map<std::int32_t, std::int32_t>;

// The unwrap command: every mesh into UV set 0, materials reset first.
tsn::Status unwrapAsset(Asset& asset, tsn::Metrics* metrics, ProgressListener* listener);

tsn::Status unwrapMeshes(Asset& asset, const MeshSelection& selection, UVSetMap& uvSets, tsn::Metrics* metrics,
                         ProgressListener* listener);

tsn::Status unwrapMesh(Mesh& mesh, std::size_t uvSet, tsn::ChartList& charts, tsn::UIntVector& order,
                       std::size_t& segmentedCharts, tsn::Metrics* metrics, bool forwardProgress,
                       ProgressListener* listener, std::int32_t& step, std::int32_t stepTotal);

// Removes the triangles the clean-up drops from every per-triangle array of
// the mesh, then segments it and stores the charts in UV set uvSet.
tsn::Status segmentMesh(Mesh& mesh, std::size_t uvSet, tsn::ChartList& charts, tsn::Metrics* metrics,
                        ProgressListener* listener, std::int32_t step, std::int32_t stepTotal);

tsn::Status unwrapMeshCharts(Mesh& mesh, tsn::ChartList& charts, tsn::UIntVector& order, tsn::Metrics* metrics,
                             ProgressListener* listener, std::int32_t step, std::int32_t stepTotal);

// One pass: charts whose largest corner-angle error exceeds limit (radians)
// are cut and unwrapped again. True when some chart was cut.
bool splitDistortedCharts(Mesh& mesh, tsn::ChartList& charts, std::size_t uvSet, tsn::ChartList& out,
                          tsn::UIntVector& outOrder, double limit);

// Appends the packing weight of each chart: its 3D area over positions times
// the square of the mesh's instance scale, so that an instance drawn twice as
// large gets four times the atlas area.
void appendChartWeights(const tsn::ChartList& charts, const tsn::DoubleVector& positions, double instanceScale,
                        tsn::DoubleVector& weights);

tsn::Status packAtlas(tsn::ChartList& charts, const tsn::DoubleVector& weights, tsn::Metrics* metrics,
                      ProgressListener* listener);

// Writes the charts into UV set uvSet (triangles in chart order, the other
// per-triangle data following order) and resets order to the identity.
std::size_t storeChartsInMesh(Mesh& mesh, tsn::ChartList& charts, tsn::UIntVector& order, std::size_t uvSet);

} // namespace tsnx
