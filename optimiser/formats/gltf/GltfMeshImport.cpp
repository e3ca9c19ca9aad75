// The glTF meshes the converted scene uses into multi-indexed meshes: the
// triangle primitives of one glTF mesh are appended into one mesh, missing
// attributes padded with defaults, materials told apart per face. Every
// accessor of a primitive is checked before anything of it is read, and a
// primitive that fails leaves nothing in the mesh.
#include "gltf/GltfAccessors.h"
#include "gltf/GltfImport.h"
#include "base/HugePages.h"
#include "settings/Logging.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace tsnx {
namespace {

enum AttributeFlag : std::uint32_t {
    Position = 1, Normal = 2, Color0 = 4, TexCoord0 = 8, TexCoord1 = 16, Tangent = 32, Joints0 = 64, Weights0 = 128
};

std::uint32_t primitiveAttributeMask(const std::vector<tinygltf::Primitive>& primitives) {
    static const std::pair<const char*, std::uint32_t> names[] = {
        {"POSITION", Position}, {"NORMAL", Normal}, {"COLOR_0", Color0}, {"TEXCOORD_0", TexCoord0},
        {"TEXCOORD_1", TexCoord1}, {"TANGENT", Tangent}, {"JOINTS_0", Joints0}, {"WEIGHTS_0", Weights0}};
    std::uint32_t mask = 0;
    for (const tinygltf::Primitive& p : primitives)
        for (const auto& [name, flag] : names)
            if (p.attributes.count(name)) mask |= flag;
    return mask;
}

int attributeAccessor(const tinygltf::Primitive& p, const char* name) {
    const auto found = p.attributes.find(name);
    return found == p.attributes.end() ? -1 : found->second;
}

// The sizes of every array a primitive appends to, to undo a failed one.
struct MeshSizes {
    std::size_t positions, indices, normals, normalIndices, colors, tangents, bitangents, tangentIndices, joints,
        weights, faceMaterials;
    std::vector<std::size_t> uvs, uvIndices;

    explicit MeshSizes(const Mesh& m)
        : positions(m.positions->size()), indices(m.indices.size()), normals(m.normals.size()),
          normalIndices(m.normalIndices.size()), colors(m.colors.size()), tangents(m.tangents.size()),
          bitangents(m.bitangents.size()), tangentIndices(m.tangentIndices.size()), joints(m.jointIndices.size()),
          weights(m.jointWeights.size()), faceMaterials(m.faceMaterials.size()) {
        for (const auto& set : m.uvSets) uvs.push_back(set.size());
        for (const auto& set : m.uvIndexSets) uvIndices.push_back(set.size());
    }
    void restore(Mesh& m) const {
        m.positions->resize(positions);
        m.indices.resize(indices);
        m.normals.resize(normals);
        m.normalIndices.resize(normalIndices);
        m.colors.resize(colors);
        m.tangents.resize(tangents);
        m.bitangents.resize(bitangents);
        m.tangentIndices.resize(tangentIndices);
        m.jointIndices.resize(joints);
        m.jointWeights.resize(weights);
        m.faceMaterials.resize(faceMaterials);
        m.truncateUVSets(uvs.size());
        for (std::size_t i = 0; i < uvs.size(); ++i) {
            m.uvSets[i].resize(uvs[i]);
            m.uvIndexSets[i].resize(uvIndices[i]);
        }
    }
};

// Whether the primitive loop below reads the primitive at all.
bool readsPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& p) {
    return (p.mode == TINYGLTF_MODE_TRIANGLES || p.mode == -1) && p.indices < int(model.accessors.size());
}

// The vertices and corners the readable primitives of a mesh add up to, from
// accessors whose byte ranges lie inside their buffers (so the totals are
// bounded by the document's data). Reserving them up front lets every array
// of the mesh be allocated once instead of growing and copying itself while
// one primitive after another is appended.
struct MeshTotals {
    std::size_t vertices = 0;
    std::size_t corners = 0;
};

MeshTotals meshTotals(const tinygltf::Model& model, const std::vector<tinygltf::Primitive>& primitives) {
    MeshTotals totals;
    std::string error;
    for (const tinygltf::Primitive& p : primitives) {
        if (!readsPrimitive(model, p)) continue;
        const auto position = p.attributes.find("POSITION");
        AccessorSpan positions, indices;
        if (position == p.attributes.end() || !locateAccessor(model, position->second, 3, positions, error)) continue;
        std::size_t corners = positions.count;
        if (p.indices >= 0) {
            if (!locateAccessor(model, p.indices, 1, indices, error)) continue;
            corners = indices.count;
        }
        totals.vertices += positions.count;
        totals.corners += corners / 3 * 3;
    }
    return totals;
}

// How an attribute's integer components are read.
enum class Integers { Normalised, AsDeclared };

// Room for a mesh's count values, made once (by its first primitive) and
// faulted in on several threads: a large model's arrays are filled on one
// thread, and a first touch of memory is slow on virtual machines.
template <typename T>
void reserveRoom(tsn::ArrayHandle<T>& values, std::size_t count) {
    if (values.vec().capacity() >= count) return;
    tsn::reserveWithHugePages(values.vec(), count, count);
}

class PrimitiveReader {
public:
    PrimitiveReader(const tinygltf::Model& model, Mesh& mesh, std::uint32_t mask, bool readUV0, bool swapUV,
                    const MeshTotals& totals)
        : model_(model), mesh_(mesh), mask_(mask), readUV0_(readUV0), swapUV_(swapUV), totals_(totals) {
        reserveRoom(*mesh_.positions, totals.vertices * 3);
        // A primitive's indices are cut to whole triangles after they are appended.
        reserveRoom(mesh_.indices, totals.corners + 2);
        if (mask & Normal) {
            reserveRoom(mesh_.normals, totals.vertices * 3);
            reserveRoom(mesh_.normalIndices, totals.corners);
            if (mask & Tangent) {
                mesh_.tangents.reserve(totals.vertices * 3);
                mesh_.bitangents.reserve(totals.vertices * 3);
                mesh_.tangentIndices.reserve(totals.corners);
            }
        }
        if (mask & Color0) mesh_.colors.reserve(totals.vertices * 4);
        if (mask & Joints0) mesh_.jointIndices.reserve(totals.vertices * 4);
        if (mask & Weights0) mesh_.jointWeights.reserve(totals.vertices * 4);
    }

    // Appends the primitive. A primitive that cannot be read leaves the mesh
    // as it was before it; false, with why in error().
    bool read(const tinygltf::Primitive& p, std::int32_t material) {
        error_.clear();
        const MeshSizes before(mesh_);
        if (!readChecked(p, material)) {
            before.restore(mesh_);
            return false;
        }
        return true;
    }

    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& message) {
        static const std::string kPrefix = "Cannot load glTF model: ";
        error_ = message.rfind(kPrefix, 0) == 0 ? message.substr(kPrefix.size()) : message;
        return false;
    }

    bool locate(int accessor, int components, AccessorSpan& span) {
        std::string error;
        if (locateAccessor(model_, accessor, components, span, error)) return true;
        return fail(error);
    }

    // An optional attribute of n components; a missing one appends defaults.
    // Integer components are normalised when the attribute must be (normals,
    // colours, weights) or as the accessor declares (texture coordinates,
    // which KHR_mesh_quantization also allows as plain integers).
    // flipV stores 1 - v for the second component (texture coordinates).
    bool attribute(int accessor, std::size_t vertices, int n, const std::vector<double>& fallback, tsn::DoubleVector& out,
                   Integers integers, bool flipV = false) {
        if (accessor < 0) {
            appendRepeated(out, fallback.data(), fallback.size(), vertices);
            return true;
        }
        const int type = accessor < int(model_.accessors.size()) ? model_.accessors[std::size_t(accessor)].type : 0;
        if (gltfTypeComponents(type) != n) return fail("Cannot load glTF model: found attribute with invalid dimension.");
        AccessorSpan span;
        if (!locate(accessor, n, span)) return false;
        if (span.count != vertices) return fail("Cannot load glTF model: attribute count differs from the position count.");
        const bool normalise = integers == Integers::Normalised || span.normalized;
        if (!flipV) {
            appendAccessorValues(span, normalise, out);
            return true;
        }
        // A block at a time, flipped while it is still in the cache.
        constexpr std::size_t kBlock = 2048;
        for (std::size_t done = 0; done < span.count; done += kBlock) {
            AccessorSpan block = span;
            block.first += done * span.stride;
            block.count = std::min(kBlock, span.count - done);
            const std::size_t at = out.size();
            appendAccessorValues(block, normalise, out);
            for (std::size_t k = at + 1; k < out.size(); k += std::size_t(n)) out[k] = 1.0 - out[k];
        }
        return true;
    }

    // Appends count copies of the n values of pattern.
    static void appendRepeated(tsn::DoubleVector& out, const double* pattern, std::size_t n, std::size_t count) {
        const std::size_t at = out.size();
        out.resize(at + n * count);
        double* to = out.data() + at;
        for (std::size_t k = 0; k < count; ++k, to += n) std::copy(pattern, pattern + n, to);
    }

    // A four-component (VEC4 or MAT2) attribute with one element per vertex.
    bool locateFour(int accessor, std::size_t vertices, const char* typeError, AccessorSpan& span) {
        const int type = accessor < int(model_.accessors.size()) ? model_.accessors[std::size_t(accessor)].type : 0;
        if (type != TINYGLTF_TYPE_VEC4 && type != TINYGLTF_TYPE_MAT2) return fail(typeError);
        if (!locate(accessor, 4, span)) return false;
        if (span.count != vertices) return fail("Cannot load glTF model: attribute count differs from the position count.");
        return true;
    }

    // The index arrays of the attributes this mesh reads, each holding a copy
    // of the corners' position indices.
    std::vector<tsn::UIntVector*> cornerArrays() {
        std::vector<std::size_t> uvSets;
        if (readUV0_) uvSets.push_back(0);
        if (mask_ & TexCoord1) uvSets.push_back(swapUV_ ? 0 : 1);
        // All sets exist before any is pointed at: making one moves the others.
        for (std::size_t set : uvSets) mesh_.getOrCreateUVIndices(set);
        std::vector<tsn::UIntVector*> arrays;
        if (mask_ & Normal) {
            arrays.push_back(&mesh_.normalIndices);
            if (mask_ & Tangent) arrays.push_back(&mesh_.tangentIndices);
        }
        for (std::size_t set : uvSets) {
            arrays.push_back(&mesh_.getOrCreateUVIndices(set));
            reserveRoom(*arrays.back(), totals_.corners);
        }
        return arrays;
    }

    // Appends count corners, from the index accessor when there is one, else
    // base, base + 1, ...: to the mesh's indices and to every attribute's
    // index array, a block at a time, so that the copies read indices that
    // are still in the cache. Then cuts all of them to whole triangles.
    bool appendCornerIndices(const AccessorSpan* span, std::size_t count, std::uint32_t base, std::size_t vertices) {
        constexpr std::size_t kBlock = 4096;
        const std::vector<tsn::UIntVector*> copies = cornerArrays();
        std::vector<std::size_t> starts;
        for (const tsn::UIntVector* copy : copies) starts.push_back(copy->size());
        const std::size_t first = mesh_.indices.size();
        for (std::size_t done = 0; done < count; done += kBlock) {
            const std::size_t n = std::min(kBlock, count - done);
            const std::size_t at = mesh_.indices.size();
            if (span) {
                AccessorSpan block = *span;
                block.first += done * span->stride;
                block.count = n;
                if (!appendAccessorIndices(block, base, vertices, mesh_.indices))
                    return fail("Cannot load glTF model: primitive index exceeds the vertex count.");
            } else {
                mesh_.indices.resize(at + n);
                std::iota(mesh_.indices.begin() + std::ptrdiff_t(at), mesh_.indices.end(), std::uint32_t(base + done));
            }
            for (tsn::UIntVector* copy : copies) copy->append(mesh_.indices.data() + at, n);
        }
        const std::size_t whole = count / 3 * 3;
        mesh_.indices.resize(first + whole);
        for (std::size_t k = 0; k < copies.size(); ++k) copies[k]->resize(starts[k] + whole);
        return true;
    }

    bool readChecked(const tinygltf::Primitive& p, std::int32_t material) {
        const std::size_t base = mesh_.vertexCount();
        const std::size_t first = mesh_.indices.size();
        const int positionAccessor = attributeAccessor(p, "POSITION");
        if (positionAccessor < 0) return fail("Cannot load glTF model: primitive has no positions.");
        if (positionAccessor >= int(model_.accessors.size())) return fail("Cannot load glTF model: invalid accessor ID.");
        if (model_.accessors[std::size_t(positionAccessor)].type != TINYGLTF_TYPE_VEC3)
            return fail("Cannot load glTF model: positions must be of type VEC3.");
        AccessorSpan positions;
        if (!locate(positionAccessor, 3, positions)) return false;
        const std::size_t v = positions.count;

        // Indices, with their copies for the attributes.
        if (p.indices < 0) {
            appendCornerIndices(nullptr, v, std::uint32_t(base), v);
        } else {
            const tinygltf::Accessor& a = model_.accessors[std::size_t(p.indices)];
            if (a.count == 0)
                return fail("Cannot load glTF model: empty meshes and such without indices (e.g., point clouds) not supported.");
            if (a.type != TINYGLTF_TYPE_SCALAR) return fail("Cannot load glTF model: Primitive indices are not of type SCALAR.");
            if (a.componentType != 5121 && a.componentType != 5123 && a.componentType != 5125)
                return fail("Cannot load glTF model: Primitive indices must be unsigned integers.");
            AccessorSpan span;
            if (!locate(p.indices, 1, span)) return false;
            if (!appendCornerIndices(&span, span.count, std::uint32_t(base), v)) return false;
        }

        // Quantized positions (KHR_mesh_quantization) are integers, normalised
        // when the accessor says so; the node transforms scale them back.
        appendAccessorValues(positions, positions.normalized, *mesh_.positions);

        if (mask_ & Normal) {
            if (!attribute(attributeAccessor(p, "NORMAL"), v, 3, {0, 0, 1}, mesh_.normals, Integers::Normalised)) return false;
        }
        if ((mask_ & Normal) && (mask_ & Tangent) && !readTangents(p, v)) return false;
        if (readUV0_) {
            if (!readUV(attributeAccessor(p, "TEXCOORD_0"), v, 0)) return false;
        }
        if (mask_ & TexCoord1) {
            if (!readUV(attributeAccessor(p, "TEXCOORD_1"), v, swapUV_ ? 0 : 1)) return false;
        }
        if ((mask_ & Color0) && !readColors(p, v)) return false;
        if ((mask_ & Joints0) && !readJoints(p, v)) return false;
        if (mask_ & Weights0) {
            if (!attribute(attributeAccessor(p, "WEIGHTS_0"), v, 4, {0, 0, 0, 0}, mesh_.jointWeights, Integers::Normalised)) return false;
        }
        assignMaterial(material, first);
        return true;
    }

    bool readTangents(const tinygltf::Primitive& p, std::size_t v) {
        const int accessor = attributeAccessor(p, "TANGENT");
        if (accessor < 0) {
            const double tangent[3] = {1, 0, 0}, bitangent[3] = {0, 1, 0};
            appendRepeated(mesh_.tangents, tangent, 3, v);
            appendRepeated(mesh_.bitangents, bitangent, 3, v);
        } else {
            AccessorSpan span;
            if (!locateFour(accessor, v, "Cannot load glTF model: tangents must be of type VEC4.", span)) return false;
            // Quantized tangents are normalised signed bytes or shorts.
            tsn::DoubleVector values;
            appendAccessorValues(span, true, values);
            const double* normals = mesh_.normals.data() + (mesh_.normals.size() - v * 3);
            const std::size_t at = mesh_.tangents.size(), atBitangents = mesh_.bitangents.size();
            mesh_.tangents.resize(at + v * 3);
            mesh_.bitangents.resize(atBitangents + v * 3);
            double* tangents = mesh_.tangents.data() + at;
            double* bitangents = mesh_.bitangents.data() + atBitangents;
            for (std::size_t k = 0; k < v; ++k, tangents += 3, bitangents += 3) {
                const double* t = values.data() + k * 4;
                const double* n = normals + k * 3;
                const double w = t[3];
                bitangents[0] = w * (n[1] * t[2] - n[2] * t[1]);
                bitangents[1] = w * (n[2] * t[0] - n[0] * t[2]);
                bitangents[2] = w * (n[0] * t[1] - n[1] * t[0]);
                std::copy(t, t + 3, tangents);
            }
        }
        return true;
    }

    bool readUV(int accessor, std::size_t v, std::size_t set) {
        tsn::DoubleVector& uvs = mesh_.getOrCreateUVSet(set);
        reserveRoom(uvs, totals_.vertices * 2);
        return attribute(accessor, v, 2, {0, 0}, uvs, Integers::AsDeclared, true);
    }

    bool readColors(const tinygltf::Primitive& p, std::size_t v) {
        const int accessor = attributeAccessor(p, "COLOR_0");
        if (accessor < 0) {
            const double white[4] = {1, 1, 1, 1};
            appendRepeated(mesh_.colors, white, 4, v);
            return true;
        }
        const int type = accessor < int(model_.accessors.size()) ? model_.accessors[std::size_t(accessor)].type : 0;
        if (type == TINYGLTF_TYPE_VEC3) {
            tsn::DoubleVector rgb;
            if (!attribute(accessor, v, 3, {}, rgb, Integers::Normalised)) return false;
            const std::size_t at = mesh_.colors.size();
            mesh_.colors.resize(at + v * 4, 1.0);
            double* colors = mesh_.colors.data() + at;
            for (std::size_t k = 0; k < v; ++k) std::copy(rgb.data() + k * 3, rgb.data() + k * 3 + 3, colors + k * 4);
            return true;
        }
        if (type == TINYGLTF_TYPE_VEC4 || type == TINYGLTF_TYPE_MAT2) {
            AccessorSpan span;
            if (!locateFour(accessor, v, "", span)) return false;
            appendAccessorValues(span, true, mesh_.colors);
            return true;
        }
        return fail("Cannot load glTF model: found attribute with invalid dimension.");
    }

    bool readJoints(const tinygltf::Primitive& p, std::size_t v) {
        const int accessor = attributeAccessor(p, "JOINTS_0");
        if (accessor < 0) {
            mesh_.jointIndices.resize(mesh_.jointIndices.size() + v * 4, 0);
            return true;
        }
        AccessorSpan span;
        if (!locateFour(accessor, v, "Cannot load glTF model: found attribute with invalid dimension.", span)) return false;
        appendAccessorUnsigned(span, mesh_.jointIndices);
        return true;
    }

    void assignMaterial(std::int32_t material, std::size_t first) {
        const std::size_t newTriangles = (mesh_.indices.size() - first) / 3;
        if (first < 3) {
            mesh_.materialIndex = material;
            return;
        }
        if (mesh_.faceMaterials.size() == 0 && material != mesh_.materialIndex) {
            mesh_.faceMaterials.resize(first / 3, std::uint32_t(mesh_.materialIndex));
            mesh_.materialIndex = -1;
        }
        if (mesh_.faceMaterials.size() != 0) mesh_.faceMaterials.resize(mesh_.faceMaterials.size() + newTriangles, std::uint32_t(material));
    }

private:
    const tinygltf::Model& model_;
    Mesh& mesh_;
    std::uint32_t mask_;
    bool readUV0_;
    bool swapUV_;
    MeshTotals totals_;
    std::string error_;
};

// Materials whose textures read only UV set 1 are moved to set 0.
std::set<std::int32_t> swapUVMaterials(Asset& asset) {
    std::set<std::int32_t> swapped;
    for (std::size_t m = 0; m < asset.materials.size(); ++m) {
        if (!asset.materials[m]) continue;
        bool set0 = false, set1 = false;
        for (const auto& [slot, instance] : asset.materials[m]->textures) {
            if (!instance) continue;
            set0 = set0 || instance->texCoordSet() == 0;
            set1 = set1 || instance->texCoordSet() == 1;
        }
        if (!set0 && set1) {
            remapTexCoordSet(asset.materials[m]->textures, 1, 0);
            swapped.insert(std::int32_t(m));
        }
    }
    return swapped;
}

} // namespace

void importGltfMeshList(const tinygltf::Model& model, const std::set<int>& used, Asset& asset,
                        std::map<int, std::int32_t>& meshMap) {
    const std::set<std::int32_t> swapped = swapUVMaterials(asset);
    asset.meshes.clear();
    const int materialCount = int(model.materials.size());
    for (int index : used) {
        if (index < 0 || std::size_t(index) >= model.meshes.size()) continue;
        const tinygltf::Mesh& source = model.meshes[std::size_t(index)];
        auto mesh = std::make_shared<Mesh>();
        mesh->name = source.name;
        const std::uint32_t mask = primitiveAttributeMask(source.primitives);
        std::int32_t firstMaterial = source.primitives.empty() ? -1 : source.primitives.front().material;
        if (firstMaterial < -1 || firstMaterial >= materialCount) {
            if (materialCount == 0) {
                logWarning(1) << "GLTF parser encountered invalid material ID. Skipping group." << std::endl;
                continue;
            }
            logWarning(1) << "GLTF parser encountered invalid material ID. Using first material instead." << std::endl;
            firstMaterial = 0;
        }
        const bool swapUV = swapped.count(firstMaterial) > 0;
        PrimitiveReader reader(model, *mesh, mask, (mask & TexCoord0) && !swapUV, swapUV, meshTotals(model, source.primitives));
        for (std::size_t i = 0; i < source.primitives.size(); ++i) {
            const tinygltf::Primitive& p = source.primitives[i];
            if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) {
                logWarning(1) << "Unsupported GLTF primitive type (non triangle data). Skipping primitive." << std::endl;
                continue;
            }
            if (p.indices >= int(model.accessors.size())) {
                logWarning(1) << "GLTF parser encountered invalid index accessor ID. Skipping primitive." << std::endl;
                continue;
            }
            std::int32_t material = i == 0 ? firstMaterial : p.material;
            if (material < -1 || material >= materialCount) {
                logWarning(1) << "GLTF parser encountered invalid material ID. Using first material instead." << std::endl;
                material = 0;
            }
            // The rest of the model stays whole and is written as valid
            // glTF, so the primitive left out is a warning.
            if (!reader.read(p, material)) {
                logWarning(1) << "glTF mesh " << index << (source.name.empty() ? "" : " '" + source.name + "'")
                              << ", primitive " << i << " cannot be read and is left out: "
                              << (reader.error().empty() ? "its data is invalid." : reader.error()) << std::endl;
            }
        }
        if (mesh->indices.size() >= 3) {
            meshMap[index] = std::int32_t(asset.meshes.size());
            asset.meshes.push_back(mesh);
        }
    }
}

} // namespace tsnx
