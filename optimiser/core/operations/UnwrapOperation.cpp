/*
 * Gives meshes a UV atlas: each selected mesh is cut into charts, the charts are flattened, those
 * with too much angle error are cut and flattened again, and then the charts of the whole
 * selection are packed together and handed back to their meshes. A chart list travels with an
 * order vector, whose entry n is the old number of the triangle now in place n. storeChartsInMesh
 * applies that order and resets it, so the mesh's triangles follow the charts from then on. Later
 * steps count on this, and need a store after each change to the charts.
 */
#include "operations/UnwrapOperation.h"

#include "asset/Asset.h"
#include "base/CoreServices.h"
#include "facade/AtlasPacking.h"
#include "facade/ChartSegmentation.h"
#include "facade/ChartUnwrapping.h"
#include "mesh/Mesh.h"
#include "mesh/MeshValidation.h"
#include "settings/Logging.h"
#include "settings/Progress.h"
#include "settings/Settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace tsnx {
namespace {

// Sets a value for the life of the guard and restores the old one after,
// also when an exception leaves the scope.
class CoreLogLevelGuard {
public:
    explicit CoreLogLevelGuard(int level) : saved_(tsn::getLogLevel()) { tsn::setLogLevel(level); }
    ~CoreLogLevelGuard() { tsn::setLogLevel(saved_); }

private:
    int saved_;
};

class BoolSettingGuard {
public:
    // The old value is read in the initialiser list, before the body overwrites it.
    BoolSettingGuard(int id, bool value) : id_(id), saved_(getBoolSetting(id)->value) { setBoolSetting(id, value); }
    ~BoolSettingGuard() { setBoolSetting(id_, saved_); }

private:
    int id_;
    bool saved_;
};

// Writes the identity: 3 triangles give 0, 1, 2.
void resetOrder(tsn::UIntVector& order, std::size_t triangles) {
    order.clear();
    for (std::size_t t = 0; t < triangles; ++t) order.push_back(std::uint32_t(t));
}

tsn::SegmentationParams segmentationParams() {
    tsn::SegmentationParams params;
    const DoubleSetting* chart = getDoubleSetting(DoubleSettingId::SegmentationChartAngleDeg);
    const DoubleSetting* cut = getDoubleSetting(DoubleSettingId::SegmentationCutAngleDeg);
    const IntSetting* primitives = getIntSetting(IntSettingId::SegmentationMaxPrimitivesPerChart);
    // NaN falls to the lower bound.
    auto clampReal = [](double v, double lo, double hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); };
    // Values outside the setting's bounds are clamped without a warning.
    params.chartAngleDeg = clampReal(chart->value, chart->minValue, chart->maxValue);
    params.cutAngleDeg = clampReal(cut->value, cut->minValue, cut->maxValue);
    params.segmentationFlag = false;
    // At least 1 even if the setting's own minimum is lower; cast unclamped, -5 would become a
    // huge unsigned limit.
    params.maxPrimitivesPerChart = std::uint64_t(std::max(primitives->value, std::max(primitives->minValue, 1)));
    return params;
}

// Gates the progress of the unwrapping steps; packing reports to the listener whatever the log
// level.
bool forwardProgress() { return getIntSetting(IntSettingId::LoggingInfoLevel)->value >= 3; }

} // namespace

// The order is passed on only when it has one entry per triangle. Afterwards it is the identity,
// because the triangles have been put in chart order; storing again with the old order would
// shuffle them twice.
std::size_t storeChartsInMesh(Mesh& mesh, tsn::ChartList& charts, tsn::UIntVector& order, std::size_t uvSet) {
    mesh.applyUVCharts(order.size() == mesh.triangleCount() ? &order : nullptr, charts, uvSet);
    resetOrder(order, mesh.triangleCount());
    return mesh.triangleCount();
}

// Drops unusable triangles, computes the charts and, on success, stores them in uvSet. After a
// failure the mesh keeps the clean-up but gets no new charts. Removal changes the triangle count,
// so callers must size their per-triangle data afterwards.
tsn::Status segmentMesh(Mesh& mesh, std::size_t uvSet, tsn::ChartList& charts, tsn::Metrics* metrics,
                        ProgressListener* listener, std::int32_t step, std::int32_t stepTotal) {
    const tsn::SegmentationParams params = segmentationParams();
    // Triangles the core's clean-up would drop leave every per-triangle
    // array of the mesh together, so the arrays stay in step.
    const std::size_t vertexCount = mesh.vertexCount();
    tsn::UIntVector keep;
    std::uint64_t dropped = 0;
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t) {
        const std::uint32_t a = mesh.indices[3 * t], b = mesh.indices[3 * t + 1], c = mesh.indices[3 * t + 2];
        // With 8 vertices, (4, 4, 7) is dropped for its repeated corner and (0, 1, 8) for an index
        // past the end.
        const bool bad = a == b || b == c || a == c || a >= vertexCount || b >= vertexCount || c >= vertexCount;
        keep.push_back(bad ? 0u : 1u);
        if (bad) ++dropped;
    }
    if (dropped > 0) mesh.removeFaces(keep);
    std::uint64_t replaced = 0, removed = 0;
    tsn::cleanupTriangles(mesh.indices, *mesh.positions, mesh.polygonIds, replaced, removed);
    // Both passes count towards the one logged number.
    dropped += removed;
    if (dropped > 0) logInfo(3) << "Removed " << dropped << " degenerate triangles." << std::endl;
    if (replaced > 0) logInfo(3) << "Replaced " << replaced << " NaNs with 0." << std::endl;
    if (listener) listener->setPhase(step, stepTotal);
    ProgressBarUpdateFunc progress(listener);
    tsn::UIntVector order;
    const tsn::Status status = tsn::computeCharts(mesh.indices, *mesh.positions, mesh.polygonIds, charts, params,
                                                  &order, listener ? &progress : nullptr, metrics);
    // Steps count from 0, so with a total of 6 the listener finishes at step 5.
    if (listener && stepTotal == step + 1) listener->finish();
    if (status.ok()) storeChartsInMesh(mesh, charts, order, uvSet);
    return status;
}

// Flattens the charts with the method from the settings. An empty list is first filled from the
// mesh's UV set 0. The result is in charts and order alone: the caller must store it in the mesh.
tsn::Status unwrapMeshCharts(Mesh& mesh, tsn::ChartList& charts, tsn::UIntVector& order, tsn::Metrics* metrics,
                             ProgressListener* listener, std::int32_t step, std::int32_t stepTotal) {
    // The position in this list is cast to the core's method value, so the names must stay in the
    // order of that enumeration.
    static const char* const kMethods[] = {"isometric", "forwardBijective", "fixedBoundary", "fastConformal",
                                           "conformal"};
    std::string name = getStringSetting(StringSettingId::UnwrappingMethod)->value;
    int method = -1;
    for (int i = 0; i < 5; ++i)
        if (name == kMethods[i]) method = i;
    if (method < 0) {
        logWarning(3) << "Unknown unwrapping method \"" << name << "\" given." << std::endl;
        logWarning(3) << "Using default conformal unwrapping method." << std::endl;
        method = 4;
        // The name is replaced too, so that the metrics record the method really used.
        name = "conformal";
    }
    if (metrics) tsn::Metrics::setString(*metrics, "unwrappingMethod", name.c_str());
    tsn::UnwrapParams params;
    params.method = tsn::UnwrapMethod(method);
    params.cutOverlappingPieces = getBoolSetting(BoolSettingId::UnwrappingCutOverlappingPieces)->value;

    if (!charts.isCreated()) charts.create();
    if (charts.empty() && mesh.triangleCount() > 0) {
        logInfo(3) << "Detecting existing charts from input." << std::endl;
        bool fill = false;
        if (mesh.numUVSets() == 0) {
            // A mesh without UVs gets a set to work in; marking it for filling here also avoids
            // the warning about unusable input UVs.
            mesh.addUVSet();
            fill = true;
        }
        const std::size_t uvCount = mesh.getOrCreateUVSet(0).size() / 2;
        tsn::UIntVector& uvIndices = mesh.getOrCreateUVIndices(0);
        // UV indices are usable only with one per corner, three different ones in each triangle
        // and none past the UV values. One failure rejects the whole set.
        bool degenerate = uvIndices.size() != mesh.indices.size();
        for (std::size_t t = 0; !degenerate && t + 2 < uvIndices.size(); t += 3) {
            if (uvIndices[t] == uvIndices[t + 1] || uvIndices[t + 1] == uvIndices[t + 2] ||
                uvIndices[t] == uvIndices[t + 2])
                degenerate = true;
        }
        // Indices past the UV values cannot be charted either.
        for (std::size_t c = 0; !degenerate && c < uvIndices.size(); ++c) degenerate = uvIndices[c] >= uvCount;
        if (degenerate && !fill) {
            logWarning(3) << "Input UV-Indices will not be used because they contain degenerate triangles."
                          << std::endl;
            fill = true;
        }
        if (fill) {
            // The UV layout then mirrors the mesh's own vertices, one UV pair each at (0, 0), so
            // chart detection has the mesh's connectivity to go by.
            uvIndices = mesh.indices;
            tsn::DoubleVector& uvs = mesh.getOrCreateUVSet(0);
            uvs.clear();
            uvs.resize(2 * mesh.vertexCount(), 0.0);
        }
        {
            // The inner scope ends the guard right after detection, so the core's log level is
            // back for the unwrapping.
            CoreLogLevelGuard quiet(0);
            mesh.rebuildFromUVSet(charts, 0);
        }
        logInfo(3) << "Done detecting existing input charts." << std::endl;
        resetOrder(order, mesh.triangleCount());
    }
    if (listener) listener->setPhase(step, stepTotal);
    ProgressBarUpdateFunc progress(listener);
    const tsn::Status status = tsn::unwrapCharts(charts, *mesh.positions, mesh.polygonIds, params, &order,
                                                 listener ? &progress : nullptr);
    if (listener && stepTotal == step + 1) listener->finish();
    return status;
}

// The vertices that lie at the position of a lower-numbered vertex.
std::size_t colocatedVertexCount(const tsn::DoubleVector& positions) {
    const std::size_t n = positions.size() / 3;
    std::vector<std::array<double, 3>> points(n);
    for (std::size_t v = 0; v < n; ++v) points[v] = {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]};
    std::sort(points.begin(), points.end());
    std::size_t copies = 0;
    // Sorting puts equal points side by side, so three vertices at one position count as 2 copies.
    // Equality is exact; nearly equal positions do not count.
    for (std::size_t v = 1; v < n; ++v) copies += std::size_t(points[v] == points[v - 1]);
    return copies;
}

// The segmentation charts the mesh as its vertices are laid out: where a
// file splits them at hard edges or texture seams (or stores one vertex a
// corner), the charts break apart there. Said when over a quarter of the
// vertices are such copies.
void warnOfColocatedVertices(const Mesh& mesh, std::size_t index) {
    const std::size_t n = mesh.vertexCount();
    const std::size_t copies = colocatedVertexCount(*mesh.positions);
    // With 8 vertices, 2 copies stay silent and 3 warn. A cube stored with 24 vertices has 16
    // copies and warns. An empty mesh does not.
    if (!(4 * copies > n)) return;
    logWarning(3) << "Mesh " << index << (mesh.name.empty() ? std::string() : " (\"" + mesh.name + "\")") << " has "
                  << copies << " of its " << n
                  << " vertices at the position of another vertex: its UV charts follow the vertex layout and split "
                     "there. Run --remove_duplicate_vertices before unwrapping to get charts over the surface."
                  << std::endl;
}

// Runs segmentation and then flattening on one mesh, raising step after each. The flattened charts
// are returned but not yet stored, so the caller follows with storeChartsInMesh using the returned
// order.
tsn::Status unwrapMesh(Mesh& mesh, std::size_t uvSet, tsn::ChartList& charts, tsn::UIntVector& order,
                       std::size_t& segmentedCharts, tsn::Metrics* metrics, bool forward, ProgressListener* listener,
                       std::int32_t& step, std::int32_t stepTotal) {
    if (!charts.isCreated()) charts.create();
    charts.clear();
    order.clear();
    tsn::Status status = segmentMesh(mesh, uvSet, charts, metrics, nullptr, step, stepTotal);
    if (!status.ok()) return status;
    ++step;
    // Taken between the two stages, because flattening may cut charts; the caller gets the number
    // of added ones from the difference.
    segmentedCharts = charts.size();
    // segmentMesh has already stored its charts, so the mesh is in chart order and the flattening
    // starts from the identity.
    resetOrder(order, mesh.triangleCount());
    status = unwrapMeshCharts(mesh, charts, order, metrics, forward ? listener : nullptr, step, stepTotal);
    // A flattening error is replaced by this general message, while a segmentation error above is
    // returned unchanged.
    if (!status.ok()) return tsn::Status("Unable to unwrap asset.");
    ++step;
    return tsn::Status();
}

// Makes one pass over the charts and cuts those whose largest angle error exceeds limit, in
// radians. It returns true if at least one was cut: out then holds the complete new set, flattened
// and stored in the mesh. On false the mesh is untouched and out is empty. In both cases charts
// ends with its former charts, so the caller has to replace them with out.
bool splitDistortedCharts(Mesh& mesh, tsn::ChartList& charts, std::size_t uvSet, tsn::ChartList& out,
                          tsn::UIntVector& outOrder, double limit) {
    if (!out.isCreated()) out.create();
    out.clear();
    outOrder.clear();
    // Number of the chart's first triangle in the mesh. This holds only while the mesh's triangles
    // lie in chart order, hence the store before this call.
    std::size_t offset = 0;
    bool cutAny = false;
    tsn::ChartList input;
    input.create();
    input.appendAll(charts);
    for (std::size_t i = 0; i < input.size(); ++i) {
        tsn::Chart& chart = input.at(i);
        const std::size_t t = chart.vertexIndices.size() / 3;
        bool cut = false;
        // A single triangle cannot be divided further.
        if (t >= 2) {
            double mean = 0.0, largest = 0.0;
            if (angleDistortion(mesh, chart.vertexIndices, chart.uvIndices, chart.uvs, mean, largest).ok() &&
                largest > limit) {
                tsn::UIntVector chartIds;
                // The chart's share of the polygon ids; left empty when the mesh does not have one
                // per triangle.
                if (mesh.polygonIds.size() == mesh.triangleCount() && offset + t <= mesh.polygonIds.size()) {
                    for (std::size_t k = 0; k < t; ++k) chartIds.push_back(mesh.polygonIds[offset + k]);
                }
                tsn::ChartList pieces;
                pieces.create();
                tsn::UIntVector local;
                tsn::cutChart(chart, chartIds, pieces, local, nullptr);
                // Accepted only if the chart really fell apart and the order accounts for each of
                // its triangles; otherwise it is carried over whole.
                if (pieces.size() >= 2 && local.size() == t) {
                    cut = true;
                    cutAny = true;
                    // The cut numbers triangles within the chart: with offset 10, a local order of
                    // 1, 0, 2 becomes 11, 10, 12.
                    for (std::uint32_t k : local) outOrder.push_back(std::uint32_t(offset + k));
                    out.appendAll(pieces);
                }
            }
        }
        if (!cut) {
            out.append(tsn::Chart::create(chart.vertexIndices, chart.uvIndices, chart.uvs));
            // Set by hand, since create receives just the three arrays.
            out.last()->scale = chart.scale;
            for (std::size_t k = 0; k < t; ++k) outOrder.push_back(std::uint32_t(offset + k));
        }
        offset += t;
    }
    // Nothing changed, so the charts are handed back and the false result ends the caller's loop.
    if (!cutAny) {
        charts.appendAll(input);
        out.clear();
        resetOrder(outOrder, offset);
        return false;
    }
    // The mesh must take the new triangle order before the pieces are flattened, because the
    // polygon ids are passed along by triangle.
    storeChartsInMesh(mesh, out, outOrder, uvSet);
    {
        // unwrapMeshCharts reads this switch from the settings, so it is turned off there for the
        // one call: the pieces are flattened but not cut again in the process.
        BoolSettingGuard noCutting(BoolSettingId::UnwrappingCutOverlappingPieces, false);
        tsn::Metrics scratch;
        tsn::Metrics::create(scratch);
        unwrapMeshCharts(mesh, out, outOrder, &scratch, nullptr, 0, 1);
        tsn::Metrics::destroy(scratch);
    }
    // The second store writes the UVs that the flattening has just produced.
    storeChartsInMesh(mesh, out, outOrder, uvSet);
    charts.appendAll(input);
    return true;
}

// Adds one weight per chart, in chart order, as packing matches weights to charts by position.
// Area grows with the square of the scale: an area of 3 at scale 2 weighs 12.
void appendChartWeights(const tsn::ChartList& charts, const tsn::DoubleVector& positions, double instanceScale,
                        tsn::DoubleVector& weights) {
    tsn::DoubleVector areas;
    charts.appendAreas(positions, areas);
    for (double a : areas) weights.push_back(a * instanceScale * instanceScale);
}

// Packs the charts with the parameters of the chosen method. A method name other than "fast64"
// selects the hierarchy packer without a warning. The listener is finished after a failure too.
tsn::Status packAtlas(tsn::ChartList& charts, const tsn::DoubleVector& weights, tsn::Metrics* metrics,
                      ProgressListener* listener) {
    if (listener) listener->setRange(0.0, 100.0);
    tsn::PackingParams params;
    const std::string method = getStringSetting(StringSettingId::PackingMethod)->value;
    if (method == "fast64") {
        params.method = tsn::PackingMethod::Fast64;
        params.chartPadding = 0.0;
        params.pixelDistance = getIntSetting(IntSettingId::PackingPixelDistance)->value;
        const IntSetting* resolution = getIntSetting(IntSettingId::PackingResolution);
        // A resolution below 1 is replaced by the setting's default, not raised to 1.
        params.resolution = resolution->value < 1 ? resolution->defaultValue : resolution->value;
    } else {
        const DoubleSetting* padding = getDoubleSetting(DoubleSettingId::PackingChartPadding);
        double value = padding->value;
        // Written as a negated range test so that NaN, for which both comparisons are false,
        // counts as out of range and becomes the minimum.
        if (!(value >= padding->minValue && value <= padding->maxValue)) {
            const double clamped = std::isnan(value) ? padding->minValue
                                                     : std::clamp(value, padding->minValue, padding->maxValue);
            logWarning(3) << "Setting " << padding->name << " must be between " << padding->minValue << " and "
                          << padding->maxValue << " (currently " << value << "). Defaulting to " << padding->name
                          << " = " << clamped << "." << std::endl;
            value = clamped;
        }
        if (value > 0.3)
            logWarning(3) << "High values for " << padding->name << "(currently " << value << "), might be slow."
                          << std::endl;
        params.method = tsn::PackingMethod::Hierarchy;
        // A second limit that holds whatever bounds the setting has, keeping the padding below 1.
        params.chartPadding = std::clamp(value, 0.0, 0.99);
    }
    params.aspect = 1.0;
    ProgressBarUpdateFunc progress(listener);
    const tsn::Status status = tsn::packCharts(weights, charts, params, listener ? &progress : nullptr, metrics);
    if (listener) listener->finish();
    return status;
}

// Works in two loops around one packing call. The first charts each mesh and collects charts and
// weights, the second gives the packed charts back. If packing fails, the meshes keep the unpacked
// charts stored by the first loop.
tsn::Status unwrapMeshes(Asset& asset, const MeshSelection& selection, UVSetMap& uvSets, tsn::Metrics* metrics,
                         ProgressListener* listener) {
    if (selection.meshes.empty()) return tsn::Status();
    // The whole selection is checked before the first mesh is changed.
    for (std::uint64_t m : selection.meshes) {
        if (m >= asset.meshes.size() || !asset.meshes[m]) return tsn::Status("Mesh selection out of range.");
    }
    const std::size_t n = selection.meshes.size();
    logInfo(3) << "Unwrapping " << n << (n == 1 ? " mesh." : " meshes.") << std::endl;
    tsn::ChartList all;
    all.create();
    tsn::DoubleVector weights;
    std::vector<std::size_t> chartCounts(n, 0);
    std::vector<double> scales;
    asset.representativeInstanceScales(scales);
    std::int32_t step = 0;
    const std::int32_t stepTotal = std::int32_t(2 * n);
    std::uint64_t fromSplitting = 0, fromReunwrap = 0;
    // Degrees to radians: 30 becomes about 0.524. A limit of 0 or less turns the splitting of
    // distorted charts off.
    const double limit = getDoubleSetting(DoubleSettingId::UnwrappingMaxAngleErrorDeg)->value * std::numbers::pi / 180.0;
    const bool forward = forwardProgress();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t c = selection.meshes[i];
        Mesh& mesh = *asset.meshes[c];
        // Such a mesh keeps a chart count of 0; the second loop skips it and it gets no entry in
        // uvSets.
        if (mesh.indices.size() < 3) continue;
        warnOfColocatedVertices(mesh, c);
        const std::size_t uvSet = selection.useFirstUVSet ? 0 : mesh.addUVSet();
        tsn::ChartList charts;
        charts.create();
        tsn::UIntVector order;
        std::size_t segmented = 0;
        tsn::Status status = unwrapMesh(mesh, uvSet, charts, order, segmented, metrics, forward, listener, step,
                                        stepTotal);
        if (!status.ok()) return status;
        // Charts added by cutting during flattening: 5 segmented and 8 afterwards add 3. The test
        // keeps the unsigned difference from wrapping.
        fromSplitting += charts.size() > segmented ? charts.size() - segmented : 0;
        storeChartsInMesh(mesh, charts, order, uvSet);
        if (limit > 0.0) {
            const std::size_t before = charts.size();
            // Repeats until a pass cuts nothing. Each cut turns one chart into at least two, and
            // charts of one triangle are left alone.
            for (;;) {
                tsn::ChartList out;
                tsn::UIntVector outOrder;
                if (!splitDistortedCharts(mesh, charts, uvSet, out, outOrder, limit)) break;
                charts.clear();
                charts.appendAll(out);
                resetOrder(order, mesh.triangleCount());
            }
            fromReunwrap += charts.size() > before ? charts.size() - before : 0;
        }
        if (metrics) {
            // Running totals over the meshes so far, so the last write holds the sum.
            tsn::Metrics::setCount(*metrics, "countChartsFromSplitting", fromSplitting);
            tsn::Metrics::setCount(*metrics, "countChartsFromReunwrap", fromReunwrap);
        }
        chartCounts[i] = charts.size();
        // A mesh without a scale entry is weighted at its own size.
        appendChartWeights(charts, *mesh.positions, c < scales.size() ? scales[c] : 1.0, weights);
        all.appendAll(charts);
    }
    if (metrics) tsn::Metrics::setCount(*metrics, "countCharts", all.size());
    if (all.empty()) return tsn::Status();
    logInfo(3) << "Packing " << all.size() << " charts into atlas." << std::endl;
    tsn::Status status = packAtlas(all, weights, metrics, listener);
    if (!status.ok()) return status;
    const bool checks = getBoolSetting(BoolSettingId::GeneralDataConsistencyChecks)->value;
    // Must visit the meshes in the same order as the first loop, since the packed list is told
    // apart by chart counts alone.
    for (std::size_t j = 0; j < n; ++j) {
        if (chartCounts[j] == 0) continue;
        const std::size_t c = selection.meshes[j];
        Mesh& mesh = *asset.meshes[c];
        tsn::ChartList own;
        own.create();
        own.appendRange(all, 0, chartCounts[j]);
        // Finds the target again without having stored it: the first loop added its new set at the
        // end, so it is the last one.
        const std::size_t uvSet = selection.useFirstUVSet || mesh.numUVSets() == 0 ? 0 : mesh.numUVSets() - 1;
        uvSets[std::int32_t(c)] = std::int32_t(uvSet);
        tsn::UIntVector order;
        resetOrder(order, mesh.triangleCount());
        storeChartsInMesh(mesh, own, order, uvSet);
        if (checks) {
            // A failed check stops here, with the meshes before this one already updated.
            status = validateAttributeSizes(mesh, false);
            if (!status.ok()) return status;
        }
    }
    return tsn::Status();
}

// Writes into the first UV set of each mesh, so the map of chosen sets holds nothing the caller
// needs and is dropped. The materials are reset before the UVs change.
tsn::Status unwrapAsset(Asset& asset, tsn::Metrics* metrics, ProgressListener* listener) {
    MeshSelection selection;
    for (std::size_t i = 0; i < asset.meshes.size(); ++i) selection.meshes.push_back(i);
    selection.useFirstUVSet = true;
    asset.resetMaterials();
    UVSetMap uvSets;
    return unwrapMeshes(asset, selection, uvSets, metrics, listener);
}

} // namespace tsnx
