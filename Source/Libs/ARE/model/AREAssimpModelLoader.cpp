/*
 * Loads a model in stages: the path's extension and the file's content are checked first, Assimp
 * then parses the file without post-processing, the parsed faces are checked, and after that the
 * post-processing steps run and the scene is converted to engine meshes. A problem found at one of
 * these stages ends the load with CouldNotLoadModel. The scene belongs to the local importer, so
 * the conversion has to finish before load returns. The Assimp mutex is taken before the importer
 * is created and released after it is destroyed, so conversion and texture loading run under it
 * too.
 */
#include "ARE/model/AREAssimpModelLoader.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "ARE/AREException.h"
#include "ARE/AREShapeValidation.h"
#include "ARE/model/AREAssimpIOBridge.h"
#include "ARE/model/AREAssimpSceneConversion.h"
#include "ARE/model/AREImportPrecheck.h"
#include "ARE/model/AREImporterAllowList.h"

namespace ARE {

namespace {

// Triangulation turns polygons with more than three corners into triangles; without it convertMesh
// would drop them, since it keeps just faces with two or three indices.
constexpr unsigned basePostProcessing =
    aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_OptimizeMeshes | aiProcess_OptimizeGraph;

unsigned postProcessingFor(LoadFlags flags) {
  unsigned steps = basePostProcessing;
  if (hasFlag(flags, LoadFlags::GenerateNormals)) steps |= aiProcess_GenNormals;
  if (hasFlag(flags, LoadFlags::FixInfacingNormals)) steps |= aiProcess_FixInfacingNormals;
  return steps;
}

/// Pops the model's directory when the conversion ends, also by an exception.
class DirectoryScope {
 public:
  // Texture names are joined to the IO system's current directory, so the model's directory has to
  // be current while materials are converted. If the push throws, the destructor does not run and
  // nothing is popped.
  DirectoryScope(IOSystem& io, const std::string& directory) : io_(io) { io_.pushDirectory(directory); }
  ~DirectoryScope() { io_.popDirectory(); }
  DirectoryScope(const DirectoryScope&) = delete;
  DirectoryScope& operator=(const DirectoryScope&) = delete;

 private:
  IOSystem& io_;
};

/// A failed read, or one during which the IO system threw, ends the load.
void checkRead(const aiScene* scene, const KeptError& kept, const std::string& path, Assimp::Importer& importer) {
  // The kept exception is tested first, because Assimp may still return a scene, or just a general
  // message, after the IO system threw.
  if (kept.error) throw CouldNotLoadModel(path, kept.text);
  if (!scene) throw CouldNotLoadModel(path, importer.GetErrorString());
}

// Returns the first problem found, or nullopt. Null meshes and meshes without faces pass. With 4
// vertices the indices 0 to 3 are accepted, and a 4 gives "index 4 out of range for 4 vertices".
std::optional<std::string> findImportedFaceProblem(const aiScene& scene) {
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    const aiMesh* mesh = scene.mMeshes[m];
    if (!mesh || mesh->mNumFaces == 0) continue;
    if (!mesh->mFaces) return "mesh " + std::to_string(m) + " has no face array";
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices == 0 || !face.mIndices) {
        return "face " + std::to_string(f) + " of mesh " + std::to_string(m) + " has no indices";
      }
      for (unsigned i = 0; i < face.mNumIndices; ++i) {
        if (face.mIndices[i] >= mesh->mNumVertices) {
          return "index " + std::to_string(face.mIndices[i]) + " out of range for " +
                 std::to_string(mesh->mNumVertices) + " vertices";
        }
      }
    }
  }
  return std::nullopt;
}

// Keeps `appearances` and `shapes` parallel to the scene's material and mesh arrays: a null
// material gets a default appearance and a null mesh a null shape, so flattenNode can use Assimp's
// indices unchanged.
Model convertScene(const aiScene& scene, IOSystem& io) {
  Model model;
  std::vector<std::shared_ptr<Appearance>> appearances;
  if (scene.mMaterials) {
    appearances.reserve(scene.mNumMaterials);
    for (unsigned i = 0; i < scene.mNumMaterials; ++i) {
      const aiMaterial* material = scene.mMaterials[i];
      appearances.push_back(material ? convertMaterial(scene, *material, io) : std::make_shared<Appearance>());
    }
  }
  std::vector<std::shared_ptr<Shape>> shapes;
  shapes.reserve(scene.mNumMeshes);
  for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
    shapes.push_back(scene.mMeshes[i] ? convertMesh(*scene.mMeshes[i]) : nullptr);
  }
  std::vector<std::shared_ptr<Mesh>> meshes;
  if (scene.mRootNode) flattenNode(meshes, Eigen::Affine3f::Identity(), *scene.mRootNode, scene, appearances, shapes);
  for (std::shared_ptr<Mesh>& mesh : meshes) model.addChild(std::move(mesh));
  return model;
}

}  // namespace

AssimpModelLoader::AssimpModelLoader(std::shared_ptr<IOSystem> io) : io_(std::move(io)) {}

Model AssimpModelLoader::load(const std::string& path, LoadFlags flags) {
  const std::optional<std::set<std::string>> allowed = getAllowedModelFileTypes();
  if (std::optional<std::string> refusal = findDisallowedModelFileType(path, allowed)) {
    throw CouldNotLoadModel(path, *refusal);
  }
  if (std::optional<std::string> problem = findImportPrecheckProblem(*io_, path)) {
    throw CouldNotLoadModel(path, *problem);
  }
  auto kept = std::make_shared<KeptError>();
  const std::lock_guard<std::mutex> assimpLock(assimpMutex());
  Assimp::Importer importer;
  // The importer takes ownership of the bridge in SetIOHandler and deletes it with itself; the raw
  // pointer is kept for checkMaterialLibraries below.
  auto* bridge = new AssimpIOSystemWrapper(io_, kept);
  importer.SetIOHandler(bridge);
  if (allowed) restrictImporters(importer, *allowed);
  bridge->checkMaterialLibraries(&importer, path);

  const aiScene* scene = importer.ReadFile(path, 0);
  checkRead(scene, *kept, path, importer);
  // A file that parses but holds no meshes gives an empty model, not an error.
  if (!scene->mMeshes || scene->mNumMeshes == 0) return Model();

  // Some importers (PLY) give faces without indices, or indices beyond the
  // vertices, from malformed files; the post-processing steps would read out
  // of range, and this Assimp build's triangulation aborts the process on them.
  if (std::optional<std::string> problem = findImportedFaceProblem(*scene)) throw CouldNotLoadModel(path, *problem);
  // ApplyPostProcessing returns null when a step fails, so the pointer is taken anew and checked
  // again.
  scene = importer.ApplyPostProcessing(postProcessingFor(flags));
  checkRead(scene, *kept, path, importer);

  Model model;
  {
    DirectoryScope directory(*io_, io_->getDirectory(path));
    model = convertScene(*scene, *io_);
  }
  if (std::optional<std::string> problem = findModelProblem(model)) throw CouldNotLoadModel(path, *problem);
  return model;
}

}  // namespace ARE
