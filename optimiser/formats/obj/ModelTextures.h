#pragma once
// Loading of the image files that model files name (MTL maps, PLY
// "TextureFile" comments, OpenCTM UV-map files), relative to the model's
// folder. Fuzz builds open no file here: the names come from the input.
#include "material/ImportContext.h"

#include <memory>
#include <string>

namespace tsnx {

std::shared_ptr<Texture> loadModelTexture(const std::string& fileName, ImportContext& context, bool dropOpaqueAlpha);

} // namespace tsnx
