// The glTF export driver: a deep copy of the asset prepared for glTF, the
// document built in a fixed order, then the images and the files.
#include "gltf/GltfExport.h"
#include "settings/GeneratorLabel.h"
#include "settings/Logging.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "texture/Ktx2Encoding.h"

#include <boost/filesystem/path.hpp>

#include <set>

namespace tsnx {
namespace {

// Turns an asset into a glTF document with its binary data, and that into files or a byte count.
// Work runs in two halves: prepareGltfExport deep-copies the source and changes only the copy,
// then buildPreparedDocument builds the document from that copy for both writePreparedGltf and
// measureGlbFile. One GltfExportState passes through all the piece writers, and the size of its
// binary is read between their calls, so their order matters. The prepared asset has to outlive
// the state, whose binary buffer may refer to the index arrays of its meshes.
bool boolSetting(int id) { return getBoolSetting(id)->value; }

// Whether the root node must be written as it is: a child of it is skinned
// or animated.
bool rootMustStay(const Asset& asset) {
    // Channels name their target by node id, so the ids are collected first and compared with
    // child.id. Only direct children of the root are examined; a skinned or animated node further
    // down does not keep the root.
    std::set<std::int64_t> targets;
    for (const Animation& a : asset.animations)
        for (const Animation::Channel& c : a.channels) targets.insert(c.target.node);
    for (const Node& child : asset.root.children)
        if (child.skinIndex >= 0 || targets.count(child.id)) return true;
    return false;
}

// Every mesh's UV index lists match its corners; meshes keep two UV sets at most.
bool checkUVCounts(Asset& asset, bool quiet) {
    // Stays false when no mesh has UVs at all, so such an asset is exported without textures. A
    // mesh without UVs among others is skipped and does not veto them, but a single mismatch turns
    // textures off for the whole asset.
    bool texturesOk = false;
    for (const auto& mesh : asset.meshes) {
        const std::size_t n = mesh->numUVSets();
        if (n == 0) continue;
        // Sets beyond the second are not checked, since they are cut off below. A mesh with 12
        // corner indices needs 12 entries in each of its first two sets.
        for (std::size_t set = 0; set < n && set < 2; ++set) {
            const tsn::UIntVector* indices = mesh->getUVIndices(set);
            if (!indices || indices->size() != mesh->indices.size()) {
                if (!quiet)
                    logWarning(1) << "Cannot export UV mapping/textures because the amount of UV coordinates does not match "
                                 "the amount of vertices." << std::endl;
                return false;
            }
        }
        texturesOk = true;
        if (n > 2) mesh->truncateUVSets(2);
    }
    return texturesOk;
}

// The metallic, roughness and occlusion textures of a material read from one
// packed texture get images of their own without that source, so that they
// are encoded afresh as separate maps instead of reusing the packed file.
// The material is the export copy's own; its textures are replaced, never
// changed, as they are shared with the asset being exported.
void separateOcclusionMap(Material& material, std::map<const TextureImage*, std::shared_ptr<TextureImage>>& copies) {
    material.packedLayout = Material::MetallicRoughness;
    for (AttributeSlot slot : {Metallic, Roughness, Occlusion}) {
        const Material::InstancePtr instance = material.getTextureInstance(slot);
        if (!instance || !instance->texture || !instance->texture->image) continue;
        const std::shared_ptr<TextureImage>& image = instance->texture->image;
        // Keyed by the source image, in a map that lasts over all materials: three slots reading
        // one packed image, or two materials sharing it, end up with one copy. The reference image
        // stays valid after the slot is replaced because instance still holds the old texture.
        auto& copy = copies[image.get()];
        if (!copy) {
            // The copy is made from the pixels, so they have to be loaded first.
            image->load();
            copy = std::make_shared<TextureImage>(image->image());
            copy->setSource(std::string(), 15);
        }
        auto texture = std::make_shared<Texture>(*instance->texture);
        texture->image = copy;
        auto replaced = std::make_shared<TextureInstance>(*instance);
        replaced->texture = texture;
        material.setTextureInstance(slot, replaced);
    }
}

bool prepare(Asset& asset) {
    asset.removeEmptyMeshes();
    const bool separateOcclusion = boolSetting(BoolSettingId::ExportForceSeparateOcclusionMap);
    const bool doubleSided = boolSetting(BoolSettingId::ExportForceDoubleSidedMaterials);
    std::map<const TextureImage*, std::shared_ptr<TextureImage>> separatedImages;
    for (const auto& m : asset.materials) {
        if (separateOcclusion && m->packedLayout == Material::OcclusionRoughnessMetallic) separateOcclusionMap(*m, separatedImages);
        if (doubleSided) m->doubleSided = true;
    }
    // A mesh gets the default material only when it has neither a material of its own nor
    // materials per face.
    for (const auto& mesh : asset.meshes)
        if (mesh->materialIndex < 0 && mesh->faceMaterials.size() == 0) mesh->materialIndex = asset.getDefaultMaterialIndex();
    const double scaling = getDoubleSetting(DoubleSettingId::ExportScaling)->value;
    // A skinned or animated child rules out baking, so the root keeps its transform and the
    // scaling is applied by a separate call, left out for a factor of 1.0.
    if (rootMustStay(asset)) {
        if (scaling != 1.0) asset.scale(scaling);
    } else {
        asset.bakeRootTransform(true);
    }
    return true;
}

void addExtension(picojson::array& list, const char* name) { list.push_back(picojson::value(std::string(name))); }

// Optional results of buildDocument; a null pointer means the caller does not want that one.
// sizeOut must point to two numbers, and setting it also changes the flow: the build then stops
// before the images.
struct DocumentOutputs {
    tsn::Metrics* metrics = nullptr;
    std::uint64_t* sizeOut = nullptr;
    ExportMetadata* metadata = nullptr;
};

// Fills state in place and returns false at the first mesh or image that fails, leaving a partial
// document that callers drop. A NonFiniteNumber passes through to buildPreparedDocument.
bool buildDocument(Asset& asset, const std::string& directory, bool binary, bool unlit, const std::string& binaryName,
                   const GeoCompressionOptions& compression, GltfExportState& state, bool texturesOk,
                   const DocumentOutputs& outputs) {
    picojson::object info;
    info["generator"] = picojson::value(getGeneratorLabel());
    info["version"] = picojson::value(std::string("2.0"));
    if (!asset.copyright.empty()) info["copyright"] = picojson::value(asset.copyright);
    state.document["asset"] = picojson::value(std::move(info));
    state.document["scene"] = picojson::value(0.0);

    writeGltfScene(asset, rootMustStay(asset), state);
    GltfTextureTable table;
    // Without usable UVs the table stays empty: the materials find no texture in it and there are
    // no images to write. Otherwise it must be filled before the materials, which look up their
    // texture numbers there.
    if (texturesOk) {
        std::vector<std::int32_t> used;
        asset.collectUsedMaterialIndices(used);
        collectGltfTextures(asset, used, table);
        writeGltfTextureEntries(table, state);
    }
    writeGltfLights(asset, state);
    // The extension is needed when the caller asks for unlit output or when a single material is
    // unlit by itself.
    bool anyUnlit = unlit;
    GltfMaterialExtensions materialExtensions;
    for (std::size_t m = 0; m < asset.materials.size(); ++m) {
        writeGltfMaterial(*asset.materials[m], std::int32_t(m), table, unlit, materialExtensions, state);
        anyUnlit = anyUnlit || asset.materials[m]->unlit;
    }
    picojson::array meshes;
    for (std::size_t m = 0; m < asset.meshes.size(); ++m) {
        picojson::object out;
        if (!writeGltfMesh(*asset.meshes[m], compression, m, state, out)) return false;
        meshes.push_back(picojson::value(std::move(out)));
    }
    state.document["meshes"] = picojson::value(std::move(meshes));
    // Taken between the meshes and the animations, so that the difference from dataBytes below is
    // exactly the animation and skin data.
    const std::size_t meshBytes = state.binary.size();
    writeGltfAnimations(asset, state);
    writeGltfSkins(asset, state);

    bool ktx = false;
    for (const GltfImageEntry& image : table.images) ktx = ktx || image.ktx;
    // Required holds what a reader cannot do without: Draco primitives have accessors without a
    // bufferView, so there is no plain geometry to fall back on. The other extensions are only
    // announced as used.
    picojson::array used, required;
    if (anyUnlit) addExtension(used, "KHR_materials_unlit");
    if (compression.method != 0) {
        addExtension(used, "KHR_draco_mesh_compression");
        addExtension(required, "KHR_draco_mesh_compression");
    }
    if (ktx) {
        addExtension(used, "KHR_texture_basisu");
        addExtension(required, "KHR_texture_basisu");
    }
    if (table.anyTransform) addExtension(used, "KHR_texture_transform");
    const std::pair<bool, const char*> materialNames[] = {
        {materialExtensions.pbrSpecularGlossiness, "KHR_materials_pbrSpecularGlossiness"},
        {materialExtensions.clearcoat, "KHR_materials_clearcoat"},
        {materialExtensions.transmission, "KHR_materials_transmission"},
        {materialExtensions.sheen, "KHR_materials_sheen"},
        {materialExtensions.specular, "KHR_materials_specular"},
        {materialExtensions.volume, "KHR_materials_volume"},
        {materialExtensions.ior, "KHR_materials_ior"},
    };
    for (const auto& [isUsed, name] : materialNames)
        if (isUsed) addExtension(used, name);
    if (!asset.lights.empty()) addExtension(used, "KHR_lights_punctual");
    // Either list may be empty here; removeEmptyArrays takes such arrays out at the end, as glTF
    // does not allow them.
    state.document["extensionsUsed"] = picojson::value(std::move(used));
    state.document["extensionsRequired"] = picojson::value(std::move(required));

    // Geometry and animation data end here; for a GLB the images follow.
    const std::size_t dataBytes = state.binary.size();
    // Padding to 4: 1003 bytes give 1003 + 1 = 1004, while 1004 stays 1004 because the outer
    // remainder turns 4 into 0. With 900 bytes before the animations, the second number is 1003 -
    // 900 = 103, unpadded.
    if (outputs.sizeOut) {
        outputs.sizeOut[0] = dataBytes + (4 - dataBytes % 4) % 4;
        outputs.sizeOut[1] = dataBytes - meshBytes;
        return true;
    }
    if (!writeGltfImages(table, binary, directory, state, outputs.metrics, outputs.metadata)) return false;
    // Added after the images because a GLB keeps them in the same buffer: 1000 data bytes and 5000
    // image bytes make a byteLength of 6000. A .gltf counts the data alone and names its file,
    // whereas a GLB buffer has no uri, which is how glTF refers to the binary chunk.
    if (!state.binary.empty()) {
        picojson::object buffer;
        buffer["byteLength"] = picojson::value(double(binary ? state.binary.size() : dataBytes));
        if (!binary) buffer["uri"] = picojson::value(encodeUri(binaryName));
        state.array("buffers").push_back(picojson::value(std::move(buffer)));
    }
    removeEmptyArrays(state.document);
    return true;
}

} // namespace

bool prepareGltfExport(const Asset& source, bool quiet, PreparedGltfAsset& prepared, bool orderFaces) {
    Asset& asset = prepared.asset;
    asset.deepCopy(source);
    prepare(asset);
    // The copy is checked, not the source, because truncating the UV sets changes the meshes. A
    // mismatch does not fail the export; it only switches the textures off.
    prepared.texturesOk = checkUVCounts(asset, quiet);
    asset.checkMaterialUVSets(quiet, true);
    const bool excludeTangents = boolSetting(BoolSettingId::ExportExcludeTangents);
    if (excludeTangents) asset.dropTangents();
    if (!asset.validateMeshes(excludeTangents)) {
        logError(1) << "An error occurred during data preparation for the glTF export. Cannot proceed." << std::endl;
        return false;
    }
    if (boolSetting(BoolSettingId::ExportOptimizeFaceOrder)) {
        // Both branches must leave the same triangles and vertices, or a measured size would
        // differ from the written one. A mesh of 100 triangles with 2 degenerate ones has 294
        // indices either way.
        if (orderFaces) {
            asset.optimizeVertexCache();
        } else {
            // What the reordering removes, without the reordering itself.
            for (const Asset::MeshPtr& mesh : asset.meshes) {
                mesh->removeDegenerateTriangles();
                mesh->removeUnusedVertices();
            }
        }
    }
    // Repeated so that no tangents remain after validation and reordering, whatever those steps
    // did to the meshes.
    if (excludeTangents) asset.dropTangents();
    if (boolSetting(BoolSettingId::ExportConvertToMetalRough)) asset.convertSpecGlossMaterials(true);
    return true;
}

namespace {

// The document of a prepared asset, built as writePreparedGltf describes;
// false when it cannot be.
bool buildPreparedDocument(PreparedGltfAsset& prepared, const std::string& directory, bool binary, bool unlit,
                           const std::string& binaryName, const GeoCompressionOptions& compression,
                           GltfExportState& state, const DocumentOutputs& outputs) {
    // Generic attributes that the model's Draco source quantised keep their
    // bits; the settings have none for them.
    GeoCompressionOptions options = compression;
    // Method 1 is lossless and has no use for quantisation bits.
    if (options.method == 2) {
        const Asset::DracoQuantization& kept = prepared.asset.dracoQuantization;
        const std::pair<std::int32_t*, std::int32_t> generic[] = {{&options.tangentQuantization, kept.tangent},
                                                                 {&options.colorQuantization, kept.color},
                                                                 {&options.weightsQuantization, kept.weights}};
        // The pointers lead into the local options, so the caller's stay unchanged. With 12 stored
        // bits, a setting of 0 becomes 12 and a setting of 8 stays 8; when both are 0 the
        // attribute is stored without loss.
        for (const auto& [bits, stored] : generic)
            if (*bits <= 0 && stored > 0) *bits = stored;
    }
    try {
        return buildDocument(prepared.asset, directory, binary, unlit, binaryName, options, state, prepared.texturesOk,
                             outputs);
    } catch (const NonFiniteNumber& e) {
        logError(1) << "Cannot write glTF: the asset holds a number that is not finite (" << e.what() << ")." << std::endl;
        return false;
    }
}

} // namespace

bool writePreparedGltf(PreparedGltfAsset& prepared, const std::string& path, const std::string& directory, bool binary,
                       bool unlit, const GeoCompressionOptions& compression, tsn::Metrics* metrics,
                       std::uint64_t* sizeOut, ExportMetadata* metadata) {
    // For "out/model.gltf" this gives "out/model.data.bin". The full path is where the file is
    // written; the document refers to it by file name alone, since it lies beside the .gltf.
    boost::filesystem::path binaryPath(path);
    binaryPath.replace_extension("data.bin");
    const std::string binaryName = binaryPath.filename().string();
    GltfExportState state;
    if (!buildPreparedDocument(prepared, directory, binary, unlit, binaryName, compression, state,
                               DocumentOutputs{metrics, sizeOut, metadata}))
        return false;
    // The document is incomplete at this point, without images or a buffer entry, so it must not
    // be serialised.
    if (sizeOut) return true;
    const std::string json = serializeGltfDocument(state, !binary);
    if (binary) return writeGlbFile(path, json, state.binary);
    return writeGltfFiles(path, json, binaryPath.string(), state.binary);
}

std::uint64_t measureGlbFile(const Asset& asset, bool unlit, const GeoCompressionOptions& compression) {
    PreparedGltfAsset prepared;
    // Only a compression's bytes depend on the order of the faces.
    if (!prepareGltfExport(asset, true, prepared, compression.method != 0)) return 0;
    GltfExportState state;
    // No sizeOut is passed, as it would end the build before the images, whose bytes belong to the
    // total.
    if (!buildPreparedDocument(prepared, "", true, unlit, "", compression, state, DocumentOutputs{})) return 0;
    // The flag has to match the one writePreparedGltf uses for a GLB, because the JSON length
    // counts towards the file size.
    return glbFileBytes(serializeGltfDocument(state, false).size(), state.binary.size());
}

bool exportGLTF(const Asset& source, const std::string& path, const std::string& directory, bool binary, bool unlit,
                const GeoCompressionOptions& compression, tsn::Metrics* metrics, std::uint64_t* sizeOut,
                ExportMetadata* metadata) {
    // Empty metrics are left untouched; the file name is only added to an object that already has
    // content.
    if (metrics && !metrics->empty()) tsn::Metrics::setString(*metrics, "filename", path.c_str());
    // Set before the preparation, so a failed export still leaves the path here. Clearing the
    // images keeps records of an earlier export from mixing in when the object is reused.
    if (metadata) {
        metadata->outputPath = path;
        metadata->texturesEmbedded = binary;
        metadata->images.clear();
    }
    PreparedGltfAsset prepared;
    // Without geometry compression the byte count does not depend on the order
    // of the faces, so a size-only export leaves them as they are.
    const bool orderFaces = !(sizeOut && compression.method == 0);
    // A size-only export also holds back the UV warnings.
    if (!prepareGltfExport(source, sizeOut != nullptr, prepared, orderFaces)) return false;
    return writePreparedGltf(prepared, path, directory, binary, unlit, compression, metrics, sizeOut, metadata);
}

} // namespace tsnx
