#pragma once

// What one model import may read. Assimp's importers size their arrays from
// the files they read (several times a text file's size for OBJ), so the size
// of every file an import reads is bounded: the model file and each of its
// side files (material libraries, external buffers) may have at most
// 256 MiB. A larger file is refused before Assimp reads it.

#include <cstddef>

namespace ARE {

constexpr size_t kMaxModelFileBytes = size_t{256} << 20;

}  // namespace ARE
