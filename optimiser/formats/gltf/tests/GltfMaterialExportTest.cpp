/*
 * Checks how materials and their textures are turned into glTF: the JSON of a single material, the
 * table of textures shared between materials, and the estimate of the bytes the textures will
 * take. The material tests go through written, which fills the texture table by hand, and compare
 * serialised JSON; the collection test has collectGltfTextures build the table from an asset.
 * Export settings are shared state reached through pointers, so a test that changes one does it
 * through SettingScope, which puts the old value back. The last test writes real files and reads
 * them back to hold the estimate against what was stored.
 */
#include "GltfTestAssets.h"
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"
#include "material/ExportTextures.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "testsupport/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <functional>

namespace tsnx {
namespace {

// Changes a setting for as long as the object lives. Value is deduced from the second argument and
// is also the type of the saved copy, which is why string settings are given a std::string and not
// a bare literal.
template <typename Setting, typename Value>
struct SettingScope {
    SettingScope(Setting* s, Value v) : setting(s), saved(s->value) { s->value = v; }
    // Runs on an early return from a failed ASSERT as well, so a failing test does not leave its
    // setting to the tests after it. The setting must outlive this object, which keeps just a
    // pointer to it.
    ~SettingScope() { setting->value = saved; }
    Setting* setting;
    Value saved;
};

// A 2 x 2 texture with one value in all channels. A new object is made on each call, so two calls
// with the same value still give two distinct textures.
std::shared_ptr<Texture> grey(std::uint8_t value, std::int32_t format = TextureImage::R8) {
    auto image = std::make_shared<TextureImage>(2, 2, format, TextureImage::kFormatMask);
    auto* pixels = static_cast<std::uint8_t*>(image->imageNoLoad().data);
    // 4 pixels of 1, 3 or 4 bytes. Any format besides R8 and RGB8 is taken to have four bytes a
    // pixel, so a smaller one must not be passed or the loop would write past the pixels.
    const std::size_t bytes = format == TextureImage::R8 ? 4 : format == TextureImage::RGB8 ? 12 : 16;
    for (std::size_t i = 0; i < bytes; ++i) pixels[i] = value;
    return std::make_shared<Texture>(image, TextureSampler{});
}

// The material written for index 0 with the given kinds registered as
// texture 0 (as the texture collection would), serialised.
std::string written(const Material& material, const std::vector<std::int32_t>& kinds, bool unlitAll,
                    GltfMaterialExtensions* flagsOut = nullptr) {
    GltfTextureTable table;
    // Every listed kind points at texture 0, which is why the expected references read "index":0;
    // kinds not listed stay unregistered, and the writer then has no index to refer to.
    for (std::int32_t kind : kinds) table.textureLookup[0][kind] = 0;
    GltfExportState state;
    GltfMaterialExtensions flags;
    writeGltfMaterial(material, 0, table, unlitAll, flags, state);
    if (flagsOut) *flagsOut = flags;
    // The state is new, so the material just written is element 0. Object members are serialised
    // in alphabetical order, and the expected strings below have to list them that way.
    return state.array("materials").at(0).serialize();
}

TEST(GltfMaterialExport, CoreMembersFactorsAndReferences) {
    TextureTransform moved;
    // Offset, rotation and scale keep their defaults, so the UV set is the one thing that can
    // cause the transform extension to be written.
    moved.texCoord = 1;
    struct Case {
        const char* name;
        // A std::function and not a plain function pointer, because one of the cases captures
        // moved.
        std::function<void(Material&)> setUp;
        std::vector<std::int32_t> kinds;
        const char* json;
    };
    // The first case is the base line for the others: with no values set, metallic 0 and roughness
    // 0.5 are written, while a white base colour appears although it equals the glTF default.
    const Case cases[] = {
        {"defaults", [](Material&) {}, {},
         R"({"pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],"metallicFactor":0,"roughnessFactor":0.5}})"},
        {"metallic texture without value, stored roughness 1, white base colour",
         [](Material& m) {
             // The texture lifts the metallic factor from the 0 of the defaults case to 1. As 1 is
             // what glTF assumes when the member is absent, it is left out, and the stored
             // roughness of 1 goes the same way.
             m.setTexture(Metallic, grey(9), 0, {});
             m.setValue(Roughness, {1, 1, 1, 1});
             m.setValue(BaseColor, {1, 1, 1, 1});
         },
         {ExportMetallicRoughness},
         R"({"pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],"metallicRoughnessTexture":{"index":0}}})"},
        {"UV set 1 and a transform holding only its UV set",
         [&](Material& m) {
             // A UV set given to the slot itself ends up as texCoord in the reference, while one
             // held by the transform, as on the next line, goes into KHR_texture_transform.
             m.setTexture(BaseColor, grey(9, TextureImage::RGB8), 1, {});
             m.setTexture(Emissive, grey(9, TextureImage::RGB8), 0, moved);
         },
         {ExportBaseColor, ExportEmissive},
         R"({"emissiveFactor":[1,1,1],"emissiveTexture":{"extensions":{"KHR_texture_transform":{"texCoord":1}},"index":0},)"
         R"("pbrMetallicRoughness":{"baseColorTexture":{"index":0,"texCoord":1},"metallicFactor":0,"roughnessFactor":0.5}})"},
        {"kind not registered: reference left out, factor kept",
         [](Material& m) { m.setTexture(Emissive, grey(9, TextureImage::RGB8), 0, {}); }, {},
         R"({"emissiveFactor":[1,1,1],"pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],"metallicFactor":0,"roughnessFactor":0.5}})"},
        {"object-space normals, scale 1 left out, occlusion from the packed texture",
         [](Material& m) {
             // glTF has no member for object-space normals, so the reference is marked through
             // extras.
             m.setTexture(OSNormal, grey(9, TextureImage::RGB8), 1, {});
             // The scale is the fourth component; 1 is the glTF default and is not written, in
             // contrast to 0.5 in the next case.
             m.setValue(OSNormal, {0, 0, 0, 1});
             // The occlusion kind is not registered here, but the packed one is, and the reference
             // falls back to its index. Metallic and roughness keep their default factors because
             // their own slots hold no texture.
             m.setTexture(Occlusion, grey(9), 0, {});
         },
         {ExportNormal, ExportOcclusionRoughnessMetallic},
         R"({"normalTexture":{"extras":{"objectSpaceNormals":true},"index":0,"texCoord":1},"occlusionTexture":{"index":0},)"
         R"("pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],"metallicFactor":0,"metallicRoughnessTexture":{"index":0},"roughnessFactor":0.5}})"},
        {"occlusion index without a texture in its slot",
         [](Material& m) { m.setValue(TSNormal, {0, 0, 0, 0.5}); }, {ExportOcclusion, ExportNormal},
         R"({"normalTexture":{"index":0,"scale":0.5},"pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],"metallicFactor":0,"roughnessFactor":0.5}})"},
        {"alpha, double-sided, name",
         [](Material& m) {
             // The cutoff is written although the mode is opaque and therefore absent from the
             // JSON: it is its difference from the default that counts.
             m.alphaCutoff = 0.25;
             m.doubleSided = true;
             m.name = "skin";
         },
         {},
         R"({"alphaCutoff":0.25,"doubleSided":true,"name":"skin","pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],"metallicFactor":0,"roughnessFactor":0.5}})"},
        {"blend keeps the default cutoff out",
         [](Material& m) { m.alphaMode = Material::Blend; }, {},
         R"({"alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],"metallicFactor":0,"roughnessFactor":0.5}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Material m;
        c.setUp(m);
        // Whole strings are compared, so a member that should have been left out fails the case
        // just as a missing one does.
        EXPECT_EQ(written(m, c.kinds, false), c.json);
    }

    // With both defaults at 1, the value glTF assumes anyway, neither factor is written any more,
    // which shows that the 0 and 0.5 above come from these settings.
    SettingScope metallic(getDoubleSetting(DoubleSettingId::MaterialDefaultMetallic), 1.0);
    SettingScope roughness(getDoubleSetting(DoubleSettingId::MaterialDefaultRoughness), 1.0);
    EXPECT_EQ(written(Material(), {}, false), R"({"pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1]}})");
}

TEST(GltfMaterialExport, MaterialExtensionsWithTheirFactorsAndSharedReferences) {
    struct Case {
        const char* name;
        std::function<void(Material&)> setUp;
        std::vector<std::int32_t> kinds;
        const char* extensions;
    };
    // Slots hold four components and the writer takes as many as the member needs:
    // attenuationColor uses three of them and attenuationDistance just the first.
    const Case cases[] = {
        {"specular-glossiness",
         [](Material& m) {
             // The specular slot is empty and specularFactor is not written. A glossiness texture
             // is enough to bring in the reference to the packed specular-glossiness texture.
             m.setValue(Diffuse, {0.5, 0.5, 0.5, 1});
             m.setTexture(Glossiness, grey(9), 0, {});
         },
         {ExportSpecularGlossiness},
         R"({"KHR_materials_pbrSpecularGlossiness":{"diffuseFactor":[0.5,0.5,0.5,1],"specularGlossinessTexture":{"index":0}}})"},
        {"clearcoat roughness texture only, normal scale 1 written",
         [](Material& m) {
             // Roughness alone makes both clearcoat factors 1, but no clearcoatTexture is written
             // since that slot is empty, even though the packed kind is registered.
             m.setTexture(ClearcoatRoughness, grey(9), 0, {});
             m.setTexture(ClearcoatNormal, grey(9, TextureImage::RGB8), 0, {});
             // The same scale of 1 that normalTexture leaves out is written for the clearcoat
             // normal.
             m.setValue(ClearcoatNormal, {0, 0, 0, 1});
         },
         {ExportClearcoatPacked, ExportClearcoatNormal},
         R"({"KHR_materials_clearcoat":{"clearcoatFactor":1,"clearcoatNormalTexture":{"index":0,"scale":1},)"
         R"("clearcoatRoughnessFactor":1,"clearcoatRoughnessTexture":{"index":0}}})"},
        {"transmission stored as is",
         [](Material& m) { m.setValue(Transmission, {1, 0, 0, 0}); }, {},
         R"({"KHR_materials_transmission":{"transmissionFactor":1}})"},
        {"sheen with both textures",
         [](Material& m) {
             m.setTexture(SheenColor, grey(9, TextureImage::RGB8), 0, {});
             // The UV set 1 given here does not reach the JSON: both references follow the colour
             // slot, which uses set 0, because the two share one packed texture.
             m.setTexture(SheenRoughness, grey(9), 1, {});
         },
         {ExportSheenColorRoughness},
         R"({"KHR_materials_sheen":{"sheenColorFactor":[1,1,1],"sheenColorTexture":{"index":0},"sheenRoughnessFactor":1,)"
         R"("sheenRoughnessTexture":{"index":0}}})"},
        {"specular takes its reference from the colour slot",
         [](Material& m) {
             // The value slot uses UV set 0 and the colour slot set 1, and both references come
             // out with texCoord 1. A separate set for the value is lost once the two are packed.
             m.setTexture(SpecularValue, grey(9), 0, {});
             m.setTexture(SpecularColor, grey(9, TextureImage::RGB8), 1, {});
             m.setValue(SpecularValue, {0.5, 0, 0, 0});
         },
         {ExportSpecularColorValue},
         R"({"KHR_materials_specular":{"specularColorFactor":[1,1,1],"specularColorTexture":{"index":0,"texCoord":1},)"
         R"("specularFactor":0.5,"specularTexture":{"index":0,"texCoord":1}}})"},
        {"volume and ior",
         [](Material& m) {
             m.setValue(AttenuationDistance, {2, 0, 0, 0});
             m.setValue(AttenuationColor, {0.5, 0.25, 1, 0});
             m.setValue(Ior, {1.45, 0, 0, 0});
         },
         {},
         R"({"KHR_materials_ior":{"ior":1.45},"KHR_materials_volume":{"attenuationColor":[0.5,0.25,1],"attenuationDistance":2}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Material m;
        c.setUp(m);
        picojson::value v;
        // parse returns its error text, so an empty string means success. Parsing again lets the
        // case compare the extensions member without repeating the core members tested above.
        ASSERT_EQ(picojson::parse(v, written(m, c.kinds, false)), "");
        EXPECT_EQ(v.get("extensions").serialize(), c.extensions);
    }

    // A specular-glossiness material gets no default base colour.
    Material specGloss;
    // A specular value alone, without any texture, is enough to make the writer treat the material
    // as specular-glossiness.
    specGloss.setValue(Specular, {0.2, 0.2, 0.2, 0});
    GltfMaterialExtensions flags;
    picojson::value v;
    ASSERT_EQ(picojson::parse(v, written(specGloss, {}, false, &flags)), "");
    // Metallic and roughness defaults are still written; it is baseColorFactor, present in the
    // metallic-roughness defaults, that is missing.
    EXPECT_EQ(v.get("pbrMetallicRoughness").serialize(), R"({"metallicFactor":0,"roughnessFactor":0.5})");
    EXPECT_TRUE(flags.pbrSpecularGlossiness);
    // Flags must stay false for extensions the material did not use.
    EXPECT_FALSE(flags.clearcoat || flags.transmission || flags.sheen || flags.specular || flags.volume || flags.ior);
}

TEST(GltfMaterialExport, UnlitMaterialsGetOnlyTheUnlitExtension) {
    Material m;
    // Registered as well as set, so the missing metallicRoughnessTexture in the result is due to
    // the unlit mode and not to a missing table entry.
    m.setTexture(Metallic, grey(9), 0, {});
    m.setValue(Clearcoat, {1, 0, 0, 0});
    m.setValue(Emissive, {0.5, 0.5, 0.5, 0});
    GltfMaterialExtensions flags;
    // The emissive factor is kept, while the clearcoat value set above yields neither an extension
    // nor a flag. Metallic 0 and roughness 1 are written here instead of the defaults from the
    // settings.
    EXPECT_EQ(written(m, {ExportMetallicRoughness}, true, &flags),
              R"({"emissiveFactor":[0.5,0.5,0.5],"extensions":{"KHR_materials_unlit":{}},)"
              R"("pbrMetallicRoughness":{"metallicFactor":0,"roughnessFactor":1}})");
    EXPECT_FALSE(flags.clearcoat);
}

TEST(GltfTextureCollection, PackingSharingAndRegistration) {
    Asset asset;
    asset.materials.push_back(std::make_shared<Material>());
    asset.materials.push_back(std::make_shared<Material>());
    const auto metallic = grey(10), roughness = grey(20), occlusion = grey(30), base = grey(40, TextureImage::RGB8);
    for (std::size_t i : {0u, 1u}) {
        Material& m = *asset.materials[i];
        // The layout asks for one texture holding the three sources. Both materials in this loop
        // use the same source objects in the same slots, which is the condition for sharing the
        // packed result.
        m.packedLayout = Material::OcclusionRoughnessMetallic;
        m.setTexture(Metallic, metallic, 0, {});
        m.setTexture(Roughness, roughness, 0, {});
        m.setTexture(Occlusion, occlusion, 0, {});
    }
    asset.materials[0]->setTexture(BaseColor, base, 0, {});
    asset.materials[2]->setTexture(Emissive, base, 0, {});
    asset.materials[2]->setTexture(Occlusion, occlusion, 1, {}); // another UV set: no packing
    asset.materials[2]->setTexture(Metallic, metallic, 0, {});
    asset.materials[2]->packedLayout = Material::OcclusionRoughnessMetallic;
    asset.materials[2]->setTexture(Glossiness, grey(50), 0, {});
    asset.materials[2]->setTexture(SheenRoughness, grey(60), 0, {});
    TextureSampler named;
    named.name = "only a name";
    asset.materials[2]->getTexture(Glossiness)->sampler = named;

    GltfTextureTable table;
    collectGltfTextures(asset, {0, 1, 2}, table);
    EXPECT_EQ(table.lookup(0, ExportOcclusionRoughnessMetallic), table.lookup(1, ExportOcclusionRoughnessMetallic))
        << "one packed texture for the same sources";
    // Needed beside the equality above, since two failed lookups would both give -1 and compare
    // equal.
    EXPECT_GE(table.lookup(0, ExportOcclusionRoughnessMetallic), 0);
    EXPECT_EQ(table.lookup(0, ExportBaseColor), table.lookup(2, ExportEmissive)) << "one texture object, one glTF texture";
    const GltfTextureEntry& shared = table.textures[std::size_t(table.lookup(2, ExportEmissive))];
    EXPECT_EQ(table.images[std::size_t(shared.image)].fileName,
              Material::getTextureFileName(Material::makeIndexPrefix(0), base, ExportBaseColor));
    EXPECT_EQ(table.lookup(2, ExportOcclusionRoughnessMetallic), -1);
    EXPECT_GE(table.lookup(2, ExportMetallicRoughness), 0);
    EXPECT_EQ(table.textures[std::size_t(table.lookup(2, ExportOcclusion))].texture, occlusion);
    EXPECT_GE(table.lookup(2, ExportSpecularGlossiness), 0) << "glossiness alone is still packed";
    EXPECT_EQ(table.textures[std::size_t(table.lookup(2, ExportSpecularGlossiness))].sampler, -1);
    EXPECT_EQ(table.textures[std::size_t(table.lookup(2, ExportSheenColorRoughness))].texture,
              asset.materials[2]->getTexture(SheenRoughness));
    EXPECT_TRUE(table.samplers.empty());

    // A maximum resolution of 0 does not shrink normal maps but leaves them out of the export.
    SettingScope normals(getIntSetting(IntSettingId::ExportMaxNormalMapResolution), 0);
    // The same texture object now sits in the base colour and the normal slot, so the checks below
    // show that the slot is what gets dropped, not the texture.
    asset.materials[0]->setTexture(TSNormal, base, 0, {});
    // A fresh table, as the first one still holds the entries of the collection made before the
    // setting changed.
    GltfTextureTable withoutNormals;
    collectGltfTextures(asset, {0}, withoutNormals);
    EXPECT_EQ(withoutNormals.lookup(0, ExportNormal), -1);
    EXPECT_GE(withoutNormals.lookup(0, ExportBaseColor), 0);
}

// A 16 x 16 RGB image of noise, whose PNG and JPEG encodings differ in size.
std::shared_ptr<Texture> noise(std::uint8_t seed) {
    // Different seeds give different pixels; the same seed gives the same image on every run, so
    // encoded sizes stay repeatable.
    auto image = std::make_shared<TextureImage>(16, 16, TextureImage::RGB8, TextureImage::kFormatMask);
    auto* pixels = static_cast<std::uint8_t*>(image->imageNoLoad().data);
    std::uint32_t state = seed + 1u;
    // A linear congruential generator that relies on unsigned 32-bit wrap-around. The top byte is
    // taken because the low bits of such a generator repeat after short periods.
    for (int i = 0; i < 16 * 16 * 3; ++i) pixels[i] = std::uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    return std::make_shared<Texture>(image, TextureSampler{});
}

TEST(GltfTextureCollection, ExportSizeEstimate) {
    // Two slots with different formats make it visible in the resulting size which slot a shared
    // texture was counted under.
    SettingScope baseAsPng(getStringSetting(StringSettingId::ExportBaseColorMapFormat), std::string("png"));
    SettingScope emissiveAsJpg(getStringSetting(StringSettingId::ExportEmissiveMapFormat), std::string("jpg"));
    Asset asset;
    asset.materials.push_back(std::make_shared<Material>());
    asset.materials.push_back(std::make_shared<Material>());
    auto mesh = test::quadMesh();
    // A material takes part in the estimate through a mesh that names it, so the index set here
    // decides what is counted.
    mesh->materialIndex = 0;
    asset.meshes.push_back(mesh);

    const auto shared = noise(1), unused = noise(2);
    asset.materials[2]->setTexture(BaseColor, unused, 0, {});
    EXPECT_EQ(estimateTextureExportSize(asset), 0u) << "the used material has no texture; material 2 is unused";

    // Slot 3 (emissive, as JPEG) and slot 0 (base colour, as PNG) of material
    // 1 and the emissive slot of material 0 hold one texture: it is counted
    // once, as material 0's emissive JPEG (the lowest used material index,
    // then the lowest slot).
    asset.materials[1]->setTexture(BaseColor, shared, 0, {});
    asset.materials[1]->setTexture(Emissive, shared, 0, {});
    asset.materials[0]->setTexture(Emissive, shared, 0, {});
    auto second = test::quadMesh();
    second->materialIndex = 1;
    asset.meshes.push_back(second);
    TextureImage::Image& pixels = shared->image->image();
    // The reference sizes are taken from the same pixels for both slots, so the name and the kind
    // are what makes them differ.
    const std::uint64_t jpg = TextureIO::estimateEncodedSize("material0_emissive.jpg", pixels, ExportEmissive);
    const std::uint64_t png = TextureIO::estimateEncodedSize("material1_basecolor.png", pixels, ExportBaseColor);
    ASSERT_GT(jpg, 0u);
    ASSERT_GT(png, 0u);
    // If the two sizes happened to match, the check below would pass whichever slot had been
    // picked.
    ASSERT_NE(jpg, png);
    EXPECT_EQ(estimateTextureExportSize(asset), jpg);

    // Material 0 alone: base colour comes before emissive in slot order.
    asset.meshes.pop_back();
    asset.materials[0]->setTexture(BaseColor, shared, 0, {});
    TextureSizeMap sizes;
    EXPECT_EQ(estimateTextureExportSizes(asset, sizes),
              TextureIO::estimateEncodedSize("material0_basecolor.png", pixels, ExportBaseColor));
    // The texture sits in two slots of the material and still gets a single entry, since the map
    // is keyed by the texture object.
    EXPECT_EQ(sizes.size(), 1u);

    // Entries already in the map are kept and summed, not recomputed.
    TextureSizeMap given{{shared, 7}, {unused, 1000}};
    // 7 + 1000 = 1007. The sum runs over the whole map, including the entry for a texture that the
    // one material in use does not hold, so a caller has to remove entries that no longer apply.
    EXPECT_EQ(estimateTextureExportSizes(asset, given), 1007u);
    EXPECT_EQ(given.at(shared), 7u);
}


// A model read from a GLB keeps its images' bytes as their source, and the
// writer stores those bytes as they are when the format stays. Decoded JPEG
// pixels encode into fewer bytes than the source, so an estimate that
// encoded them again would undercount the file.
TEST(GltfTextureCollection, ExportSizeEstimateCountsTheSourceBytesTheWriterKeeps) {
    test::ScratchDirectory dir("gltf_estimate");
    {
        // Lives inside this block, so the source file is written as JPEG and the setting is back
        // to its old value before the cases set their own.
        SettingScope jpg(getStringSetting(StringSettingId::ExportBaseColorMapFormat), std::string("jpg"));
        Asset asset = test::quadAsset();
        auto image = std::make_shared<TextureImage>(64, 64, TextureImage::RGB8, TextureImage::kFormatMask);
        auto* pixels = static_cast<std::uint8_t*>(image->imageNoLoad().data);
        std::uint32_t state = 7;
        // Noise over 64 * 64 * 3 = 12288 bytes encodes poorly, and it leaves a clear difference
        // between the stored bytes and a second encoding of the decoded pixels.
        for (int i = 0; i < 64 * 64 * 3; ++i) pixels[i] = std::uint8_t((state = state * 1664525u + 1013904223u) >> 24);
        asset.materials[0]->setTexture(BaseColor, std::make_shared<Texture>(image, TextureSampler{}), 0, {});
        ASSERT_TRUE(exportGLTF(asset, dir.file("jpeg.glb"), "", true, false, GeoCompressionOptions()));
    }
    struct Case {
        const char* format;       // export:baseColorMapFormat
        // A negative side means no limit, so -1 behaves like 8192 for this 64-pixel image; 32 is
        // the one value that shrinks it.
        std::int32_t maxSide;     // export:maxBaseColorMapResolution
        bool sourceKept;          // the writer stores the source bytes
    } cases[] = {{"", 8192, true}, {"jpg", 8192, true}, {"jpeg", -1, true}, {"png", 8192, false},
                 // A shrunk image is encoded at the size the writer stores.
                 {"", 32, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.maxSide));
        SettingScope format(getStringSetting(StringSettingId::ExportBaseColorMapFormat), std::string(c.format));
        SettingScope side(getIntSetting(IntSettingId::ExportMaxBaseColorMapResolution), c.maxSide);
        Asset asset;
        // Imported anew for each case, so no case sees an image that an earlier one has already
        // decoded or exported.
        ASSERT_TRUE(importGLTF(dir.file("jpeg.glb"), asset, true));
        const auto texture = asset.materials[std::size_t(asset.meshes.at(0)->materialIndex)]->getTexture(BaseColor);
        ASSERT_TRUE(texture && texture->image && texture->image->source.data);
        const std::uint64_t source = texture->image->source.data->size();
        const std::string name = Material::getTextureFileName(Material::makeIndexPrefix(0), texture, ExportBaseColor);
        // The size of a new encoding at full resolution: the right answer when the format changes,
        // and the wrong one when the source bytes are kept.
        const std::uint64_t encoded = TextureIO::estimateEncodedSize(name, texture->image->image(), ExportBaseColor);
        ASSERT_GT(encoded, 0u);
        // Guards the comparisons that follow, which could not tell a kept source from a new
        // encoding if both had the same size.
        ASSERT_NE(encoded, source);
        const std::uint64_t estimate = estimateTextureExportSize(asset);
        const bool shrunk = c.maxSide >= 0 && c.maxSide < 64;
        // For the shrunk image neither number applies, as both belong to the 64-pixel version;
        // that case is checked against the written file instead.
        if (!shrunk) EXPECT_EQ(estimate, c.sourceKept ? source : encoded);

        // The written image: the source bytes, or a new encoding of the
        // estimate's size (of the shrunk copy when the side is limited).
        ASSERT_TRUE(exportGLTF(asset, dir.file("again.glb"), "", true, false, GeoCompressionOptions()));
        Asset again;
        ASSERT_TRUE(importGLTF(dir.file("again.glb"), again, true));
        const auto written = again.materials[std::size_t(again.meshes.at(0)->materialIndex)]->getTexture(BaseColor);
        ASSERT_TRUE(written && written->image && written->image->source.data);
        // Compares the contents and not just the length, so an image encoded again to the same
        // size would still be caught.
        if (c.sourceKept) EXPECT_EQ(*written->image->source.data, *texture->image->source.data);
        // The main check, made for every case: the estimate has to equal the number of image bytes
        // found in the file, to the byte.
        EXPECT_EQ(written->image->source.data->size(), estimate);
        // A 32 x 32 copy has a quarter of the pixels, so an estimate that ignored the limit would
        // not come out below the full-size encoding.
        if (shrunk) EXPECT_LT(estimate, encoded);
    }
}

} // namespace
} // namespace tsnx
