/*
 * Joins the meshes of an asset into shared corner, position, UV and normal arrays, runs the core
 * decimator over them, and cuts the result back into the same meshes. decimateAsset turns the
 * settings into parameters and tidies up materials and normals afterwards; decimateAssetMeshes
 * does the joining, the run and the cutting. The arrays of ends, which say where each mesh stops
 * in the joined arrays, tie the two halves together, so every joined array has to stay aligned by
 * vertex. Two guard objects lend mesh data to the run and give it back unless the result is taken.
 */
#include "operations/DecimationOperation.h"

#include "asset/Asset.h"
#include "base/ParallelWork.h"
#include "decimation/Decimate.h"
#include "decimation/DecimationSession.h"
#include "geometry/VertexWelding.h"
#include "mesh/Mesh.h"
#include "settings/Logging.h"
#include "settings/Progress.h"
#include "settings/Settings.h"
#include "settings/ValueParsing.h"

#include <nanoflann.hpp>

#include <cmath>
#include <limits>

namespace tsnx {
namespace {

bool boolSetting(int id) { return getBoolSetting(id)->value; }

// Upper bound first, then anything not above 0 becomes 0 (NaN reads as the bound).
double limited(double value, double upper) {
    // With an upper bound of 0.1, a value of 0.5 gives 0.1 and a value of -2 gives 0.
    value = value < upper ? value : upper;
    return value > 0.0 ? value : 0.0;
}

// The count a real target value stands for, kept in the range of a count.
std::uint64_t toCount(double value) {
    // The negated comparison also catches NaN, for which every comparison is false.
    if (!(value > 0.0)) return 0;
    // The literal is 2 to the power 64, one past the largest count. Converting a double that large
    // to the integer type is undefined, so it is capped first; below it the fraction is cut,
    // 1234.9 giving 1234.
    if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(value);
}

// Passes the decimator's counts on to a listener. The listener is used without a null check, so
// the object may only be handed to a run when there is one.
class ListenerProgress : public tsn::SimplificationProgressUpdate {
public:
    explicit ListenerProgress(ProgressListener* listener) : listener_(listener) {}
    void update(std::uint64_t count) override { listener_->update(double(count)); }

private:
    ProgressListener* listener_;
};

// A skinned mesh's positions with their four joints and weights, kept before
// the decimation so that the new vertices can take those of the nearest one.
struct SkinRecord {
    // Three values per vertex here and four per vertex in the two arrays below, all in the same
    // vertex order. An empty record stands for a mesh without a usable skin.
    std::vector<double> positions;
    std::vector<std::uint32_t> joints;
    std::vector<double> weights;
};

// The view nanoflann reads the recorded positions through. It holds a pointer and no copy, so the
// vector must outlive the tree built on it.
struct PointCloud {
    const std::vector<double>* values;
    std::size_t kdtree_get_point_count() const { return values->size() / 3; }
    double kdtree_get_pt(std::size_t i, std::size_t d) const { return (*values)[3 * i + d]; }
    // Returning false makes nanoflann work out the bounding box from the points itself.
    template <class BBox>
    bool kdtree_get_bbox(BBox&) const { return false; }
};

// Gives each vertex of the decimated mesh the four joints and weights of the nearest recorded
// vertex, copied as they are and not blended. Both position arrays must be in the mesh's own
// units, so this runs after the scaling has been undone.
void transferSkin(const SkinRecord& record, Mesh& mesh) {
    const std::size_t n = mesh.vertexCount();
    mesh.jointIndices.clear();
    mesh.jointWeights.clear();
    if (record.positions.empty()) return;
    PointCloud cloud{&record.positions};
    using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, PointCloud>, PointCloud, 3,
                                                     std::size_t>;
    Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    tree.buildIndex();
    mesh.jointIndices.resize(4 * n);
    mesh.jointWeights.resize(4 * n);
    for (std::size_t v = 0; v < n; ++v) {
        std::size_t nearest = 0;
        double distance = 0.0;
        tree.knnSearch(mesh.positions->data() + 3 * v, 1, &nearest, &distance);
        for (int k = 0; k < 4; ++k) {
            mesh.jointIndices[4 * v + k] = record.joints[4 * nearest + k];
            mesh.jointWeights[4 * v + k] = record.weights[4 * nearest + k];
        }
    }
}

// Appends each of `from`'s values as `value` gives it, on several threads
// for a long array.
template <class T, class Value>
void appendEach(tsn::ArrayHandle<T>& to, const std::vector<T>& from, Value value) {
    // The old length is read before the resize and the pointers are taken after it, since growing
    // may move the storage. Each thread then writes its own slots only.
    const std::size_t at = to.size(), count = from.size();
    to.resize(at + count);
    T* out = to.data() + at;
    const T* in = from.data();
#pragma omp parallel for schedule(static) num_threads(tsn::parallelThreads(count, std::uint64_t(1) << 16))
    for (std::size_t k = 0; k < count; ++k) out[k] = value(in[k]);
}

// Adds one to counts[m] for every node of the subtree showing mesh m.
void countMeshInstances(const Node& node, std::vector<double>& counts) {
    // A node without a mesh, or with an index beyond counts, adds nothing, but its children are
    // still visited. Two nodes showing mesh 3 leave 2 in counts[3].
    if (node.meshIndex >= 0 && std::size_t(node.meshIndex) < counts.size()) counts[std::size_t(node.meshIndex)] += 1.0;
    for (const Node& child : node.children) countMeshInstances(child, counts);
}

// While a decimation runs on its own copies of the meshes, the
// texture-coordinate index sets that only repeat their mesh's indices (as a
// unified mesh's do) are released: every mesh is rebuilt from the result.
// Unless the result was taken (keep), they are restored when this goes.
class RepeatedIndexRelease {
public:
    explicit RepeatedIndexRelease(const std::vector<Asset::MeshPtr>& meshes) {
        for (const Asset::MeshPtr& mesh : meshes) {
            for (std::size_t k = 0; k < mesh->uvIndexSets.size(); ++k) {
                tsn::UIntVector& set = mesh->uvIndexSets[k];
                // Only a set equal to the mesh's indices may go, because the destructor rebuilds
                // it from exactly those.
                if (set.empty() || set != mesh->indices) continue;
                // Swapping with an empty vector frees the memory, where clear would keep the
                // capacity.
                std::vector<std::uint32_t>().swap(set.vec());
                released_.emplace_back(mesh, k);
            }
        }
    }
    ~RepeatedIndexRelease() {
        for (const auto& [mesh, k] : released_) mesh->uvIndexSets[k] = mesh->indices;
    }
    RepeatedIndexRelease(const RepeatedIndexRelease&) = delete;
    RepeatedIndexRelease& operator=(const RepeatedIndexRelease&) = delete;
    void keep() { released_.clear(); }

private:
    std::vector<std::pair<Asset::MeshPtr, std::size_t>> released_;
};

// A single mesh in its own units is handed to the run as it is: its arrays
// are moved into the joined ones instead of copied, so that the run holds
// one copy of the input, not two. Unless the result was taken (keep), the
// arrays go back to the mesh when this goes: unchanged when the run refused
// its input, as the run left them when it threw.
class SingleMeshHandOver {
public:
    // With a null mesh the object does nothing. Otherwise the joined arrays must still be empty,
    // and the mesh needs its UV set 0 when uvs is given.
    SingleMeshHandOver(Mesh* mesh, tsn::UIntVector& indices, tsn::DoubleVector& positions, tsn::DoubleVector* uvs,
                       tsn::DoubleVector* normals)
        : mesh_(mesh), indices_(indices), positions_(positions), uvs_(uvs), normals_(normals) {
        if (mesh_) swap();
    }
    ~SingleMeshHandOver() {
        if (mesh_) swap();
    }
    SingleMeshHandOver(const SingleMeshHandOver&) = delete;
    SingleMeshHandOver& operator=(const SingleMeshHandOver&) = delete;
    void keep() { mesh_ = nullptr; }

private:
    // A swap undoes itself, so the same function lends the arrays and takes them back. In between,
    // the mesh's own arrays are empty.
    void swap() {
        indices_.vec().swap(mesh_->indices.vec());
        positions_.vec().swap(mesh_->positions->vec());
        if (uvs_) uvs_->vec().swap(mesh_->getUVSet(0)->vec());
        if (normals_) normals_->vec().swap(mesh_->normals.vec());
    }
    Mesh* mesh_;
    tsn::UIntVector& indices_;
    tsn::DoubleVector& positions_;
    tsn::DoubleVector* uvs_;
    tsn::DoubleVector* normals_;
};

} // namespace

// Turns a target into a count of faces or vertices. A percentage refers to the asset's present
// total: kind 3 with value 25 on 4000 faces gives 1000, with countBefore 4000. The count before is
// in the same unit as the target, so that the two can be compared.
std::uint64_t resolveDecimationTarget(const Asset& asset, std::int32_t kind, double value, bool& targetIsFaces,
                                      std::uint64_t& countBefore) {
    std::uint64_t faces = 0, vertices = 0;
    for (const auto& mesh : asset.meshes) {
        faces += mesh->indices.size() / 3;
        vertices += mesh->positions->size() / 3;
    }
    double target;
    std::ostream& out = logInfo(3);
    out << "Executing decimation with edge collapses, using a target number of ";
    if (kind == 3 || kind == 2) {
        targetIsFaces = kind == 3;
        target = value / 100.0 * double(targetIsFaces ? faces : vertices);
        out << value << (targetIsFaces ? "% of faces." : "% of vertices.") << std::endl;
    } else {
        targetIsFaces = kind != 0;
        target = value;
        // Only the logged number is held within 32 bits, as the cast below would be undefined
        // outside them. The target itself is limited by toCount.
        const double shown = std::isnan(value) ? 0.0 : std::min(std::max(value, -2147483648.0), 2147483647.0);
        out << std::int32_t(shown) << (targetIsFaces ? " faces." : " vertices.") << std::endl;
    }
    countBefore = targetIsFaces ? faces : vertices;
    return toCount(target);
}

// Fills the run's parameters from the settings and hands the work to decimateAssetMeshes.
// Materials, the listener's finish and the normals are dealt with only after a successful run; a
// failure returns before them.
tsn::Status decimateAsset(Asset& asset, const DecimationTarget& target, DecimationResult& result,
                          tsn::Metrics* metrics, ProgressListener* listener, tsn::DecimationSession* session) {
    std::string method = getStringSetting(StringSettingId::DecimationMethod)->value;
    if (method != "quadric" && method != "edgeLength") {
        double number = 0.0;
        // A method given as a number becomes quadric without a message; other unknown text becomes
        // quadric with the warning.
        if (!tsnio::utils::parseDouble(method, number)) {
            logWarning(2) << "Unknown decimation method \"" << method << "\" requested. "
                          << "Falling back to default quadric method. " << std::endl;
        }
        method = "quadric";
    }
    tsn::DecimationParams params;
    params.collapseUnconnectedVertices = boolSetting(BoolSettingId::DecimationCollapseUnconnectedVertices);
    params.collapseDistanceThreshold =
        limited(getDoubleSetting(DoubleSettingId::DecimationCollapseDistanceThreshold)->value, 0.1);
    params.preserveTopology = boolSetting(BoolSettingId::DecimationPreserveTopology);
    params.useQuadrics = method == "quadric";
    params.boundaryPreservationFactor =
        limited(getDoubleSetting(DoubleSettingId::DecimationBoundaryPreservationFactor)->value, 1.0);
    params.qualityWeight = 0.5;
    params.referenceVertexCount = 0;
    params.keepSurface = target.keepSurface;
    tsn::Status status = decimateAssetMeshes(asset, target, result, metrics, listener, params, session);
    if (!status.ok()) return status;
    asset.removeUnreferencedMaterials(true);
    if (listener) listener->finish();
    if (boolSetting(BoolSettingId::DecimationRecomputeNormals)) asset.ensureNormals();
    return status;
}

// Prepares the meshes, joins them, decimates, finds each mesh's share of the result and writes it
// back. The parameters come by value, and the targets and border flag in them are set here. The
// attributes dropped and the welding done before the run are not undone when it fails, so a caller
// who still needs the input keeps a copy.
tsn::Status decimateAssetMeshes(Asset& asset, const DecimationTarget& target, DecimationResult& result,
                                tsn::Metrics* metrics, ProgressListener* listener, tsn::DecimationParams params,
                                tsn::DecimationSession* session) {
    std::vector<Asset::MeshPtr>& meshes = asset.meshes;
    const std::size_t meshCount = meshes.size();
    bool anyFaceMaterials = false;
    for (const auto& mesh : meshes) anyFaceMaterials = anyFaceMaterials || !mesh->faceMaterials.empty();
    std::vector<bool> keptUVs;
    const bool uvsPreserved = asset.markTiledUVMeshes(keptUVs, true);
    // Guarantees one bit per mesh, so that the loops below can index it; an added bit reads as not
    // kept.
    keptUVs.resize(meshCount, false);
    if (uvsPreserved) {
        for (const auto& mesh : meshes) {
            if (mesh->numUVSets() > 1) {
                logWarning(2) << "Found meshes containing more than 1 UV set. Only one UV set will be preserved "
                                 "during decimation."
                              << std::endl;
                break;
            }
        }
    }
    bool targetIsFaces = false;
    std::uint64_t countBefore = 0;
    // Resolved before the welding below changes the vertex counts, so percentages and the reported
    // ratio refer to the meshes as they came in.
    params.target = resolveDecimationTarget(asset, target.kind, target.value, targetIsFaces, countBefore);
    params.targetKind = targetIsFaces ? 1 : 0;
    params.intermediateTargets = nullptr;
    params.intermediateTargetCount = 0;

    const bool preserveNormals = boolSetting(BoolSettingId::DecimationPreserveNormals);
    // Merged meshes go through the run as one, so that borders they share can stay together; this
    // needs their positions in one common space, hence the identity transforms. Several meshes
    // that are not merged are run as parts, and a single mesh is neither.
    const bool merged = meshCount >= 2 && boolSetting(BoolSettingId::DecimationPreserveCommonMeshBorders) &&
                        asset.hasIdentityTransforms();
    const bool partsMode = meshCount >= 2 && !merged;
    const bool materialBorders =
        boolSetting(BoolSettingId::DecimationPreserveMaterialBorders) || (uvsPreserved && anyFaceMaterials);
    // In a merged run the labels also carry the mesh number, so keeping label borders keeps the
    // meshes apart.
    params.preserveMaterialBorders = merged || materialBorders;

    std::vector<bool> hadFaceMaterials(meshCount), converted(meshCount, false);
    std::vector<SkinRecord> skins(meshCount);
    for (std::size_t i = 0; i < meshCount; ++i) {
        Mesh& mesh = *meshes[i];
        hadFaceMaterials[i] = !mesh.faceMaterials.empty();
        const std::size_t n = mesh.vertexCount();
        // A skin is recorded only with exactly four joints and weights per vertex. The copy has to
        // be made before the clearing and welding below, which can change the vertices.
        if (mesh.jointIndices.size() == 4 * n && mesh.jointWeights.size() == 4 * n && n > 0) {
            skins[i].positions = mesh.positions->vec();
            skins[i].joints = mesh.jointIndices.vec();
            skins[i].weights = mesh.jointWeights.vec();
        }
        mesh.clearAttributes(false, !preserveNormals, !keptUVs[i], false);
        mesh.polygonIds.clear();
        // The run takes one index per corner for positions, normals and UVs together, so equal
        // positions are welded and the index sets then unified. A seam corner with two UVs thereby
        // becomes two vertices at one position, which the flag marks for welding again at the end.
        if (preserveNormals || keptUVs[i] || materialBorders) {
            tsn::weldVertices(*mesh.positions, mesh.indices);
            mesh.unifyIndices(preserveNormals, keptUVs[i], false, false);
            converted[i] = true;
        }
    }

    std::vector<double> scales;
    asset.representativeInstanceScales(scales);
    // The scale multiplies positions before the run and divides them after it, so that meshes are
    // measured as they are shown: 1.5 at scale 2 goes in as 3 and comes back as 1.5. Zero or a
    // non-finite value could not be divided out again.
    for (double& s : scales)
        if (!(s != 0.0) || !std::isfinite(s)) s = 1.0; // a mesh no node shows keeps its units
    tsn::UIntVector indices, faceLabels, indexEnds, positionEnds, uvEnds, normalEnds;
    tsn::DoubleVector positions, uvs, normals;
    const bool buildLabels = params.preserveMaterialBorders || anyFaceMaterials;
    // The joined arrays at their final lengths, so that they are filled without regrowing.
    std::size_t allCorners = 0, allVertices = 0;
    for (const auto& mesh : meshes) {
        allCorners += mesh->indices.size();
        allVertices += mesh->vertexCount();
    }
    // Released before the hand-over (which empties the mesh's indices) and
    // restored after the arrays came back.
    RepeatedIndexRelease released(meshes);
    Mesh* handed = nullptr;
    // The arrays can only be moved when nothing has to be changed in them, so the scale must be 1.
    // Positions held by another owner as well must not be emptied under it, hence the use count.
    if (meshCount == 1 && !session && scales[0] == 1.0 && meshes[0]->positions && meshes[0]->positions.use_count() == 1) {
        Mesh& mesh = *meshes[0];
        const std::size_t n = mesh.vertexCount();
        const tsn::DoubleVector* set = uvsPreserved && mesh.numUVSets() > 0 ? mesh.getUVSet(0) : nullptr;
        // UVs or normals that are wanted but do not match the vertex count need the zero filling
        // of the joining loop, which a handed mesh skips.
        const bool uvsAsThey = !uvsPreserved || (set && set->size() == 2 * n);
        const bool normalsAsThey = !preserveNormals || (mesh.normals.size() >= 3 && mesh.normals.size() == 3 * n);
        if (uvsAsThey && normalsAsThey) handed = &mesh;
    }
    // Declared after the index release and therefore destroyed before it: the mesh has its indices
    // back by the time the released sets are copied from them.
    SingleMeshHandOver handOver(handed, indices, positions, handed && uvsPreserved ? &uvs : nullptr,
                                handed && preserveNormals ? &normals : nullptr);
    if (!handed) {
        indices.reserve(allCorners);
        positions.reserve(3 * allVertices);
        if (uvsPreserved) uvs.reserve(2 * allVertices);
        if (preserveNormals) normals.reserve(3 * allVertices);
    }
    if (buildLabels) faceLabels.reserve(allCorners / 3);
    for (std::size_t i = 0; i < meshCount; ++i) {
        const Mesh& mesh = *meshes[i];
        const std::size_t n = mesh.vertexCount();
        if (!handed) {
            // The number of vertices joined so far, read before this mesh's positions are added.
            // After a first mesh of 100 vertices, index 0 of the second becomes 100.
            const std::uint32_t base = std::uint32_t(positions.size() / 3);
            appendEach(indices, mesh.indices.vec(), [base](std::uint32_t v) { return v + base; });
            const double s = scales[i];
            appendEach(positions, mesh.positions->vec(), [s](double p) { return s != 1.0 ? p * s : p; });
            if (uvsPreserved) {
                const tsn::DoubleVector* set = mesh.numUVSets() > 0 ? mesh.getUVSet(0) : nullptr;
                // A mesh without matching UVs still takes two zeros per vertex, and below three
                // for missing normals. Without the filling, the values of later meshes would slide
                // onto the wrong vertices.
                if (set && set->size() == 2 * n) uvs.append(*set);
                else uvs.resize(uvs.size() + 2 * n, 0.0);
            }
            if (preserveNormals) {
                if (mesh.normals.size() >= 3 && mesh.normals.size() == 3 * n) normals.append(mesh.normals);
                else normals.resize(normals.size() + 3 * n, 0.0);
            }
        }
        if (buildLabels) {
            // A label holds the material in its low 16 bits and, in a merged run, the mesh number
            // above them: mesh 2 with material 5 gives 131072 + 5 = 131077.
            const std::uint32_t meshBits = merged ? std::uint32_t(i) << 16 : 0u;
            // A handed mesh has empty indices at this point, so its faces are counted in the
            // joined array.
            const std::size_t faces = (handed ? indices.size() : mesh.indices.size()) / 3;
            for (std::size_t t = 0; t < faces; ++t) {
                std::uint32_t key = 0;
                if (materialBorders) {
                    if (!mesh.faceMaterials.empty()) key = t < mesh.faceMaterials.size() ? mesh.faceMaterials[t] : 0;
                    else key = mesh.materialIndex < 0 ? 0u : std::uint32_t(mesh.materialIndex);
                }
                faceLabels.push_back(meshBits | (key & 0xFFFFu));
            }
        }
        if (partsMode) {
            // The ends are running totals of array values, not of vertices: meshes of 100 and 50
            // vertices give position ends 300 and 450.
            indexEnds.push_back(std::uint32_t(indices.size()));
            positionEnds.push_back(std::uint32_t(positions.size()));
            uvEnds.push_back(std::uint32_t(uvs.size()));
            normalEnds.push_back(std::uint32_t(normals.size()));
        }
    }

    // How often each mesh is drawn, so that a run keeping the surface keeps
    // it as drawn (the wheels of a car that two nodes show weigh twice).
    std::vector<double> drawn;
    if (partsMode && params.keepSurface) {
        drawn.assign(meshCount, 0.0);
        countMeshInstances(asset.root, drawn);
        // A mesh that no node shows still weighs 1, so its surface counts in the run.
        for (double& d : drawn) d = std::max(d, 1.0);
        // The parameters keep only a pointer, which is why the vector is declared outside this
        // block and lives until the run is over.
        params.partWeights = &drawn;
    }

    ListenerProgress progress(listener);
    // The range goes from the count before down to the target, matching the counts that
    // ListenerProgress reports.
    if (listener) listener->setRange(double(countBefore), double(params.target));
    tsn::Status status;
    tsn::DoubleVector* uvArg = uvsPreserved ? &uvs : nullptr;
    tsn::DoubleVector* normalArg = preserveNormals ? &normals : nullptr;
    tsn::UIntVector* labelArg = faceLabels.empty() ? nullptr : &faceLabels;
    if (session) {
        status = session->decimate(positions, indices, uvArg, normalArg, partsMode ? &indexEnds : nullptr,
                                   partsMode ? &positionEnds : nullptr, partsMode && uvArg ? &uvEnds : nullptr,
                                   partsMode && normalArg ? &normalEnds : nullptr, params, labelArg,
                                   listener ? &progress : nullptr, metrics);
    } else if (partsMode) {
        tsn::decimateMeshParts(status, indices, positions, uvArg, normalArg, indexEnds, positionEnds,
                               uvArg ? &uvEnds : nullptr, normalArg ? &normalEnds : nullptr, params, nullptr, labelArg,
                               listener ? &progress : nullptr, metrics);
    } else {
        tsn::decimateMesh(status, indices, positions, uvArg, normalArg, params, nullptr, labelArg,
                          listener ? &progress : nullptr, metrics);
    }
    // Returning here lets both guards put the mesh's arrays back. Past this point the joined
    // arrays hold the result, and the guards must be told to leave them alone.
    if (!status.ok()) return status;
    handOver.keep();
    released.keep();

    if (!partsMode && !merged) {
        // One end per array lets the single mesh go through the same writing loop as the others.
        indexEnds.assign(1, std::uint32_t(indices.size()));
        positionEnds.assign(1, std::uint32_t(positions.size()));
        uvEnds.assign(1, std::uint32_t(uvs.size()));
        normalEnds.assign(1, std::uint32_t(normals.size()));
    } else if (merged) {
        // A merged run gives no ends, so they are found from the mesh numbers in the labels. This
        // relies on faces and vertices still lying in mesh order.
        indexEnds.clear(), positionEnds.clear(), uvEnds.clear(), normalEnds.clear();
        auto append = [&](std::size_t count, std::uint32_t corner, std::uint64_t vertexEnd) {
            for (std::size_t k = 0; k < count; ++k) {
                indexEnds.push_back(corner);
                positionEnds.push_back(std::uint32_t(3 * vertexEnd));
                uvEnds.push_back(uvsPreserved ? std::uint32_t(2 * vertexEnd) : 0u);
                normalEnds.push_back(preserveNormals ? std::uint32_t(3 * vertexEnd) : 0u);
            }
        };
        const std::size_t faces = indices.size() / 3;
        std::uint32_t current = faces && faceLabels.size() == faces ? faceLabels[0] >> 16 : 0;
        // If the first face belongs to a later mesh, the meshes before it have no faces left and
        // end at 0.
        if (current > 0) append(current, 0, 0);
        std::uint64_t largest = 0;
        bool any = false;
        for (std::size_t t = 0; t < faces && faceLabels.size() == faces; ++t) {
            const std::uint32_t m = faceLabels[t] >> 16;
            if (m > current) {
                // Closes the current mesh and any skipped ones, before this face's own corners are
                // counted. If mesh 2 follows mesh 0 at face 10 and the largest vertex so far is 7,
                // meshes 0 and 1 both end at corner 30 and position value 24, which leaves mesh 1
                // empty.
                append(m - current, std::uint32_t(3 * t), any ? largest + 1 : 0);
                current = m;
            }
            for (int k = 0; k < 3; ++k) {
                largest = any ? std::max<std::uint64_t>(largest, indices[3 * t + k]) : indices[3 * t + k];
                any = true;
            }
        }
        // The last mesh with faces, and any empty ones after it, end where the arrays end.
        while (indexEnds.size() < meshCount) {
            indexEnds.push_back(std::uint32_t(indices.size()));
            positionEnds.push_back(std::uint32_t(positions.size()));
            uvEnds.push_back(std::uint32_t(uvs.size()));
            normalEnds.push_back(std::uint32_t(normals.size()));
        }
        // Takes the mesh number off again, leaving the material.
        for (std::uint32_t& label : faceLabels) label &= 0xFFFFu;
    }

    const double achieved = double(params.resultCount);
    result.count = achieved;
    result.ratio = countBefore ? achieved / double(countBefore) : 1.0;
    // The tolerance is a factor on the target: with 1.1, a target of 1000 counts as reached up to
    // 1100. The flag is only ever cleared here, never set.
    if (achieved > double(params.target) * target.tolerance) result.reached = false;
    result.normalsPreserved = preserveNormals;
    result.materialsLost = anyFaceMaterials && faceLabels.empty();

    const bool single = !partsMode && !merged;
    for (std::size_t i = 0; i < meshCount; ++i) {
        Mesh& mesh = *meshes[i];
        const std::size_t k = single ? 0 : i;
        if (single && i > 0) { // one mesh only reaches here
            break;
        }
        // Each mesh owns the values from the previous mesh's end up to its own; equal ends make it
        // empty.
        const std::uint32_t ci0 = k ? indexEnds[k - 1] : 0, ci1 = indexEnds[k];
        const std::uint32_t pi0 = k ? positionEnds[k - 1] : 0, pi1 = positionEnds[k];
        const std::uint32_t ui0 = k ? uvEnds[k - 1] : 0, ui1 = uvEnds[k];
        const std::uint32_t ni0 = k ? normalEnds[k - 1] : 0, ni1 = normalEnds[k];
        // Each array reserved at its length first: a mesh handed to the run
        // comes back with none.
        mesh.indices.clear();
        mesh.indices.reserve(ci1 - ci0);
        // Makes joined vertex numbers local again: with pi0 at 300 the mesh starts at vertex 100,
        // and index 105 becomes 5.
        for (std::uint32_t c = ci0; c < ci1; ++c) mesh.indices.push_back(indices[c] - pi0 / 3);
        const double s = scales[i];
        mesh.positions->clear();
        mesh.positions->reserve(pi1 - pi0);
        for (std::uint32_t p = pi0; p < pi1; ++p) mesh.positions->push_back(s != 1.0 ? positions[p] / s : positions[p]);
        if (!keptUVs[i]) {
            mesh.uvSets.clear();
            mesh.uvIndexSets.clear();
        } else {
            // Only set 0 went through the run. Further sets still describe the old corners, so
            // they are cut off below.
            tsn::DoubleVector& set = mesh.getOrCreateUVSet(0);
            set.clear();
            set.reserve(ui1 - ui0);
            for (std::uint32_t u = ui0; u < ui1; ++u) set.push_back(uvs[u]);
            tsn::UIntVector& uvIndices = mesh.getOrCreateUVIndices(0);
            uvIndices.clear();
            uvIndices.reserve(ci1 - ci0);
            for (std::uint32_t c = ci0; c < ci1; ++c) uvIndices.push_back(indices[c] - ui0 / 2);
            mesh.truncateUVSets(1);
        }
        if (!preserveNormals) {
            mesh.normals.clear();
            mesh.normalIndices.clear();
        } else {
            mesh.normals.clear();
            mesh.normals.reserve(ni1 - ni0);
            for (std::uint32_t v = ni0; v < ni1; ++v) mesh.normals.push_back(normals[v]);
            mesh.normalIndices.clear();
            mesh.normalIndices.reserve(ci1 - ci0);
            for (std::uint32_t c = ci0; c < ci1; ++c) mesh.normalIndices.push_back(indices[c] - ni0 / 3);
        }
        // One label per face gives the materials back. Where material borders were not kept or no
        // labels came back, the whole mesh takes the default material instead.
        if (hadFaceMaterials[i]) {
            mesh.faceMaterials.clear();
            if (materialBorders && !faceLabels.empty()) {
                for (std::uint32_t c = ci0; c < ci1; c += 3) mesh.faceMaterials.push_back(faceLabels[c / 3] & 0xFFFFu);
            } else {
                mesh.materialIndex = asset.getDefaultMaterialIndex();
            }
        }
    }
    for (std::size_t i = 0; i < meshCount; ++i) {
        Mesh& mesh = *meshes[i];
        // Joins the positions split for seams; UVs and normals have index sets of their own by now
        // and stay split. It has to precede the skin transfer, which sizes its arrays by the final
        // vertex count.
        if (converted[i]) tsn::weldVertices(*mesh.positions, mesh.indices);
        if (!skins[i].positions.empty()) transferSkin(skins[i], mesh);
        else if (!mesh.jointIndices.empty() || !mesh.jointWeights.empty()) {
            // Joints or weights that were not recorded belong to vertices that no longer exist.
            mesh.jointIndices.clear();
            mesh.jointWeights.clear();
        }
    }
    // Materials are reset only if the caller allows it, and then when neither label borders nor
    // UVs were asked to be kept, or when the face materials were lost.
    if (target.allowMaterialReset &&
        ((!params.preserveMaterialBorders && !boolSetting(BoolSettingId::DecimationPreserveUVs)) ||
         result.materialsLost)) {
        asset.resetMaterials();
    }
    return status;
}

} // namespace tsnx
