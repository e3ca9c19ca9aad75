/*
 * Converts the parts of an Assimp scene separately: materials to appearances, meshes to shapes,
 * and the node tree to a flat list that joins the two by index. The vectors given to flattenNode
 * must follow the order of the scene's own arrays, with null for a mesh that has nothing to draw.
 * Vertex data is copied, so the results do not depend on the scene's lifetime. Face indices are
 * copied as they stand, so checking their range is up to the caller.
 */
#include "ARE/model/AREAssimpSceneConversion.h"

#include <assimp/material.h>

#include "ARE/AREException.h"
#include "ARE/AREImageLoading.h"
#include "ARE/ARELog.h"

namespace ARE {

namespace {

const SourceLocation here{"Source/Libs/ARE/source/model/AssimpModelLoader", 0};

// Returns without touching the appearance when the material has no diffuse texture. The name is
// resolved against the current directory of `io`, so the caller must have made the model's
// directory current.
void loadDiffuseTexture(const aiScene& scene, const aiMaterial& material, Appearance& appearance, IOSystem& io) {
  aiString name;
  if (aiGetMaterialTexture(&material, aiTextureType_DIFFUSE, 0, &name) != aiReturn_SUCCESS) return;
  // Some importers (X3D) report a diffuse texture with an empty name.
  if (name.length == 0) return;
  try {
    // The lookup finds textures stored inside the model, by file name or by a reference such as
    // "*0". They are not decoded: the exception goes to the handler below, and the material keeps
    // its colours.
    if (const aiTexture* embedded = scene.GetEmbeddedTexture(name.C_Str())) {
      throw LoadImageException(std::string("Embedded texture file '") + embedded->mFilename.C_Str() +
                               "' could not be loaded.");
    }
    const std::string written(name.C_Str());
    const std::string path = io.joinPath(io.getCurrentDirectory(), written);
    appearance.setTexture(Texture(loadImage(path, io.getExtension(written), &io)));
  } catch (const LoadImageException& e) {
    // A missing or unreadable image costs the model just its texture. Exceptions of other types
    // are not caught here and end the load.
    log(2, &here, "%s\n", e.what());
  }
}

}  // namespace

std::shared_ptr<Appearance> convertMaterial(const aiScene& scene, const aiMaterial& material, IOSystem& io) {
  auto appearance = std::make_shared<Appearance>();
  if (aiGetMaterialTextureCount(&material, aiTextureType_DIFFUSE) > 1) {
    log(2, &here, "The loaded model contains multiple diffuse texture layers. Only the first layer will be used.\n");
  }
  loadDiffuseTexture(scene, material, *appearance, io);
  // One variable serves all three lookups. Each setter runs only after its own lookup succeeded,
  // so a colour the material lacks keeps the appearance's default and does not take over the
  // previous one.
  aiColor4D colour(0, 0, 0, 1);
  if (aiGetMaterialColor(&material, AI_MATKEY_COLOR_DIFFUSE, &colour) == aiReturn_SUCCESS) {
    appearance->setDiffuseColor(colour.r, colour.g, colour.b, colour.a);
  }
  if (aiGetMaterialColor(&material, AI_MATKEY_COLOR_SPECULAR, &colour) == aiReturn_SUCCESS) {
    appearance->setSpecularColor(colour.r, colour.g, colour.b, colour.a);
  }
  if (aiGetMaterialColor(&material, AI_MATKEY_COLOR_AMBIENT, &colour) == aiReturn_SUCCESS) {
    appearance->setAmbientColor(colour.r, colour.g, colour.b, colour.a);
  }
  return appearance;
}

std::shared_ptr<Shape> convertMesh(const aiMesh& mesh) {
  if (!(mesh.mPrimitiveTypes & (aiPrimitiveType_LINE | aiPrimitiveType_TRIANGLE))) return nullptr;
  std::vector<uint32_t> triangles, lines;
  if (mesh.mFaces) {
    // Counted first, so that the indices are written in place in one pass.
    size_t triangleCount = 0, lineCount = 0;
    // Faces with 3, 3, 2 and 1 indices give two triangles and one line, so 6 and 2 indices; the
    // point is dropped.
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      triangleCount += mesh.mFaces[f].mNumIndices == 3;
      lineCount += mesh.mFaces[f].mNumIndices == 2;
    }
    triangles.resize(3 * triangleCount);
    lines.resize(2 * lineCount);
    uint32_t* triangle = triangles.data();
    uint32_t* line = lines.data();
    // This pass has to select faces by the same tests as the count above, or the cursors would run
    // past the vectors.
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      if (face.mNumIndices == 3) {
        triangle[0] = face.mIndices[0], triangle[1] = face.mIndices[1], triangle[2] = face.mIndices[2];
        triangle += 3;
      } else if (face.mNumIndices == 2) {
        line[0] = face.mIndices[0], line[1] = face.mIndices[1];
        line += 2;
      }
    }
  }
  // The type bits tested at the start describe the mesh as a whole; a mesh that passes may still
  // have no usable face.
  if (triangles.empty() && lines.empty()) return nullptr;

  // Every vertex array below is sized from n. Without positions n is 0, so the copying lambda
  // never reads the null source.
  const size_t n = mesh.mVertices ? mesh.mNumVertices : 0;
  auto shape = std::make_shared<Shape>();
  // Just the first texture coordinate set is used, and its third component is dropped.
  if (mesh.mTextureCoords[0] && n > 0) {
    std::vector<float> uvs(2 * n);
    for (size_t i = 0; i < n; ++i) {
      uvs[2 * i] = mesh.mTextureCoords[0][i].x;
      uvs[2 * i + 1] = mesh.mTextureCoords[0][i].y;
    }
    shape->setTextureCoordinates(std::move(uvs));
  }
  auto triples = [n](const aiVector3D* source) {
    std::vector<float> values(3 * n);
    for (size_t i = 0; i < n; ++i) {
      values[3 * i] = source[i].x;
      values[3 * i + 1] = source[i].y;
      values[3 * i + 2] = source[i].z;
    }
    return values;
  };
  shape->setVertices(triples(mesh.mVertices));
  // Without normals every vertex gets (1, 1, 1).
  shape->setNormals(mesh.mNormals ? triples(mesh.mNormals) : std::vector<float>(3 * n, 1.0f));
  shape->setTriangleIndices(std::move(triangles));
  shape->setLineIndices(std::move(lines));
  // Assimp delivers faces counter-clockwise unless asked to flip them, and the loader does not ask
  // for that.
  shape->setWinding(Shape::CounterClockwise);
  if (mesh.mColors[0] && n > 0) {
    std::vector<float> colours(4 * n);
    for (size_t i = 0; i < n; ++i) {
      const aiColor4D& c = mesh.mColors[0][i];
      colours[4 * i] = c.r;
      colours[4 * i + 1] = c.g;
      colours[4 * i + 2] = c.b;
      colours[4 * i + 3] = c.a;
    }
    shape->setColors(std::move(colours));
  }
  return shape;
}

// Each mesh reference of a node becomes its own record, so a mesh used by two nodes appears twice,
// with two transforms and one shared shape.
void flattenNode(std::vector<std::shared_ptr<Mesh>>& out, const Eigen::Affine3f& parent, const aiNode& node,
                 const aiScene& scene, const std::vector<std::shared_ptr<Appearance>>& appearances,
                 const std::vector<std::shared_ptr<Shape>>& shapes) {
  // Assimp's matrices are row-major: a1..a4 is the first row.
  const aiMatrix4x4& m = node.mTransformation;
  Eigen::Matrix3f linear;
  // Eigen's comma initialiser also fills row by row, so the elements go in without transposing.
  linear << m.a1, m.a2, m.a3, m.b1, m.b2, m.b3, m.c1, m.c2, m.c3;
  Eigen::Affine3f global = Eigen::Affine3f::Identity();
  // Composes parent * local, leaving out the bottom row. With a parent that scales by 2 and moves
  // by (1, 0, 0), a node offset of (3, 0, 0) ends up at 2 * 3 + 1 = 7 on x.
  global.linear() = parent.linear() * linear;
  global.translation() = parent.linear() * Eigen::Vector3f(m.a4, m.b4, m.c4) + parent.translation();

  if (node.mMeshes) {
    out.reserve(out.size() + node.mNumMeshes);
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
      const unsigned k = node.mMeshes[i];
      // This test must come before the material lookup: a shape that is not null implies that
      // scene.mMeshes[k] is not null either.
      if (k >= shapes.size() || !shapes[k]) continue;
      const unsigned materialIndex = scene.mMeshes[k]->mMaterialIndex;
      auto mesh = std::make_shared<Mesh>();
      mesh->appearance =
          materialIndex < appearances.size() ? appearances[materialIndex] : std::make_shared<Appearance>();
      mesh->shape = shapes[k];
      mesh->transform = global;
      out.push_back(std::move(mesh));
    }
  }
  if (node.mChildren) {
    for (unsigned c = 0; c < node.mNumChildren; ++c) {
      if (node.mChildren[c]) flattenNode(out, global, *node.mChildren[c], scene, appearances, shapes);
    }
  }
}

}  // namespace ARE
