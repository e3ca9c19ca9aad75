/*
 * Chooses the loader or writer behind two factories, and offers one-call functions that create it,
 * use it once and drop it. The factories refuse a null IO system before a path is handled.
 */
#include "ARE/AREModelLoader.h"

#include <utility>

#include "ARE/AREException.h"
#include "ARE/model/AREAssimpModelLoader.h"
#include "ARE/model/AREAssimpModelWriter.h"
#include "ARE/model/AREBinaryModelLoader.h"

namespace ARE {

ModelLoader::~ModelLoader() = default;
ModelWriter::~ModelWriter() = default;

std::unique_ptr<ModelLoader> ModelLoader::create(std::shared_ptr<IOSystem> io, const std::string& type) {
  if (!io) throw Exception("No IOSystem provided");
  // The comparison is exact, so "Binary" would go to Assimp.
  if (type == "binary") return std::make_unique<BinaryModelLoader>(std::move(io));
  return std::make_unique<AssimpModelLoader>(std::move(io));
}

std::unique_ptr<ModelWriter> ModelWriter::create(std::shared_ptr<IOSystem> io) {
  if (!io) throw Exception("No IOSystem provided");
  return std::make_unique<AssimpModelWriter>(std::move(io));
}

Model loadModel(const std::string& path, std::shared_ptr<IOSystem> io, LoadFlags flags, const std::string& type) {
  // The temporary loader lives until load has returned its Model by value.
  return ModelLoader::create(std::move(io), type)->load(path, flags);
}

void writeModel(const Model& model, const std::string& path, std::shared_ptr<IOSystem> io) {
  ModelWriter::create(std::move(io))->write(model, path);
}

}  // namespace ARE
