#pragma once
// Export texture kinds: the kinds of texture file a writer produces, with
// their file-name stems, format settings and resolution caps; the accepted
// format words, the file extension rule and texture file names.
#include "material/Material.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tsnx {

enum ExportTextureKind : std::int32_t {
    ExportBaseColor = 0,
    ExportMetallic = 1,
    ExportRoughness = 2,
    ExportEmissive = 3,
    ExportNormal = 4,
    ExportOcclusion = 5,
    ExportDisplacement = 6,
    ExportNormalDisplacement = 7,
    ExportMetallicRoughness = 8,
    ExportOcclusionRoughnessMetallic = 9,
    ExportDiffuse = 10,
    ExportSpecular = 11,
    ExportGlossiness = 12,
    ExportSpecularGlossiness = 13,
    ExportGeneric = 14,
    ExportClearcoat = 15,
    ExportClearcoatRoughness = 16,
    ExportClearcoatPacked = 17,
    ExportClearcoatNormal = 18,
    ExportTransmission = 19,
    ExportSheenColor = 20,
    ExportSheenRoughness = 21,
    ExportSheenColorRoughness = 22,
    ExportSpecularColor = 23,
    ExportSpecularValue = 24,
    ExportSpecularColorValue = 25,
    ExportThickness = 26,
};

std::string getTextureKindStem(std::int32_t kind);
// The kind's format setting; "jpeg" is answered as "jpg"; kinds without a
// format setting answer "" (automatic).
std::string getExportFormat(std::int32_t kind);
std::int32_t getMaxExportResolution(std::int32_t kind);
std::int32_t getBakeMapResolution(std::int32_t slot);
bool isValidTextureFormat(const std::string& word);
bool isKtxTextureFormat(const std::string& word);
bool isKtxBasisUastcFormat(std::int32_t kind);
// The extension with its dot: from a valid format word, else from the
// source's format word, else ".png" for transparent images and ".jpg".
std::string getTextureFileExtension(const std::shared_ptr<Texture>& texture, std::int32_t kind);
// export:textureMapFilePrefix, then prefix, then suffix.
std::string makeTextureFileName(const std::string& prefix, const std::string& suffix);

} // namespace tsnx
