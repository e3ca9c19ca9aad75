/*
 * Finds triangles that no viewpoint sees and deletes them, in one of two modes. In the combined
 * mode the opaque meshes with a single instance share one ray scene, and one mask is cut back into
 * runs per mesh. In the per-mesh mode each mesh gets a scene of its own and the masks of its
 * instances are merged. Both modes depend on the mask and the triangle sources having the same
 * length and order, since entry k of one describes entry k of the other.
 */
#include "operations/InvisibleGeometryRemoval.h"

#include "asset/Asset.h"
#include "geometry/EmbreeScene.h"
#include "mesh/Mesh.h"
#include "raycast/TriangleVisibility.h"
#include "settings/Logging.h"
#include "settings/Progress.h"
#include "settings/Settings.h"

#include <set>
#include <vector>

namespace tsnx {
namespace {

// Releases the ray scene on every exit path.
struct SceneGuard {
    // Negative means no scene was built, and the destructor then releases nothing.
    std::int32_t handle = -1;
    ~SceneGuard() {
        if (handle >= 0) tsn::releaseScene(std::uint32_t(handle));
    }
};

// Computes the mask of one scene, with the listener when given.
void sceneVisibility(std::int32_t handle, const tsn::ViewSphereParams& params, tsn::UIntVector& mask,
                     ProgressListener* listener) {
    // The range must be set before the computation reports progress and finish comes after it;
    // without a listener a null callback is passed instead.
    ProgressBarUpdateFunc progress(listener);
    if (listener) listener->setRange(0.0, 100.0);
    const std::uint32_t id = std::uint32_t(handle);
    tsn::computeTriangleVisibility(&id, params, mask, listener ? &progress : nullptr);
    if (listener) listener->finish();
}

// Removes the unseen triangles of each mesh named in sources (scene order)
// from the mask; returns the number removed.
std::uint64_t applyMask(Asset& asset, const TriangleSources& sources, const tsn::UIntVector& mask) {
    // Sources of one mesh must be adjacent, because each run of equal mesh indices is handled as a
    // whole. Sources (0,0), (0,1), (2,0) give the runs [0,2) and [2,3). The triangle numbers refer
    // to the mesh before removal, so all marks of a run are collected before removeFaces is
    // called.
    std::uint64_t removed = 0;
    std::size_t i = 0;
    while (i < sources.size() && i < mask.size()) {
        const std::uint32_t m = sources[i].first;
        std::size_t j = i;
        while (j < sources.size() && j < mask.size() && sources[j].first == m) ++j;
        if (m < asset.meshes.size() && asset.meshes[m]) {
            Mesh& mesh = *asset.meshes[m];
            tsn::UIntVector keep;
            // Every triangle starts as kept, so one that the sources do not mention survives.
            for (std::size_t t = 0; t < mesh.triangleCount(); ++t) keep.push_back(1u);
            bool any = false;
            for (std::size_t k = i; k < j; ++k) {
                const std::uint32_t t = sources[k].second;
                if (t < keep.size() && mask[k] == 0) {
                    keep[t] = 0u;
                    any = true;
                }
            }
            if (any) removed += mesh.removeFaces(keep);
        }
        i = j;
    }
    return removed;
}

} // namespace

int visibilityQualityLevel() {
    const StringSetting* setting = getStringSetting(StringSettingId::VisibilityQuality);
    const std::string& value = setting->value;
    if (value == "default") return 1;
    if (value == "fast") return 0;
    if (value == "thorough") return 2;
    if (value == "extreme") return 3;
    logWarning(2) << "Unknown setting for " << setting->name << " ('" << value << "'). Using default setting."
                  << std::endl;
    return 1;
}

tsn::ViewSphereParams visibilityParams(int level) {
    // Azimuth and elevation steps per level. Their products are 128, 512, 4608 and 64800, so the
    // last level has about 14 times the combinations of the one before it.
    static const std::uint32_t kSteps[4][2] = {{16, 8}, {32, 16}, {96, 48}, {360, 180}};
    // A level outside 0 to 3, such as -1 or 4, is treated as 1, which keeps the table index in
    // range.
    const int l = level < 0 || level > 3 ? 1 : level;
    tsn::ViewSphereParams params;
    params.azimuthSteps = kSteps[l][0];
    params.elevationSteps = kSteps[l][1];
    const IntSetting* width = getIntSetting(IntSettingId::RenderingImageWidth);
    const IntSetting* height = getIntSetting(IntSettingId::RenderingImageHeight);
    // A size below the setting's minimum becomes 2048, not the minimum itself.
    params.imageWidth = std::uint32_t(width->value < width->minValue ? 2048 : width->value);
    params.imageHeight = std::uint32_t(height->value < height->minValue ? 2048 : height->value);
    // Any value other than "none" turns spreading on.
    params.diffuse = getStringSetting(StringSettingId::RenderingVisibilityDiffusion)->value != "none";
    params.useViews = true;
    return params;
}

tsn::Status removeInvisibleGeometry(Asset& asset, int level, tsn::Metrics* metrics, ProgressListener* listener) {
    // This return comes before the metric is written, so "removedTriangles" is not set for an
    // animated asset.
    if (asset.hasAnimations()) {
        logWarning(2) << "Skipping removal of invisible geometry since the asset contains animations." << std::endl;
        return tsn::Status();
    }
    const tsn::ViewSphereParams params = visibilityParams(level);
    std::uint64_t total = 0;
    if (!getBoolSetting(BoolSettingId::VisibilityPerMesh)->value) {
        std::set<std::int32_t> selection;
        for (std::size_t m = 0; m < asset.meshes.size(); ++m) {
            if (!asset.meshes[m] || asset.meshes[m]->triangleCount() == 0) continue;
            // applyMask deletes a triangle on a single zero entry, so a mesh placed twice cannot
            // take part: a triangle hidden in one place may show in the other. Meshes that are not
            // opaque are left out of the selection as well, and so lose no triangles in this mode.
            if (asset.countInstances(std::int32_t(m)) != 1 || !asset.isMeshOpaque(*asset.meshes[m])) continue;
            selection.insert(std::int32_t(m));
        }
        if (!selection.empty()) {
            TriangleSources sources;
            SceneGuard scene;
            scene.handle = asset.buildRayScene(selection, &sources);
            logInfo(3) << "Computing triangle visibility for mesh 1/1." << std::endl;
            tsn::UIntVector mask;
            if (scene.handle >= 0) sceneVisibility(scene.handle, params, mask, listener);
            // A mask that does not cover the scene (a failed service) removes nothing.
            const std::uint64_t removed = mask.size() == sources.size() ? applyMask(asset, sources, mask) : 0;
            logInfo(3) << "Removed " << removed << " invisible triangles from all opaque meshes combined."
                       << std::endl;
            total += removed;
        }
    } else {
        // Each mesh alone; a triangle stays when any of the mesh's instances shows it.
        const std::size_t n = asset.meshes.size();
        for (std::size_t m = 0; m < n; ++m) {
            logInfo(3) << "Computing triangle visibility for mesh " << (m + 1) << "/" << n << "." << std::endl;
            if (!asset.meshes[m] || asset.meshes[m]->triangleCount() == 0) continue;
            TriangleSources sources;
            // Declared inside the loop so that each scene is released before the next mesh builds
            // its own, also when the iteration is left early.
            SceneGuard scene;
            scene.handle = asset.buildRayScene({std::int32_t(m)}, &sources);
            tsn::UIntVector mask;
            if (scene.handle >= 0) sceneVisibility(scene.handle, params, mask, listener);
            if (mask.size() != sources.size()) continue;
            Mesh& mesh = *asset.meshes[m];
            tsn::UIntVector keep;
            for (std::size_t t = 0; t < mesh.triangleCount(); ++t) keep.push_back(0u);
            // Here the marks start at 0 and any visible entry sets them to 1, the reverse of
            // applyMask. For two instances of a two-triangle mesh, sources with triangles 0, 1, 0,
            // 1 and mask 0, 1, 0, 0 give keep {0, 1}: triangle 1 stays because the first instance
            // shows it.
            for (std::size_t k = 0; k < sources.size(); ++k) {
                if (sources[k].second < keep.size() && mask[k] != 0) keep[sources[k].second] = 1u;
            }
            bool any = false;
            // The mesh is only rebuilt when at least one triangle is to go.
            for (std::uint32_t v : keep) any = any || v == 0;
            if (any) total += mesh.removeFaces(keep);
        }
    }
    logInfo(3) << "Removed " << total << " triangles from all meshes combined." << std::endl;
    if (metrics) tsn::Metrics::setCount(*metrics, "removedTriangles", total);
    return tsn::Status();
}

} // namespace tsnx
