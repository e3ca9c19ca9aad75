#pragma once

// The engine's binary model folder: "index0.binary" (u32 triangle indices),
// "point0.binary" (x, y, z f32 positions) and "vector0.binary" (x, y, z f32
// normals), little-endian, without headers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ARE/AREModelLoader.h"

namespace ARE {

class BinaryModelLoader : public ModelLoader {
 public:
  explicit BinaryModelLoader(std::shared_ptr<IOSystem> io);
  /// The flags are ignored. Throws CouldNotLoadModel naming the first file
  /// that does not open or read whole, or one whose indices reach beyond the
  /// vertices; exceptions of the IO system pass through.
  Model load(const std::string& path, LoadFlags flags) override;

 private:
  std::shared_ptr<IOSystem> io_;
};

/// Appends the whole file to `values` (its size / 4 rounded up, new elements
/// zero-filled); logs and returns false when it cannot be opened or read whole.
template <class T>
bool readBinaryArray(const std::string& name, std::vector<T>& values, IOSystem& io);

}  // namespace ARE
