// The FBX import entry: opens the file through the FBX layer, prepares the
// scene (Y up, centimetres, sampled animations, triangles), converts it into
// the asset and finishes with bump-texture and material clean-up and the
// scale to metres.
#include "fbx/FbxFormat.h"
#include "fbx/FbxImportState.h"
#include "settings/Logging.h"

#include <memory>

namespace tsnx {
namespace {

// Keeps the trailing slash so that a relative texture name can be appended directly:
// "models/car.fbx" gives "models/", "/car.fbx" gives "/", and a bare "car.fbx" gives an empty
// string, which leaves texture names relative to the working directory.
std::string baseDirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    std::string directory = path.substr(0, slash);
    // gcc 12 false positive: -Wrestrict in the inlined copy of a literal into a std::string.
    #pragma GCC diagnostic push
    #if !defined(__clang__)
    #pragma GCC diagnostic ignored "-Wrestrict"
    #endif
    if (!directory.empty()) directory += "/";
    else directory = "/";
    #pragma GCC diagnostic pop
    return directory;
}

// Frees every object of the layer when the import returns, whichever way.
struct ManagerGuard {
    fbxkit::FbxManager* manager;
    ~ManagerGuard() {
        if (manager) manager->Destroy();
    }
    // Clears the pointer after destroying, so that the destructor does not destroy the manager a
    // second time.
    void destroy() {
        if (manager) manager->Destroy();
        manager = nullptr;
    }
};

void logLayerWarnings(fbxkit::FbxScene* scene) {
    for (const std::string& warning : scene->takeWarnings()) logWarning(2) << warning << std::endl;
}

// An invalid property yields an empty string, so the application name and version stay empty when
// the file does not give them.
std::string readString(const fbxkit::FbxProperty& property) {
    std::string value;
    if (property.IsValid()) property.Get(value);
    return value;
}

} // namespace

// Once the importer exists, each exit destroys it; the scene and the manager belong to the caller.
// A failed integrity check is only logged, so the result tells whether the file was read, not
// whether its scene passed the check.
bool openFbxScene(fbxkit::FbxManager* manager, fbxkit::FbxScene* scene, FbxImportContext& context, const char* path,
                  bool validate) {
    fbxkit::FbxImporter* importer = fbxkit::FbxImporter::Create(manager, "");
    if (!importer) {
        logError(1) << "Failed to create FBX SDK importer." << std::endl;
        return false;
    }
    if (!importer->Initialize(path, -1, manager->GetIOSettings())) {
        logError(1) << "FBX SDK import failed: '" << importer->GetStatus().GetErrorString() << "'." << std::endl;
        importer->Destroy();
        return false;
    }
    if (!importer->IsFBX()) {
        logError(1) << "FBX SDK import failed: file is not an FBX file." << std::endl;
        importer->Destroy();
        return false;
    }
    int sdkMajor, sdkMinor, sdkRevision;
    fbxkit::FbxManager::GetFileFormatVersion(sdkMajor, sdkMinor, sdkRevision);
    int major, minor, revision;
    importer->GetFileVersion(major, minor, revision);
    context.fileVersion[0] = major;
    context.fileVersion[1] = minor;
    context.fileVersion[2] = revision;
    logInfo(3) << "File FBX version is " << major << "." << minor << "." << revision << " (SDK: " << sdkMajor << "."
               << sdkMinor << "." << sdkRevision << ")." << std::endl;
    if (!importer->Import(scene)) {
        logError(1) << "FBX SDK import failed: '" << importer->GetStatus().GetErrorString() << "'." << std::endl;
        importer->Destroy();
        return false;
    }
    logLayerWarnings(scene);
    // The application name and version matter later: convertMaxPhysicalMaterial uses them to
    // decide whether an inverted roughness value has to be flipped.
    if (fbxkit::FbxDocumentInfo* info = scene->GetDocumentInfo()) {
        const fbxkit::FbxProperty lastSaved = info->FindProperty("LastSaved", false);
        if (lastSaved.IsValid()) {
            context.applicationName = readString(lastSaved.Find("ApplicationName", false));
            context.applicationVersion = readString(lastSaved.Find("ApplicationVersion", false));
        }
    }
    if (validate) {
        fbxkit::FbxStatus status;
        std::vector<std::string> details;
        fbxkit::FbxSceneCheckUtility check(scene, &status, &details);
        if (!check.Validate(30)) {
            logWarning(2) << "FBX SDK scene integrity check failed." << std::endl;
            for (std::size_t i = 0; i < details.size(); ++i)
                logInfo(3) << "Detail #" << (i + 1) << ": " << details[i] << std::endl;
        }
    }
    importer->Destroy();
    return true;
}

bool importFBX(const std::string& path, Asset& asset) {
    const std::string baseDirectory = baseDirectoryOf(path);
    ManagerGuard guard{fbxkit::FbxManager::Create()};
    fbxkit::FbxManager* manager = guard.manager;
    if (!manager) {
        logError(1) << "Failed to initialize FBX SDK." << std::endl;
        return false;
    }
    manager->SetIOSettings(fbxkit::FbxIOSettings::Create(manager, "IOSRoot"));
    fbxkit::FbxScene* scene = fbxkit::FbxScene::Create(manager, "scene");
    if (!scene) {
        logError(1) << "Failed to create FBX SDK scene." << std::endl;
        return false;
    }
    FbxImportContext context;
    // The asset has not been touched at this point, so a file that cannot be opened leaves it as
    // it was.
    if (!openFbxScene(manager, scene, context, path.c_str(), true)) return false;

    // Axes and unit are converted before anything is taken from the scene, so that animations,
    // node transforms and control points all come out in the same space.
    fbxkit::FbxAxisSystem().ConvertScene(scene);
    const fbxkit::FbxSystemUnit& unit = scene->GetGlobalSettings().GetSystemUnit();
    if (unit != fbxkit::FbxSystemUnit::cm)
        fbxkit::FbxSystemUnit::cm.ConvertScene(scene, fbxkit::FbxSystemUnit::DefaultConversionOptions);
    // The factor is 0.01. It is applied once, to the finished asset, so everything in between
    // works in centimetres.
    const double toMetres = fbxkit::FbxSystemUnit::m.GetConversionFactorFrom(fbxkit::FbxSystemUnit::cm);

    // Must run before the node walk, which looks up the animation layers and the node channels in
    // the context and writes each surviving node's id into its channels. buildFbxAnimations
    // follows the walk because it needs those targets.
    collectFbxAnimations(scene, context);
    logLayerWarnings(scene);
    fbxkit::FbxGeometryConverter converter(manager);
    // convertFbxNode passes over a mesh that is not all triangles, so this has to come before
    // convertFbxScene.
    converter.Triangulate(scene, true, false);
    convertFbxScene(scene, context, asset, baseDirectory);
    logLayerWarnings(scene);
    buildFbxAnimations(context, asset);
    // The context still holds raw pointers to nodes and layers of the scene; they must not be
    // followed after this.
    guard.destroy();

    // The material conversion puts a bump map into the normal slot without looking at its pixels,
    // so greyscale images are taken out here.
    for (const Asset::MaterialPtr& material : asset.materials)
        if (material && material->removeGreyscaleNormalMaps())
            logWarning(2) << "Ignoring unsupported bump texture in material '" << material->name << "'." << std::endl;
    // Materials are added as nodes list them, whether or not a face uses them, and an untextured
    // copy can leave its source without a user.
    asset.removeUnreferencedMaterials(false);
    asset.scale(toMetres);
    return true;
}

} // namespace tsnx
