#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/CATBase_Models.h"
#include "osm/CATRM_OSMReadersContext.h"
#include "osm/CATRM_SpecRelationReader.h"
#include "schema/CATModelG_Helper.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<unsigned char>;

// Objects with tags 7 and 8 and a "paramin" list attribute on the first;
// three cached external links with local numbers 1, 2 and 3.
struct RelationFixture
{
    explicit RelationFixture(char kind, int version, bool product = false, bool whiteList = false)
    {
        if (product) {
            model = std::make_unique<CATBase_ProductModel>(nullptr);
        } else {
            model = std::make_unique<CATBase_PartModel>(nullptr);
        }
        for (const int tag : {7, 8}) {
            auto object = std::make_unique<CATSchema_SpecObject>();
            object->tag = tag;
            object->typeName = "Pad";
            objects.push_back(std::move(object));
        }
        auto paramin = std::make_unique<CATSchema_SpecAttribute>();
        paramin->name = "paramin";
        paramin->typeCode.flags = 0x20;
        objects[0]->attributes.push_back(std::move(paramin));
        context = std::make_unique<CATRM_OSMReadersContext>(model.get(), objects, whiteList, nullptr);
        context->kind = kind;
        context->version = version;
        for (const unsigned char local : {1, 2, 3}) {
            const Bytes link = {0x81, 0xF2, 0, 1, 0, 0, 0, 0, 0, 0, local, 0, 0, 0};
            Base_ByteView view(link.data(), link.size());
            context->linkReader.ReadExternalLinkToCache(view);
        }
    }
    // Reads the record into the first object; true when it ended at the end.
    bool Read(const Bytes& bytes)
    {
        Base_ByteView view(bytes.data(), bytes.size());
        CATRM_SpecRelationReader::Read(view, *context, *objects[0]);
        return view.Remaining() == 0;
    }
    std::unique_ptr<CATBase_Model> model;
    CATSchema_SpecObjectList objects;
    std::unique_ptr<CATRM_OSMReadersContext> context;
};

int CachedLocalNumber(const std::shared_ptr<CATSchema_SpecLink>& link)
{
    const auto* external = dynamic_cast<const CATSchema_SpecExternalLink*>(link.get());
    return external != nullptr ? external->localNumber : -1;
}

TEST(CATRM_SpecRelationReader, Headers)
{
    {
        // Version 36, F = 4: selector 1 and index 3 give the third cached link.
        RelationFixture f('S', 36);
        EXPECT_TRUE(f.Read({0x04, 0x01, 0x84, 0xFE}));
        EXPECT_EQ(CachedLocalNumber(f.objects[0]->relation1), 3);
    }
    {
        // Index -1 gives none.
        RelationFixture f('S', 36);
        EXPECT_TRUE(f.Read({0x04, 0x01, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}));
        EXPECT_FALSE(f.objects[0]->relation1);
    }
    {
        // Version 30, F = 2: a dropped link and no integer.
        RelationFixture f('S', 30);
        EXPECT_TRUE(f.Read({0x02, 0x88, 0xFE}));
        EXPECT_FALSE(f.objects[0]->relation1);
    }
    {
        // Version 28, a flag byte of 16 or more: links A and B by bits 1 and 4.
        RelationFixture f('S', 28);
        EXPECT_TRUE(f.Read({0x15, 0x89, 0x88, 0xFE, 0xFE}));
        EXPECT_EQ(CATModelG_Helper::GetSpecObjectFromLink(f.objects[0]->relation1.get()), f.objects[1].get());
        EXPECT_EQ(CATModelG_Helper::GetSpecObjectFromLink(f.objects[0]->relation2.get()), f.objects[0].get());
    }
}

TEST(CATRM_SpecRelationReader, ParameterListsWithSelectors)
{
    for (const char kind : {'S', 'X'}) {
        const bool indexed = kind == 'X';
        Bytes record;
        if (indexed) {
            record = {0x7C, 0x09, 0, 0, 0, 0};
        }
        record.push_back(0x00); // no header link
        if (indexed) {
            record.insert(record.end(), {0x7C, 0x0A, 0, 0, 0, 0});
        }
        // "paramin", three entries and an unused integer: selector 7, a
        // dropped integer and tag 8 (no integer after it); an absent entry;
        // selector 0 and tag 7, with its integer in 'X'.
        record.insert(record.end(), {0x08, 'p', 'a', 'r', 'a', 'm', 'i', 'n', 0x84, 0x81, 0x07, 0x85, 0x89, 0xFE,
                                     0x00, 0x88});
        if (indexed) {
            record.push_back(0x81);
            record[2] = static_cast<unsigned char>(record.size() + 1);
        }
        record.push_back(0xFE);
        RelationFixture f(kind, 36);
        EXPECT_TRUE(f.Read(record)) << kind;
        const auto& links = static_cast<const CATSchema_SpecAttribute&>(*f.objects[0]->attributes[0]).links;
        ASSERT_EQ(links.size(), 2u) << kind;
        EXPECT_EQ(CATModelG_Helper::GetSpecObjectFromLink(links[0].get()), f.objects[1].get());
        EXPECT_EQ(CATModelG_Helper::GetSpecObjectFromLink(links[1].get()), f.objects[0].get());
    }
}

TEST(CATRM_SpecRelationReader, WhiteListSkipsByLengthInPartsOnly)
{
    // F = 0x10: link B to tag 7; the 6 bytes of the attribute part; no entry.
    const Bytes padded = {0x7C, 0x09, 15, 0, 0, 0, 0x10, 0x88, 0x7C, 0x0A, 0, 0, 0, 0, 0xFE};
    {
        RelationFixture f('X', 38, false, true);
        EXPECT_TRUE(f.Read(padded));
        EXPECT_FALSE(f.objects[0]->relation2);
    }
    {
        RelationFixture f('X', 38, true, true);
        EXPECT_TRUE(f.Read(padded));
        EXPECT_TRUE(f.objects[0]->relation2);
    }
}

} // namespace
} // namespace ferrox::internal
