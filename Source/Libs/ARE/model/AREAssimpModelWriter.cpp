/*
 * Builds a temporary Assimp scene from a model and exports it through the engine IO system. The
 * format is looked up from the extension first, so an unsupported path throws before the export
 * starts. Each child with line or triangle indices becomes one Assimp mesh with its own material
 * at the same index, and a single root node refers to them all. The parts are allocated with new
 * because Assimp's destructors free them. After the export the exception kept by the IO bridge
 * takes precedence over Assimp's own result.
 */
#include "ARE/model/AREAssimpModelWriter.h"

#include <cstring>
#include <utility>

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include "ARE/AREException.h"
#include "ARE/ARELog.h"
#include "ARE/model/AREAssimpIOBridge.h"

namespace ARE {

namespace {

const SourceLocation here{"Source/Libs/ARE/source/model/AssimpModelWriter", 0};

// Refused formats: the 3MF exporter writes straight to disk, beside the IO
// system, relative to the working directory; the pbrt exporter crashes on a
// scene without camera, which is what the writer builds.
bool isRefusedFormat(const std::string& id) { return id == "3mf" || id == "pbrt"; }

// Takes what follows the last dot: "a.b.obj" gives "obj" and "a." gives an empty string.
std::string extensionOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(dot + 1);
}

// The returned mesh owns its vertex and face arrays, and its caller has to hand it to a scene.
// Positions are copied in threes: vertex 1 comes from v[3], v[4] and v[5].
aiMesh* makeMesh(const Shape& shape, unsigned materialIndex) {
  auto* mesh = new aiMesh();
  const size_t vertexCount = shape.getVertexCount();
  mesh->mNumVertices = static_cast<unsigned>(vertexCount);
  mesh->mVertices = new aiVector3D[vertexCount];
  const float* v = shape.getVertexData();
  for (size_t i = 0; i < vertexCount; ++i) mesh->mVertices[i] = aiVector3D(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
  mesh->mMaterialIndex = materialIndex;
  const bool lines = shape.hasLineIndices(), triangles = shape.hasTriangleIndices();
  // A shape with both kinds of indices stays one mesh with both type bits set.
  mesh->mPrimitiveTypes = (lines ? unsigned{aiPrimitiveType_LINE} : 0u) | (triangles ? unsigned{aiPrimitiveType_TRIANGLE} : 0u);

  // Two indices make a line and three a triangle: 4 line indices and 6 triangle indices give 2 + 2
  // = 4 faces, lines first. The divisions round down, so indices left over at the end form no
  // face.
  const size_t lineFaces = shape.getLineIndexCount() / 2, triangleFaces = shape.getTriangleIndexCount() / 3;
  mesh->mNumFaces = static_cast<unsigned>(lineFaces + triangleFaces);
  mesh->mFaces = new aiFace[lineFaces + triangleFaces];
  aiFace* face = mesh->mFaces;
  // Fills the current face and moves on to the next one, so the two loops below together must call
  // it exactly mNumFaces times. Each face owns its index array. The memcpy relies on unsigned
  // having the 32 bits of the shape's indices.
  auto fill = [&face](const uint32_t* indices, unsigned count) {
    face->mNumIndices = count;
    face->mIndices = new unsigned[count];
    std::memcpy(face->mIndices, indices, count * sizeof(unsigned));
    ++face;
  };
  for (size_t i = 0; i < lineFaces; ++i) fill(shape.getLineIndexData() + 2 * i, 2);
  for (size_t i = 0; i < triangleFaces; ++i) fill(shape.getTriangleIndexData() + 3 * i, 3);
  return mesh;
}

// Stores the colours under the keys Assimp uses for them. Three floats are passed for each colour,
// so alpha is not written. The material copies the bytes and keeps no pointer into the appearance.
aiMaterial* makeMaterial(const Appearance& appearance) {
  auto* material = new aiMaterial();
  material->AddBinaryProperty(appearance.getDiffuseColor(), 3 * sizeof(float), "$clr.diffuse", 0, 0, aiPTI_Float);
  material->AddBinaryProperty(appearance.getSpecularColor(), 3 * sizeof(float), "$clr.specular", 0, 0, aiPTI_Float);
  material->AddBinaryProperty(appearance.getAmbientColor(), 3 * sizeof(float), "$clr.ambient", 0, 0, aiPTI_Float);
  return material;
}

/// The scene of the model's writable meshes; aiScene's destructor releases it all.
std::unique_ptr<aiScene> makeScene(const Model& model) {
  auto scene = std::make_unique<aiScene>();
  scene->mRootNode = new aiNode();
  // Filtering first keeps the scene's indices dense: if the second of three children has no shape,
  // children 0 and 2 become meshes 0 and 1.
  std::vector<const Mesh*> writable;
  for (const std::shared_ptr<Mesh>& child : model.children) {
    if (child && child->shape && (child->shape->hasLineIndices() || child->shape->hasTriangleIndices())) {
      writable.push_back(child.get());
    }
  }
  const unsigned n = static_cast<unsigned>(writable.size());
  scene->mMeshes = new aiMesh*[n];
  scene->mMaterials = new aiMaterial*[n];
  scene->mRootNode->mMeshes = new unsigned[n];
  for (unsigned k = 0; k < n; ++k) {
    const Mesh& mesh = *writable[k];
    scene->mMeshes[k] = makeMesh(*mesh.shape, k);
    // The counts start at zero and grow after a slot is filled. If a later allocation throws,
    // aiScene's destructor then frees just the filled slots and not the uninitialised ones.
    ++scene->mNumMeshes;
    const Appearance defaults;
    const Appearance& appearance = mesh.appearance ? *mesh.appearance : defaults;
    scene->mMaterials[k] = makeMaterial(appearance);
    ++scene->mNumMaterials;
    // A texture does not stop the export; the warning is logged for each textured mesh.
    if (appearance.hasTexture()) log(2, &here, "Textures are currently ignored when writing models");
    scene->mRootNode->mMeshes[k] = k;
  }
  scene->mRootNode->mNumMeshes = n;
  return scene;
}

}  // namespace

AssimpModelWriter::AssimpModelWriter(std::shared_ptr<IOSystem> io) : io_(std::move(io)) {}

// The first format with the extension decides: when it is refused the search ends, and later
// formats with the same extension are not tried.
std::string AssimpModelWriter::findExportFormat(const std::string& extension) {
  Assimp::Exporter exporter;
  for (size_t i = 0; i < exporter.GetExportFormatCount(); ++i) {
    const aiExportFormatDesc* format = exporter.GetExportFormatDescription(i);
    if (format && format->fileExtension && extension == format->fileExtension) {
      return isRefusedFormat(format->id) ? std::string() : std::string(format->id);
    }
  }
  return std::string();
}

void AssimpModelWriter::write(const Model& model, const std::string& path) {
  const std::string extension = extensionOf(path);
  const std::string format = findExportFormat(extension);
  if (format.empty()) throw UnsupportedFileExtension(extension);

  auto kept = std::make_shared<KeptError>();
  const std::lock_guard<std::mutex> assimpLock(assimpMutex());
  Assimp::Exporter exporter;
  // The exporter takes ownership of the bridge and deletes it with itself, which also closes
  // streams Assimp left open.
  exporter.SetIOHandler(new AssimpIOSystemWrapper(io_, kept));
  std::unique_ptr<aiScene> scene = makeScene(model);
  const aiReturn result = exporter.Export(scene.get(), format, path, 0, nullptr);
  if (kept->error) throw CouldNotWriteModel(path, kept->text);
  if (result != aiReturn_SUCCESS) throw CouldNotWriteModel(path, exporter.GetErrorString());
}

}  // namespace ARE
