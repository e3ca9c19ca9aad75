/*
 * Checks how a small byte buffer and a type name become a boost::any: a visual property, a bool,
 * or an empty value. The second byte holds flags that say which bytes follow, and the name decides
 * how they are read. Buffers too short for their flags give an empty value and a warning instead
 * of an exception.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/CATBase_Warnings.h"
#include "osm/CATRM_ObjectReflector.h"
#include "schema/CATSchema_VisualProperty.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<unsigned char>;

boost::any Reflect(const Bytes& bytes, const std::string& name)
{
    return CATRM_ObjectReflector::Reflect(Base_ByteView(bytes.data(), bytes.size()), name);
}

TEST(CATRM_ObjectReflector, VisualProperties)
{
    // 0x23 has bits 0x01, 0x02 and 0x20: three colour bytes, then 0x40 and 0x7F. In packed each of
    // these two sits above a byte of 01, which gives 0x7F014001.
    const auto mesh = Reflect({0x00, 0x23, 0x10, 0x20, 0x30, 0x40, 0x7F}, "VPMesh");
    // The pointer form gives null on a wrong type. It points into mesh, which must therefore
    // outlive it.
    const auto* property = boost::any_cast<CATSchema_VisualProperty>(&mesh);
    ASSERT_NE(property, nullptr);
    ASSERT_TRUE(property->color.has_value());
    EXPECT_EQ(property->color->red, 0x10);
    EXPECT_EQ(property->color->green, 0x20);
    EXPECT_EQ(property->color->blue, 0x30);
    EXPECT_EQ(property->packed, 0x7F014001u);

    // Bits 0x04 and 0x10 each stand for a skipped byte before the second byte.
    const auto asmProperty = Reflect({0x00, 0x36, 0x05, 0xAA, 0xBB, 0x09}, "VPAsm");
    const auto* skipped = boost::any_cast<CATSchema_VisualProperty>(&asmProperty);
    ASSERT_NE(skipped, nullptr);
    EXPECT_FALSE(skipped->color.has_value());
    EXPECT_EQ(skipped->packed, 0x09010501u);

    const auto plain = Reflect({0x00, 0x00}, "VPMesh");
    ASSERT_NE(boost::any_cast<CATSchema_VisualProperty>(&plain), nullptr);
    EXPECT_EQ(boost::any_cast<CATSchema_VisualProperty>(plain).packed, 0u);
}

TEST(CATRM_ObjectReflector, GlobalOtherAndMissingNames)
{
    // Bit 0x08 turns the value to false; without it the result is true.
    EXPECT_FALSE(boost::any_cast<bool>(Reflect({0x00, 0x08}, "VPGlobal")));
    EXPECT_TRUE(boost::any_cast<bool>(Reflect({0x00, 0x00}, "VPGlobal")));
    EXPECT_TRUE(Reflect({0x00, 0x01, 1, 2, 3}, "VPLine").empty());
    const Bytes bytes = {0x00, 0x00};
    EXPECT_TRUE(CATRM_ObjectReflector::Reflect(Base_ByteView(bytes.data(), bytes.size()), std::nullopt).empty());
}

// A buffer shorter than its flags require gives no value and a warning.
TEST(CATRM_ObjectReflector, ShortBuffersGiveNoValue)
{
    // 0x23 needs five bytes after the flags and gets four. So does 0x3E, whose bit 0x08 asks for
    // data beyond the four bytes of 0x02, 0x04, 0x10 and 0x20.
    const struct
    {
        Bytes bytes;
        const char* name;
    } cases[] = {
        {{}, "VPMesh"},
        {{0x00}, "VPGlobal"},
        {{0x00, 0x01, 0x10, 0x20}, "VPMesh"},
        {{0x00, 0x02}, "VPAsm"},
        {{0x00, 0x23, 0x10, 0x20, 0x30, 0x40}, "VPMesh"},
        {{0x00, 0x3E, 0x05, 1, 2, 3}, "VPAsm"},
    };
    for (const auto& c : cases) {
        // It must exist before Reflect runs, and a new one per case starts the count at zero.
        CATBase_WarningCollector warnings;
        EXPECT_TRUE(Reflect(c.bytes, c.name).empty()) << c.name << " of " << c.bytes.size();
        ASSERT_EQ(warnings.Warnings().size(), 1u);
        EXPECT_NE(warnings.Warnings()[0].find(c.name), std::string::npos);
    }
}

} // namespace
} // namespace ferrox::internal
