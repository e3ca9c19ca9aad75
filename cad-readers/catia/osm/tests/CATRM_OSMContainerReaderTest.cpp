/*
 * Builds whole containers with a test writer, reads them back and compares objects, links,
 * properties and warnings. The indexed, sequential and flag tests share one mixed content and one
 * set of expectations, ExpectMixed, so that a difference between the container kinds shows up as a
 * failure. Other tests sweep the format versions and damage single records or the container's
 * frame, separating what is dropped with a warning from what is thrown. Links are mostly compared
 * through the tags of the objects they lead to.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_CallBack.h"
#include "base/CATRM_InvalidSource.h"
#include "model/CATBase_Models.h"
#include "osm/CATRM_OSMContainerReader.h"
#include "schema/CATModelG_Helper.h"
#include "schema/CATSchema_VisualProperty.h"
#include "testsupport/CATTest_OsmContainerWriter.h"

namespace ferrox::internal {
namespace {

using test::CATTest_OsmContainerWriter;
using Writer = CATTest_OsmContainerWriter;

// A document naming link numbers 2, 3 and 4.
std::unique_ptr<CATSchema_DocumentProperty> Document()
{
    auto document = std::make_unique<CATSchema_DocumentProperty>();
    // These numbers serve the plain object's owner link (4) and its external links (2 and 3). A
    // number outside the set, such as 42, must stay without a symbol property.
    for (const int number : {2, 3, 4}) {
        auto property = std::make_unique<CATSchema_SymbolProperty>();
        property->linkNumber = number;
        document->symbolProperties.push_back(std::move(property));
    }
    return document;
}

// Does the whole read in its constructor, so a test only looks at the results. The collector is a
// member declared first and thus exists before the reader can warn. The defaults are a full read
// with the white list on and the relations included; an error thrown by the reader leaves the
// constructor, and no Reading comes into being.
struct Reading
{
    explicit Reading(const std::vector<std::uint8_t>& bytes, bool light = false, bool whiteList = true,
                     bool relations = true)
        : model(Document())
    {
        CATRM_OSMContainerReader reader;
        reader.SetFlags(light, whiteList, relations);
        reader.Read(bytes, model, objects, nullptr);
        warnings = collector.Warnings();
    }
    // Null means that no object has the tag, which BadRecords uses to show that a record was
    // dropped.
    const CATSchema_SpecObject* Object(std::int32_t tag) const
    {
        for (const auto& object : objects) {
            if (object->tag == tag) {
                return object.get();
            }
        }
        return nullptr;
    }
    CATBase_WarningCollector collector;
    CATBase_PartModel model;
    CATSchema_SpecObjectList objects;
    std::vector<std::string> warnings;
};

// T must be the exact stored type, because any_cast does not convert: an attribute holding an int
// fails for double. A missing attribute or a wrong type is recorded as a failure under the
// attribute's name, and a default T is returned so that the remaining checks can run.
template <class T>
T Value(const CATSchema_SpecObject& object, const std::string& name)
{
    const auto* attribute = dynamic_cast<const CATSchema_SpecAttributeWithValue*>(object.FindAttributeByName(name));
    EXPECT_NE(attribute, nullptr) << name;
    const T* value = attribute != nullptr ? boost::any_cast<T>(&attribute->value) : nullptr;
    EXPECT_NE(value, nullptr) << name;
    return value != nullptr ? *value : T();
}

const CATSchema_SpecObject* Target(const std::shared_ptr<CATSchema_SpecLink>& link)
{
    return CATModelG_Helper::GetSpecObjectFromLink(link.get());
}

// A link without a target becomes -1 instead of being left out, so the result keeps the list's
// length and order and a comparison shows which place is unresolved.
std::vector<std::int32_t> Tags(const CATSchema_SpecLinkList& links)
{
    std::vector<std::int32_t> tags;
    for (const auto& link : links) {
        const auto* object = Target(link);
        tags.push_back(object != nullptr ? object->tag : -1);
    }
    return tags;
}

// Keeps the stored order and any repeated name, so comparing the result checks the order of the
// properties as well.
std::vector<std::string> PropertyNames(const CATSchema_SpecObject& object)
{
    std::vector<std::string> names;
    for (const auto& property : object.properties) {
        names.push_back(property.first);
    }
    return names;
}

// What both kinds of the mixed container give. An indexed container with
// the white list skips the relation records of the types off the list (the
// plain object's among them) and the off-list early object's body.
void ExpectMixed(const Reading& reading, bool whiteListed)
{
    // The checks below index the list, so a wrong count must stop here. ASSERT leaves only this
    // function; the calling test goes on.
    ASSERT_EQ(reading.objects.size(), 4u);
    // Stream order: the plain object, the literal, then the two early objects. A record of unknown
    // kind makes no object and so takes no place in the list.
    const std::int32_t order[] = {17, 20, 30, 31};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reading.objects[i]->tag, order[i]);
    }
    const CATSchema_SpecObject& plain = *reading.objects[0];
    EXPECT_EQ(plain.name, "Pad.1");
    EXPECT_EQ(plain.typeName, "Pad");
    EXPECT_EQ(plain.secondaryTag, 5);
    ASSERT_TRUE(plain.ownerLink);
    ASSERT_NE(plain.ownerLink->symbolProperty, nullptr);
    EXPECT_EQ(plain.ownerLink->symbolProperty->linkNumber, 4);
    // The last three are the values that AttributeValues and ListsAndLinks, or the scalar checks
    // of the value reader's tests, show as single bytes (0xE7 for 1.0, 0xE9 for -1.0); 2.5 has no
    // such short form there.
    EXPECT_EQ(Value<double>(plain, "E6"), 2.5);
    EXPECT_EQ(Value<double>(plain, "E7"), 1.0);
    EXPECT_EQ(Value<double>(plain, "E8"), 0.0);
    EXPECT_EQ(Value<double>(plain, "E9"), -1.0);
    EXPECT_EQ(Value<int>(plain, "I1"), 5);
    EXPECT_EQ(Value<int>(plain, "I2"), 300);
    EXPECT_EQ(Value<int>(plain, "I5"), -7);
    EXPECT_EQ(Value<std::vector<unsigned char>>(plain, "Bytes"), (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_TRUE(Value<bool>(plain, "Flag"));
    EXPECT_EQ(*Value<std::shared_ptr<std::string>>(plain, "Text"), "hello");
    const auto texts = Value<std::vector<std::shared_ptr<std::string>>>(plain, "Texts");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(*texts[0], "a");
    EXPECT_EQ(*texts[1], "c");
    const auto ext = Value<std::shared_ptr<CATSchema_SpecExternalLink>>(plain, "Ext");
    ASSERT_TRUE(ext && ext->symbolProperty);
    EXPECT_EQ(ext->symbolProperty->linkNumber, 2);
    const auto exts = Value<std::vector<std::shared_ptr<CATSchema_SpecExternalLink>>>(plain, "Exts");
    ASSERT_EQ(exts.size(), 2u);
    EXPECT_EQ(exts[0]->symbolProperty->linkNumber, 3);
    // The document names no link number 42, so the link keeps its local number but gets no symbol
    // property. The element stays in the list all the same.
    EXPECT_EQ(exts[1]->symbolProperty, nullptr);
    EXPECT_EQ(exts[1]->localNumber, 42);
    EXPECT_EQ(Value<int>(plain, "Trailing"), 9);
    // Attributes without a value keep their type code and get their links.
    const auto* ref = dynamic_cast<const CATSchema_SpecAttribute*>(plain.FindAttributeByName("Ref"));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(dynamic_cast<const CATSchema_SpecAttributeWithValue*>(ref), nullptr);
    EXPECT_EQ(ref->typeCode.type, 24);
    EXPECT_EQ(ref->number, 15);
    const auto* refs = dynamic_cast<const CATSchema_SpecAttribute*>(plain.FindAttributeByName("Refs"));
    ASSERT_NE(refs, nullptr);
    // The attributes come from the object's own record and exist either way; only what the
    // relation record adds is missing when that record is passed over.
    if (whiteListed) {
        EXPECT_TRUE(ref->links.empty());
        EXPECT_FALSE(plain.relation1);
    } else {
        // Ref has a single link and Refs a list, whose order 30, 20 is not the order of the
        // objects and so shows that the stream's order is kept. relation1 leads to the literal,
        // tag 20.
        EXPECT_EQ(Tags(ref->links), (std::vector<std::int32_t>{31}));
        EXPECT_EQ(Tags(refs->links), (std::vector<std::int32_t>{30, 20}));
        EXPECT_EQ(Target(plain.relation1), reading.objects[1].get());
    }
    EXPECT_NE(plain.FindAttributeByName("catalogLinks"), nullptr);
    EXPECT_FALSE(plain.relation2);
    // Its own properties; the absent string is a value holding no string.
    EXPECT_EQ(PropertyNames(plain), (std::vector<std::string>{"VPMesh", "VPGlobal", "List", "Absent", "Note"}));
    const auto& mesh = boost::any_cast<const CATSchema_VisualProperty&>(plain.properties[0].second);
    ASSERT_TRUE(mesh.color);
    EXPECT_EQ(mesh.color->red, 0x10);
    EXPECT_EQ(mesh.color->green, 0x20);
    EXPECT_EQ(mesh.color->blue, 0x30);
    // The same packed value that the PropertyValues test gets from its seven-byte buffer.
    EXPECT_EQ(mesh.packed, 0x7F014001u);
    EXPECT_TRUE(boost::any_cast<bool>(plain.properties[1].second));
    const auto& list = boost::any_cast<const std::vector<boost::any>&>(plain.properties[2].second);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(boost::any_cast<int>(list[0]), 4);
    EXPECT_EQ(boost::any_cast<double>(list[1]), 0.5);
    EXPECT_FALSE(boost::any_cast<std::shared_ptr<std::string>>(plain.properties[3].second));
    EXPECT_EQ(*boost::any_cast<std::shared_ptr<std::string>>(plain.properties[4].second), "note");

    const auto* literal = dynamic_cast<const CATSchema_SpecLiteral*>(reading.objects[1].get());
    ASSERT_NE(literal, nullptr);
    EXPECT_EQ(literal->name, "LENGTH");
    EXPECT_EQ(literal->typeName, "Offset");
    EXPECT_EQ(literal->literalName, "LENGTH");
    EXPECT_EQ(boost::any_cast<double>(literal->value), 7.0);
    ASSERT_EQ(PropertyNames(*literal), (std::vector<std::string>{"VPGlobal"}));
    EXPECT_FALSE(boost::any_cast<bool>(literal->properties[0].second));

    const auto* early = dynamic_cast<const CATSchema_SpecEarly*>(reading.objects[2].get());
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->typeName, "CATDrwDimensionEarly");
    EXPECT_EQ(early->secondaryTag, 7);
    ASSERT_EQ(early->attributes.size(), 1u);
    // Casting to a reference throws std::bad_cast if the attribute has another type, so the checks
    // below cannot run on a null pointer.
    const auto& dimInst = dynamic_cast<const CATSchema_SpecAttributeEarly&>(*early->attributes[0]);
    EXPECT_EQ(dimInst.name, "DimInst");
    EXPECT_EQ(dimInst.values.integers, (std::vector<int>{1, 2}));
    EXPECT_EQ(dimInst.values.doubles, (std::vector<double>{0.5}));
    ASSERT_EQ(dimInst.values.strings.size(), 2u);
    EXPECT_EQ(*dimInst.values.strings[1], "s2");
    EXPECT_EQ(dimInst.values.moreIntegers, (std::vector<int>{7}));
    EXPECT_EQ(dimInst.number, 11);
    // One relation entry carries both lists. The different targets, 17 and 20, would reveal lists
    // that were swapped or merged.
    EXPECT_EQ(Tags(dimInst.links), (std::vector<std::int32_t>{17}));
    EXPECT_EQ(Tags(dimInst.links2), (std::vector<std::int32_t>{20}));
    EXPECT_EQ(boost::any_cast<int>(early->properties.at(0).second), 12);

    const auto& offList = *reading.objects[3];
    // Type name, name and secondary tag are read before the early body, so they are present even
    // when the body is skipped.
    EXPECT_EQ(offList.typeName, "CATSketchEarly");
    EXPECT_EQ(offList.name, "Sketch");
    EXPECT_EQ(offList.secondaryTag, 8);
    if (!whiteListed) {
        ASSERT_EQ(offList.attributes.size(), 1u);
        const auto& x = dynamic_cast<const CATSchema_SpecAttributeEarly&>(*offList.attributes[0]);
        EXPECT_EQ(x.values.integers, (std::vector<int>{4}));
        EXPECT_EQ(Tags(x.links), (std::vector<std::int32_t>{17}));
    } else {
        EXPECT_TRUE(offList.attributes.empty());
    }
    // Skipping the body must not shift the property section: the value 13 belongs to this object,
    // as 12 belongs to the early object before it.
    ASSERT_EQ(offList.properties.size(), 1u);
    EXPECT_EQ(boost::any_cast<int>(offList.properties[0].second), 13);
}

// An unknown kind costs an indexed container nothing but its own record: relations and properties
// are still read, and the warning gives the number of such records and their kind.
TEST(CATRM_OSMContainerReader, IndexedContainerWithAnUnknownRecordKind)
{
    const Reading reading(Writer::Mixed(true, true).Write());
    ExpectMixed(reading, true);
    EXPECT_EQ(reading.warnings, (std::vector<std::string>{"Specification container: 1 records of kind 7 skipped"}));
}

TEST(CATRM_OSMContainerReader, SequentialContainerReadsTheSameObjects)
{
    const Reading reading(Writer::Mixed(false, false).Write());
    // The white list is on by default here, yet the full content is expected, because it has no
    // effect on the records of a sequential container.
    ExpectMixed(reading, false);
    EXPECT_TRUE(reading.warnings.empty());
}

// Here the unknown record costs more than itself: the four objects are kept, but neither links nor
// properties are attached. Two warnings tell this apart from the indexed case, and their order is
// part of the check.
TEST(CATRM_OSMContainerReader, SequentialContainerStopsBeforeRelationsAfterAnUnknownKind)
{
    const Reading reading(Writer::Mixed(false, true).Write());
    ASSERT_EQ(reading.objects.size(), 4u);
    for (const auto& object : reading.objects) {
        EXPECT_FALSE(object->relation1);
        EXPECT_TRUE(object->properties.empty());
    }
    EXPECT_EQ(reading.warnings,
              (std::vector<std::string>{"Specification container: 1 records of kind 7 skipped",
                                        "Specification container: the relation and property sections of a "
                                        "sequential container are not read after a record of kind 7"}));
}

TEST(CATRM_OSMContainerReader, EveryVersionAndKind)
{
    // The versions lie on both sides of the format's changes: early attributes gain fields at 26,
    // the relation header changes at 29 and again at 35, and object names appear at 31. White list
    // and light mode are off, so both container kinds must give the same full content.
    for (const int version : {25, 26, 27, 29, 30, 31, 33, 34, 35, 36, 37, 38}) {
        for (const bool indexed : {true, false}) {
            SCOPED_TRACE("version " + std::to_string(version) + (indexed ? " indexed" : " sequential"));
            const Reading reading(Writer::Small(indexed, version).Write(), false, false);
            ASSERT_EQ(reading.objects.size(), 3u);
            // No record ends before its length: early records close with the
            // trailer too from version 35 on.
            EXPECT_TRUE(reading.warnings.empty());
            const auto& plain = *reading.objects[0];
            EXPECT_EQ(plain.typeName, "Pad");
            EXPECT_EQ(plain.name, version < 31 ? std::nullopt : std::optional<std::string>("Pad.1"));
            EXPECT_EQ(plain.secondaryTag, 11);
            EXPECT_EQ(Value<double>(plain, "Length"), 2.5);
            // The first object refers to the third, so the link can be resolved only once the
            // objects have been read.
            EXPECT_EQ(Target(plain.relation1), reading.objects[2].get());
            EXPECT_EQ(Tags(dynamic_cast<const CATSchema_SpecAttribute&>(*plain.attributes[1]).links),
                      (std::vector<std::int32_t>{3}));
            // at() throws on an empty list, so a missing property fails the test instead of
            // reading past the end.
            EXPECT_EQ(boost::any_cast<int>(plain.properties.at(0).second), 21);
            const auto& literal = dynamic_cast<const CATSchema_SpecLiteral&>(*reading.objects[1]);
            EXPECT_EQ(literal.name, version < 31 ? std::nullopt : std::optional<std::string>("LENGTH"));
            EXPECT_EQ(literal.typeName, "Offset");
            EXPECT_EQ(boost::any_cast<double>(literal.value), 7.0);
            const auto& early = *reading.objects[2];
            // Unlike the plain object and the literal, an early object has a name before version
            // 31 too, and in this container it equals the type name.
            EXPECT_EQ(early.name, "CATDrwDimensionEarly");
            ASSERT_EQ(early.attributes.size(), 1u);
            const auto& attribute = dynamic_cast<const CATSchema_SpecAttributeEarly&>(*early.attributes[0]);
            EXPECT_EQ(attribute.values.integers, (std::vector<int>{1, 2}));
            // Before version 26 the early attribute holds its integers alone.
            EXPECT_EQ(attribute.values.doubles.size(), version < 26 ? 0u : 1u);
            EXPECT_EQ(attribute.values.moreIntegers.size(), version < 26 ? 0u : 1u);
            EXPECT_EQ(attribute.number, 11);
            EXPECT_EQ(Tags(attribute.links), (std::vector<std::int32_t>{1}));
        }
    }
}

// Reads the same bytes under different flags, so a change in the result can come only from the
// flags.
TEST(CATRM_OSMContainerReader, Flags)
{
    const auto bytes = Writer::Mixed(true, true).Write();
    {
        // Light: early bodies and the relation section are passed over, the
        // properties are read for every object.
        const Reading reading(bytes, true, false, true);
        ASSERT_EQ(reading.objects.size(), 4u);
        // Light mode skips the body of this early object as well, although it is on the white list
        // and is read in full elsewhere.
        EXPECT_TRUE(reading.objects[2]->attributes.empty());
        EXPECT_TRUE(reading.objects[3]->attributes.empty());
        EXPECT_FALSE(reading.objects[0]->relation1);
        EXPECT_EQ(reading.objects[0]->properties.size(), 5u);
        EXPECT_EQ(boost::any_cast<int>(reading.objects[3]->properties.at(0).second), 13);
    }
    {
        // Without the white list the off-list early object is read in full.
        const Reading reading(bytes, false, false, true);
        ExpectMixed(reading, false);
    }
    {
        // The third flag covers both later sections: without it the objects are complete in
        // themselves but have neither relations nor properties.
        const Reading reading(bytes, false, true, false);
        ASSERT_EQ(reading.objects.size(), 4u);
        for (const auto& object : reading.objects) {
            EXPECT_FALSE(object->relation1);
            EXPECT_TRUE(object->properties.empty());
        }
    }
}

// The version must be announced exactly once, with the value from the container. No flags are set
// and the model has no document, so reading works with the reader's initial settings and without
// link numbers to look up.
TEST(CATRM_OSMContainerReader, TheObserverHearsTheVersion)
{
    struct Recorder : CATRM_CallBack
    {
        void NotifyRelease(std::uint8_t) override {}
        void NotifyContainerVersion(std::uint32_t version) override { versions.push_back(version); }
        void NotifyBRepGraphRelease(bool) override {}
        std::vector<std::uint32_t> versions;
    } recorder;
    CATBase_Model model(nullptr);
    CATSchema_SpecObjectList objects;
    CATRM_OSMContainerReader reader;
    reader.Read(Writer::Small(true, 36).Write(), model, objects, &recorder);
    EXPECT_EQ(recorder.versions, (std::vector<std::uint32_t>{36}));
    EXPECT_EQ(objects.size(), 3u);
}

// A bad first record: an indexed container drops it and reads the others
// with their own relations and properties; a sequential one fails.
TEST(CATRM_OSMContainerReader, BadRecords)
{
    using Emit = Writer::Emit;
    // Each case is one broken attribute: an integer list with the count -1, a reference to string
    // 9999, an external link with the buffer size 0xFFFFFFFB (-5 when signed), a type code of one
    // byte where the other cases have two, and a list that claims INT_MAX elements but brings two
    // integers. The reason is only a part of the message, since the rest can hold a position or a
    // table size that depends on the container.
    const struct
    {
        std::vector<std::uint8_t> typeCode;
        Emit value;
        std::string reason;
    } cases[] = {
        {{0x20, 8}, [](Writer& w) { w.Int5(-1); }, "Negative count in specification container at byte"},
        {{0, 18}, [](Writer& w) { w.Byte(0x32).LE32(9999); }, "String reference 9999 outside the table of"},
        {{0, 24}, [](Writer& w) { w.Byte(0xE5).LE32(0xFFFFFFFBu); }, "Negative buffer size"},
        {{0}, Writer::DoubleValue(1.5), "Type code of 1 bytes"},
        {{0x20, 8}, [](Writer& w) { w.Int5(INT_MAX).Int(0).Int(1); }, "Truncated specification container"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        for (const bool indexed : {true, false}) {
            Writer writer = Writer::Mixed(indexed, false);
            // Placed first, so the reader fails with the rest of the record still unread. An
            // indexed container must then find the next record without having reached the end of
            // this one.
            writer.records[0].attributes.insert(writer.records[0].attributes.begin(),
                                                {"Bad", 1, c.typeCode, c.value});
            const auto bytes = writer.Write();
            // A sequential container cannot get past the half-read record, so the error reaches
            // the caller. The reader is called directly here because the throw would leave no
            // Reading to inspect.
            if (!indexed) {
                CATBase_WarningCollector quiet;
                CATBase_PartModel model(Document());
                CATSchema_SpecObjectList objects;
                CATRM_OSMContainerReader reader;
                reader.SetFlags(false, true, true);
                try {
                    reader.Read(bytes, model, objects, nullptr);
                    ADD_FAILURE() << "no error";
                } catch (const CATRM_InvalidSource& error) {
                    EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
                }
                continue;
            }
            const Reading reading(bytes);
            // Only the plain object, tag 17, is lost; the literal and both early objects remain,
            // with a single warning for the dropped record.
            ASSERT_EQ(reading.objects.size(), 3u);
            EXPECT_EQ(reading.Object(17), nullptr);
            ASSERT_EQ(reading.warnings.size(), 1u);
            const std::string expected = "Specification container: record of kind 0 at byte " +
                                         std::to_string(writer.recordStarts[0]) + " dropped: ";
            // rfind with position 0 finds the text only at the very start, which makes this a
            // prefix test. It pins the record's kind and first byte; the reason is searched for
            // separately in the rest.
            EXPECT_EQ(reading.warnings[0].rfind(expected, 0), 0u) << reading.warnings[0];
            EXPECT_NE(reading.warnings[0].find(c.reason), std::string::npos) << reading.warnings[0];
            // The slots stay in step: every object keeps its own properties.
            EXPECT_EQ(PropertyNames(*reading.Object(20)), (std::vector<std::string>{"VPGlobal"}));
            EXPECT_EQ(boost::any_cast<int>(reading.Object(30)->properties.at(0).second), 12);
            EXPECT_EQ(boost::any_cast<int>(reading.Object(31)->properties.at(0).second), 13);
            EXPECT_EQ(reading.Object(30)->attributes.size(), 1u);
        }
    }
}

TEST(CATRM_OSMContainerReader, BrokenContainers)
{
    Writer writer = Writer::Mixed(true, false);
    const auto bytes = writer.Write();
    // Compares the whole message, byte position included. The collector keeps the warnings of
    // these runs to itself, and a read that succeeds counts as a failure.
    const auto fails = [](std::vector<std::uint8_t> data, const std::string& expected) {
        CATBase_WarningCollector quiet;
        CATBase_Model model(nullptr);
        CATSchema_SpecObjectList objects;
        CATRM_OSMContainerReader reader;
        try {
            reader.Read(data, model, objects, nullptr);
            ADD_FAILURE() << "no error for " << expected;
        } catch (const CATRM_InvalidSource& error) {
            EXPECT_EQ(std::string(error.what()), expected);
        }
    };
    fails(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10),
          "Truncated specification container at byte 7"); // the header text starts there
    auto offset = bytes;
    // One byte beyond the container's end, written over the table offset in little-endian order: a
    // value of 0x0123 is stored as 0x23, 0x01, 0, 0. The error must name that offset itself as its
    // position.
    const std::uint32_t beyond = static_cast<std::uint32_t>(bytes.size()) + 1;
    for (int i = 0; i < 4; ++i) {
        offset[writer.tableOffsetAt + i] = static_cast<std::uint8_t>(beyond >> (8 * i));
    }
    fails(offset, "Truncated specification container at byte " + std::to_string(beyond));
    auto length = bytes;
    const std::size_t record = writer.recordStarts[1];
    // The length is a little-endian integer at bytes 2 to 5 of the record, so this sets its
    // highest byte and makes it at least 0x7F000000, about two billion. The expected text puts the
    // number together from the three bytes left unchanged. Unlike a bad value inside a record,
    // this fails an indexed container as a whole.
    length[record + 5] = 0x7F;
    fails(length, "Record length " + std::to_string(0x7F000000u | length[record + 2] | length[record + 3] << 8 |
                                                    length[record + 4] << 16) +
                      " at byte " + std::to_string(record) + " passes the container's end");
    // Every prefix fails with the reader's own error, or reads.
    for (std::size_t size = 0; size < bytes.size(); size += 7) {
        CATBase_WarningCollector quiet;
        CATBase_Model model(nullptr);
        CATSchema_SpecObjectList objects;
        CATRM_OSMContainerReader reader;
        try {
            reader.Read(std::span(bytes.data(), size), model, objects, nullptr);
        } catch (const CATRM_InvalidSource&) {
        }
    }
}

} // namespace
} // namespace ferrox::internal
