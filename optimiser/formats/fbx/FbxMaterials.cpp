// FBX surface materials into asset materials: Lambert and Phong, the 3ds Max
// Physical Material ("3dsMax" / "Parameters") and the Maya family ("Maya",
// "TEX_<name>_map"), with their file textures loaded once per import and
// queued until a mesh binds them to a UV set.
#include "fbx/FbxImportState.h"
#include "settings/Logging.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace tsnx {
namespace {

using fbxkit::FbxProperty;

FbxProperty findProperty(const FbxProperty& parent, const char* name) { return parent.Find(name, false); }

bool readBool(const FbxProperty& p, bool& out) { return p.IsValid() && p.Get(out); }
// Reads through a float, so out keeps its old value on failure and receives single precision on
// success: a stored 0.1 arrives as about 0.100000001.
bool readFloat(const FbxProperty& p, double& out) {
    float f;
    if (!p.IsValid() || !p.Get(f)) return false;
    out = f;
    return true;
}
bool readDouble(const FbxProperty& p, double& out) { return p.IsValid() && p.Get(out); }
bool readColor(const FbxProperty& p, fbxkit::FbxColor& out) { return p.IsValid() && p.Get(out); }

// Looks at source 0 alone, unlike connectFbxFileTextures, which goes on to the next file texture
// when one does not connect.
fbxkit::FbxFileTexture* firstFileTexture(const FbxProperty& p) {
    if (!p.IsValid()) return nullptr;
    return p.GetSrcObject<fbxkit::FbxFileTexture>(0);
}

// name + "_map", unless name + "_map_on" is false.
fbxkit::FbxFileTexture* findMaxMapTexture(const FbxProperty& parameters, const std::string& name) {
    const FbxProperty map = findProperty(parameters, (name + "_map").c_str());
    if (!map.IsValid()) return nullptr;
    // A switch that is missing or cannot be read leaves this at true, so the map counts as
    // enabled.
    bool on = true;
    if (readBool(findProperty(parameters, (name + "_map_on").c_str()), on) && !on) return nullptr;
    return firstFileTexture(map);
}

// "TEX_" + name + "_map", unless "use_" + name + "_map" is false.
fbxkit::FbxFileTexture* findMayaMapTexture(const FbxProperty& maya, const std::string& name) {
    const FbxProperty map = findProperty(maya, ("TEX_" + name + "_map").c_str());
    if (!map.IsValid()) return nullptr;
    bool use = true;
    if (readBool(findProperty(maya, ("use_" + name + "_map").c_str()), use) && !use) return nullptr;
    return firstFileTexture(map);
}

// Treats a null texture as not connected, so a finder's result can be passed straight in. True
// means that the texture is queued with its image; it reaches the material only when
// bindPendingTextures finds a UV set for it.
bool connect(fbxkit::FbxFileTexture* texture, std::int32_t slot, std::int32_t index, FbxTraversalState& state,
             bool isNew, bool stripAlpha, bool invert, std::size_t* connection = nullptr) {
    return texture && connectFbxTexture(texture, slot, index, state, isNew, stripAlpha, invert, connection);
}

// A whole decimal integer with an optional sign.
bool parseWholeNumber(const std::string& text, long long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll reports overflow through errno and does not reset it, so an older error would
    // otherwise reject a good number.
    errno = 0;
    out = std::strtoll(text.c_str(), &end, 10);
    // The end check rejects "2021.1" and plain words. The search for blanks is needed because
    // strtoll skips leading white space and would accept " 2021".
    return errno == 0 && end && *end == '\0' && text.find_first_of(" \t\n") == std::string::npos;
}

void convertFbxLambert(FbxTraversalState& state, fbxkit::FbxSurfaceLambert* lambert, std::int32_t index, bool isNew) {
    Material& material = state.asset->getMaterial(index);
    double opacity = 1;
    double transparency;
    const bool factorValid = readDouble(lambert->TransparencyFactor(), transparency);
    if (factorValid) opacity = 1 - transparency;
    // A factor that gives an opacity other than 0 or 1 is final: 0.25 gives 0.75. Otherwise
    // "Opacity" decides, and failing that the red channel of the transparent colour; if neither
    // can be read, the opacity found so far stays.
    if (!factorValid || opacity == 0 || opacity == 1) {
        double value;
        fbxkit::FbxColor transparent;
        if (readDouble(lambert->FindProperty("Opacity", true), value)) {
            opacity = value;
        } else if (readColor(lambert->TransparentColor(), transparent)) {
            opacity = 1 - transparent.mRed;
        }
    }
    const FbxProperty diffuse = lambert->Diffuse();
    const bool connected = connectFbxFileTextures(diffuse, BaseColor, index, state, isNew, true, false);
    // With a texture the diffuse colour is not used: white leaves the texture's colours alone and
    // the value carries just the opacity. An opaque textured material gets no value here.
    if (connected && isNew && opacity < 1) material.setValue(BaseColor, {1, 1, 1, opacity});
    if (!connected && isNew) {
        fbxkit::FbxDouble3 colour(1, 1, 1);
        if (diffuse.IsValid()) diffuse.Get(colour);
        material.setValue(BaseColor, {colour[0], colour[1], colour[2], opacity});
    }
    connectFbxFileTextures(lambert->NormalMap(), TSNormal, index, state, isNew, false, false);
}

// Plain values go to the material where no map took the slot, and also into the record. The record
// keeps them even beside a connected map, because replaceWithUntexturedCopies needs them for
// meshes without UV sets.
void convertMaxPhysicalMaterial(FbxTraversalState& state, const FbxProperty& p, Material& material,
                                MaxPhysicalRecord& record, std::int32_t index, bool isNew) {
    long long version = 0;
    // "2021" counts as newer. "2020", "2021.1" and an empty version do not, the last two because
    // they fail to parse as whole numbers.
    const bool newer = state.context->applicationName == "3ds Max" &&
                       parseWholeNumber(state.context->applicationVersion, version) && version > 2020;
    if (isNew && !readFloat(findProperty(p, "metalness"), record.metalness)) record.metalness = 0;

    std::size_t baseConnection = 0;
    const bool baseConnected =
        connect(findMaxMapTexture(p, "base_color"), BaseColor, index, state, isNew, true, false, &baseConnection);
    if (isNew) {
        double transparency;
        if (readDouble(findProperty(p, "transparency"), transparency)) {
            record.opacity = 1 - transparency;
            // The position stored by connectFbxTexture is still good here, as the queue only grows
            // while materials are converted. With a transparency of exactly 0, transparency found
            // in the image itself selects the mask mode.
            if (baseConnected && transparency == 0) {
                const auto& image = state.pendingTextures[baseConnection].image;
                if (image && image->hasTransparency(false)) material.alphaMode = Material::Mask;
            }
        }
        fbxkit::FbxColor base;
        // The opacity has to be known by now, since it is folded into the alpha: alpha 1 with
        // transparency 0.3 is recorded as 0.7.
        if (readColor(findProperty(p, "base_color"), base))
            record.baseColor = std::make_shared<Material::Value>(
                Material::Value{base.mRed, base.mGreen, base.mBlue, base.mAlpha * record.opacity});
        if (!baseConnected && record.baseColor) material.setValue(BaseColor, *record.baseColor);
        else if (baseConnected && record.opacity < 1) material.setValue(BaseColor, {1, 1, 1, record.opacity});
    }

    const bool metalConnected = connect(findMaxMapTexture(p, "metalness"), Metallic, index, state, isNew, false, false);
    if (isNew) {
        // Scalar slots carry their number in the first component. The value is recorded even when
        // a map is connected.
        record.metallic = std::make_shared<Material::Value>(Material::Value{record.metalness, 0, 0, 0});
        if (!metalConnected) material.setValue(Metallic, *record.metallic);
    }

    bool invert = false;
    // Read on each call, not just for a new material, because the flag is part of the texture
    // cache key: a repeat without it would not find the inverted image.
    readBool(findProperty(p, "roughness_inv"), invert);
    const bool roughConnected =
        connect(findMaxMapTexture(p, "roughness"), Roughness, index, state, isNew, false, invert);
    double roughness;
    if (isNew && readFloat(findProperty(p, "roughness"), roughness)) {
        record.roughness = std::make_shared<Material::Value>(Material::Value{roughness, 0, 0, 0});
        // With the flag set, a roughness of 0.2 becomes 0.8, except in files from 3ds Max versions
        // above 2020, whose value is kept. The map is inverted in both cases.
        if (invert && !newer) (*record.roughness)[0] = 1 - roughness;
    }
    if (isNew && !roughConnected && record.roughness) material.setValue(Roughness, *record.roughness);

    double emission;
    // At 0.001 or below the material counts as not emitting: no map is connected and no colour is
    // recorded.
    if (readFloat(findProperty(p, "emission"), emission) && emission > 0.001) {
        const bool emitConnected = connect(findMaxMapTexture(p, "emit_color"), Emissive, index, state, isNew, true, false);
        fbxkit::FbxColor colour;
        if (isNew && readColor(findProperty(p, "emit_color"), colour))
            record.emissive = std::make_shared<Material::Value>(Material::Value{
                colour.mRed * emission, colour.mGreen * emission, colour.mBlue * emission, colour.mAlpha * emission});
        // The recorded colour already includes the strength, so it can exceed 1: a channel of 0.5
        // at emission 3 is stored as 1.5. The record outlives the call, so a repeat sets the same
        // value again.
        if (!emitConnected && record.emissive) material.setValue(Emissive, *record.emissive);
    }

    // If no file texture connects directly, "bump_map" may be fed by another kind of object. That
    // object's properties are searched for "bump_map.shader", and the first file texture behind it
    // is used.
    if (!connect(findMaxMapTexture(p, "bump"), TSNormal, index, state, isNew, false, false)) {
        const FbxProperty bumpMap = findProperty(p, "bump_map");
        if (bumpMap.IsValid() && bumpMap.GetSrcObjectCount() > 0) {
            // The criteria accept any object, because the kind of node that feeds the map is not
            // known beforehand.
            fbxkit::FbxObject* source = bumpMap.GetSrcObject(
                fbxkit::FbxCriteria{[](const fbxkit::FbxObject*) { return true; }}, 0);
            const fbxkit::FbxPropertyHandle root = source->RootProperty().handle();
            for (fbxkit::FbxPropertyHandle h = root.GetFirstDescendent(); h.Valid(); h = root.GetNextDescendent(h)) {
                if (h.GetName() != "bump_map.shader") continue;
                const FbxProperty shader(source, h);
                if (shader.GetSrcObjectCount() > 0)
                    connect(shader.GetSrcObject<fbxkit::FbxFileTexture>(0), TSNormal, index, state, isNew, false, false);
                // Only the first property of that name is tried, whether or not its texture
                // connects.
                break;
            }
        }
    }
}

// Returns true once a map connects or a known property is read. For a new material, false makes
// convertFbxMaterial report it as unsupported; on later calls the result has no effect.
bool convertMayaMaterial(FbxTraversalState& state, const FbxProperty& q, std::int32_t index, bool isNew) {
    Material& material = state.asset->getMaterial(index);
    bool result = false;
    if (connect(findMayaMapTexture(q, "color"), BaseColor, index, state, isNew, true, false)) result = true;
    // A connected map wins over the number, which is then not read.
    auto factor = [&](const char* name, AttributeSlot slot) {
        if (connect(findMayaMapTexture(q, name), slot, index, state, isNew, false, false)) {
            result = true;
            return;
        }
        double value;
        if (isNew && readFloat(findProperty(q, name), value)) {
            // Starts from the value already in the slot, so that only the first component changes.
            const Material::Value* old = material.findValue(slot);
            Material::Value v = old ? *old : Material::Value{0, 0, 0, 0};
            v[0] = value;
            material.setValue(slot, v);
            result = true;
        }
    };
    factor("metallic", Metallic);
    factor("roughness", Roughness);
    double intensity;
    if (readFloat(findProperty(q, "emissive_intensity"), intensity)) {
        // The property's presence is enough to recognise the material, even at an intensity that
        // leaves the map out.
        result = true;
        if (intensity > 0.001) connect(findMayaMapTexture(q, "emissive"), Emissive, index, state, isNew, true, false);
    }
    if (connect(findMayaMapTexture(q, "normal"), TSNormal, index, state, isNew, false, false)) result = true;
    return result;
}

// Only logs: the material keeps its index and default values, so faces that use it still refer to
// an entry of the asset. The first implementation found ends the search.
void reportUnsupportedFbxMaterial(fbxkit::FbxSurfaceMaterial* material) {
    std::string shading;
    material->ShadingModel().Get(shading);
    logError(1) << "Material '" << material->GetName() << "' is not supported. Shading model: '" << shading << "'."
                << std::endl;
    static const char* const kImplementations[] = {"ImplementationHLSL",    "ImplementationCGFX",
                                                   "ImplementationMentalRay", "ImplementationPreview",
                                                   "ImplementationSFX",     "ImplementationNone",
                                                   "ImplementaitonOGS"};
    for (const char* name : kImplementations) {
        if (fbxkit::FbxImplementation* implementation = fbxkit::GetImplementation(material, name)) {
            std::string renderName;
            implementation->RenderName().Get(renderName);
            logInfo(3) << "Implementation: " << renderName << std::endl;
            return;
        }
    }
}

} // namespace

// Runs for each node that lists the material. The first call creates it and sets its values; later
// calls mainly queue its textures again, since convertFbxNode empties the queue after each node
// and another mesh may have the UV set that was lacking before. A null material gives -1 and no
// entry.
std::int32_t convertFbxMaterial(fbxkit::FbxSurfaceMaterial* fbxMaterial, FbxTraversalState& state) {
    if (!fbxMaterial) return -1;
    bool isNew = false;
    std::int32_t index;
    if (auto found = state.materialIndices.find(fbxMaterial); found != state.materialIndices.end()) {
        index = found->second;
    } else {
        index = state.asset->addMaterial(std::make_shared<Material>());
        state.materialIndices[fbxMaterial] = index;
        isNew = true;
    }
    Material& material = state.asset->getMaterial(index);
    material.name = fbxMaterial->GetName();
    const FbxProperty root = fbxMaterial->RootProperty();
    // Phong materials take this branch too, because the FBX Phong class derives from Lambert. The
    // test comes first, so a Lambert that also carries "3dsMax" or "Maya" properties is read as a
    // Lambert.
    if (auto* lambert = dynamic_cast<fbxkit::FbxSurfaceLambert*>(fbxMaterial)) {
        convertFbxLambert(state, lambert, index, isNew);
    } else if (const FbxProperty max = findProperty(root, "3dsMax");
               max.IsValid() && findProperty(max, "Parameters").IsValid()) {
        // Keyed by the material's address, which replaceWithUntexturedCopies looks up later. The
        // asset's list holds pointers, so the address stays good when the list grows.
        MaxPhysicalRecord& record = state.physicalRecords[&material];
        convertMaxPhysicalMaterial(state, findProperty(max, "Parameters"), material, record, index, isNew);
    } else {
        const FbxProperty maya = findProperty(root, "Maya");
        const bool converted = maya.IsValid() && convertMayaMaterial(state, maya, index, isNew);
        if (!converted && isNew) reportUnsupportedFbxMaterial(fbxMaterial);
    }
    material.doubleSided = true;
    return index;
}

// Tries the file textures in order and stops at the first that connects, so a texture whose file
// cannot be loaded gives way to the next one.
bool connectFbxFileTextures(const FbxProperty& property, std::int32_t slot, std::int32_t materialIndex,
                            FbxTraversalState& state, bool isNew, bool stripAlpha, bool invert) {
    if (!property.IsValid()) return false;
    const int count = property.GetSrcObjectCount<fbxkit::FbxFileTexture>();
    for (int i = 0; i < count; ++i)
        if (connectFbxTexture(property.GetSrcObject<fbxkit::FbxFileTexture>(i), slot, materialIndex, state, isNew,
                              stripAlpha, invert, nullptr))
            return true;
    return false;
}

// Queues one connection and, if asked, stores its position in the queue. Without an image nothing
// is queued and the result is false. Only a new material may load a file; a repeated one depends
// on the cache, so a file that failed is not read again for it.
bool connectFbxTexture(fbxkit::FbxFileTexture* texture, std::int32_t slot, std::int32_t materialIndex,
                       FbxTraversalState& state, bool isNew, bool stripAlpha, bool invert, std::size_t* connection) {
    if (!texture) return false;
    FbxTextureConnection c;
    c.materialIndex = materialIndex;
    c.fileName = texture->GetFileName();
    texture->UVSet().Get(c.uvSetName);
    fbxkit::FbxDouble3 scaling(1, 1, 1), translation(0, 0, 0);
    texture->Scaling().Get(scaling);
    texture->Translation().Get(translation);
    // If u or v is not finite, both are reset, so a texture gets no half-valid transform. The
    // third component is left alone because the binding does not use it.
    if (!std::isfinite(scaling[0]) || !std::isfinite(scaling[1])) scaling = fbxkit::FbxDouble3(1, 1, scaling[2]);
    if (!std::isfinite(translation[0]) || !std::isfinite(translation[1]))
        translation = fbxkit::FbxDouble3(0, 0, translation[2]);
    for (int i = 0; i < 3; ++i) {
        c.scaling[i] = scaling[i];
        c.translation[i] = translation[i];
    }
    c.slot = slot;
    c.invert = invert;
    // The entry is copied as it stands when this is called, so the image must be set first. The
    // position is taken before the push, which makes it that of the new entry.
    auto append = [&] {
        if (connection) *connection = state.pendingTextures.size();
        state.pendingTextures.push_back(c);
        return true;
    };
    // The flag is part of the key because one file may be needed both as it is and inverted, for
    // instance as colour in one material and as glossiness in another.
    const auto key = std::make_pair(c.fileName, invert);
    if (auto cached = state.textureCache.find(key); cached != state.textureCache.end()) {
        c.image = cached->second;
        return append();
    }
    if (!isNew || c.fileName.empty()) return false;
#ifdef TSN_NO_MODEL_TEXTURE_FILES
    (void)stripAlpha;
    return false;
#else
    // A name that starts with a slash is used unchanged; others follow the FBX file's directory,
    // so "tex/a.png" beside "/models/car.fbx" becomes "/models/tex/a.png".
    const std::string path = c.fileName[0] == '/' ? c.fileName : state.baseDirectory + c.fileName;
    // Textures are read from files. One whose file is not there but whose
    // video holds the bytes in the FBX file is said to be embedded, which
    // the image reader's message would not tell.
    const fbxkit::FbxVideo* video = texture->GetSrcObject<fbxkit::FbxVideo>();
    // The overload with an error code does not throw. On an error it returns false, so the file
    // counts as not there.
    std::error_code missing;
    if (video && video->HasEmbeddedContent() && !std::filesystem::exists(path, missing)) {
        // The material is read without it and the output stays valid.
        logWarning(1) << "Cannot read the texture \"" << c.fileName
                      << "\": it is embedded in the FBX file, and embedded media are not read." << std::endl;
        return false;
    }
    // Only images that loaded reach the cache, and the inversion comes first so that the cached
    // pixels agree with the key.
    auto image = std::make_shared<TextureImage>(path, stripAlpha);
    if (!image->load(true)) return false;
    if (invert) image->invert();
    state.textureCache[key] = image;
    c.image = image;
    return append();
#endif
}

// Gives a mesh without UV sets its plain colours back. Originals stay unchanged for meshes that
// can use their textures. Materials without a record, which are those not read through the 3ds Max
// branch, keep their place on the mesh. The mesh's material indices must be set before the call.
void replaceWithUntexturedCopies(Mesh& mesh, FbxTraversalState& state) {
    std::vector<std::int32_t> indices;
    mesh.collectMaterialIndices(indices);
    for (std::int32_t m : indices) {
        if (m < 0 || std::size_t(m) >= state.asset->materials.size()) continue;
        Material& material = *state.asset->materials[std::size_t(m)];
        auto record = state.physicalRecords.find(&material);
        // Textures waiting for this mesh count too: a material whose texture
        // never found a UV set would otherwise keep neither the texture nor
        // the colour the copy gives.
        const bool waiting = std::any_of(state.pendingTextures.begin(), state.pendingTextures.end(),
                                         [&](const FbxTextureConnection& c) { return c.materialIndex == m; });
        if (!(material.hasTextures() || waiting) || record == state.physicalRecords.end()) continue;
        std::int32_t copy;
        // One copy serves all meshes: the second mesh that uses material 3 gets the index made for
        // the first.
        if (auto found = state.untexturedCopies.find(m); found != state.untexturedCopies.end()) {
            copy = found->second;
        } else {
            // Copying the original first carries over its name and other settings; a value missing
            // from the record leaves what the original had.
            auto made = std::make_shared<Material>(material);
            made->clearTextures();
            const MaxPhysicalRecord& r = record->second;
            if (r.baseColor) made->setValue(BaseColor, *r.baseColor);
            if (r.metallic) made->setValue(Metallic, *r.metallic);
            if (r.roughness) made->setValue(Roughness, *r.roughness);
            if (r.emissive) made->setValue(Emissive, *r.emissive);
            copy = state.asset->addMaterial(made);
            state.untexturedCopies[m] = copy;
        }
        mesh.replaceMaterialIndex(m, copy);
    }
}

} // namespace tsnx
