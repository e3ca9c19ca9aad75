#pragma once
// The glTF image callback and the readers of glTF texture references.
#include "gltf/TinyGltf.h"
#include "material/ImportContext.h"
#include "material/Material.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tsnx {

// What the image callback works with: the import's context and the document
// being parsed (tinygltf hands embedded images over without checking their
// buffer view against its buffer; the callback does).
struct GltfImageLoading {
    ImportContext* context = nullptr;
    const tinygltf::Model* model = nullptr;
};

// tinygltf's image callback. userData is a GltfImageLoading. Decodes KTX2
// (Basis Universal) first, then PNG/JPEG/... through stb_image, and registers
// the image with its source (file path or shared encoded bytes). Images that
// cannot be used are recorded as failed; it never fails the parse.
bool loadGltfImage(tinygltf::Image* image, const int imageIndex, std::string* error, std::string* warning,
                   int requestedWidth, int requestedHeight, const unsigned char* bytes, int size, void* userData);

// The KHR_texture_transform of a reference's extensions; identity without one.
TextureTransform readTextureTransform(const tinygltf::ExtensionMap& extensions);

// A texture reference given as plain JSON (material extensions).
tinygltf::TextureInfo parseTextureInfo(const tinygltf::Value& value);

// Binds the referenced texture whole to the slot with its UV set and
// transform; nothing when the index names no registered texture.
void bindExtensionTexture(const tinygltf::Value& value, Material& material, AttributeSlot slot, ImportContext& context);

std::shared_ptr<Texture> makeTexture(const std::shared_ptr<TextureImage>& image, const TextureSampler& sampler);

// Percent-decoding of a URI ("%20" -> " "); malformed escapes stay as written.
std::string decodeUri(const std::string& uri);

} // namespace tsnx
