// Decoding of KHR_draco_mesh_compression primitives after parsing: every
// index the extension names is checked, the decoded indices and attributes
// become new buffers, buffer views and accessor contents, and a primitive
// whose data cannot be decoded loses its attributes (it is then rejected
// like any primitive without positions).
#include "gltf/GltfAccessors.h"
#include "gltf/GltfImport.h"
#include "settings/Logging.h"

#include <draco/compression/decode.h>

#include <algorithm>
#include <cstring>

namespace tsnx {
namespace {

template <typename T>
bool convertAll(const draco::Mesh& mesh, const draco::PointAttribute& attribute, int components, std::vector<unsigned char>& out) {
    out.resize(std::size_t(mesh.num_points()) * std::size_t(components) * sizeof(T));
    T* target = reinterpret_cast<T*>(out.data());
    for (draco::PointIndex::ValueType i = 0; i < mesh.num_points(); ++i) {
        if (!attribute.ConvertValue<T>(attribute.mapped_index(draco::PointIndex(i)), std::int8_t(components),
                                       target + std::size_t(i) * std::size_t(components)))
            return false;
    }
    return true;
}

// Appends data as a new buffer with one view over it; the view's index.
int addDecodedBuffer(tinygltf::Model& model, std::vector<unsigned char>&& data) {
    tinygltf::Buffer buffer;
    buffer.data = std::move(data);
    model.buffers.push_back(std::move(buffer));
    tinygltf::BufferView view;
    view.buffer = int(model.buffers.size() - 1);
    view.byteOffset = 0;
    view.byteLength = model.buffers.back().data.size();
    model.bufferViews.push_back(view);
    return int(model.bufferViews.size() - 1);
}

bool decodePrimitive(tinygltf::Model& model, tinygltf::Primitive& primitive, const tinygltf::Value& ext) {
    if (!ext.IsObject() || !ext.Has("bufferView") || !ext.Get("bufferView").IsInt() || !ext.Has("attributes") ||
        !ext.Get("attributes").IsObject())
        return false;
    const int viewIndex = ext.Get("bufferView").Get<int>();
    if (viewIndex < 0 || std::size_t(viewIndex) >= model.bufferViews.size()) return false;
    const tinygltf::BufferView view = model.bufferViews[std::size_t(viewIndex)];
    if (view.buffer < 0 || std::size_t(view.buffer) >= model.buffers.size()) return false;
    const std::vector<unsigned char>& data = model.buffers[std::size_t(view.buffer)].data;
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) return false;

    draco::DecoderBuffer input;
    input.Init(reinterpret_cast<const char*>(data.data() + view.byteOffset), view.byteLength);
    draco::Decoder decoder;
    auto decoded = decoder.DecodeMeshFromBuffer(&input);
    if (!decoded.ok() || !decoded.value()) return false;
    const draco::Mesh& mesh = *decoded.value();

    if (primitive.indices < 0 || std::size_t(primitive.indices) >= model.accessors.size()) return false;
    std::vector<unsigned char> indices(std::size_t(mesh.num_faces()) * 3 * 4);
    for (draco::FaceIndex::ValueType f = 0; f < mesh.num_faces(); ++f) {
        const draco::Mesh::Face& face = mesh.face(draco::FaceIndex(f));
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t value = face[c].value();
            std::memcpy(indices.data() + (std::size_t(f) * 3 + std::size_t(c)) * 4, &value, 4);
        }
    }
    tinygltf::Accessor& indexAccessor = model.accessors[std::size_t(primitive.indices)];
    indexAccessor.bufferView = addDecodedBuffer(model, std::move(indices));
    indexAccessor.byteOffset = 0;
    indexAccessor.componentType = 5125;
    indexAccessor.count = std::size_t(mesh.num_faces()) * 3;

    const tinygltf::Value& attributes = ext.Get("attributes");
    for (const std::string& name : attributes.Keys()) {
        const tinygltf::Value& id = attributes.Get(name);
        const auto target = primitive.attributes.find(name);
        if (!id.IsInt() || target == primitive.attributes.end() || target->second < 0 ||
            std::size_t(target->second) >= model.accessors.size())
            return false;
        const draco::PointAttribute* attribute = mesh.GetAttributeByUniqueId(std::uint32_t(id.Get<int>()));
        tinygltf::Accessor& accessor = model.accessors[std::size_t(target->second)];
        const int components = gltfTypeComponents(accessor.type);
        if (!attribute || components == 0 || attribute->num_components() != components) return false;
        std::vector<unsigned char> values;
        bool converted = false;
        switch (accessor.componentType) {
        case 5121: converted = convertAll<std::uint8_t>(mesh, *attribute, components, values); break;
        case 5123: converted = convertAll<std::uint16_t>(mesh, *attribute, components, values); break;
        case 5125: converted = convertAll<std::uint32_t>(mesh, *attribute, components, values); break;
        case 5126: converted = convertAll<float>(mesh, *attribute, components, values); break;
        default: break;
        }
        if (!converted) return false;
        accessor.bufferView = addDecodedBuffer(model, std::move(values));
        accessor.byteOffset = 0;
        accessor.count = std::size_t(mesh.num_points());
    }
    return true;
}

} // namespace

void decodeDracoPrimitives(tinygltf::Model& model) {
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        for (tinygltf::Primitive& primitive : model.meshes[m].primitives) {
            const auto ext = primitive.extensions.find("KHR_draco_mesh_compression");
            if (ext == primitive.extensions.end()) continue;
            if (!decodePrimitive(model, primitive, ext->second)) {
                logError(1) << "Cannot load glTF model: the Draco data of mesh " << m << " could not be decoded." << std::endl;
                primitive.attributes.clear();
            }
        }
    }
}

} // namespace tsnx

// --- Preparing a document for the parser ---------------------------------
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tsnx {
namespace {

// Gives the accessors of Draco primitives that have no buffer view the
// extension's buffer view, so that the parser accepts them; their contents
// are replaced after parsing. False when nothing had to change.
bool pointDracoAccessorsAtTheirData(std::string& json) {
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("meshes") || !doc["meshes"].IsArray() ||
        !doc.HasMember("accessors") || !doc["accessors"].IsArray())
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
            if (!extensions.HasMember("KHR_draco_mesh_compression")) continue;
            const rapidjson::Value& draco = extensions["KHR_draco_mesh_compression"];
            if (!draco.IsObject() || !draco.HasMember("bufferView") || !draco["bufferView"].IsInt()) continue;
            const int view = draco["bufferView"].GetInt();
            if (primitive.HasMember("indices")) point(primitive["indices"], view);
            if (primitive.HasMember("attributes") && primitive["attributes"].IsObject())
                for (auto& attribute : primitive["attributes"].GetObject()) point(attribute.value, view);
        }
    }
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

bool prepareDracoDocument(const std::uint8_t* bytes, std::size_t size, bool glb, std::vector<std::uint8_t>& out) {
    static const char kName[] = "KHR_draco_mesh_compression";
    const auto mentionsDraco = [](const std::uint8_t* first, const std::uint8_t* last) {
        return std::search(first, last, kName, kName + sizeof kName - 1) != last;
    };
    if (!glb) {
        if (!mentionsDraco(bytes, bytes + size)) return false;
        std::string json(reinterpret_cast<const char*>(bytes), size);
        if (!pointDracoAccessorsAtTheirData(json)) return false;
        out.assign(json.begin(), json.end());
        return true;
    }
    // GLB: header, JSON chunk, the rest unchanged. Only the JSON chunk can
    // name the extension; the binary data is not searched.
    if (size < 20 || readU32(bytes) != 0x46546C67 || readU32(bytes + 16) != 0x4E4F534A) return false;
    const std::uint32_t jsonLength = readU32(bytes + 12);
    if (jsonLength > size - 20) return false;
    if (!mentionsDraco(bytes + 20, bytes + 20 + jsonLength)) return false;
    std::string json(reinterpret_cast<const char*>(bytes + 20), jsonLength);
    if (!pointDracoAccessorsAtTheirData(json)) return false;
    while (json.size() % 4) json.push_back(' ');
    const std::size_t rest = size - 20 - jsonLength;
    if (20 + json.size() + rest > 0xFFFFFFFFull) return false;
    out.clear();
    out.reserve(20 + json.size() + rest);
    putU32(out, 0x46546C67);
    putU32(out, readU32(bytes + 4));
    putU32(out, std::uint32_t(20 + json.size() + rest));
    putU32(out, std::uint32_t(json.size()));
    putU32(out, 0x4E4F534A);
    out.insert(out.end(), json.begin(), json.end());
    out.insert(out.end(), bytes + 20 + jsonLength, bytes + size);
    return true;
}

} // namespace tsnx
