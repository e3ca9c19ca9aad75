// The engine's binary model folder: the input is split into the index, point
// and vector files at two offsets named by its first two bytes. A load either
// gives a model whose indices all lie below its vertex count, or throws.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ARE/AREException.h"
#include "ARE/ARELog.h"
#include "ARE/AREModelLoader.h"
#include "../../../Libs/ARE/tests/MemoryIOSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  ARE::setLogFunction(nullptr, nullptr);
  const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t first = std::min<size_t>(data[0], rest.size());
  const size_t second = std::min<size_t>(first + data[1], rest.size());
  auto io = std::make_shared<ARE::Testing::MemoryIOSystem>();
  io->files["/m/index0.binary"] = rest.substr(0, first);
  io->files["/m/point0.binary"] = rest.substr(first, second - first);
  io->files["/m/vector0.binary"] = rest.substr(second);
  try {
    ARE::Model model = ARE::loadModel("/m", io, ARE::LoadFlags::None, "binary");
    const ARE::Shape& shape = *model.children.at(0)->shape;
    for (uint32_t index : shape.getTriangleIndices()) {
      if (index >= shape.getVertexCount()) __builtin_trap();
    }
  } catch (const ARE::CouldNotLoadModel&) {
  }
  return 0;
}
