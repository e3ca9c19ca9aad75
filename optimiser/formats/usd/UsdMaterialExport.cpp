// Every material of the exported asset as a UsdPreviewSurface network with a
// primvar reader of "Texture_uv" and one texture shader per textured input.
#include "asset/Asset.h"
#include "material/ExportTextures.h"
#include "material/Material.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "usd/UsdExportRecords.h"

#include <set>

namespace tsnx {

using namespace usdkit;

// Walks asset.materials once, writing each material's texture files first and its shader network
// second, because a shader input is connected to a texture only when kindFiles holds a file for it
// and otherwise falls back to a constant. The returned vector has one entry per material, in the
// asset's order, so result[i] belongs to asset.materials[i]. The names in materialSubsetNames are
// appended in the same order and match those indices only if the caller passes the vector in
// empty.
std::vector<UsdShadeMaterial> writeUsdMaterials(Asset& asset, const UsdStageRefPtr& stage, const std::string& folder,
                                                std::vector<std::string>& materialSubsetNames, UsdExportFiles* exportFiles,
                                                ExportMetadata* metadata) {
    std::vector<UsdShadeMaterial> result;
    // Shared by all materials of the export, unlike kindFiles below, which starts empty for each
    // one.
    UsdTextureFiles files;
    std::set<std::string> textureFileNames;
    for (std::size_t i = 0; i < asset.materials.size(); ++i) {
        // Entries must not be null. The reference is to the asset's own material, so the
        // conversion below changes the asset being exported, not a copy.
        Material& material = *asset.materials[i];
        const std::string prefix = Material::makeIndexPrefix(i);
        materialSubsetNames.push_back(prefix);
        // Has to run before any texture or value is read: the network below writes metallic and
        // roughness inputs only, so a specular-glossiness material must already hold its converted
        // values and maps by then.
        material.convertSpecGlossToMetalRough(true);
        // The prim is named by index, not by the material's name, so two materials with equal
        // names cannot collide and no name has to be made valid for a prim path. Material 3
        // becomes "/material/mat_3".
        const std::string path = "/material/mat_" + std::to_string(i);
        UsdShadeMaterial usdMaterial = UsdShadeMaterial::Define(stage, SdfPath(path));
        UsdShadeShader reader = UsdShadeShader::Define(stage, SdfPath(path + "/shader_primvar"));
        // One reader serves all the texture shaders of this material. Its varname has to match the
        // name of the UV primvar on the exported meshes; a mesh without that primvar gets the
        // default of (0, 0).
        reader.CreateIdAttr(VtValue::makeText(VtValue::Kind::String, "UsdPrimvarReader_float2"));
        reader.CreateInput(TfToken("default"), SdfValueTypeNames->Float2).Set(GfVec2f(0, 0));
        reader.CreateInput(TfToken("varname"), SdfValueTypeNames->Token).Set(TfToken("Texture_uv"));
        reader.CreateOutput(TfToken("result"), SdfValueTypeNames->Float2);

        // Maps an export kind to the file written for it. A kind that is missing here makes the
        // matching input below a constant or leaves it out.
        std::map<std::int32_t, std::string> kindFiles;
        for (std::int32_t kind : {ExportBaseColor, ExportEmissive, ExportSpecular})
            if (auto instance = material.getExportTextureInstance(kind); instance && instance->texture)
                writeUsdTextureFile(instance->texture, kind, folder, prefix, kindFiles, files, metadata);
        if (material.getTexture(TSNormal)) writeUsdNormalMapFile(material, folder, prefix, kindFiles, files, metadata);
        // Which channel of its file holds each packed value: index 0 is occlusion, 1 roughness and
        // 2 metallic, with 0 for none. The array is not initialised here, so
        // writeUsdPackedMapFiles has to set all three.
        char letters[3];
        writeUsdPackedMapFiles(material, folder, prefix, kindFiles, files, letters, metadata);
        for (const auto& [kind, name] : kindFiles) textureFileNames.insert(name);

        UsdShadeShader surface = UsdShadeShader::Define(stage, SdfPath(path + "/PBRShader"));
        surface.CreateIdAttr(VtValue::makeText(VtValue::Kind::String, "UsdPreviewSurface"));
        auto value = [&](AttributeSlot slot) { return material.findValue(slot); };
        auto file = [&](std::int32_t kind) -> const std::string* {
            auto it = kindFiles.find(kind);
            return it == kindFiles.end() ? nullptr : &it->second;
        };
        // Stays invalid when no base colour file was written; the opacity step tests it to choose
        // between a connection and a constant.
        UsdShadeShader baseColorMap;
        // 1 diffuseColor
        if (const std::string* f = file(ExportBaseColor)) {
            baseColorMap = writeUsdTextureInput(material, BaseColor, stage, surface, reader, SdfValueTypeNames->Color3f, path,
                                                "diffuseColor", *f, "rgb");
        } else {
            // Only the three colour components go into diffuseColor; the fourth, alpha, is left to
            // the opacity step.
            Material::Value v = value(BaseColor) ? *value(BaseColor) : Material::defaultValue(BaseColor);
            surface.CreateInput(TfToken("diffuseColor"), SdfValueTypeNames->Color3f).Set(GfVec3f(v[0], v[1], v[2]));
        }
        // 2, 3 opacity and its threshold
        if (material.alphaMode != Material::Opaque) {
            const Material::Value* base = value(BaseColor);
            bool threshold = false;
            if (baseColorMap) {
                auto texture = material.getTexture(BaseColor);
                // Opacity is connected to the texture shader that already feeds diffuseColor, so
                // the file is referenced once. An image without transparency gets the constant
                // alpha instead, and only when it is below 1, as 1 is the default of
                // UsdPreviewSurface.
                if (texture && texture->image && texture->image->hasTransparency(false)) {
                    baseColorMap.CreateOutput(TfToken("a"), SdfValueTypeNames->Float);
                    surface.CreateInput(TfToken("opacity"), SdfValueTypeNames->Float).ConnectToSource(baseColorMap, TfToken("a"));
                } else if (base && (*base)[3] < 1) {
                    surface.CreateInput(TfToken("opacity"), SdfValueTypeNames->Float).Set(static_cast<float>((*base)[3]));
                }
                threshold = true;
            } else if (base) {
                surface.CreateInput(TfToken("opacity"), SdfValueTypeNames->Float).Set(static_cast<float>((*base)[3]));
                threshold = true;
            }
            // Only masked materials write a threshold. For other modes it stays at the default of
            // 0, with which a renderer treats opacity as blending, not as a cut-out.
            if (threshold && material.alphaMode == Material::Mask)
                surface.CreateInput(TfToken("opacityThreshold"), SdfValueTypeNames->Float)
                    .Set(static_cast<float>(material.alphaCutoff));
        }
        // 4 normal
        if (const std::string* f = file(ExportNormal); f && material.getTextureInstance(TSNormal))
            writeUsdTextureInput(material, TSNormal, stage, surface, reader, SdfValueTypeNames->Float3, path, "normal", *f, "rgb");
        // 5, 6 metallic and roughness
        const std::pair<const char*, std::pair<AttributeSlot, std::int32_t>> scalars[] = {
            {"metallic", {Metallic, ExportMetallic}}, {"roughness", {Roughness, ExportRoughness}}};
        for (const auto& [name, slotKind] : scalars) {
            const auto [slot, kind] = slotKind;
            // The letter is also the name of the texture output to connect. With letters of r, g,
            // b, roughness reads output "g" and metallic output "b", possibly of the same file.
            char letter = letters[slot == Metallic ? 2 : 1];
            if (letter && file(kind)) {
                writeUsdTextureInput(material, slot, stage, surface, reader, SdfValueTypeNames->Float, path, name, *file(kind),
                                     std::string(1, letter));
            } else {
                // The material's own value wins; the setting is the fallback for a material that
                // has none.
                double v = value(slot) ? (*value(slot))[0]
                                       : getDoubleSetting(slot == Metallic ? DoubleSettingId::MaterialDefaultMetallic
                                                                           : DoubleSettingId::MaterialDefaultRoughness)->value;
                surface.CreateInput(TfToken(name), SdfValueTypeNames->Float).Set(static_cast<float>(v));
            }
        }
        // 7 occlusion
        if (letters[0] && file(ExportOcclusion))
            writeUsdTextureInput(material, Occlusion, stage, surface, reader, SdfValueTypeNames->Float, path, "occlusion",
                                 *file(ExportOcclusion), std::string(1, letters[0]));
        // 8 emissiveColor
        if (const std::string* f = file(ExportEmissive)) {
            writeUsdTextureInput(material, Emissive, stage, surface, reader, SdfValueTypeNames->Color3f, path, "emissiveColor",
                                 *f, "rgb");
        } else if (const Material::Value* v = value(Emissive)) {
            // With neither a file nor a value the input is left out, and UsdPreviewSurface then
            // takes black.
            surface.CreateInput(TfToken("emissiveColor"), SdfValueTypeNames->Color3f).Set(GfVec3f((*v)[0], (*v)[1], (*v)[2]));
        }
        surface.CreateOutput(TfToken("surface"), SdfValueTypeNames->Token);
        // The empty token stands for the universal render context, so the surface applies to
        // renderers that have no output of their own.
        usdMaterial.CreateSurfaceOutput(TfToken()).ConnectToSource(surface, TfToken("surface"));
        result.push_back(usdMaterial);
    }
    // Done after the loop from a set, so a file shared by several materials is listed once, in
    // name order.
    if (exportFiles)
        for (const auto& name : textureFileNames) exportFiles->textureFiles.push_back(name);
    return result;
}

} // namespace tsnx
