/*
 * Maps a texture format word to its MIME type, leaving the KTX2 words to isKtxTextureFormat.
 */
#include "gltf/ExportMetadata.h"
#include "material/ExportTextures.h"

namespace tsnx {

std::string textureMimeType(const std::string& word) {
    if (word == "jpg" || word == "jpeg") return "image/jpeg";
    if (word == "png") return "image/png";
    if (isKtxTextureFormat(word)) return "image/ktx2";
    return "";
}

} // namespace tsnx
