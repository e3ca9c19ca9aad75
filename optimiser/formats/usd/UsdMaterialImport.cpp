// UsdShadeMaterial prims into materials: the surface shader's inputs read as
// UsdPreviewSurface defines them, constants or connected UsdUVTexture files,
// each file decoded once per import.
#include "material/Material.h"
#include "texture/ImageOps.h"
#include "usd/UsdImportRecords.h"
#include "usdkit/ShadeSchemas.h"

#include <filesystem>

namespace tsnx {
namespace {

using namespace usdkit;

// Gives the channel index of a one-letter texture output name. Other characters give -1, which
// loadUsdTexture drops.
int channelOf(char letter) {
    switch (letter) {
    case 'r': return 0;
    case 'g': return 1;
    case 'b': return 2;
    case 'a': return 3;
    default: return -1;
    }
}

// An absolute path is placed under the base too: "/tex/a.png" with base "/pkg" gives
// "/pkg/tex/a.png". It stays as written only when the base is empty.
std::string joinPath(const std::string& base, const std::string& path) {
    if (base.empty()) return path;
    if (!path.empty() && path[0] == '/') return base + path;
    if (!base.empty() && base.back() == '/') return base + path;
    return base + "/" + path;
}

// The authored asset path of a shader's "file" input, and the folder of
// the layer that authored it ("" when unknown).
bool fileOf(const UsdShadeConnectableAPI& source, std::string& path, std::string& layerFolder) {
    // Any connected prim with a "file" input is accepted; its shader id is not checked. On false,
    // neither output has been set.
    UsdShadeInput file = source.GetInput(TfToken("file"));
    SdfAssetPath asset;
    if (!file || !file.Get(&asset)) return false;
    // Takes the path as authored, not a resolved one: texturePath does the resolving, and
    // readUsdShaderInput compares authored paths to see whether colour and opacity share a file.
    path = asset.GetAssetPath();
    const std::string layer = file.GetAttr().GetValueLayerPath();
    layerFolder = layer.empty() ? "" : std::filesystem::path(layer).parent_path().string();
    return true;
}

// A relative asset path is relative to the layer that authored it (a
// material layer reached through a payload or a sublayer of a layer in
// another folder); where that names no file, to the stage's folder.
std::string texturePath(const std::string& baseDirectory, const std::string& layerFolder, const std::string& authored) {
    // With layer folder "/scene/mats" and "tex/a.png", "/scene/mats/tex/a.png" is tried first and
    // the stage's folder second. The second path is not checked here; a missing file shows up when
    // loadUsdTexture reads its header.
    if (!layerFolder.empty() && !authored.empty() && authored[0] != '/') {
        std::error_code ec;
        const std::string anchored = joinPath(layerFolder, authored);
        // The error_code overload keeps an unreadable folder from throwing; it counts as no file
        // and the fallback is used.
        if (std::filesystem::is_regular_file(anchored, ec)) return anchored;
    }
    return joinPath(baseDirectory, authored);
}

} // namespace

std::string getUsdShaderId(const UsdShadeShader& shader) {
    TfToken id;
    if (!shader.GetIdAttr().IsValid() || !shader.GetIdAttr().Get(&id)) return "";
    return id.GetString();
}

// Finds or opens the image by path, wraps it in a texture and narrows that to the requested
// channels. letters is the name of the connected output, such as "rgb"; extraLetter adds the
// opacity channel, 0 meaning none. Returns null when the header cannot be read, and the caller
// then leaves the slot without a texture.
std::shared_ptr<Texture> loadUsdTexture(const std::string& path, const std::string& letters, char extraLetter,
                                        ImportContext& context) {
    std::shared_ptr<TextureImage> image;
    auto found = context.imagesByPath.find(path);
    if (found != context.imagesByPath.end() && found->second) image = found->second;
    if (!image) {
        // Only the header is read here: the pixels are decoded when first
        // needed, so that a texture written back unchanged is never decoded.
        image = std::make_shared<TextureImage>(path, false);
        if (!image->loadHeader()) {
            context.addFailedImage(path, "", "", -1);
            return nullptr;
        }
        context.registerImage(image, path, -1);
    }
    TextureSampler sampler;
    if (auto cached = context.findTexture(image, sampler)) return cached;
    auto texture = std::make_shared<Texture>(image, sampler);
    // The channels in order, a repeated channel once: the selection sizes
    // its image by the distinct channels.
    std::vector<std::int32_t> channels;
    // Letters "rgb" with an extra "a" give channels 0, 1, 2, 3.
    auto add = [&](char letter) {
        int c = channelOf(letter);
        if (c >= 0 && std::find(channels.begin(), channels.end(), c) == channels.end()) channels.push_back(c);
    };
    for (char l : letters) add(l);
    if (extraLetter) add(extraLetter);
    auto selected = ImageOps::selectChannelsOnUse(texture, channels);
    // Registered only when the selection handed back the texture unchanged, so a narrowed one is
    // not found later by a request for the same image with other channels.
    if (selected == texture) context.registerTexture(texture, -1);
    return selected;
}

// Fills one material slot from one shader input: a connected file becomes a texture, an
// unconnected value a constant. Opacity has no slot of its own and is handled with the base
// colour, either as an extra channel of the same texture or as the alpha of the colour value.
void readUsdShaderInput(const UsdShadeShader& shader, const std::string& name, std::int32_t slot,
                        const std::shared_ptr<Material>& material, ImportContext& context) {
    const auto s = static_cast<AttributeSlot>(slot);
    std::string opacityOutput, opacityFile;
    bool haveOpacityFile = false;
    // The opacity source is looked up before the colour because loadUsdTexture has to know, when
    // it selects channels, whether the opacity channel must be kept as well.
    if (slot == BaseColor) {
        UsdShadeInput opacity = shader.GetInput(TfToken("opacity"));
        UsdShadeConnectableAPI source;
        TfToken sourceName;
        UsdShadeAttributeType type;
        if (opacity && opacity.GetConnectedSource(&source, &sourceName, &type)) {
            opacityOutput = sourceName.GetString();
            std::string opacityFolder;
            haveOpacityFile = fileOf(source, opacityFile, opacityFolder);
        }
    }
    UsdShadeInput input = shader.GetInput(TfToken(name));
    // An absent metallic or roughness gets the UsdPreviewSurface default, 0 or 0.5, written out so
    // that the result does not depend on the material's own defaults. Other slots stay untouched.
    if (!input) {
        if (slot == Metallic) material->setValue(s, {0, 0, 0, 0});
        if (slot == Roughness) material->setValue(s, {0.5, 0.5, 0.5, 0.5});
        return;
    }
    bool extraTaken = false;
    UsdShadeConnectableAPI source;
    TfToken sourceName;
    UsdShadeAttributeType type;
    if (input.GetConnectedSource(&source, &sourceName, &type)) {
        std::string authored, layerFolder;
        if (fileOf(source, authored, layerFolder)) {
            char extra = 0;
            // Opacity rides along only when both inputs name the same file and the opacity output
            // is a single letter. extraTaken then keeps the constant opacity step below from
            // running.
            if (slot == BaseColor && haveOpacityFile && authored == opacityFile && opacityOutput.size() == 1) {
                extra = opacityOutput[0];
                extraTaken = true;
            }
            std::string file = texturePath(context.baseDirectory, layerFolder, authored);
            auto texture = loadUsdTexture(file, sourceName.GetString(), extra, context);
            if (texture) {
                TextureTransform transform;
                // The transform is looked for among the texture prim's children, not by following
                // its coordinate input. If several children give a scale, the last one wins.
                for (const auto& child : source.GetPrim().GetChildren()) {
                    UsdShadeShader t(child);
                    if (!t || getUsdShaderId(t) != "UsdTransform2d") continue;
                    GfVec2f scale;
                    UsdShadeInput in = t.GetInput(TfToken("scale"));
                    if (in && in.Get(&scale)) {
                        transform.scale[0] = scale[0];
                        transform.scale[1] = scale[1];
                    }
                }
                material->setTexture(s, texture, 0, transform);
                // A factor of one leaves the texture's colour unscaled.
                if (slot == Emissive) material->setValue(s, {1, 1, 1, 1});
            }
        }
    } else {
        VtValue value;
        if (input.GetAttr().GetValue(value)) {
            float f;
            GfVec3f c;
            // Metallic and roughness accept a plain number only and keep it in the first
            // component. A base colour gets alpha 1 for now, which the opacity step may replace.
            if ((slot == Metallic || slot == Roughness) && value.kind == VtValue::Kind::Number && value.Get(f))
                material->setValue(s, {f, 0, 0, 0});
            else if (slot == BaseColor && value.Get(c))
                material->setValue(s, {c[0], c[1], c[2], 1.0});
        }
    }
    // Must follow the colour step, which would otherwise reset alpha to 1. A diffuseColor of (0.2,
    // 0.4, 0.6) with opacity 0.5 ends as (0.2, 0.4, 0.6, 0.5).
    if (slot == BaseColor && !extraTaken) {
        UsdShadeInput opacity = shader.GetInput(TfToken("opacity"));
        VtValue value;
        float alpha;
        if (opacity && opacity.GetAttr().GetValue(value) && value.kind == VtValue::Kind::Number && value.Get(alpha)) {
            const Material::Value* current = material->findValue(BaseColor);
            // A textured base colour may have no value yet; white then carries the alpha without
            // tinting the texture.
            Material::Value v = current ? *current : Material::Value{1, 1, 1, 1};
            v[3] = alpha;
            material->setValue(BaseColor, v);
        }
    }
}

// Returns false when the material has no surface shader; the name is already set by then, but no
// slot has been touched. The shader's id is not checked, so another surface shader is read through
// whichever of these input names it has.
bool readUsdMaterial(const UsdShadeMaterial& schema, const std::shared_ptr<Material>& material, ImportContext& context) {
    material->name = schema.GetPrim().GetName();
    UsdShadeShader surface = schema.ComputeSurfaceSource({UsdShadeTokens->universalRenderContext});
    if (!surface) return false;
    // Opacity is not in the table because the BaseColor entry reads it too.
    static const std::pair<const char*, AttributeSlot> inputs[] = {
        {"diffuseColor", BaseColor}, {"normal", TSNormal},     {"occlusion", Occlusion},
        {"metallic", Metallic},      {"roughness", Roughness}, {"emissiveColor", Emissive},
    };
    for (const auto& [name, slot] : inputs) readUsdShaderInput(surface, name, slot, material, context);
    return true;
}

} // namespace tsnx
