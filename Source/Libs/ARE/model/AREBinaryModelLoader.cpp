/*
 * Reads three headerless arrays straight into one shape and returns a model with that single mesh.
 * The arrays are filled through references to the shape's own vectors, so the bounding box and
 * version are updated explicitly after the last read. The shape is checked before it is put into a
 * mesh, and a failed read or check ends the load with an exception.
 */
#include "ARE/model/AREBinaryModelLoader.h"

#include <utility>

#include "ARE/AREException.h"
#include "ARE/ARELog.h"
#include "ARE/AREShapeValidation.h"

namespace ARE {

namespace {

const SourceLocation here{"Source/Libs/ARE/source/model/BinaryModelLoader", 0};

}  // namespace

// The bytes are stored as they lie in the file, so the host must share its byte order.
template <class T>
bool readBinaryArray(const std::string& name, std::vector<T>& values, IOSystem& io) {
  static_assert(sizeof(T) == 4);
  std::unique_ptr<IOStream> stream = io.open(name, "rb");
  if (!stream) {
    log(1, &here, "Loading files: Could not open %s\n", name.c_str());
    return false;
  }
  const size_t size = stream->fileSize();
  const size_t start = values.size();
  // Rounds up to leave room for every byte: a size of 10 gives (10 + 3) / 4 = 3 elements, whose
  // last two bytes stay zero.
  values.resize(start + (size + 3) / 4);
  // After a short read the vector keeps its enlarged size, so a caller that gets false should
  // discard it.
  if (stream->read(reinterpret_cast<char*>(values.data() + start), size) != size) {
    log(1, &here, "Loading files: Did not read all input from %s\n", name.c_str());
    return false;
  }
  return true;
}

// The template's body is in this source file, so other sources can link just these instantiations;
// another element type needs its own line here.
template bool readBinaryArray(const std::string&, std::vector<uint32_t>&, IOSystem&);
template bool readBinaryArray(const std::string&, std::vector<float>&, IOSystem&);

BinaryModelLoader::BinaryModelLoader(std::shared_ptr<IOSystem> io) : io_(std::move(io)) {}

Model BinaryModelLoader::load(const std::string& path, LoadFlags) {
  auto shape = std::make_shared<Shape>();
  const std::string indexFile = path + "/index0.binary";
  const std::string pointFile = path + "/point0.binary";
  const std::string vectorFile = path + "/vector0.binary";
  if (!readBinaryArray(indexFile, shape->triangleIndices(), *io_)) throw CouldNotLoadModel(indexFile, "");
  if (!readBinaryArray(pointFile, shape->vertices(), *io_)) throw CouldNotLoadModel(pointFile, "");
  if (!readBinaryArray(vectorFile, shape->normals(), *io_)) throw CouldNotLoadModel(vectorFile, "");
  shape->updateBoundingBox();
  shape->advanceVersion();
  // The folder's arrays are not checked by their format: indices beyond the
  // vertices would make draws read past their buffers.
  if (std::optional<std::string> problem = findShapeProblem(*shape)) throw CouldNotLoadModel(path, *problem);

  auto mesh = std::make_shared<Mesh>();
  mesh->appearance = std::make_shared<Appearance>();
  mesh->shape = std::move(shape);
  Model model;
  model.addChild(std::move(mesh));
  return model;
}

}  // namespace ARE
