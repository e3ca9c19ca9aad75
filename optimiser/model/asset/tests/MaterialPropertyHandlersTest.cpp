/*
 * Checks how material property handlers turn materials into small ids for grouping and write the
 * property behind an id back onto another material. A handler remembers what it has seen: getId
 * hands out the next number for a new value, and applyId uses that memory, so an id means
 * something just to the handler that issued it. Some handlers give out more ids than they have
 * distinct values; for those, mapId folds an id into a key and applyKey takes the key. Both apply
 * calls return whether there was something to write.
 */
#include "asset/MaterialPropertyHandlers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tsnx {
namespace {

// Builds a new object on each call, so two calls with equal arguments share an id by value and not
// by address.
std::shared_ptr<Material> material(std::int32_t alphaMode = Material::Opaque, double cutoff = 0.5) {
    auto m = std::make_shared<Material>();
    m->alphaMode = alphaMode;
    m->alphaCutoff = cutoff;
    return m;
}

TEST(MaterialPropertyHandlers, IdsFollowFirstUseOfEqualValues) {
    DoubleSidedHandler doubleSided;
    auto two = material();
    two->doubleSided = true;
    EXPECT_EQ(doubleSided.getId(material()), 0u);
    EXPECT_EQ(doubleSided.getId(material()), 0u);
    EXPECT_EQ(doubleSided.getId(two), 1u);

    AlphaMaskHandler mask;
    EXPECT_EQ(mask.getId(material()), 0u);
    // Blend counts as unmasked for this handler and shares id 0 with opaque.
    EXPECT_EQ(mask.getId(material(Material::Blend)), 0u);
    EXPECT_EQ(mask.getId(material(Material::Mask, 0.5)), 1u);
    EXPECT_EQ(mask.getId(material(Material::Mask, 0.25)), 2u);
    // A cutoff of -1 lands on the unmasked id even though the mode is Mask.
    EXPECT_EQ(mask.getId(material(Material::Mask, -1.0)), 0u);
    auto target = material();
    EXPECT_TRUE(mask.applyId(1, target));
    EXPECT_EQ(target->alphaMode, Material::Mask);
    EXPECT_EQ(target->alphaCutoff, 0.5);
    auto untouched = material();
    EXPECT_FALSE(mask.applyId(0, untouched));
    EXPECT_EQ(untouched->alphaMode, Material::Opaque);

    IORHandler ior;
    auto stored = material();
    // An explicit -1 must be indistinguishable from a material with no Ior value.
    stored->setValue(Ior, {-1.0, 0, 0, 0});
    EXPECT_EQ(ior.getId(material()), ior.getId(stored));
    auto nanIor = material();
    // NaN does not equal itself, so a lookup by plain == would issue a new id on every request.
    // The handler has to find the stored NaN again and still keep it apart from a missing value.
    nanIor->setValue(Ior, {NAN, 0, 0, 0});
    const std::size_t nanId = ior.getId(nanIor);
    EXPECT_EQ(ior.getId(nanIor), nanId);
    EXPECT_NE(nanId, ior.getId(material()));
    auto nanTarget = material();
    EXPECT_TRUE(ior.applyId(nanId, nanTarget));
    EXPECT_TRUE(std::isnan((*nanTarget->findValue(Ior))[0]));
}

TEST(MaterialPropertyHandlers, BlendAndMeshHandlersGiveEveryRequestAnId) {
    AlphaBlendHandler blend;
    auto blended = material(Material::Blend);
    // The same blended object asked for twice gets two ids, which keeps blended requests apart;
    // opaque requests share one. mapId then folds both blended ids to key 1.
    const std::size_t first = blend.getId(blended);
    const std::size_t second = blend.getId(blended);
    EXPECT_NE(first, second);
    const std::size_t opaque = blend.getId(material());
    EXPECT_EQ(blend.getId(material()), opaque);
    EXPECT_EQ(blend.mapId(first), 1u);
    EXPECT_EQ(blend.mapId(second), 1u);
    EXPECT_EQ(blend.mapId(opaque), 0u);
    auto target = material();
    EXPECT_FALSE(blend.applyKey(0, target));
    EXPECT_TRUE(blend.applyKey(1, target));
    EXPECT_EQ(target->alphaMode, Material::Blend);

    SeparateMeshHandler mesh;
    // The id counts requests and ignores the material: blended, blended and opaque give 0, 1, 2.
    EXPECT_EQ(mesh.getId(blended), 0u);
    EXPECT_EQ(mesh.getId(blended), 1u);
    EXPECT_EQ(mesh.getId(material()), 2u);
    EXPECT_EQ(mesh.mapId(2), 0u);

    SeparateMaterialHandler identity;
    // Equal in value but different objects, so this handler must tell them apart by identity.
    auto a = material(), b = material();
    const std::size_t idA = identity.getId(a);
    const std::size_t idB = identity.getId(b);
    EXPECT_EQ(idA, 0u);
    EXPECT_EQ(idB, 1u);
    EXPECT_EQ(identity.getId(a), 0u);
    EXPECT_FALSE(identity.applyKey(0, a));
}

TEST(MaterialPropertyHandlers, ValuesWrittenBack) {
    AttenuationColorHandler color;
    auto tinted = material();
    // The fourth component is not part of the colour: 7 goes in and 0 comes back. The two -1
    // components survive as ordinary values.
    tinted->setValue(AttenuationColor, {-1, -1, 0.5, 7});
    const std::size_t id = color.getId(tinted);
    auto target = material();
    EXPECT_TRUE(color.applyId(id, target));
    EXPECT_EQ(*target->findValue(AttenuationColor), (Material::Value{-1, -1, 0.5, 0}));
    EXPECT_FALSE(color.applyId(color.getId(material()), material()));

    TransmissionHandler transmission;
    auto glass = material();
    // The id does not carry the amount 0.3. A target that already has a transmission keeps its
    // own, while one without gets 1.0.
    glass->setValue(Transmission, {0.3, 0, 0, 0});
    const std::size_t clear = transmission.getId(glass);
    EXPECT_TRUE(transmission.applyId(clear, glass));
    EXPECT_EQ((*glass->findValue(Transmission))[0], 0.3);
    auto plain = material();
    EXPECT_TRUE(transmission.applyId(clear, plain));
    EXPECT_EQ((*plain->findValue(Transmission))[0], 1.0);
    EXPECT_FALSE(transmission.applyId(transmission.getId(material()), material()));

    // Ids never handed out are refused by every handler.
    for (const auto& handler : makeMaterialHandlers()) EXPECT_FALSE(handler->applyId(42, material()));
    for (const auto& handler : makeSeparateMeshHandlers()) EXPECT_FALSE(handler->applyId(42, material()));
    // A handler added to or dropped from one of these lists needs its count changed here.
    EXPECT_EQ(makeOpacityHandlers().size(), 8u);
    EXPECT_EQ(makeMaterialHandlers().size(), 9u);
    EXPECT_EQ(makeSeparateMeshHandlers().size(), 9u);
}

} // namespace
} // namespace tsnx
