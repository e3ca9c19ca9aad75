#pragma once
// How much geometry one run of the optimiser may hold: the machine's memory
// divided by what a triangle costs through an import, the operations the run
// asks for and an export. Readers whose input can multiply geometry
// (composed scenes) check the triangles they would build against it before
// building them, and an operation that needs more per triangle checks the
// model it is given before it starts.
#include <cstdint>
#include <string>

namespace tsnio::utils {

// Bytes planned for each triangle held: its share of positions, normals,
// texture coordinates and indices in the asset, the copies an operation
// makes and the buffers of an export (an import with an export measured
// about 64).
constexpr std::uint64_t kBytesPerComposedTriangle = 256;

// Bytes planned for each triangle of a run that decimates: the decimator's
// copies, its queue, quadrics and surface samples beside the asset (measured
// 237 to 290 per triangle at its peak), with a margin.
constexpr std::uint64_t kBytesPerDecimatedTriangle = 320;

// What a triangle costs in this run: the largest need of its operations,
// at least kBytesPerComposedTriangle (the default until a run sets it).
void setRunBytesPerTriangle(std::uint64_t bytes);
std::uint64_t runBytesPerTriangle();

// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t physicalMemoryBytes();

// The most triangles a composed scene may hold on this machine in this run:
// the memory (physicalMemoryBytes(), with 16 GiB assumed when the system
// does not say) / runBytesPerTriangle().
std::uint64_t maxComposedTriangles();

// "(M bytes at B bytes per triangle)": the figures of the bound.
std::string memoryBoundFigures();

} // namespace tsnio::utils
