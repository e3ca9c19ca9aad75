/*
 * Fills one object with attributes and properties whose names repeat, are empty or differ only in
 * case, then runs a table of keys against the three lookups.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "schema/CATSchema_SpecObject.h"

namespace ferrox::internal {
namespace {

// The name lookups compare exact bytes and answer the first match in list order.
TEST(CATSchema_SpecObject, NameLookups)
{
    CATSchema_SpecObject object;
    // "Length" stands at 0 and 3, so a lookup that answered the last match would give 3 and fail.
    for (const char* name : {"Length", "", "length", "Length"}) {
        auto attribute = std::make_unique<CATSchema_SpecAttribute>();
        attribute->name = name;
        object.attributes.push_back(std::move(attribute));
    }
    object.properties = {{"VPMesh", 1}, {"VPMesh", 2}, {"", 3}};
    const struct
    {
        std::string key;
        int attribute; // index, -1 for none
        int property;
    } cases[] = {
        {"Length", 0, -1}, {"length", 2, -1}, {"", 1, 2}, {"LENGTH", -1, -1}, {"Length ", -1, -1},
        {"VPMesh", -1, 0}, {"vpmesh", -1, -1}, {std::string("Length\0", 7), -1, -1},
    };
    // The seven-byte key ending in a NUL must miss the six-byte "Length", which a C-string
    // comparison would wrongly match. The empty key is an ordinary name: attribute 1, property 2.
    for (const auto& c : cases) {
        const auto* expected = c.attribute < 0 ? nullptr : object.attributes[c.attribute].get();
        EXPECT_EQ(object.FindAttributeByName(c.key), expected) << c.key;
        EXPECT_EQ(object.GetAttributeByName(c.key), expected) << c.key;
        EXPECT_EQ(object.FindPropertyByName(c.key), c.property < 0 ? nullptr : &object.properties[c.property])
            << c.key;
    }
    const CATSchema_SpecObject empty;
    EXPECT_EQ(empty.FindAttributeByName(""), nullptr);
    EXPECT_EQ(empty.FindPropertyByName(""), nullptr);
}

} // namespace
} // namespace ferrox::internal
