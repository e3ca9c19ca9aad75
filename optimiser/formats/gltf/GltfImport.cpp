// The glTF import driver: parser set-up, messages, extension bookkeeping,
// lights, the scene's node tree, skins, and the conversions of materials,
// meshes and animations in their fixed order.
#include "gltf/GltfImport.h"
#include "gltf/GltfTextures.h"
#include "base/HugePages.h"
#include "base/JsonText.h"
#include "settings/FileHelpers.h"
#include "settings/Logging.h"

#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <iterator>
#include <vector>

#include <sys/stat.h>

namespace tsnx {

void importGltfMeshList(const tinygltf::Model& model, const std::set<int>& used, Asset& asset,
                        std::map<int, std::int32_t>& meshMap);

namespace {

const char* const kSupportedExtensions[] = {
    "KHR_draco_mesh_compression", "KHR_materials_clearcoat", "KHR_materials_pbrSpecularGlossiness",
    "KHR_materials_sheen", "KHR_materials_specular", "KHR_materials_transmission", "KHR_materials_ior",
    "KHR_materials_volume", "KHR_materials_unlit", "KHR_texture_transform", "KHR_texture_basisu",
    "KHR_lights_punctual", "KHR_mesh_quantization", "EXT_meshopt_compression"};

bool isSupportedExtension(const std::string& name) { return isImplementedGltfExtension(name); }

double numberOr(const tinygltf::Value& object, const char* key, double fallback) {
    if (!object.Has(key)) return fallback;
    const tinygltf::Value& v = object.Get(key);
    return v.IsNumber() ? v.GetNumberAsDouble() : fallback;
}

void importLights(const tinygltf::Model& model, Asset& asset) {
    const auto ext = model.extensions.find("KHR_lights_punctual");
    if (ext == model.extensions.end() || !ext->second.IsObject() || !ext->second.Has("lights")) return;
    const tinygltf::Value& list = ext->second.Get("lights");
    if (!list.IsArray()) return;
    for (std::size_t i = 0; i < list.ArrayLen(); ++i) {
        const tinygltf::Value& e = list.Get(int(i));
        Light light;
        if (e.IsObject()) {
            const std::string type = e.Has("type") && e.Get("type").IsString() ? e.Get("type").Get<std::string>() : "";
            light.type = type == "point" ? Light::Point : type == "spot" ? Light::Spot : Light::Directional;
            if (e.Has("name") && e.Get("name").IsString()) light.name = e.Get("name").Get<std::string>();
            light.intensity = numberOr(e, "intensity", light.intensity);
            light.range = numberOr(e, "range", light.range);
            if (e.Has("color") && e.Get("color").IsArray()) {
                const tinygltf::Value& c = e.Get("color");
                for (std::size_t k = 0; k < 3 && k < c.ArrayLen(); ++k)
                    if (c.Get(int(k)).IsNumber()) light.color[k] = c.Get(int(k)).GetNumberAsDouble();
            }
            if (light.type == Light::Spot && e.Has("spot") && e.Get("spot").IsObject()) {
                light.innerConeAngle = numberOr(e.Get("spot"), "innerConeAngle", light.innerConeAngle);
                light.outerConeAngle = numberOr(e.Get("spot"), "outerConeAngle", light.outerConeAngle);
            }
        }
        asset.lights.push_back(light);
    }
}

class NodeConverter {
public:
    NodeConverter(const tinygltf::Model& model, const Asset& asset, std::map<int, std::int32_t>& nodeMap)
        : model_(model), lightCount_(int(asset.lights.size())), nodeMap_(nodeMap), onPath_(model.nodes.size(), false) {}

    // False when the tree is deeper than the limit.
    bool convert(int index, Node& parent, int depth) {
        if (index < 0 || std::size_t(index) >= model_.nodes.size()) {
            logWarning(1) << "GLTF parser encountered invalid node ID. Skipping node." << std::endl;
            return true;
        }
        if (onPath_[std::size_t(index)]) {
            logWarning(1) << "GLTF node hierarchy contains a cycle. Skipping node." << std::endl;
            return true;
        }
        if (depth >= kMaxGltfNodeDepth) {
            logError(1) << "Cannot load glTF: node hierarchy is too deep." << std::endl;
            return false;
        }
        const tinygltf::Node& source = model_.nodes[std::size_t(index)];
        parent.children.emplace_back();
        Node& node = parent.children.back();
        nodeMap_[index] = node.id;
        node.name = source.name;
        if (source.matrix.size() == 16) {
            node.transformMode = Instance::MatrixForm;
            for (int k = 0; k < 16; ++k) node.matrix(k % 4, k / 4) = source.matrix[std::size_t(k)];
        } else if (source.translation.size() == 3 || source.rotation.size() == 4 || source.scale.size() == 3) {
            node.transformMode = Instance::TrsForm;
            if (source.translation.size() == 3)
                node.translation = Eigen::Vector3d(source.translation[0], source.translation[1], source.translation[2]);
            if (source.rotation.size() == 4)
                node.rotation = Eigen::Quaterniond(source.rotation[3], source.rotation[0], source.rotation[1], source.rotation[2]);
            if (source.scale.size() == 3) node.scale = Eigen::Vector3d(source.scale[0], source.scale[1], source.scale[2]);
        }
        if (source.mesh != -1) {
            usedMeshes.insert(source.mesh);
            node.meshIndex = source.mesh;
            node.skinIndex = source.skin >= 0 && std::size_t(source.skin) < model_.skins.size() ? source.skin : -1;
        }
        const auto light = source.extensions.find("KHR_lights_punctual");
        if (light != source.extensions.end() && light->second.IsObject() && light->second.Has("light") &&
            light->second.Get("light").IsNumber()) {
            const double value = light->second.Get("light").GetNumberAsDouble();
            node.lightIndex = value >= 0 && value < lightCount_ ? std::int32_t(value) : -1;
            if (node.lightIndex < 0) logWarning(1) << "GLTF parser encountered invalid light ID." << std::endl;
        }
        onPath_[std::size_t(index)] = true;
        for (int child : source.children) {
            // The node stays where it is: children are appended to its own list.
            if (!convert(child, node, depth + 1)) return false;
        }
        onPath_[std::size_t(index)] = false;
        return true;
    }

    std::set<int> usedMeshes;

private:
    const tinygltf::Model& model_;
    int lightCount_;
    std::map<int, std::int32_t>& nodeMap_;
    std::vector<bool> onPath_;
};

void resolveNodeMeshes(Node& node, const std::map<int, std::int32_t>& meshMap) {
    if (node.meshIndex >= 0) {
        const auto found = meshMap.find(node.meshIndex);
        if (found != meshMap.end()) node.meshIndex = found->second;
        else node.meshIndex = node.skinIndex = -1;
    }
    for (Node& child : node.children) resolveNodeMeshes(child, meshMap);
}

// The nodes' skins through remap (-1: dropped); a mesh that only nodes
// whose skin went show loses its joints and weights, so it is drawn as its
// node places it.
void dropSkins(Node& root, const std::vector<std::int32_t>& remap, Asset& asset) {
    std::vector<bool> skinned(asset.meshes.size(), false), unskinned(asset.meshes.size(), false);
    std::vector<Node*> stack{&root};
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        for (Node& child : node->children) stack.push_back(&child);
        if (node->skinIndex < 0) continue;
        node->skinIndex = std::size_t(node->skinIndex) < remap.size() ? remap[std::size_t(node->skinIndex)] : -1;
        if (node->meshIndex < 0 || std::size_t(node->meshIndex) >= asset.meshes.size()) continue;
        (node->skinIndex >= 0 ? skinned : unskinned)[std::size_t(node->meshIndex)] = true;
    }
    for (std::size_t m = 0; m < asset.meshes.size(); ++m)
        if (unskinned[m] && !skinned[m] && asset.meshes[m]) {
            asset.meshes[m]->jointIndices.clear();
            asset.meshes[m]->jointWeights.clear();
        }
}

// A skin whose joints are not all nodes of the scene cannot be written as
// glTF (a skin names its joints by node); it is dropped with a warning, and
// its meshes are drawn unskinned. A skeleton root outside the scene is left
// out (it is optional).
void importSkins(const tinygltf::Model& model, const std::map<int, std::int32_t>& nodeMap, Asset& asset) {
    std::vector<std::int32_t> remap;
    bool dropped = false;
    for (std::size_t s = 0; s < model.skins.size(); ++s) {
        const tinygltf::Skin& source = model.skins[s];
        auto skin = std::make_shared<Skin>();
        std::size_t missing = 0;
        for (int joint : source.joints) {
            const auto found = nodeMap.find(joint);
            if (found == nodeMap.end()) ++missing;
            else skin->joints.push_back(found->second);
        }
        if (missing > 0 || source.joints.empty()) {
            logWarning(1) << "glTF skin " << s << (source.name.empty() ? "" : " \"" + source.name + "\"") << " names "
                          << missing << " of its " << source.joints.size()
                          << " joints outside the scene; the skin is dropped and its meshes are not skinned."
                          << std::endl;
            remap.push_back(-1);
            dropped = true;
            continue;
        }
        if (source.inverseBindMatrices >= 0) skin->inverseBindMatrices = makeAnimationBuffer(model, source.inverseBindMatrices);
        skin->name = source.name;
        if (source.skeleton >= 0) {
            const auto found = nodeMap.find(source.skeleton);
            if (found == nodeMap.end())
                logWarning(1) << "glTF skin " << s << ": its skeleton root is not in the scene and is left out." << std::endl;
            else skin->skeleton = found->second;
        }
        remap.push_back(std::int32_t(asset.skins.size()));
        asset.skins.push_back(skin);
    }
    if (dropped) dropSkins(asset.root, remap, asset);
}

void reportFailedImages(const ImportContext& context) {
    for (const ImportContext::FailedImage& failed : context.missingImages) {
        std::ostream& out = logWarning(1);
        out << "Could not load image " << failed.index;
        if (!failed.uri.empty()) out << " \"" << failed.uri << "\"";
        else if (!failed.name.empty()) out << " \"" << failed.name << "\"";
        else if (!failed.mimeType.empty()) out << " with mimeType \"" << failed.mimeType << "\"";
        out << std::endl;
    }
}

// The parser ends its texts with line breaks; the log adds its own.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The parser's error text without its complaint about skins without
// inverse bind matrices, which glTF 2.0 makes optional (each matrix is then
// the identity, as the skin without them reads).
std::string withoutOptionalSkinMatrices(const std::string& error) {
    static const std::string complaint = "'inverseBindMatrices' property is missing in Skin.\n";
    std::string out = error;
    for (std::size_t at = out.find(complaint); at != std::string::npos; at = out.find(complaint, at))
        if (at == 0 || out[at - 1] == '\n') out.erase(at, complaint.size());
        else at += complaint.size();
    return out;
}

// Everything after a successful parse.
bool convertModel(const tinygltf::Model& model, const std::string& parserError, const std::string& warning,
                  Asset& asset, ImportContext& context) {
    if (!model.asset.copyright.empty()) asset.copyright = model.asset.copyright;
    const std::string error = withoutOptionalSkinMatrices(parserError);
    // The parse succeeded: what the parser complained of is a warning.
    if (!trimmed(error).empty()) logWarning(1) << trimmed(error) << std::endl;
    if (!trimmed(warning).empty()) logWarning(1) << trimmed(warning) << std::endl;
    for (const std::string& name : model.extensionsUsed) {
        asset.extensionsUsed.push_back(name);
        if (!isSupportedExtension(name)) {
            logWarning(1) << "Unsupported extension \"" << name << "\"" << std::endl;
            asset.extensionsUnsupported.push_back(name);
        }
    }
    std::sort(asset.extensionsUsed.begin(), asset.extensionsUsed.end());
    std::sort(asset.extensionsUnsupported.begin(), asset.extensionsUnsupported.end());
    reportFailedImages(context);

    if (!importGltfMaterials(model, asset, context)) {
        logError(1) << "Cannot load glTF: Error while parsing materials." << std::endl;
        return false;
    }
    importLights(model, asset);
    std::map<int, std::int32_t> nodeMap;
    if (!importGltfMeshes(model, asset, nodeMap)) return false;
    importSkins(model, nodeMap, asset);
    importGltfAnimations(model, nodeMap, asset);

    asset.hasMorphTargets = false;
    for (const tinygltf::Mesh& mesh : model.meshes)
        for (const tinygltf::Primitive& p : mesh.primitives)
            if (!p.targets.empty()) asset.hasMorphTargets = true;
    if (asset.hasMorphTargets)
        logWarning(1) << "This glTF model contains morph targets. These are currently not supported and will be ignored."
                      << std::endl;
    return true;
}

bool refuseFile(std::vector<unsigned char>*, std::string* error, const std::string& path, void*) {
    if (error) *error += "External file \"" + path + "\" is not read here.";
    return false;
}

bool noFile(const std::string&, void*) { return false; }

// The whole of a regular file (a FIFO or a device would block or never end).
// The bytes are read straight into room for the file's size: grown a block
// at a time, a large model's bytes were copied into ever larger arrays whose
// fresh pages summed to three times the file. The room is faulted in on
// several threads first (a first touch of memory is slow on virtual
// machines). A file that grows while it is read is read to its end.
bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
    std::FILE* file = tsnio::utils::openRegularFile(path);
    if (!file) return false;
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 && status.st_size > 0) {
        const auto size = std::size_t(status.st_size);
        tsn::reserveWithHugePages(bytes, bytes.size() + size, bytes.size() + size);
        const std::size_t at = bytes.size();
        bytes.resize(at + size);
        const std::size_t n = std::fread(bytes.data() + at, 1, size, file);
        bytes.resize(at + n);
    }
    char block[1 << 16];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// The files beside a document that the loader read, each once by path,
// with their sizes.
using FilesRead = std::map<std::string, std::uint64_t>;

// Reads a buffer or image file the document names (the loader's reader);
// user, when given, is the FilesRead the file joins.
bool readRegularFile(std::vector<unsigned char>* out, std::string* error, const std::string& path, void* user) {
    std::vector<unsigned char> bytes;
    if (!readWholeFile(path, bytes) || bytes.empty()) {
        if (error) {
            *error += tsnio::utils::pathKind(path) == tsnio::utils::PathKind::Other
                          ? "File \"" + path + "\" is not a regular file."
                          : "File read error : " + path;
        }
        return false;
    }
    if (user) (*static_cast<FilesRead*>(user))[path] = bytes.size();
    *out = std::move(bytes);
    return true;
}

// Whether a named file is there, without opening it (the loader's own test
// opens the file, which blocks on a FIFO).
bool fileIsThere(const std::string& path, void*) {
    return tsnio::utils::pathKind(path) != tsnio::utils::PathKind::Missing;
}

// The loader's file access with readRegularFile, noting the files read in
// read when it is given.
tinygltf::FsCallbacks regularFileCallbacks(FilesRead* read = nullptr) {
    tinygltf::FsCallbacks callbacks{};
    callbacks.FileExists = &fileIsThere;
    callbacks.ExpandFilePath = &tinygltf::ExpandFilePath;
    callbacks.ReadWholeFile = &readRegularFile;
    callbacks.WriteWholeFile = &tinygltf::WriteWholeFile;
    callbacks.user_data = read;
    return callbacks;
}

} // namespace

bool isImplementedGltfExtension(const std::string& name) {
    return std::any_of(std::begin(kSupportedExtensions), std::end(kSupportedExtensions),
                       [&](const char* s) { return name == s; });
}

bool importGltfMeshes(const tinygltf::Model& model, Asset& asset, std::map<int, std::int32_t>& nodeMap) {
    if (model.scenes.empty()) {
        logError(1) << "The GLTF file contains no scenes, no data will be loaded." << std::endl;
        logError(1) << "Cannot load glTF: Error while parsing geometry." << std::endl;
        return false;
    }
    const std::size_t sceneIndex =
        model.defaultScene >= 0 && std::size_t(model.defaultScene) < model.scenes.size() ? std::size_t(model.defaultScene) : 0;
    NodeConverter converter(model, asset, nodeMap);
    for (int root : model.scenes[sceneIndex].nodes)
        if (!converter.convert(root, asset.root, 1)) return false;
    std::map<int, std::int32_t> meshMap;
    importGltfMeshList(model, converter.usedMeshes, asset, meshMap);
    resolveNodeMeshes(asset.root, meshMap);
    return true;
}

namespace {

bool runImport(tinygltf::TinyGLTF& loader, ImportContext& context, Asset& asset, const GltfPreparation& preparation,
               const std::function<bool(tinygltf::Model&, std::string&, std::string&)>& load) {
    tinygltf::Model model;
    GltfImageLoading loading{&context, &model};
    loader.SetImageLoader(&loadGltfImage, &loading);
    std::string error, warning;
    if (!load(model, error, warning)) {
        logError(1) << "Cannot load GLTF: " << trimmed(error) << std::endl;
        return false;
    }
    // An extension the file requires changes what its data means: reading it
    // as plain data would give wrong geometry or materials.
    for (const std::string& name : model.extensionsRequired) {
        if (!isImplementedGltfExtension(name)) {
            logError(1) << "Cannot load glTF: the file requires the extension \"" << name
                        << "\", which this reader does not implement." << std::endl;
            return false;
        }
    }
    if (!applyGltfPreparation(model, preparation)) return false;
    if (!decodeMeshoptBufferViews(model)) return false;
    asset.dracoQuantization = decodeDracoPrimitives(model);
    if (!makeAccessorsDense(model)) return false;
    return convertModel(model, error, warning, asset, context);
}

} // namespace

namespace {


std::uint32_t readU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The parser checks the BIN chunk's length without its 8-byte chunk header
// and may then read past the data; such containers are refused here.
bool binChunkFits(const std::uint8_t* bytes, std::size_t size) {
    if (size < 20) return true; // the parser reports it
    const std::uint64_t length = std::min<std::uint64_t>(readU32(bytes + 8), size);
    const std::uint64_t jsonEnd = 20ull + readU32(bytes + 12);
    if (jsonEnd + 8 > length) return true; // no BIN chunk, or the parser refuses it
    return jsonEnd + 8 + readU32(bytes + jsonEnd) <= length;
}

// Parses bytes held in memory; external files are resolved against the base
// folder by the loader's file callbacks.
bool importBytes(tinygltf::TinyGLTF& loader, ImportContext& context, Asset& asset, const std::uint8_t* bytes,
                 std::size_t size, bool glb) {
    if (size > 0xFFFFFFFFu) {
        logError(1) << "Cannot load GLTF: the input exceeds 4 GiB." << std::endl;
        return false;
    }
    if (glb && !binChunkFits(bytes, size)) {
        logError(1) << "Cannot load GLTF: the BIN chunk exceeds the GLB data." << std::endl;
        return false;
    }
    // The JSON text: all of it, or a GLB's JSON chunk as far as it is there.
    const std::uint8_t* json = bytes;
    std::size_t jsonSize = size;
    if (glb) {
        jsonSize = size < 20 ? 0 : std::min<std::size_t>(readU32(bytes + 12), size - 20);
        json = bytes + (size < 20 ? size : 20);
    }
    if (tsn::jsonNestingDepth(std::string_view(reinterpret_cast<const char*>(json), jsonSize), static_cast<std::size_t>(kMaxGltfJsonDepth)) >
        kMaxGltfJsonDepth) {
        logError(1) << "Cannot load GLTF: the JSON nests arrays and objects more than " << kMaxGltfJsonDepth
                    << " deep." << std::endl;
        return false;
    }
    const std::uint8_t* const original = bytes;
    const std::size_t originalSize = size;
    std::vector<std::uint8_t> prepared;
    GltfPreparation preparation;
    if (prepareGltfDocument(bytes, size, glb, prepared, preparation)) {
        bytes = prepared.data();
        size = prepared.size();
    }
    return runImport(loader, context, asset, preparation, [&](tinygltf::Model& m, std::string& e, std::string& w) {
        const auto load = [&](const std::uint8_t* data, std::size_t length) {
            if (glb) return loader.LoadBinaryFromMemory(&m, &e, &w, data, unsigned(length), context.baseDirectory);
            return loader.LoadASCIIFromString(&m, &e, &w, reinterpret_cast<const char*>(data), unsigned(length),
                                              context.baseDirectory);
        };
        if (load(bytes, size)) return true;
        // The parser refuses what glTF 2.0 allows (buffers without uri,
        // data URIs without base64, index accessors without a view, types
        // it does not define, channels without a target node): the
        // document is read again, thoroughly prepared. (The parser stops
        // before any image is decoded.)
        std::vector<std::uint8_t> placeheld;
        GltfPreparation thorough;
        if (!prepareGltfDocument(original, originalSize, glb, placeheld, thorough, true)) return false;
        m = tinygltf::Model();
        e.clear();
        w.clear();
        preparation = thorough;
        prepared = std::move(placeheld);
        bytes = prepared.data();
        size = prepared.size();
        return load(bytes, size);
    });
}

} // namespace

bool importGLTF(const std::string& path, Asset& asset, bool glb) {
    ImportContext context(boost::filesystem::path(path).parent_path().string());
    tinygltf::TinyGLTF loader;
    FilesRead read;
    loader.SetFsCallbacks(regularFileCallbacks(&read));
    std::vector<unsigned char> bytes;
    if (glb && path.empty()) {
        bytes.reserve(8u << 20);
        char block[1 << 16];
        std::size_t n;
        while ((n = std::fread(block, 1, sizeof block, stdin)) > 0) bytes.insert(bytes.end(), block, block + n);
        std::cout << "Read " << bytes.size() << " bytes from stdin" << std::endl;
    } else if (!readWholeFile(path, bytes)) {
        logError(1) << "Cannot load GLTF: Failed to read file: " << path << std::endl;
        return false;
    }
    if (!importBytes(loader, context, asset, bytes.data(), bytes.size(), glb)) return false;
    // The model as it was given: the file and every buffer and image file
    // beside it that it was read from (none for standard input).
    if (!path.empty()) {
        asset.fileBytes = bytes.size();
        for (const auto& [file, size] : read) asset.fileBytes += size;
    }
    return true;
}

bool importGLTFFromMemory(const std::uint8_t* bytes, std::size_t size, Asset& asset, bool glb,
                          const std::string& baseDirectory, bool allowExternalFiles) {
    ImportContext context(baseDirectory);
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks(regularFileCallbacks());
    if (!allowExternalFiles) {
        tinygltf::FsCallbacks callbacks{};
        callbacks.FileExists = &noFile;
        callbacks.ExpandFilePath = &tinygltf::ExpandFilePath;
        callbacks.ReadWholeFile = &refuseFile;
        callbacks.WriteWholeFile = &tinygltf::WriteWholeFile;
        callbacks.user_data = nullptr;
        loader.SetFsCallbacks(callbacks);
    }
    return importBytes(loader, context, asset, bytes, size, glb);
}

} // namespace tsnx
