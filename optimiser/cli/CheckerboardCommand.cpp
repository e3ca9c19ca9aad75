/*
 * Draws a two-colour checkerboard and binds it as the base colour of the top asset's materials.
 * The command first scans the meshes for UVs and for material indices that name no material;
 * without UVs it warns, changes nothing and still succeeds. The default material must be requested
 * before the binding loop, because that loop covers only what is in the material list by then.
 */
#include "cli/CheckerboardCommand.h"

#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "settings/Logging.h"
#include "texture/Texture.h"
#include "texture/TextureImage.h"

namespace tsnx {

std::shared_ptr<TextureImage> makeCheckerboardImage(std::uint64_t width, std::uint64_t height, std::uint64_t squareSize,
                                                    const std::array<std::uint8_t, 3>& light,
                                                    const std::array<std::uint8_t, 3>& dark) {
  auto image = std::make_shared<TextureImage>(width, height, TextureImage::RGB8, TextureImage::kFormatMask);
  auto& pixels = image->imageNoLoad();
  // A square size of 0 would make the modulo below divide by zero, so the image is returned
  // undrawn.
  if (pixels.data == nullptr || squareSize == 0) return image;
  auto* bytes = static_cast<std::uint8_t*>(pixels.data);
  const std::uint64_t period = 2 * squareSize;
  for (std::uint64_t y = 0; y < height; ++y) {
    for (std::uint64_t x = 0; x < width; ++x) {
      // Light where both coordinates fall in the same half of their period. With squares of 8, (3,
      // 3) and (8, 8) are light and (8, 3) is dark.
      const bool isLight = (y % period < squareSize) == (x % period < squareSize);
      const auto& colour = isLight ? light : dark;
      // Rows are packed without padding, three bytes per pixel: at width 1024, pixel x = 2, y = 1
      // starts at byte 3078.
      std::uint8_t* pixel = bytes + 3 * (y * width + x);
      pixel[0] = colour[0];
      pixel[1] = colour[1];
      pixel[2] = colour[2];
    }
  }
  return image;
}

tsn::Status GenerateCheckerboardTextureCommand::execute(tsn::Metrics&) {
  if (assetStack.empty()) return tsn::Status(tsn::Status::Error, "There is no asset on the stack, no texture can be added.");
  Asset& asset = *assetStack.back();
  bool hasUVs = false;
  bool usesDefault = false;
  for (const auto& mesh : asset.meshes) {
    if (!mesh) continue;
    hasUVs = hasUVs || mesh->numUVSets() > 0;
    usesDefault = usesDefault || mesh->materialIndex < 0 || std::size_t(mesh->materialIndex) >= asset.materials.size();
  }
  if (!hasUVs) {
    logWarning(2) << "The asset has no UVs, no texture can be added." << std::endl;
    return tsn::Status();
  }
  logInfo(3) << "Generating checker board texture." << std::endl;
  // Meshes without a material of their own show the default one: it gets the
  // checkerboard too.
  if (usesDefault) asset.getDefaultMaterialIndex();
  for (const auto& material : asset.materials) {
    if (material && material->getTexture(BaseColor)) {
      logWarning(2) << "Model already has an albedo texture, "
                    << "will be replaced by checkerboard texture." << std::endl;
      // One warning is enough, however many materials are affected.
      break;
    }
  }
  auto image = makeCheckerboardImage(1024, 1024, 8, {178, 178, 178}, {89, 89, 89});
  // A single texture object is shared by all the materials.
  auto texture = std::make_shared<Texture>(image, TextureSampler{});
  for (const auto& material : asset.materials) {
    if (material) material->setTexture(BaseColor, texture, 0, TextureTransform{});
  }
  return tsn::Status();
}

} // namespace tsnx
