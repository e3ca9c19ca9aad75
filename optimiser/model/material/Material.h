#pragma once
// The physically based material of the asset model: per property slot an
// optional bound texture instance and a value of four numbers, textures kept
// under free names, alpha handling, flags, the packed layout in which
// occlusion, roughness and metallic arrived, and a name. Materials are held
// by shared pointers; a copy shares the texture instances of its source.
#include "base/Status.h"
#include "texture/Texture.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tsnx {

class ImportContext;

enum AttributeSlot : std::int32_t {
    BaseColor = 0,
    Metallic = 1,
    Roughness = 2,
    Emissive = 3,
    TSNormal = 4,
    OSNormal = 5,
    Occlusion = 6,
    Displacement = 7,
    Diffuse = 8,
    Specular = 9,
    Glossiness = 10,
    Clearcoat = 11,
    ClearcoatRoughness = 12,
    ClearcoatNormal = 13,
    Transmission = 14,
    SheenColor = 15,
    SheenRoughness = 16,
    SpecularValue = 17,
    SpecularColor = 18,
    Thickness = 19,
    AttenuationDistance = 20,
    AttenuationColor = 21,
    Ior = 22,
};
constexpr std::int32_t kAttributeSlotCount = 23;

class Material {
public:
    using Value = std::array<double, 4>;
    using InstancePtr = std::shared_ptr<TextureInstance>;
    using TexturePtr = std::shared_ptr<Texture>;

    enum PackedLayout : std::int32_t {
        MetallicRoughness = 0,
        OcclusionRoughnessMetallic = 1,
        OcclusionMetallic = 2,
        OcclusionRoughness = 3,
        Separate = 4,
    };
    enum AlphaMode : std::int32_t { Opaque = 0, Mask = 1, Blend = 2 };

    Material() = default;
    Material(const Material& other) = default;
    Material& operator=(const Material& other) = default;

    // --- Slot textures ----------------------------------------------------------
    InstancePtr getTextureInstance(AttributeSlot slot) const;
    TexturePtr getTexture(AttributeSlot slot) const;
    void setTexture(AttributeSlot slot, const TexturePtr& texture, std::int32_t uvSet, const TextureTransform& transform);
    void setTextureInstance(AttributeSlot slot, const InstancePtr& instance);
    void removeTexture(AttributeSlot slot);
    void clearTextures();
    bool hasTextures() const;
    InstancePtr getNormalTextureInstance() const;
    TexturePtr getNormalMapTexture() const;

    // --- Named textures -----------------------------------------------------------
    void setNamedTexture(const std::string& name, const TexturePtr& texture, std::int32_t uvSet);
    void setNamedTextureInstance(const std::string& name, const InstancePtr& instance);
    InstancePtr getNamedTextureInstance(const std::string& name) const;
    TexturePtr getNamedTexture(const std::string& name) const;

    // --- Values -----------------------------------------------------------------------
    void setValue(AttributeSlot slot, const Value& value);
    // The stored value or null; no default is made up.
    const Value* findValue(AttributeSlot slot) const;
    static Value defaultValue(AttributeSlot slot);
    bool isDefaultValue(AttributeSlot slot) const;

    // --- Queries ----------------------------------------------------------------------
    bool isOpaque() const { return alphaMode == Opaque; }
    bool hasTransmission() const;
    bool hasThickness() const;
    bool isSpecularGlossiness() const;
    bool hasMetallicRoughness() const;
    void getWorkflows(bool& metallicRoughness, bool& specularGlossiness) const;
    // Whether a noticeable part of the surface is smoother than threshold
    // (a negative threshold reads baking:skipNormalsRoughnessThreshold).
    bool hasSmoothRoughness(double threshold) const;
    bool hasSmoothClearcoat(double threshold) const;

    // --- Export textures (new textures; the material is not changed) --------------------
    // The instance of an export texture kind, packing or combining slots
    // where the kind needs it; empty when there is nothing to export.
    InstancePtr getExportTextureInstance(std::int32_t kind) const;
    // Layout 0 (roughness green, metallic blue) or 1 (occlusion red too);
    // empty for other layouts. With recombine, inputs that are unchanged
    // channel views of one source file make the result name that file.
    TexturePtr packMetallicRoughness(std::int32_t layout, bool recombine) const;
    TexturePtr packSpecularGlossiness(bool recombine) const;
    TexturePtr packClearcoat(bool recombine) const;
    TexturePtr packSheen(bool recombine) const;
    TexturePtr packSpecular(bool recombine) const;
    // Folds transmission into the base colour's alpha; false when refused.
    bool convertTransmission();

    // --- Specular-glossiness conversion ------------------------------------------------
    // Rewrites a specular-glossiness material into the metallic-roughness
    // workflow. Code 4 with a message when an image format cannot be
    // converted; the material is then left exactly as it was.
    tsn::Status convertSpecGlossToMetalRough(bool removeSpecGloss);
    void removeSpecGlossEntries();

    // --- Packed texture channel binding (readers; context may be null) ------------------
    // Binds one channel of source as an R8 texture to the slot; empty when
    // nothing was bound (occupied slot without overwrite, missing channel).
    TexturePtr setChannelTexture(const TexturePtr& source, std::int32_t channel, AttributeSlot slot, bool overwrite,
                                 ImportContext* context);
    void setPackedTexture(std::int32_t layout, const TexturePtr& source, ImportContext* context);
    void setOcclusionTexture(const TexturePtr& source, ImportContext* context);
    void setClearcoatTexture(const TexturePtr& source, ImportContext* context);
    void setSpecularGlossinessTexture(const TexturePtr& source, ImportContext* context);
    void setSheenTexture(const TexturePtr& source, ImportContext* context);
    void setSpecularTexture(const TexturePtr& source, ImportContext* context);
    void setColorTexture(const TexturePtr& source, AttributeSlot slot, ImportContext* context);

    // --- Fix-ups ---------------------------------------------------------------------------
    // Drops normal-map textures whose decoded images are grey.
    bool removeGreyscaleNormalMaps();
    bool isOpaqueByContent() const;
    void updateAlphaMode();
    std::shared_ptr<Material> copyValuesOnly() const;

    // --- Export file names --------------------------------------------------------------
    // "material<index>_".
    static std::string makeIndexPrefix(std::uint64_t index);
    static std::string getTextureFileName(const std::string& prefix, const TexturePtr& texture, std::int32_t kind);
    static std::string getTextureFileName(const std::string& prefix, const TexturePtr& texture, std::int32_t kind,
                                          const std::string& stem);

    // --- Fields, in this order ------------------------------------------------------
    std::map<AttributeSlot, InstancePtr> textures;
    std::map<std::string, InstancePtr> namedTextures;
    std::map<AttributeSlot, Value> values;
    std::int32_t packedLayout = Separate;
    std::int32_t alphaMode = Opaque;
    double alphaCutoff = 0.5;
    bool doubleSided = false;
    bool renderFlag = false;
    bool unlit = false;
    std::string name;
};

// A texture and the channels of its source it is to stand for.
struct PackEntry {
    std::shared_ptr<Texture> texture;
    std::int32_t mask = 0;
};

// A texture that names the common source file of the entries when every
// entry is an unchanged channel view of it; empty otherwise.
std::shared_ptr<Texture> recombineChannelTextures(const std::vector<PackEntry>& entries);
// target remembers the source of source and stands for its channels mask.
void copyImageSource(const std::shared_ptr<TextureImage>& source, const std::shared_ptr<TextureImage>& target,
                     std::int32_t mask);

// One linear diffuse and specular colour to a linear base colour and metallic.
void convertSpecGlossSample(const float diffuse[3], const float specular[3], float epsilon, float baseColor[3],
                            float& metallic);
// The RGB part of an image (RGBA8 loses its alpha), cached per import.
std::shared_ptr<TextureImage> rgbImageOf(const std::shared_ptr<TextureImage>& source, ImportContext* context);

// UV sets of a material's slot textures and their renumbering.
std::set<std::int32_t> usedTexCoordSets(const std::map<AttributeSlot, Material::InstancePtr>& textures);
void remapTexCoordSet(std::map<AttributeSlot, Material::InstancePtr>& textures, std::int32_t from, std::int32_t to);
bool anyTextureTransform(const std::map<AttributeSlot, Material::InstancePtr>& textures);

} // namespace tsnx
