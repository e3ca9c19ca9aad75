/*
 * Checks how links are read from bytes and resolved against a model and an object list. An object
 * link carries a tag that is looked up among the objects; an external link carries a number that
 * is looked up among the document's symbol properties, and a buffer that may hold a local number.
 * External links can also be read into a cache first and then be fetched by index. The lookups run
 * with and without EnableFastLookup and must agree, also where a number or tag occurs twice.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/CATRM_InvalidSource.h"
#include "model/CATBase_Models.h"
#include "osm/CATRM_SpecLinkReader.h"
#include "schema/CATModelG_Helper.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<unsigned char>;

// A model whose document names link numbers 3 (twice), 4 and 9, and two
// objects with tag 7 and one with tag 8.
struct Fixture
{
    // The repeated 3 and 7 are there to test that the first match wins. The model takes over the
    // document, while the objects stay in the fixture, so the fixture must outlive the links that
    // are compared with its contents.
    Fixture()
    {
        auto document = std::make_unique<CATSchema_DocumentProperty>();
        for (const int number : {3, 4, 3, 9}) {
            auto property = std::make_unique<CATSchema_SymbolProperty>();
            property->linkNumber = number;
            document->symbolProperties.push_back(std::move(property));
        }
        model = std::make_unique<CATBase_Model>(std::move(document));
        for (const int tag : {7, 8, 7}) {
            auto object = std::make_unique<CATSchema_SpecObject>();
            object->tag = tag;
            objects.push_back(std::move(object));
        }
    }
    const CATSchema_SymbolProperty* Symbol(std::size_t i) const
    {
        return model->DocumentProperty()->symbolProperties[i].get();
    }
    std::unique_ptr<CATBase_Model> model;
    CATSchema_SpecObjectList objects;
};

TEST(CATRM_SpecLinkReader, ExternalLinks)
{
    const Fixture fixture;
    // Numbers use the codes from 0x81 on, so 0x84 is 3, and buffer sizes those from 0xE6 on, so
    // 0xF2 is 12 bytes. With number 0 the buffer is examined: if buf[1] is not zero, the local
    // number is the little-endian value at buf[8], here 0x44332211. In the next case the test byte
    // is buf[2] and the number starts at buf[9]. A leading 0xE5 is the escaped buffer size and
    // puts the buffer before the number.
    const struct
    {
        Bytes bytes;
        bool present;
        int localNumber;
        int symbol; // index of the symbol property, -1 for none
    } cases[] = {
        {{0xFE}, false, 0, -1},
        {{0x84, 0xE6}, true, 0, 0},                              // number 3, empty buffer; the first of two
        {{0x85, 0xE7, 0x09}, true, 0, 1},                        // number 4, one byte
        {{0xE5, 0x01, 0, 0, 0, 0x00, 0x8A}, true, 0, 3},         // buffer first, then number 9
        {{0x86, 0xE6}, true, 0, -1},                             // number 5 names no file
        {{0x81, 0xF2, 0, 1, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}, true, 0x44332211, -1},
        {{0x81, 0xF3, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0x05, 0, 0, 0}, true, 5, -1}, // buf[0] = 1 moves both fields
        {{0x81, 0xE8, 0, 0}, true, 0, -1},                       // test byte 0: no local number
    };
    for (const bool fast : {false, true}) {
        CATRM_SpecLinkReader reader(fixture.model.get(), fixture.objects, nullptr);
        if (fast) {
            reader.EnableFastLookup();
        }
        for (const auto& c : cases) {
            Base_ByteView view(c.bytes.data(), c.bytes.size());
            const auto link = reader.ReadExternalLink(view);
            // Even an absent link or one without a match must consume its whole encoding, since
            // the next link starts right behind it.
            EXPECT_EQ(view.Remaining(), 0u);
            ASSERT_EQ(link != nullptr, c.present);
            if (link) {
                EXPECT_EQ(link->localNumber, c.localNumber);
                EXPECT_EQ(link->symbolProperty, c.symbol < 0 ? nullptr : fixture.Symbol(c.symbol));
            }
        }
    }
}

TEST(CATRM_SpecLinkReader, ObjectLinksAndTheCache)
{
    const Fixture fixture;
    for (const bool fast : {false, true}) {
        CATRM_SpecLinkReader reader(fixture.model.get(), fixture.objects, nullptr);
        if (fast) {
            reader.EnableFastLookup();
        }
        // An object link to tag 7 (the first of two), one to the unknown tag
        // 2, an absent one, a dropped 0x7F group and an external link.
        const Bytes bytes = {0x88, 0x83, 0xFE, 0x7F, 0x81, 0x82, 0x81, 0x82, 0x81, 0xE5, 0, 0, 0, 0, 0x84};
        Base_ByteView view(bytes.data(), bytes.size());
        const auto first = reader.ReadLink(view);
        // 0x88 is tag 7. A lookup that kept the last match would give objects[2] here.
        EXPECT_EQ(CATModelG_Helper::GetSpecObjectFromLink(first.get()), fixture.objects[0].get());
        EXPECT_EQ(reader.ReadLink(view), nullptr);
        EXPECT_EQ(reader.ReadLink(view), nullptr);
        // The group runs from 0x7F to the 0x81 before 0xE5. It gives no link, but its six bytes
        // have to be consumed for the external link to be found.
        EXPECT_EQ(reader.ReadLink(view), nullptr);
        const auto external = reader.ReadLink(view);
        ASSERT_NE(external, nullptr);
        EXPECT_EQ(CATModelG_Helper::GetSpecObjectFromLink(external.get()), nullptr);
        // The empty buffer is followed by 0x84, number 3, whose first symbol property is at index
        // 0. The cast to a reference throws if the link is of another type.
        EXPECT_EQ(dynamic_cast<CATSchema_SpecExternalLink&>(*external).symbolProperty, fixture.Symbol(0));
        EXPECT_EQ(view.Remaining(), 0u);
    }
    EXPECT_EQ(CATModelG_Helper::GetSpecObjectFromLink(nullptr), nullptr);

    CATRM_SpecLinkReader reader(fixture.model.get(), fixture.objects, nullptr);
    const Bytes links = {0x84, 0xE6, 0xFE, 0x85, 0xE6};
    Base_ByteView linkView(links.data(), links.size());
    for (int i = 0; i < 3; ++i) {
        reader.ReadExternalLinkToCache(linkView);
    }
    ASSERT_EQ(reader.ExternalLinks().size(), 3u); // the absent one keeps its place
    // Cache indices count from 1: 0x84 is 3 and gives the last entry, 0x82 is 1 and gives the
    // first. Indices below 1 give null, not an error.
    const Bytes indices = {0x84, 0x82, 0x83, 0x81, 0x80, 0xFF, 0xFF, 0xFF, 0xFF};
    Base_ByteView indexView(indices.data(), indices.size());
    EXPECT_EQ(reader.ReadExternalLinkFromCache(indexView), reader.ExternalLinks()[2]);
    EXPECT_EQ(reader.ReadExternalLinkFromCache(indexView), reader.ExternalLinks()[0]);
    EXPECT_EQ(reader.ReadExternalLinkFromCache(indexView), nullptr); // entry 2 is absent
    EXPECT_EQ(reader.ReadExternalLinkFromCache(indexView), nullptr); // 0
    EXPECT_EQ(reader.ReadExternalLinkFromCache(indexView), nullptr); // -1
}

// Reads outside the bytes or outside a link's buffer are refused.
TEST(CATRM_SpecLinkReader, BadInputIsInvalidSource)
{
    const Fixture fixture;
    // Offsets include the 0xAA put in front, so a link starts at byte 1. A buffer that is too
    // short is reported at its size code: byte 2 after a number, byte 1 when the buffer comes
    // first. In the last case 0xD0 is a count of 79 with one byte left; it is refused at byte 4,
    // before that byte is read as an item.
    const struct
    {
        Bytes bytes;
        const char* message;
    } cases[] = {
        {{0x81, 0xEA, 0, 1, 0, 0}, "External link buffer of 4 bytes too short at byte 2"},
        {{0x81, 0xE7, 5}, "External link buffer of 1 bytes too short at byte 2"},
        {{0xE5, 0x02, 0, 0, 0, 3, 0, 0x81}, "External link buffer of 2 bytes too short at byte 1"},
        {{0x84}, "Truncated specification container at byte 2"},
        {{0x84, 0xEA, 0}, "Truncated specification container at byte 3"},
        {{0xFF}, "Truncated specification container at byte 2"},
        {{0x7F, 0x81, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}, "Negative count in specification container at byte 3"},
        {{0x7F, 0x81, 0xD0, 0x81}, "Truncated specification container at byte 4"},
    };
    for (const auto& c : cases) {
        Bytes bytes = {0xAA};
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        CATRM_SpecLinkReader reader(fixture.model.get(), fixture.objects, bytes.data());
        Base_ByteView view(bytes.data() + 1, bytes.data() + bytes.size());
        try {
            reader.ReadLink(view);
            // ReadLink takes a leading number as an object tag and may return without an error, so
            // these cases are read again as external links. Cases that start with 0xE5 or 0x7F
            // must already have thrown.
            if (c.bytes[0] != 0xE5 && c.bytes[0] != 0x7F) {
                // A new view is needed because ReadLink has moved the first one.
                Base_ByteView again(bytes.data() + 1, bytes.data() + bytes.size());
                reader.ReadExternalLink(again);
            }
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const CATRM_InvalidSource& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

} // namespace
} // namespace ferrox::internal
