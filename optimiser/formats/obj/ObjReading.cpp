/*
 * Turns a parsed OBJ into meshes and materials. Both importOBJ forms end in finishImport, which
 * stops on a failed parse before buildAssetFromOBJ clears the asset. That function triangulates
 * each shape, renumbers its file-wide indices into compact per-mesh arrays through one shared
 * scratch table, and then has MaterialBuilder make the materials in parse order. Meshes refer to
 * materials by position, so that order must hold, with the default material appended last.
 */
#include "obj/ModelTextures.h"
#include "obj/ObjFormat.h"
#include "obj/ObjTriangulation.h"
#include "settings/Logging.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>

namespace tsnx {
namespace {

// New indices come from a signed 32-bit table and so stay below 0x80000000; this value can't
// collide with one.
constexpr std::uint32_t kOutOfRange = 0xFFFFFFFFu;

// Renumbers indices in order of first use and copies the used source
// elements (c components each) into values. An index beyond the source
// becomes an index no value has, for the compaction to report and drop.
void remapAttribute(std::vector<std::int32_t>& scratch, tsn::UIntVector& indices, tsn::DoubleVector& values,
                    std::size_t c, const std::vector<double>& source) {
    // scratch maps a source element to its new index, -1 while unused. Attributes and shapes share
    // it, so the entries of the last call must go first.
    std::fill(scratch.begin(), scratch.end(), -1);
    const std::size_t count = std::min(source.size() / c, scratch.size());
    // At most one new element per index; the array is cut to what was used.
    const std::size_t first = values.size();
    // Six indices over four positions of 3 components make room for 4 elements, 12 doubles; if
    // only three positions occur, the last resize cuts that to 9. The out pointer is taken after
    // this call, which may move the storage.
    values.resize(first + c * std::min(indices.size(), count));
    double* out = values.data() + first;
    std::size_t used = 0;
    for (std::uint32_t& index : indices) {
        const std::size_t s = index;
        // A negative index that was cast to unsigned is also at or beyond count and ends here.
        if (s >= count) {
            index = kOutOfRange;
            continue;
        }
        if (scratch[s] < 0) {
            // Numbering continues after the elements already in values. With values empty, the
            // indices 7, 5, 7 become 0, 1, 0: the second 7 finds its number in scratch and copies
            // nothing.
            scratch[s] = std::int32_t(first / c + used);
            std::copy_n(source.data() + c * s, c, out + c * used);
            ++used;
        }
        index = std::uint32_t(scratch[s]);
    }
    values.resize(first + c * used);
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // The slash is kept because file names are appended directly: "models/chair.obj" gives
    // "models/", and "chair.obj" gives an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

Material::Value colorValue(const double rgb[3], double a) { return {rgb[0], rgb[1], rgb[2], a}; }

// A value whose last "." is followed by exactly three or four characters.
bool looksLikeFileName(const std::string& value) {
    // The tail of "wood.png" is 3 and that of "wood.jpeg" is 4. A number such as 0.125 passes too,
    // so the caller still has to cope with a name that loads nothing.
    const std::size_t dot = value.find_last_of('.');
    if (dot == std::string::npos) return false;
    const std::size_t tail = value.size() - dot - 1;
    return tail == 3 || tail == 4;
}

// Makes one Material per parsed MTL material. The context is held by reference, so it must outlive
// the builder, and the materials built here share it.
class MaterialBuilder {
public:
    MaterialBuilder(ImportContext& context) : context_(context) {}

    // The order matters: factors come first, then textures, and last the colour factor is checked
    // against the texture that was really bound. The given flags tell values the file wrote from
    // the parser's defaults, which would otherwise be stored as if the file had set them.
    std::shared_ptr<Material> build(const tinyobj::material_t& source, const MtlGivenFlags& given) {
        auto material = std::make_shared<Material>();
        Material& m = *material;
        m.name = source.name;
        const auto& unknown = source.unknown_parameter;
        // Gloss keywords select the specular-glossiness slots only if the material has no metallic
        // or roughness value or map. With map_gloss and Pm together it stays metallic-roughness,
        // and the gloss map is kept as a named texture further down.
        const bool specGloss = (unknown.count("map_gloss") || unknown.count("gloss")) && !given.Pm &&
                               source.metallic_texname.empty() && !given.Pr && source.roughness_texname.empty();
        const AttributeSlot colorSlot = specGloss ? Diffuse : BaseColor;

        double opacity = 1.0;
        if (given.d) opacity = source.dissolve;
        else if (given.Tr) opacity = 1.0 - source.dissolve;
        if (given.Kd) m.setValue(colorSlot, colorValue(source.diffuse, opacity));
        else if (!(opacity == 1.0)) m.setValue(BaseColor, {1.0, 1.0, 1.0, opacity});
        if (given.Ke) m.setValue(Emissive, colorValue(source.emission, 0.0));

        if (specGloss) {
            if (given.Ks) m.setValue(Specular, colorValue(source.specular, 0.0));
            if (auto gloss = unknown.find("gloss"); gloss != unknown.end()) {
                const char* text = gloss->second.c_str();
                char* end = nullptr;
                const double g = std::strtod(text, &end);
                // strtod leaves end at the start when it reads no number: "abc" is reported and
                // Glossiness stays unset, while "0.4 x" gives 0.4.
                if (end == text) {
                    logError(1) << "Could not parse glossiness value '" << gloss->second << "'" << std::endl;
                } else {
                    m.setValue(Glossiness, {g, 0.0, 0.0, 0.0});
                }
            }
        } else {
            if (given.Pm) m.setValue(Metallic, {source.metallic, 0.0, 0.0, 0.0});
            if (given.Pr) m.setValue(Roughness, {source.roughness, 0.0, 0.0, 0.0});
        }

        bindSlot(m, colorSlot, source.diffuse_texname, true);
        // The bump map is used only when no normal map is named. removeGreyscaleNormalMaps goes
        // over the result at the end of buildAssetFromOBJ.
        bindSlot(m, TSNormal, source.normal_texname.empty() ? source.bump_texname : source.normal_texname, false);
        if (!source.emissive_texname.empty()) {
            bindSlot(m, Emissive, source.emissive_texname, false);
            if (!given.Ke) m.setValue(Emissive, {1.0, 1.0, 1.0, 0.0});
        }
        if (specGloss) bindSlot(m, Specular, source.specular_texname, false);

        if (!specGloss) {
            // One file named for both is bound as a packed map. The other branch would take
            // channel 0 for each and give roughness and metallic the same data.
            if (!source.roughness_texname.empty() && source.roughness_texname == source.metallic_texname) {
                if (auto packed = load(source.roughness_texname, false)) {
                    m.setPackedTexture(Material::MetallicRoughness, packed, &context_);
                }
            } else {
                bindFirstChannel(m, Roughness, source.roughness_texname);
                bindFirstChannel(m, Metallic, source.metallic_texname);
            }
        }

        const std::pair<const char*, const std::string*> named[] = {
            {"map_Ns", &source.specular_highlight_texname}, {"disp", &source.displacement_texname},
            {"map_d", &source.alpha_texname},               {"refl", &source.reflection_texname},
            {"map_Ps", &source.sheen_texname},              {"map_Ka", &source.ambient_texname},
        };
        // Maps the material does not name are empty strings here, for which load returns null.
        for (const auto& [keyword, file] : named) {
            if (auto texture = load(*file, false)) m.setNamedTexture(keyword, texture, 0);
        }

        for (const auto& [keyword, value] : unknown) { // std::map: ascending keyword order
            if (!looksLikeFileName(value)) continue;
            auto texture = load(value, false);
            if (!texture) continue;
            if (keyword == "occlusion") {
                m.setTexture(Occlusion, texture, 0, TextureTransform());
            } else if (specGloss && keyword == "map_gloss") {
                m.setChannelTexture(texture, 0, Glossiness, true, &context_);
            } else if (specGloss && keyword == "map_Kn") {
                // Runs after the normal or bump binding above, so with both present map_Kn is the
                // last to set this slot.
                m.setTexture(TSNormal, texture, 0, TextureTransform());
            } else {
                m.setNamedTexture(keyword, texture, 0);
            }
        }

        // The colour texture carries the colour; only a transparency that
        // d or Tr gave and the texture does not hold survives as a factor.
        if (auto texture = m.getTexture(colorSlot)) {
            // With Kd 0.8 0.2 0.2 and d 0.5, an image without transparency leaves the factor 1, 1,
            // 1, 0.5. If the image has transparency of its own, the factor is erased, so that the
            // two are not both applied.
            const Material::Value* value = m.findValue(colorSlot);
            const bool keepAlpha = texture->image && !texture->image->hasTransparency(false) && value &&
                                   (*value)[3] != 1.0;
            if (keepAlpha) {
                m.setValue(colorSlot, {1.0, 1.0, 1.0, (*value)[3]});
            } else {
                m.values.erase(colorSlot);
            }
        }
        return material;
    }

private:
    std::shared_ptr<Texture> load(const std::string& name, bool dropOpaqueAlpha) {
        // Lets callers pass MTL fields unchecked; an unnamed map and a failed load both arrive as
        // null.
        if (name.empty()) return {};
        return loadModelTexture(name, context_, dropOpaqueAlpha);
    }

    void bindSlot(Material& m, AttributeSlot slot, const std::string& name, bool dropOpaqueAlpha) {
        if (auto texture = load(name, dropOpaqueAlpha)) m.setTexture(slot, texture, 0, TextureTransform());
    }

    // A single-channel image is bound as it is; of others, channel 0.
    void bindFirstChannel(Material& m, AttributeSlot slot, const std::string& name) {
        auto texture = load(name, false);
        // Without an image there is no channel count to choose by, so nothing is bound.
        if (!texture || !texture->image) return;
        if (texture->image->numChannels() < 2) {
            m.setTexture(slot, texture, 0, TextureTransform());
        } else {
            m.setChannelTexture(texture, 0, slot, true, &context_);
        }
    }

    ImportContext& context_;
};

} // namespace

// Three materials with the d/Tr clash yield one line, placed where the first stood. The loop
// advances from line break to line break, so text after the last one is left out.
std::string describeObjWarnings(const std::string& warnings) {
    static const std::string clash = "Both `d` and `Tr` parameters defined";
    std::string message = "OBJ loader detected issue:\n";
    bool clashSaid = false;
    std::size_t begin = 0;
    for (std::size_t end; (end = warnings.find('\n', begin)) != std::string::npos; begin = end + 1) {
        const std::string line = warnings.substr(begin, end - begin + 1);
        if (line.find(clash) != std::string::npos) {
            if (!clashSaid) {
                message += "WARN: Both 'd' and 'Tr' parameters defined in the material file, using 'd' for "
                           "transparency.\n";
            }
            clashSaid = true;
            continue;
        }
        message += line;
    }
    return message;
}

void buildAssetFromOBJ(const ObjParseResult& parse, Asset& asset, const std::string& baseDirectory) {
    asset.clear(true, true, true);
    asset.meshes.clear();
    const auto& attrib = parse.attrib;
    const std::size_t P = attrib.vertices.size() / 3, N = attrib.normals.size() / 3, T = attrib.texcoords.size() / 2;
    // With as many normals as positions, a corner without a normal index takes the normal at its
    // vertex index, so "f 1 2 3" still uses the file's normals.
    const bool perVertexNormals = N > 0 && N == P;
    const auto defaultMaterial = static_cast<std::int32_t>(parse.materials.size());
    // Sized for the largest attribute, because remapAttribute treats source elements beyond the
    // table as out of range.
    std::vector<std::int32_t> scratch(std::max({P, N, T}), -1);

    // Colours of the whole file, four per position, or none.
    std::vector<double> colors;
    // For 8 positions, 24 colour values fail this test (24 / 4 = 6) and pass the next one (24 / 3
    // = 8), which adds alpha 1. If neither count fits, the colours are ignored.
    if (!attrib.colors.empty() && attrib.colors.size() / 4 == P) {
        logInfo(4) << "Loading RGBA colors." << std::endl;
        colors = attrib.colors;
    } else if (!attrib.colors.empty() && attrib.colors.size() / 3 == P) {
        logInfo(4) << "Loading RGB colors." << std::endl;
        colors.reserve(4 * P);
        for (std::size_t v = 0; v < P; ++v) {
            colors.insert(colors.end(), attrib.colors.begin() + std::ptrdiff_t(3 * v),
                          attrib.colors.begin() + std::ptrdiff_t(3 * v + 3));
            colors.push_back(1.0);
        }
    }

    bool needDefault = false;
    std::size_t incompleteCount = 0;
    for (const tinyobj::shape_t& shape : parse.shapes) {
        auto mesh = std::make_shared<Mesh>();
        Mesh& m = *mesh;
        asset.meshes.push_back(mesh);
        if (T > 0) m.addUVSet();
        Node node;
        node.meshIndex = std::int32_t(asset.meshes.size() - 1);
        node.name = shape.name;
        asset.root.children.push_back(node);

        ObjShapeTriangles triangles;
        triangulateObjShape(shape.mesh, attrib.vertices, triangles);
        const auto& ids = triangles.materialIds;
        const auto& corners = triangles.corners;
        m.materialIndex = ids.empty() ? -1 : ids.front();
        bool idsVary = false;
        // A shape with a single id needs only materialIndex. The ids 2, 2, -1 vary, so
        // faceMaterials becomes 2, 2, 0: in a mixed shape a face without a material takes material
        // 0.
        for (std::size_t t = 1; t < ids.size() && !idsVary; ++t) idsVary = ids[t] != ids.front();

        bool incomplete = false;
        m.indices.reserve(corners.size());
        m.normalIndices.reserve(corners.size());
        if (T > 0) m.uvIndexSets[0].reserve(corners.size());
        for (std::size_t k = 0; k < corners.size(); ++k) {
            const tinyobj::index_t& c = corners[k];
            m.indices.push_back(std::uint32_t(c.vertex_index));
            if (c.normal_index != -1) {
                m.normalIndices.push_back(std::uint32_t(c.normal_index));
            } else if (perVertexNormals) {
                m.normalIndices.push_back(std::uint32_t(c.vertex_index));
            } else {
                // One such corner leaves normalIndices shorter than indices, so the partial list
                // is dropped below and the normals of the whole mesh are computed instead.
                incomplete = true;
            }
            // Index 0 stands in for a missing texture coordinate, which keeps this list at one
            // entry per corner.
            if (T > 0) m.uvIndexSets[0].push_back(c.texcoord_index == -1 ? 0u : std::uint32_t(c.texcoord_index));
            if (idsVary && k % 3 == 0) {
                const std::size_t t = k / 3;
                const int id = t < ids.size() ? ids[t] : -1;
                m.faceMaterials.push_back(id == -1 ? 0u : std::uint32_t(id));
            }
        }
        if (incomplete) {
            m.normalIndices.clear();
            // A file without normals is an ordinary case and is not counted for the warning.
            if (N > 0) ++incompleteCount;
        }
        if (triangles.hasPolygons) {
            // The faces the triangles come from, for the writers that keep quads.
            m.nonTriangular = 1;
            m.polygonIds = tsn::UIntVector(std::move(triangles.polygonIds));
        }
        if (!colors.empty()) {
            // The copy must be taken before the position pass rewrites m.indices. Both passes then
            // see the same sequence and give a position and its colour the same new index.
            tsn::UIntVector colorIndices = m.indices;
            remapAttribute(scratch, colorIndices, m.colors, 4, colors);
        }
        remapAttribute(scratch, m.indices, *m.positions, 3, attrib.vertices);
        if (!incomplete && N > 0) remapAttribute(scratch, m.normalIndices, m.normals, 3, attrib.normals);
        if (T > 0) remapAttribute(scratch, m.uvIndexSets[0], m.uvSets[0], 2, attrib.texcoords);
        // Has to follow the remaps, which mark bad indices for it, and precede computeFaceNormals,
        // so that normals are made for what remains.
        m.removeUnusedVertices();
        // Reached when no face names a material. A mixed shape whose first id is -1 has
        // faceMaterials and needs no default.
        if (m.materialIndex < 0 && m.faceMaterials.empty()) {
            m.materialIndex = defaultMaterial;
            needDefault = true;
        }
        if (incomplete) m.computeFaceNormals(false);
    }
    if (incompleteCount > 0) {
        logWarning(2) << incompleteCount << " meshes had incomplete normals, normals have been re-computed for them."
                      << std::endl;
    }

    ImportContext context(baseDirectory);
    asset.materials.clear();
    MaterialBuilder builder(context);
    for (std::size_t i = 0; i < parse.materials.size(); ++i) {
        // A material without a record counts as having given nothing, so its parser defaults are
        // not stored as factors.
        const MtlGivenFlags given = i < parse.given.size() ? parse.given[i] : MtlGivenFlags();
        asset.materials.push_back(builder.build(parse.materials[i], given));
    }
    // Must come after the loop: meshes already hold parse.materials.size() as its index, which is
    // 3 for a file with three materials.
    if (needDefault) asset.materials.push_back(std::make_shared<Material>());
    for (const auto& material : asset.materials) {
        if (material->removeGreyscaleNormalMaps()) {
            logWarning(2) << "Ignoring unsupported bump texture in material '" << material->name << "'." << std::endl;
        }
    }
}

namespace {

bool finishImport(bool parsed, const ObjParseResult& parse, const std::string& baseDirectory, Asset& asset) {
    // Returning here keeps the asset as it was. Warnings collected before the failure are not
    // logged.
    if (!parsed) {
        logError(1) << "Cannot load OBJ: " << parse.errors << std::endl;
        return false;
    }
    if (!parse.warnings.empty()) logWarning(2) << describeObjWarnings(parse.warnings) << std::endl;
    buildAssetFromOBJ(parse, asset, baseDirectory);
    return true;
}

} // namespace

// Pass a fresh reader for each import: its flag records accumulate from parse to parse, and old
// ones would be paired with the new materials.
bool importOBJ(std::istream& in, FlaggingMaterialReader& materials, const std::string& baseDirectory, Asset& asset) {
    ObjParseResult parse;
    const bool parsed = parseOBJ(in, materials, parse);
    return finishImport(parsed, parse, baseDirectory, asset);
}

bool importOBJ(const std::string& path, Asset& asset) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // An empty parse carrying only the error text lets finishImport report a file that can't
        // be opened in the same form as a failed parse.
        ObjParseResult parse;
        parse.errors = "Cannot open file [" + path + "]\n";
        return finishImport(false, parse, "", asset);
    }
    MtlFileReader reader(directoryOf(path));
    return importOBJ(in, reader, directoryOf(path), asset);
}

} // namespace tsnx
