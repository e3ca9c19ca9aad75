/*
 * Turns each batch of triangle indices over shared attribute streams into its own Draco-compressed
 * glTF primitive. For a batch, the used vertices are renumbered, a Draco mesh is built and
 * deduplicated, and the encoded bytes go into one buffer view of the export state. Accessors
 * without a view then describe the decoded result, and the primitive's extension entry ties Draco
 * attribute ids to glTF names. The options decide whether attributes are also quantised, which is
 * the lossy mode.
 */
#include "gltf/GltfDraco.h"
#include "settings/Logging.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <draco/compression/expert_encode.h>
#include <draco/mesh/mesh.h>

#include <cstring>
#include <limits>
#include <algorithm>
#include <vector>

namespace tsnx {

// Any other word, or a missing compression setting, gives method 0. Quantisation is applied with
// method 2 alone.
GeoCompressionOptions::GeoCompressionOptions() {
    const StringSetting* compression = getStringSetting(StringSettingId::ExportGeometryCompression);
    const std::string word = compression ? compression->value : "";
    method = word == "draco" ? 1 : word == "dracoLossy" ? 2 : 0;
    positionQuantization = getIntSetting(IntSettingId::GeoCompressionPositionQuantization)->value;
    normalQuantization = getIntSetting(IntSettingId::GeoCompressionNormalQuantization)->value;
    uvQuantization = getIntSetting(IntSettingId::GeoCompressionUvQuantization)->value;
}

namespace {

// Draco attributes in the order they are added to every batch.
const std::pair<const char*, draco::GeometryAttribute::Type> kAttributeOrder[] = {
    {"POSITION", draco::GeometryAttribute::POSITION},  {"TEXCOORD_0", draco::GeometryAttribute::TEX_COORD},
    {"TEXCOORD_1", draco::GeometryAttribute::TEX_COORD}, {"NORMAL", draco::GeometryAttribute::NORMAL},
    {"TANGENT", draco::GeometryAttribute::GENERIC},    {"COLOR_0", draco::GeometryAttribute::GENERIC},
    {"JOINTS_0", draco::GeometryAttribute::GENERIC},   {"WEIGHTS_0", draco::GeometryAttribute::GENERIC}};

// The quantisation bits of a glTF attribute with method 2: positions,
// normals and texture coordinates by the settings, the generic attributes
// by their own members (0 keeps them lossless); joint indices never.
std::int32_t quantizationBits(const GeoCompressionOptions& options, const std::string& name) {
    if (name == "POSITION") return options.positionQuantization;
    if (name == "NORMAL") return options.normalQuantization;
    if (name == "TEXCOORD_0" || name == "TEXCOORD_1") return options.uvQuantization;
    if (name == "TANGENT") return options.tangentQuantization;
    if (name == "COLOR_0") return options.colorQuantization;
    if (name == "WEIGHTS_0") return options.weightsQuantization;
    return 0;
}

} // namespace

// False as soon as one batch fails to encode; the views, accessors and primitives of the batches
// before it are then already in state and primitives.
bool encodeMeshDraco(const std::vector<GltfAttributeStream>& streams, const std::vector<GltfPrimitiveBatch>& batches,
                     const GeoCompressionOptions& options, GltfExportState& state, picojson::array& primitives) {
    logInfo(4) << "Packing data into " << batches.size() << " batch(es)." << std::endl;
    for (const GltfPrimitiveBatch& batch : batches) {
        // Batch-local vertices in order of first use; local maps a mesh vertex
        // to its batch-local number.
        constexpr std::uint32_t kUnused = std::numeric_limits<std::uint32_t>::max();
        std::uint32_t largest = 0;
        for (std::uint32_t v : batch.indices) largest = std::max(largest, v);
        // A direct lookup table up to the largest index the batch uses. Indices 7, 9, 7 give 10
        // entries, then order {7, 9} with local[7] = 0 and local[9] = 1.
        std::vector<std::uint32_t> local(batch.indices.empty() ? 0 : std::size_t(largest) + 1, kUnused);
        std::vector<std::uint32_t> order;
        for (std::uint32_t v : batch.indices)
            if (local[v] == kUnused) {
                local[v] = std::uint32_t(order.size());
                order.push_back(v);
            }
        draco::Mesh mesh;
        mesh.set_num_points(std::uint32_t(order.size()));
        picojson::object dracoAttributes;
        std::vector<std::pair<const GltfAttributeStream*, int>> added;
        // The table drives the outer loop, so attribute ids follow its order whatever the order of
        // the streams; a stream whose name is not in it is left out.
        for (const auto& [name, type] : kAttributeOrder) {
            for (const GltfAttributeStream& stream : streams) {
                if (stream.attributeName != name) continue;
                draco::GeometryAttribute attribute;
                attribute.Init(type, nullptr, std::uint8_t(stream.components),
                               stream.componentType == 5123 ? draco::DT_UINT16 : draco::DT_FLOAT32, false,
                               std::int64_t(stream.vertexBytes()), 0);
                // With the identity mapping, point l reads value l, so the values must be written
                // in the same order as local numbers them.
                const int id = mesh.AddAttribute(attribute, true, std::uint32_t(order.size()));
                for (std::size_t l = 0; l < order.size(); ++l)
                    mesh.attribute(id)->SetAttributeValue(draco::AttributeValueIndex(std::uint32_t(l)),
                                                          stream.bytes.data() + order[l] * stream.vertexBytes());
                dracoAttributes[name] = picojson::value(double(id));
                added.emplace_back(&stream, id);
            }
        }
        // Indices left over after the last full triangle are dropped: 7 indices give 2 faces.
        for (std::size_t k = 0; k + 2 < batch.indices.size(); k += 3) {
            draco::Mesh::Face face;
            for (int c = 0; c < 3; ++c) face[c] = draco::PointIndex(local[batch.indices[k + std::size_t(c)]]);
            mesh.AddFace(face);
        }
        // Equal values stored once: a vertex split by a texture or normal seam
        // then still shares its position, and the connectivity coder sees
        // one surface instead of patches cut apart along every seam.
        mesh.DeduplicateAttributeValues();
        // Has to follow the value deduplication: points merge when they refer to the same value in
        // every attribute, which equal values do only once they are stored once.
        mesh.DeduplicatePointIds();
        draco::ExpertEncoder encoder(mesh);
        encoder.SetSpeedOptions(0, 0);
        // Without tracking, the encoded point and face counts read below would not be filled in.
        encoder.SetTrackEncodedProperties(true);
        if (options.method == 2)
            for (const auto& [stream, id] : added)
                if (const std::int32_t bits = quantizationBits(options, stream->attributeName); bits > 0)
                    encoder.SetAttributeQuantization(id, bits);
        draco::EncoderBuffer buffer;
        if (!encoder.EncodeToBuffer(&buffer).ok()) return false;
        const std::int32_t view = state.addBufferView(buffer.data(), buffer.size(), 0);
        // Accessor counts have to match what a decoder yields, and that can differ from
        // order.size() after points were merged, so the encoder's own count is used.
        const std::size_t points = std::size_t(encoder.num_encoded_points());
        picojson::object attributes;
        for (const auto& [stream, id] : added) {
            double minimum[3] = {0, 0, 0}, maximum[3] = {0, 0, 0};
            const bool position = stream->attributeName == "POSITION";
            // glTF requires bounds on POSITION. An empty batch keeps zeros instead of the extreme
            // starting values.
            if (position && !order.empty()) {
                for (int c = 0; c < 3; ++c) {
                    minimum[c] = std::numeric_limits<double>::max();
                    maximum[c] = -std::numeric_limits<double>::max();
                }
                for (std::uint32_t v : order) {
                    float p[3];
                    // Relies on POSITION being three tightly packed floats, 12 bytes per vertex.
                    std::memcpy(p, stream->bytes.data() + v * 12, 12);
                    for (int c = 0; c < 3; ++c) {
                        minimum[c] = std::min(minimum[c], double(p[c]));
                        maximum[c] = std::max(maximum[c], double(p[c]));
                    }
                }
            }
            // The -1 leaves the accessor without a buffer view, as its data comes from the
            // extension; pointDracoAccessorsAtTheirData fills in such a view on import.
            attributes[stream->attributeName] = picojson::value(double(state.addAccessor(
                -1, stream->componentType, points, stream->accessorType, position ? minimum : nullptr,
                position ? maximum : nullptr, stream->components)));
        }
        picojson::object primitive;
        primitive["attributes"] = picojson::value(std::move(attributes));
        // 65535 points have 65534 as their highest index, which still fits 16 bits and avoids
        // 65535, the value glTF reserves for primitive restart; one point more switches to 32-bit
        // indices.
        primitive["indices"] = picojson::value(double(state.addAccessor(
            -1, points <= 65535 ? 5123 : 5125, std::size_t(encoder.num_encoded_faces()) * 3, "SCALAR", nullptr, nullptr, 1)));
        if (batch.material >= 0) primitive["material"] = picojson::value(double(batch.material));
        primitive["mode"] = picojson::value(4.0);
        picojson::object draco;
        draco["bufferView"] = picojson::value(double(view));
        draco["attributes"] = picojson::value(std::move(dracoAttributes));
        picojson::object extensions;
        extensions["KHR_draco_mesh_compression"] = picojson::value(std::move(draco));
        primitive["extensions"] = picojson::value(std::move(extensions));
        primitives.push_back(picojson::value(std::move(primitive)));
    }
    return true;
}

} // namespace tsnx
