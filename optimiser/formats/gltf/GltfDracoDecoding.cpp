// Decoding of KHR_draco_mesh_compression primitives after parsing: every
// index the extension names is checked, the decoded indices and attributes
// become new buffers, buffer views and accessor contents, and a primitive
// whose data cannot be decoded loses its attributes (it is then rejected
// like any primitive without positions).
#include "gltf/GltfAccessors.h"
#include "gltf/GltfImport.h"
#include "settings/Logging.h"

#include <draco/attributes/attribute_octahedron_transform.h>
#include <draco/attributes/attribute_quantization_transform.h>
#include <draco/compression/decode.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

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

// The member of bits that records the glTF attribute name; positions,
// normals and texture coordinates by their Draco type (a stream may name
// them differently), the generic ones by name.
std::int32_t* bitsOf(Asset::DracoQuantization& bits, draco::GeometryAttribute::Type type, const std::string& name) {
    switch (type) {
    case draco::GeometryAttribute::POSITION: return &bits.position;
    case draco::GeometryAttribute::NORMAL: return &bits.normal;
    case draco::GeometryAttribute::TEX_COORD: return &bits.uv;
    default: break;
    }
    if (name == "TANGENT") return &bits.tangent;
    if (name == "COLOR_0") return &bits.color;
    if (name == "WEIGHTS_0") return &bits.weights;
    return nullptr;
}

void raiseBits(Asset::DracoQuantization& bits, draco::GeometryAttribute::Type type, const std::string& name,
               std::int32_t stored) {
    if (std::int32_t* target = bitsOf(bits, type, name)) *target = std::max(*target, stored);
}

// The quantisation bits of the stream's attributes: the stream is decoded
// once more with the attributes kept as stored, whose transforms then carry
// the bits. names maps a Draco attribute's unique id to its glTF name.
void readQuantization(const std::vector<unsigned char>& data, std::size_t offset, std::size_t length,
                      const std::map<std::uint32_t, std::string>& names, Asset::DracoQuantization& bits) {
    draco::DecoderBuffer input;
    input.Init(reinterpret_cast<const char*>(data.data() + offset), length);
    draco::Decoder decoder;
    for (auto type : {draco::GeometryAttribute::POSITION, draco::GeometryAttribute::NORMAL, draco::GeometryAttribute::TEX_COORD,
                      draco::GeometryAttribute::COLOR, draco::GeometryAttribute::GENERIC})
        decoder.SetSkipAttributeTransform(type);
    auto decoded = decoder.DecodeMeshFromBuffer(&input);
    if (!decoded.ok() || !decoded.value()) return;
    const draco::Mesh& mesh = *decoded.value();
    for (std::int32_t a = 0; a < mesh.num_attributes(); ++a) {
        const draco::PointAttribute& attribute = *mesh.attribute(a);
        const draco::AttributeTransformData* transform = attribute.GetAttributeTransformData();
        std::int32_t stored = 0;
        const draco::AttributeTransformType transformType =
            transform ? transform->transform_type() : draco::ATTRIBUTE_NO_TRANSFORM;
        if (transformType == draco::ATTRIBUTE_QUANTIZATION_TRANSFORM) {
            draco::AttributeQuantizationTransform quantization;
            if (quantization.InitFromAttribute(attribute)) stored = quantization.quantization_bits();
        } else if (transformType == draco::ATTRIBUTE_OCTAHEDRON_TRANSFORM) {
            draco::AttributeOctahedronTransform octahedron;
            if (octahedron.InitFromAttribute(attribute)) stored = octahedron.quantization_bits();
        }
        const auto name = names.find(attribute.unique_id());
        raiseBits(bits, attribute.attribute_type(), name == names.end() ? std::string() : name->second, stored);
    }
}

bool decodePrimitive(tinygltf::Model& model, tinygltf::Primitive& primitive, const tinygltf::Value& ext,
                     Asset::DracoQuantization& bits) {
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
    // Before any buffer is added: those would move the stream's bytes.
    const tinygltf::Value& attributes = ext.Get("attributes");
    std::map<std::uint32_t, std::string> names;
    for (const std::string& name : attributes.Keys())
        if (attributes.Get(name).IsInt() && attributes.Get(name).Get<int>() >= 0)
            names[std::uint32_t(attributes.Get(name).Get<int>())] = name;
    readQuantization(data, view.byteOffset, view.byteLength, names, bits);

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
        // No glTF accessor holds booleans, and Draco reads a stored bool
        // byte as a C++ bool, whatever its value: such a stream is not used.
        if (attribute->data_type() == draco::DT_BOOL) return false;
        std::vector<unsigned char> values;
        bool converted = false;
        switch (accessor.componentType) {
        // Every component type KHR_mesh_quantization allows, signed ones included.
        case 5120: converted = convertAll<std::int8_t>(mesh, *attribute, components, values); break;
        case 5121: converted = convertAll<std::uint8_t>(mesh, *attribute, components, values); break;
        case 5122: converted = convertAll<std::int16_t>(mesh, *attribute, components, values); break;
        case 5123: converted = convertAll<std::uint16_t>(mesh, *attribute, components, values); break;
        case 5125: converted = convertAll<std::uint32_t>(mesh, *attribute, components, values); break;
        case 5126: converted = convertAll<float>(mesh, *attribute, components, values); break;
        default: break;
        }
        if (!converted) return false;
        // Integers the stream keeps as they are were quantised before it was
        // written: they carry the bits of their type.
        const int type = accessor.componentType;
        raiseBits(bits, attribute->attribute_type(), name,
                  type == 5120 || type == 5121 ? 8 : type == 5122 || type == 5123 ? 16 : 0);
        accessor.bufferView = addDecodedBuffer(model, std::move(values));
        accessor.byteOffset = 0;
        accessor.count = std::size_t(mesh.num_points());
    }
    return true;
}

} // namespace

Asset::DracoQuantization decodeDracoPrimitives(tinygltf::Model& model) {
    Asset::DracoQuantization bits;
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        for (tinygltf::Primitive& primitive : model.meshes[m].primitives) {
            const auto ext = primitive.extensions.find("KHR_draco_mesh_compression");
            if (ext == primitive.extensions.end()) continue;
            if (!decodePrimitive(model, primitive, ext->second, bits)) {
                logError(1) << "Cannot load glTF model: the Draco data of mesh " << m << " could not be decoded." << std::endl;
                primitive.attributes.clear();
            }
        }
    }
    return bits;
}

} // namespace tsnx

