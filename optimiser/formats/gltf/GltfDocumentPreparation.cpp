// Changes to a document before the parser sees it, for what the parser does
// not accept: Draco primitives' accessors and sparse index accessors get a
// buffer view, and the fallback buffers of EXT_meshopt_compression (and, on
// a second try, buffers without uri that no view uses) a small placeholder
// instead of data that is not there (or need not be read).
#include "gltf/GltfImport.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstring>

namespace tsnx {
namespace {

const char kDracoName[] = "KHR_draco_mesh_compression";
const char kMeshoptName[] = "EXT_meshopt_compression";
const char kSparseName[] = "\"sparse\"";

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

// The parser demands a buffer view of every index accessor, while a sparse
// one may have none (its base is then zeros). Such accessors get their
// sparse indices' view for the parser; zeroBase receives their indices, so
// that the view can be taken away again after parsing.
bool pointSparseIndexAccessors(rapidjson::Document& doc, std::vector<int>& zeroBase) {
    if (!doc.HasMember("meshes") || !doc["meshes"].IsArray() || !doc.HasMember("accessors") || !doc["accessors"].IsArray())
        return false;
    rapidjson::Value& accessors = doc["accessors"];
    bool changed = false;
    for (rapidjson::Value& mesh : doc["meshes"].GetArray()) {
        if (!mesh.IsObject() || !mesh.HasMember("primitives") || !mesh["primitives"].IsArray()) continue;
        for (rapidjson::Value& primitive : mesh["primitives"].GetArray()) {
            if (!primitive.IsObject() || !primitive.HasMember("indices") || !primitive["indices"].IsInt()) continue;
            const int index = primitive["indices"].GetInt();
            if (index < 0 || rapidjson::SizeType(index) >= accessors.Size()) continue;
            rapidjson::Value& accessor = accessors[rapidjson::SizeType(index)];
            if (!accessor.IsObject() || accessor.HasMember("bufferView") || !accessor.HasMember("sparse")) continue;
            const rapidjson::Value& sparse = accessor["sparse"];
            if (!sparse.IsObject() || !sparse.HasMember("indices") || !sparse["indices"].IsObject()) continue;
            const rapidjson::Value& indices = sparse["indices"];
            if (!indices.HasMember("bufferView") || !indices["bufferView"].IsInt()) continue;
            accessor.AddMember("bufferView", rapidjson::Value(indices["bufferView"].GetInt()), doc.GetAllocator());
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
        buffer.AddMember("uri", "data:application/octet-stream;base64,AA==", doc.GetAllocator());
        buffer.AddMember("byteLength", 1, doc.GetAllocator());
        changed = true;
    }
    return changed;
}

// A buffer without uri holds no data a reader can find, except the GLB's
// first one, which is the BIN chunk: glTF 2.0 leaves such buffers to future
// use. The parser refuses them in a text document (and in a GLB takes the
// BIN chunk for each), so one that no buffer view uses becomes a one-byte
// data buffer, which nothing reads. One that a view uses stays for the
// parser to refuse.
bool placeholdUnusedBuffersWithoutUri(rapidjson::Document& doc, bool glb) {
    if (!doc.HasMember("buffers") || !doc["buffers"].IsArray()) return false;
    std::vector<bool> used(doc["buffers"].Size(), false);
    const auto use = [&](const rapidjson::Value& object) {
        if (object.IsObject() && object.HasMember("buffer") && object["buffer"].IsInt()) {
            const int b = object["buffer"].GetInt();
            if (b >= 0 && rapidjson::SizeType(b) < used.size()) used[std::size_t(b)] = true;
        }
    };
    if (doc.HasMember("bufferViews") && doc["bufferViews"].IsArray())
        for (const rapidjson::Value& view : doc["bufferViews"].GetArray()) {
            use(view);
            // Compressed views name the buffer of their compressed bytes too.
            if (view.IsObject() && view.HasMember("extensions") && view["extensions"].IsObject())
                for (const auto& extension : view["extensions"].GetObject()) use(extension.value);
        }
    bool changed = false;
    rapidjson::SizeType index = 0;
    for (rapidjson::Value& buffer : doc["buffers"].GetArray()) {
        const bool binChunk = glb && index == 0;
        if (buffer.IsObject() && !buffer.HasMember("uri") && !binChunk && !used[index]) {
            buffer.RemoveMember("byteLength");
            buffer.AddMember("uri", "data:application/octet-stream;base64,AA==", doc.GetAllocator());
            buffer.AddMember("byteLength", 1, doc.GetAllocator());
            changed = true;
        }
        ++index;
    }
    return changed;
}

bool mentions(const std::uint8_t* first, const std::uint8_t* last, const char* name) {
    return std::search(first, last, name, name + std::strlen(name)) != last;
}

// The JSON text changed as above; false when nothing had to change.
bool prepareJson(std::string& json, std::vector<int>& zeroBase, bool glb, bool unusedBuffers) {
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject()) return false;
    const bool draco = pointDracoAccessorsAtTheirData(doc);
    const bool meshopt = replaceMeshoptFallbackBuffers(doc);
    // After the Draco accessors, which are not sparse, got their view.
    const bool sparse = pointSparseIndexAccessors(doc, zeroBase);
    const bool buffers = unusedBuffers && placeholdUnusedBuffersWithoutUri(doc, glb);
    if (!draco && !meshopt && !sparse && !buffers) return false;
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
                         std::vector<int>& zeroBase, bool unusedBuffers) {
    const auto needed = [&](const std::uint8_t* first, const std::uint8_t* last) {
        return unusedBuffers || mentions(first, last, kDracoName) || mentions(first, last, kMeshoptName) ||
               mentions(first, last, kSparseName);
    };
    if (!glb) {
        if (!needed(bytes, bytes + size)) return false;
        std::string json(reinterpret_cast<const char*>(bytes), size);
        if (!prepareJson(json, zeroBase, glb, unusedBuffers)) return false;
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
    if (!prepareJson(json, zeroBase, glb, unusedBuffers)) return false;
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

} // namespace tsnx
