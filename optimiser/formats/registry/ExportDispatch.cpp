// The preparation of an asset around its writer: centring, the output
// directory, temporary triangulation and the base path. Everything the
// dispatch changes is put back when it returns, also when the writer throws.
#include "registry/FileFormatRegistry.h"
#include "registry/TemporaryTriangulation.h"
#include "settings/FileHelpers.h"
#include "settings/Logging.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <filesystem>
#include <map>
#include <system_error>

namespace tsnx {
namespace {

// Holds what the dispatch changed and restores it when it goes out of scope.
class TemporaryChanges {
public:
    explicit TemporaryChanges(Asset& asset) : asset_(asset), savedRoot_(asset.root) {}
    TemporaryChanges(const TemporaryChanges&) = delete;
    TemporaryChanges& operator=(const TemporaryChanges&) = delete;
    ~TemporaryChanges() {
        if (rootChanged_) static_cast<Instance&>(asset_.root) = savedRoot_;
    }

    void centre() {
        BoundingBox box;
        asset_.boundingBox(box);
        const Eigen::Vector3d centre = box.isEmpty() ? Eigen::Vector3d::Zero() : box.center();
        Eigen::Matrix4d matrix = asset_.root.getLocalTransform();
        matrix.block<3, 1>(0, 3) -= centre;
        rootChanged_ = true;
        asset_.root.matrix = matrix;
        asset_.root.transformMode = Instance::MatrixForm;
    }

    void restoreRootNow() {
        if (rootChanged_) static_cast<Instance&>(asset_.root) = savedRoot_;
        rootChanged_ = false;
    }

private:
    Asset& asset_;
    Instance savedRoot_;
    bool rootChanged_ = false;
};

} // namespace

TemporaryTriangulation::~TemporaryTriangulation() {
    for (auto& [m, polygons] : polygons_) {
        Mesh& mesh = *asset_.meshes[m];
        mesh.polygonIds = std::move(polygons);
        mesh.nonTriangular = 1;
    }
}

void TemporaryTriangulation::apply() {
    for (std::size_t m = 0; m < asset_.meshes.size(); ++m) {
        Mesh& mesh = *asset_.meshes[m];
        if (mesh.nonTriangular != 1) continue;
        if (polygons_.empty()) {
            logWarning(2) << "This file format exporter does not support non-triangular meshes. Performing "
                             "temporary triangulation for export."
                          << std::endl;
        }
        polygons_.emplace(m, std::move(mesh.polygonIds));
        mesh.polygonIds = tsn::UIntVector();
        mesh.nonTriangular = 0;
    }
}

tsn::Status exportAsset(IFileFormat& format, Asset& asset, const std::string& directory, const std::string& stem,
                        const std::string& extension, tsn::Metrics* metrics) {
    // Declared first so that it is undone last, after the root transform.
    TemporaryTriangulation triangulation(asset);
    TemporaryChanges changes(asset);
    if (getBoolSetting(BoolSettingId::ExportCenterModel)->value) changes.centre();
    // A file where the folder should be: the writers could open nothing below it.
    std::error_code error;
    const bool blocked = !directory.empty() && tsnio::utils::pathKind(directory) != tsnio::utils::PathKind::Missing &&
                         !std::filesystem::is_directory(directory, error);
    if (blocked || !tsnio::utils::ensureDirectory(directory)) {
        changes.restoreRootNow();
        return tsn::Status(4, "Unable to create directory '" + directory + "'!");
    }
    // OBJ writes polygons itself and the cache file keeps them.
    if (format.formatType != FileFormatType::OBJ && format.formatType != FileFormatType::TSNCache) {
        triangulation.apply();
    }
    const std::string basePath = directory.empty() ? stem : directory + "/" + stem;
    return format.exportFile(asset, directory, basePath, extension, metrics);
}

} // namespace tsnx
