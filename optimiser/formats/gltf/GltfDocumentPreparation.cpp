// Changes to a document before the parser sees it, for what the parser does
// not accept: Draco primitives' accessors and sparse index accessors get a
// buffer view, the fallback buffers of EXT_meshopt_compression a small
// placeholder instead of data that is not there (or need not be read), and
// animation channels without a target node are left out. A document the
// parser refuses is prepared once more, thoroughly, for what glTF 2.0
// allows and the parser does not: buffers without uri, data URIs without
// base64 or with media-type parameters, index accessors without a buffer
// view and accessors of a type glTF 2.0 does not define.
#include "base/Base64.h"
#include "gltf/GltfImport.h"
#include "settings/Logging.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace tsnx {
namespace {

const char kDracoName[] = "KHR_draco_mesh_compression";
const char kMeshoptName[] = "EXT_meshopt_compression";
const char kSparseName[] = "\"sparse\"";
const char kChannelsName[] = "\"channels\"";
const char kPlaceholderUri[] = "data:application/octet-stream;base64,AA==";

rapidjson::Value* arrayMember(rapidjson::Document& doc, const char* name) {
    if (!doc.HasMember(name) || !doc[name].IsArray()) return nullptr;
    return &doc[name];
}

// Gives the accessors of Draco primitives that have no buffer view the
// extension's buffer view, so that the parser accepts them; their contents
// are replaced after parsing. True when something changed.
bool pointDracoAccessorsAtTheirData(rapidjson::Document& doc) {
    if (!doc.HasMember("meshes") || !doc["meshes"].IsArray() || !doc.HasMember("accessors") || !doc["accessors"].IsArray())
        return false;
    rapidjson::Value& accessors = doc["accessors"];
    bool changed = false;
    const auto point = [&](const rapidjson::Value& index, int view) {
        if (!index.IsInt() || index.GetInt() < 0 || rapidjson::SizeType(index.GetInt()) >= accessors.Size()) return;
        rapidjson::Value& accessor = accessors[rapidjson::SizeType(index.GetInt())];
        if (!accessor.IsObject() || accessor.HasMember("bufferView")) return;
        accessor.AddMember("bufferView", rapidjson::Value(view), doc.GetAllocator());
        changed = true;
    };
    for (rapidjson::Value& mesh : doc["meshes"].GetArray()) {
        if (!mesh.IsObject() || !mesh.HasMember("primitives") || !mesh["primitives"].IsArray()) continue;
        for (rapidjson::Value& primitive : mesh["primitives"].GetArray()) {
            if (!primitive.IsObject() || !primitive.HasMember("extensions") || !primitive["extensions"].IsObject()) continue;
            const rapidjson::Value& extensions = primitive["extensions"];
            if (!extensions.HasMember(kDracoName)) continue;
            const rapidjson::Value& draco = extensions[kDracoName];
            if (!draco.IsObject() || !draco.HasMember("bufferView") || !draco["bufferView"].IsInt()) continue;
            const int view = draco["bufferView"].GetInt();
            if (primitive.HasMember("indices")) point(primitive["indices"], view);
            if (primitive.HasMember("attributes") && primitive["attributes"].IsObject())
                for (auto& attribute : primitive["attributes"].GetObject()) point(attribute.value, view);
        }
    }
    return changed;
}

// The parser demands a buffer view of every index accessor, while glTF 2.0
// reads one without as zeros (a sparse one's values then go on top). Sparse
// ones get their sparse indices' view for the parser, and with
// everyIndexAccessor the others too get one (the first, or a placeholder
// when the document has none); zeroBase receives their indices, so that the
// view can be taken away again after parsing.
bool pointIndexAccessorsWithoutView(rapidjson::Document& doc, std::vector<int>& zeroBase, bool everyIndexAccessor) {
    if (!doc.HasMember("meshes") || !doc["meshes"].IsArray() || !doc.HasMember("accessors") || !doc["accessors"].IsArray())
        return false;
    // Members are added to the document before any reference into it is
    // taken: adding one may move the others.
    if (everyIndexAccessor) {
        for (const char* name : {"buffers", "bufferViews"})
            if (!doc.HasMember(name)) doc.AddMember(rapidjson::StringRef(name), rapidjson::Value(rapidjson::kArrayType), doc.GetAllocator());
        if (!doc["buffers"].IsArray() || !doc["bufferViews"].IsArray()) everyIndexAccessor = false;
    }
    rapidjson::Value& accessors = doc["accessors"];
    bool changed = false;
    int placeholderView = -1;
    const auto anyView = [&]() -> int {
        rapidjson::Value& views = doc["bufferViews"];
        if (views.Size() > 0) return 0;
        if (placeholderView >= 0) return placeholderView;
        rapidjson::Value& buffers = doc["buffers"];
        rapidjson::Value buffer(rapidjson::kObjectType);
        buffer.AddMember("uri", rapidjson::StringRef(kPlaceholderUri), doc.GetAllocator());
        buffer.AddMember("byteLength", 1, doc.GetAllocator());
        buffers.PushBack(buffer, doc.GetAllocator());
        rapidjson::Value view(rapidjson::kObjectType);
        view.AddMember("buffer", int(buffers.Size() - 1), doc.GetAllocator());
        view.AddMember("byteLength", 1, doc.GetAllocator());
        views.PushBack(view, doc.GetAllocator());
        placeholderView = int(views.Size() - 1);
        return placeholderView;
    };
    for (rapidjson::Value& mesh : doc["meshes"].GetArray()) {
        if (!mesh.IsObject() || !mesh.HasMember("primitives") || !mesh["primitives"].IsArray()) continue;
        for (rapidjson::Value& primitive : mesh["primitives"].GetArray()) {
            if (!primitive.IsObject() || !primitive.HasMember("indices") || !primitive["indices"].IsInt()) continue;
            const int index = primitive["indices"].GetInt();
            if (index < 0 || rapidjson::SizeType(index) >= accessors.Size()) continue;
            rapidjson::Value& accessor = accessors[rapidjson::SizeType(index)];
            if (!accessor.IsObject() || accessor.HasMember("bufferView")) continue;
            if (std::find(zeroBase.begin(), zeroBase.end(), index) != zeroBase.end()) continue;
            int view = -1;
            if (accessor.HasMember("sparse")) {
                const rapidjson::Value& sparse = accessor["sparse"];
                if (sparse.IsObject() && sparse.HasMember("indices") && sparse["indices"].IsObject() &&
                    sparse["indices"].HasMember("bufferView") && sparse["indices"]["bufferView"].IsInt())
                    view = sparse["indices"]["bufferView"].GetInt();
            }
            if (view < 0 && everyIndexAccessor) view = anyView();
            if (view < 0) continue;
            accessor.AddMember("bufferView", rapidjson::Value(view), doc.GetAllocator());
            zeroBase.push_back(index);
            changed = true;
        }
    }
    return changed;
}

// A buffer marked {"EXT_meshopt_compression": {"fallback": true}} holds no
// data a reader of the extension needs: it often has no uri, which the
// parser would take for the GLB chunk or refuse. It becomes a one-byte data
// buffer; the mark stays, so that the decoder knows it, and buffer views
// that are not compressed cannot read past that byte.
bool replaceMeshoptFallbackBuffers(rapidjson::Document& doc) {
    if (!doc.HasMember("buffers") || !doc["buffers"].IsArray()) return false;
    bool changed = false;
    for (rapidjson::Value& buffer : doc["buffers"].GetArray()) {
        if (!buffer.IsObject() || !buffer.HasMember("extensions") || !buffer["extensions"].IsObject()) continue;
        const rapidjson::Value& extensions = buffer["extensions"];
        if (!extensions.HasMember(kMeshoptName) || !extensions[kMeshoptName].IsObject()) continue;
        const rapidjson::Value& ext = extensions[kMeshoptName];
        if (!ext.HasMember("fallback") || !ext["fallback"].IsBool() || !ext["fallback"].GetBool()) continue;
        buffer.RemoveMember("uri");
        buffer.RemoveMember("byteLength");
        buffer.AddMember("uri", kPlaceholderUri, doc.GetAllocator());
        buffer.AddMember("byteLength", 1, doc.GetAllocator());
        changed = true;
    }
    return changed;
}

// A buffer without uri holds no data a reader can find, except the GLB's
// first one, which is the BIN chunk: glTF 2.0 leaves such buffers to future
// use. The parser refuses them in a text document (and in a GLB takes the
// BIN chunk for each), so each becomes a one-byte data buffer and is listed
// in bufferless: what the import reads from one is refused after parsing.
bool placeholdBuffersWithoutUri(rapidjson::Document& doc, bool glb, std::vector<int>& bufferless) {
    rapidjson::Value* buffers = arrayMember(doc, "buffers");
    if (!buffers) return false;
    bool changed = false;
    int index = 0;
    for (rapidjson::Value& buffer : buffers->GetArray()) {
        const bool binChunk = glb && index == 0;
        if (buffer.IsObject() && !buffer.HasMember("uri") && !binChunk) {
            buffer.RemoveMember("byteLength");
            buffer.AddMember("uri", kPlaceholderUri, doc.GetAllocator());
            buffer.AddMember("byteLength", 1, doc.GetAllocator());
            bufferless.push_back(index);
            changed = true;
        }
        ++index;
    }
    return changed;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A buffer's data URI in the one form the parser reads: glTF 2.0 names the
// media types application/octet-stream and application/gltf-buffer, and a
// data URI may carry parameters and may give its data percent-encoded
// instead of in base64. False when the URI is not a data URI of those types
// or is already in the parser's form.
bool normalizedDataUri(const std::string& uri, std::string& normal) {
    if (uri.compare(0, 5, "data:") != 0) return false;
    const std::size_t comma = uri.find(',');
    if (comma == std::string::npos) return false;
    const std::string header = uri.substr(5, comma - 5);
    const std::string type = header.substr(0, header.find(';'));
    if (type != "application/octet-stream" && type != "application/gltf-buffer") return false;
    const bool encoded = header.size() >= 7 && header.compare(header.size() - 7, 7, ";base64") == 0;
    if (encoded && header == type + ";base64") return false; // the parser's own form
    std::string payload;
    if (encoded) {
        payload = uri.substr(comma + 1);
    } else {
        std::string bytes;
        bytes.reserve(uri.size() - comma);
        for (std::size_t i = comma + 1; i < uri.size(); ++i) {
            if (uri[i] == '%' && i + 2 < uri.size() && hexDigit(uri[i + 1]) >= 0 && hexDigit(uri[i + 2]) >= 0) {
                bytes += char(hexDigit(uri[i + 1]) * 16 + hexDigit(uri[i + 2]));
                i += 2;
            } else {
                bytes += uri[i];
            }
        }
        payload = tsn::encodeBase64(bytes);
    }
    normal = "data:application/octet-stream;base64," + payload;
    return true;
}

bool normalizeBufferDataUris(rapidjson::Document& doc) {
    rapidjson::Value* buffers = arrayMember(doc, "buffers");
    if (!buffers) return false;
    bool changed = false;
    for (rapidjson::Value& buffer : buffers->GetArray()) {
        if (!buffer.IsObject() || !buffer.HasMember("uri") || !buffer["uri"].IsString()) continue;
        std::string normal;
        if (!normalizedDataUri(std::string(buffer["uri"].GetString(), buffer["uri"].GetStringLength()), normal)) continue;
        buffer["uri"].SetString(normal.data(), rapidjson::SizeType(normal.size()), doc.GetAllocator());
        changed = true;
    }
    return changed;
}

// An accessor type glTF 2.0 does not define (its schema leaves the list
// open) becomes "SCALAR" for the parser; the accessor is listed, and
// reading it is refused after parsing.
bool renameUnknownAccessorTypes(rapidjson::Document& doc, std::vector<std::pair<int, std::string>>& unknown) {
    rapidjson::Value* accessors = arrayMember(doc, "accessors");
    if (!accessors) return false;
    static const char* const known[] = {"SCALAR", "VEC2", "VEC3", "VEC4", "MAT2", "MAT3", "MAT4"};
    bool changed = false;
    int index = 0;
    for (rapidjson::Value& accessor : accessors->GetArray()) {
        if (accessor.IsObject() && accessor.HasMember("type") && accessor["type"].IsString()) {
            const std::string type(accessor["type"].GetString(), accessor["type"].GetStringLength());
            if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return type == k; })) {
                unknown.emplace_back(index, type);
                accessor["type"].SetString("SCALAR", doc.GetAllocator());
                changed = true;
            }
        }
        ++index;
    }
    return changed;
}

// A channel without a target node animates what an extension names
// (KHR_animation_pointer's material and camera properties); glTF 2.0 lets a
// reader that does not know it ignore the channel, and the parser refuses
// it. Such channels are taken out; dropped counts them.
bool dropChannelsWithoutTargetNode(rapidjson::Document& doc, std::size_t& dropped) {
    rapidjson::Value* animations = arrayMember(doc, "animations");
    if (!animations) return false;
    bool changed = false;
    for (rapidjson::Value& animation : animations->GetArray()) {
        if (!animation.IsObject() || !animation.HasMember("channels") || !animation["channels"].IsArray()) continue;
        rapidjson::Value& channels = animation["channels"];
        for (rapidjson::Value* it = channels.Begin(); it != channels.End();) {
            const bool targeted = it->IsObject() && it->HasMember("target") && (*it)["target"].IsObject() &&
                                  (*it)["target"].HasMember("node");
            if (targeted) {
                ++it;
                continue;
            }
            it = channels.Erase(it);
            ++dropped;
            changed = true;
        }
    }
    return changed;
}

bool mentions(const std::uint8_t* first, const std::uint8_t* last, const char* name) {
    return std::search(first, last, name, name + std::strlen(name)) != last;
}

// The JSON text changed as above; false when nothing had to change.
bool prepareJson(std::string& json, GltfPreparation& preparation, bool glb, bool thorough) {
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject()) return false;
    bool changed = pointDracoAccessorsAtTheirData(doc);
    changed = replaceMeshoptFallbackBuffers(doc) || changed;
    // After the Draco accessors, which are not sparse, got their view.
    changed = pointIndexAccessorsWithoutView(doc, preparation.zeroBase, thorough) || changed;
    if (thorough) {
        changed = placeholdBuffersWithoutUri(doc, glb, preparation.bufferless) || changed;
        changed = normalizeBufferDataUris(doc) || changed;
        changed = renameUnknownAccessorTypes(doc, preparation.unknownTypes) || changed;
    }
    // The parser reads the rest of a document after such a channel, which
    // it then holds with no node: it goes on every pass.
    changed = dropChannelsWithoutTargetNode(doc, preparation.untargetedChannels) || changed;
    if (!changed) return false;
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    doc.Accept(writer);
    json.assign(out.GetString(), out.GetSize());
    return true;
}

std::uint32_t readU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

} // namespace

bool prepareGltfDocument(const std::uint8_t* bytes, std::size_t size, bool glb, std::vector<std::uint8_t>& out,
                         GltfPreparation& preparation, bool thorough) {
    preparation = GltfPreparation();
    const auto needed = [&](const std::uint8_t* first, const std::uint8_t* last) {
        return thorough || mentions(first, last, kDracoName) || mentions(first, last, kMeshoptName) ||
               mentions(first, last, kSparseName) || mentions(first, last, kChannelsName);
    };
    if (!glb) {
        if (!needed(bytes, bytes + size)) return false;
        std::string json(reinterpret_cast<const char*>(bytes), size);
        if (!prepareJson(json, preparation, glb, thorough)) return false;
        out.assign(json.begin(), json.end());
        return true;
    }
    // GLB: header, JSON chunk, the rest unchanged. Only the JSON chunk can
    // name the extensions; the binary data is not searched. The container
    // ends where its header says, as the parser reads it, and the bytes after
    // that stay out of the rewritten one: the parser trusts the BIN chunk
    // there to fit the length the rewrite writes. A header that ends inside
    // the JSON chunk is left to the parser, which refuses it.
    if (size < 20 || readU32(bytes) != 0x46546C67 || readU32(bytes + 16) != 0x4E4F534A) return false;
    const std::size_t end = std::min<std::size_t>(readU32(bytes + 8), size);
    const std::uint32_t jsonLength = readU32(bytes + 12);
    if (end < 20 || jsonLength > end - 20) return false;
    if (!needed(bytes + 20, bytes + 20 + jsonLength)) return false;
    std::string json(reinterpret_cast<const char*>(bytes + 20), jsonLength);
    if (!prepareJson(json, preparation, glb, thorough)) return false;
    while (json.size() % 4) json.push_back(' ');
    const std::size_t rest = end - 20 - jsonLength;
    if (20 + json.size() + rest > 0xFFFFFFFFull) return false;
    out.clear();
    out.reserve(20 + json.size() + rest);
    putU32(out, 0x46546C67);
    putU32(out, readU32(bytes + 4));
    putU32(out, std::uint32_t(20 + json.size() + rest));
    putU32(out, std::uint32_t(json.size()));
    putU32(out, 0x4E4F534A);
    out.insert(out.end(), json.begin(), json.end());
    out.insert(out.end(), bytes + 20 + jsonLength, bytes + end);
    return true;
}

bool applyGltfPreparation(tinygltf::Model& model, const GltfPreparation& preparation) {
    for (int index : preparation.zeroBase)
        if (std::size_t(index) < model.accessors.size()) model.accessors[std::size_t(index)].bufferView = -1;
    const std::set<std::size_t> read = gltfReadAccessors(model);
    for (const auto& [index, type] : preparation.unknownTypes) {
        if (!read.count(std::size_t(index))) continue;
        logError(1) << "Cannot load glTF model: accessor " << index << " has the type \"" << type
                    << "\", which glTF 2.0 does not define." << std::endl;
        return false;
    }
    const auto bufferless = [&](int view) {
        if (view < 0 || std::size_t(view) >= model.bufferViews.size()) return -1;
        const int buffer = model.bufferViews[std::size_t(view)].buffer;
        const bool listed =
            std::find(preparation.bufferless.begin(), preparation.bufferless.end(), buffer) != preparation.bufferless.end();
        return listed ? buffer : -1;
    };
    const auto refuse = [](const std::string& what, int buffer) {
        logError(1) << "Cannot load glTF model: " << what << " reads buffer " << buffer
                    << ", which has no uri: its data is not in this file." << std::endl;
        return false;
    };
    for (std::size_t index : read) {
        const tinygltf::Accessor& accessor = model.accessors[index];
        std::vector<int> views{accessor.bufferView};
        if (accessor.sparse.isSparse) {
            views.push_back(accessor.sparse.indices.bufferView);
            views.push_back(accessor.sparse.values.bufferView);
        }
        for (int view : views)
            if (const int buffer = bufferless(view); buffer >= 0) return refuse("accessor " + std::to_string(index), buffer);
    }
    for (std::size_t image = 0; image < model.images.size(); ++image)
        if (const int buffer = bufferless(model.images[image].bufferView); buffer >= 0)
            return refuse("image " + std::to_string(image), buffer);
    if (preparation.untargetedChannels > 0)
        logWarning(2) << "glTF animation channels without a target node are skipped (" << preparation.untargetedChannels
                      << "): they animate what an extension names, which this reader does not read." << std::endl;
    return true;
}

} // namespace tsnx
