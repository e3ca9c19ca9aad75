/*
 * Answers how a texture is named, encoded and sized on export. Each export kind selects a table
 * row holding a file-name stem and the ids of its format and resolution settings. The settings are
 * read on each call, so a changed setting takes effect at the next question. File names are put
 * together from the prefix setting, the caller's prefix, the stem and an extension derived from
 * the format. Bake resolutions are the exception: they are chosen by material slot, not by export
 * kind.
 */
#include "material/ExportTextures.h"

#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <array>

namespace tsnx {

namespace {

struct KindRow {
    const char* stem;
    int formatSetting; // string setting id, -1 for none
    int resolutionSetting;
};

constexpr int kNoFormat = -1;

// The position of a row is its ExportTextureKind value, so rows and enumerators must change
// together: a row inserted in the middle would shift the settings of all kinds after it. Stems are
// not unique: rows 4 and 7 are both "normal", and rows 16 and 17 are both "clearcoat_roughness".
const std::array<KindRow, 27>& kindTable() {
    using namespace StringSettingId;
    using namespace IntSettingId;
    // The array size is fixed, so a missing row still compiles: the last entry would be zeroed and
    // its stem a null pointer, which can't be turned into a string.
    static const std::array<KindRow, 27> table = {{
        {"basecolor", ExportBaseColorMapFormat, ExportMaxBaseColorMapResolution},
        {"metallic", ExportMetallicMapFormat, ExportMaxMetallicMapResolution},
        {"roughness", ExportRoughnessMapFormat, ExportMaxRoughnessMapResolution},
        {"emissive", ExportEmissiveMapFormat, ExportMaxEmissiveMapResolution},
        {"normal", ExportNormalMapFormat, ExportMaxNormalMapResolution},
        {"occlusion", ExportOcclusionMapFormat, ExportMaxOcclusionMapResolution},
        {"displacement", ExportDisplacementMapFormat, ExportMaxDisplacementMapResolution},
        {"normal", ExportNormalMapFormat, ExportMaxNormalMapResolution},
        {"metallic_roughness", ExportRoughnessMapFormat, ExportMaxRoughnessMapResolution},
        {"occlusion_roughness_metallic", ExportRoughnessMapFormat, ExportMaxRoughnessMapResolution},
        {"diffuse", ExportBaseColorMapFormat, ExportMaxBaseColorMapResolution},
        {"specular", ExportBaseColorMapFormat, ExportMaxRoughnessMapResolution},
        {"glossiness", ExportBaseColorMapFormat, ExportMaxRoughnessMapResolution},
        {"specular_glossiness", ExportSpecGlossMapFormat, ExportMaxSpecularMapResolution},
        {"", ExportBaseColorMapFormat, ExportMaxGenericMapResolution},
        {"clearcoat", ExportClearcoatMapFormat, ExportMaxClearcoatMapResolution},
        {"clearcoat_roughness", kNoFormat, ExportMaxClearcoatRoughnessMapResolution},
        {"clearcoat_roughness", ExportClearcoatMapFormat, ExportMaxClearcoatRoughnessMapResolution},
        {"clearcoat_normal", ExportClearcoatNormalMapFormat, ExportMaxClearcoatNormalMapResolution},
        {"transmission", ExportTransmissionMapFormat, ExportMaxTransmissionMapResolution},
        {"sheen_color", ExportSheenColorMapFormat, ExportMaxSheenColorMapResolution},
        {"sheen_roughness", kNoFormat, ExportMaxSheenRoughnessMapResolution},
        {"sheen_color_roughness", ExportBaseColorMapFormat, ExportMaxSheenColorMapResolution},
        {"specular_color", ExportSpecularMapFormat, ExportMaxSpecularMapResolution},
        {"specular_value", ExportSpecularMapFormat, ExportMaxSpecularMapResolution},
        {"specular_color_value", ExportBaseColorMapFormat, ExportMaxRoughnessMapResolution},
        {"thickness", ExportThicknessMapFormat, ExportMaxThicknessMapResolution},
    }};
    return table;
}

KindRow rowOf(std::int32_t kind) {
    // The upper bound is the last table index and has to grow with the table. A kind outside it
    // gets an empty stem and the base colour settings, so callers needn't check the range.
    if (kind < 0 || kind > 26) {
        return {"", StringSettingId::ExportBaseColorMapFormat, IntSettingId::ExportMaxBaseColorMapResolution};
    }
    return kindTable()[std::size_t(kind)];
}

} // namespace

std::string getTextureKindStem(std::int32_t kind) { return rowOf(kind).stem; }

std::string getExportFormat(std::int32_t kind) {
    const int id = rowOf(kind).formatSetting;
    // Kinds 16 and 21 have no format setting, so their id is caught here and never looked up.
    const StringSetting* setting = id == kNoFormat ? nullptr : getStringSetting(id);
    if (!setting) return "";
    return setting->value == "jpeg" ? "jpg" : setting->value;
}

std::int32_t getMaxExportResolution(std::int32_t kind) {
    const IntSetting* setting = getIntSetting(rowOf(kind).resolutionSetting);
    // An absent setting is answered with 0, as in getBakeMapResolution.
    return setting ? setting->value : 0;
}

// Takes an AttributeSlot, whose numbering is separate from ExportTextureKind; the two must not be
// swapped.
std::int32_t getBakeMapResolution(std::int32_t slot) {
    using namespace IntSettingId;
    int id;
    switch (slot) {
    case Metallic: id = BakingMetallicMapResolution; break;
    case Roughness:
    case Specular:
    // Specular and Glossiness have no bake setting of their own here and follow the roughness one.
    case Glossiness: id = BakingRoughnessMapResolution; break;
    case Emissive: id = BakingEmissiveMapResolution; break;
    case TSNormal:
    case OSNormal: id = BakingNormalMapResolution; break;
    case Occlusion: id = BakingOcclusionMapResolution; break;
    case Displacement: id = BakingDisplacementMapResolution; break;
    case Clearcoat: id = BakingClearcoatMapResolution; break;
    case ClearcoatRoughness: id = BakingClearcoatRoughnessMapResolution; break;
    case ClearcoatNormal: id = BakingClearcoatNormalMapResolution; break;
    case Transmission: id = BakingTransmissionMapResolution; break;
    case SheenColor: id = BakingSheenColorMapResolution; break;
    case SheenRoughness: id = BakingSheenRoughnessMapResolution; break;
    case SpecularValue: id = BakingSpecularValueMapResolution; break;
    case SpecularColor: id = BakingSpecularColorMapResolution; break;
    case Thickness: id = BakingThicknessMapResolution; break;
    // Slots not named above use the base colour resolution.
    default: id = BakingBaseColorMapResolution; break;
    }
    const IntSetting* setting = getIntSetting(id);
    return setting ? setting->value : 0;
}

// The match is exact and case-sensitive: "jpg" passes, "JPG" does not. The empty word of an
// automatic format fails too, which is what sends getTextureFileExtension on to the source's
// format.
bool isValidTextureFormat(const std::string& word) {
    static const char* const words[] = {"png", "png8", "jpg", "jpeg", "ktx", "ktx2", "ktx-basis-uastc", "ktx-basis-etc1s",
                                        "ktx-basis-etcs1"};
    for (const char* valid : words) {
        if (word == valid) return true;
    }
    return false;
}

bool isKtxTextureFormat(const std::string& word) {
    // The prefix alone is not enough: a word such as "ktx3" starts correctly but is not in the
    // list.
    return isValidTextureFormat(word) && word.size() > 2 && word.compare(0, 3, "ktx") == 0;
}

bool isKtxBasisUastcFormat(std::int32_t kind) { return getExportFormat(kind) == "ktx-basis-uastc"; }

std::string getTextureFileExtension(const std::shared_ptr<Texture>& texture, std::int32_t kind) {
    std::string word = getExportFormat(kind);
    if (isValidTextureFormat(word)) {
        if (isKtxTextureFormat(word)) {
            // All KTX words share one extension, so "ktx", "ktx2" and "ktx-basis-uastc" all give
            // ".ktx2".
            word = "ktx2";
        } else if (word == "png8") {
            word = "png";
        } else if (word == "jpeg") {
            word = "jpg";
        }
        return "." + word;
    }
    if (texture && texture->image && isValidTextureFormat(texture->image->source.format)) {
        // The source's word is used unchanged, without the mapping above: a source marked "jpeg"
        // gives ".jpeg", while the setting "jpeg" gives ".jpg".
        return "." + texture->image->source.format;
    }
    // Only an image whose pixels are in memory can answer that it is transparent.
    const bool transparent = texture && texture->image && texture->image->state == TextureImage::Loaded &&
                             texture->image->hasTransparency(false);
    return transparent ? ".png" : ".jpg";
}

std::string makeTextureFileName(const std::string& prefix, const std::string& suffix) {
    const StringSetting* setting = getStringSetting(StringSettingId::ExportTextureMapFilePrefix);
    // The parts are joined without separators, so each must bring its own. With an empty setting,
    // "material3_" and "roughness.png" give "material3_roughness.png".
    return (setting ? setting->value : std::string()) + prefix + suffix;
}

std::string Material::makeIndexPrefix(std::uint64_t index) { return "material" + std::to_string(index) + "_"; }

std::string Material::getTextureFileName(const std::string& prefix, const TexturePtr& texture, std::int32_t kind) {
    return getTextureFileName(prefix, texture, kind, getTextureKindStem(kind));
}

// Takes the stem apart from the kind, so a caller can choose another name while the extension
// still follows the kind's format setting.
std::string Material::getTextureFileName(const std::string& prefix, const TexturePtr& texture, std::int32_t kind,
                                         const std::string& stem) {
    return makeTextureFileName(prefix, stem + getTextureFileExtension(texture, kind));
}

} // namespace tsnx
