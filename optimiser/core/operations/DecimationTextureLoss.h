#pragma once
// Which meshes a decimation leaves without the texture coordinates their
// textures need: the settings keep texture coordinates only where
// decimation:preserveUVs is on (or a tiled mesh keeps them), so a textured
// model decimated with the defaults comes back untextured.
#include <string>
#include <vector>

namespace tsnx {

class Asset;

// The names of the meshes (or "mesh <index>" for an unnamed one) that have
// texture coordinates, use a material with a texture, and would lose the
// coordinates in a decimation with the current settings; in mesh order.
std::vector<std::string> meshesLosingTextureCoordinates(const Asset& asset);

// The one warning line (without "WARNING: ") that names those meshes and
// the setting that keeps their coordinates.
std::string textureCoordinateLossMessage(const std::vector<std::string>& meshes);

} // namespace tsnx
