#pragma once
// How much geometry one run of the optimiser may hold: the machine's memory
// divided by what a triangle costs through an import, the operations and an
// export. Readers whose input can multiply geometry (composed scenes) check
// the triangles they would build against it before building them.
#include <cstdint>

namespace tsnio::utils {

// Bytes planned for each triangle held: its share of positions, normals,
// texture coordinates and indices in the asset, the copies an operation
// makes and the buffers of an export (an import with an export measured
// about 64).
constexpr std::uint64_t kBytesPerComposedTriangle = 256;

// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t physicalMemoryBytes();

// The most triangles a composed scene may hold on this machine:
// physicalMemoryBytes() / kBytesPerComposedTriangle (with 16 GiB assumed
// when the memory is unknown).
std::uint64_t maxComposedTriangles();

} // namespace tsnio::utils
