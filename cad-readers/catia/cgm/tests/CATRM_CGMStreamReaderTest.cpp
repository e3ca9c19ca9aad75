/*
 * Reads whole CGM streams built in memory by CATTest_CGMWriter and checks what reaches the model:
 * registered objects, their links, header values, warnings and errors. The tests follow the
 * reader's stages, from version name and header through the object table and links to the final
 * order, and stop it between stages by cancelling. The last tests call the entity reader factory
 * directly on small payloads to pin down how linked ids are encoded. Type numbers matter
 * throughout, since the type decides whether a reader exists and how its links are stored.
 */
#include <gtest/gtest.h>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "cgm/CATRM_CGMStreamReader.h"
#include "cgm/CATRM_CGMVersionNameToValue.h"
#include "cgm/CATRM_EntityReaders.h"
#include "model/CATBase_Models.h"
#include "testsupport/CATTest_CGMWriter.h"

namespace ferrox::internal {
namespace {

using test::CATTest_CGMWriter;
using Object = CATTest_CGMWriter::Object;

// An empty error means that the read ended without CATRM_InvalidSource; the other fields are
// filled in either case.
struct Result
{
    std::string error;
    std::size_t registered = 0;
    CATRM_CGMStreamReader::Info info;
    std::array<double, 6> header{};
    std::vector<std::string> warnings;
};

// The model is declared outside the try block, so what was registered before a failure can still
// be counted. Only CATRM_InvalidSource is turned into text; another exception escapes and fails
// the test.
Result ReadStream(const std::vector<unsigned char>& bytes, bool cancel = false)
{
    Result result;
    CATBase_PartModel model(nullptr);
    // The collector is not passed to the reader, so it has to exist before the read starts in
    // order to gather its warnings.
    CATBase_WarningCollector warnings;
    ferrox::Base_ProgressStatus status;
    if (cancel) {
        status.Cancel();
    }
    try {
        CATRM_CGMStreamReader::Read(bytes, model, status, &result.info);
    } catch (const CATRM_InvalidSource& error) {
        result.error = error.what();
    }
    result.registered = model.Size();
    result.header = model.headerValues;
    result.warnings = warnings.Warnings();
    return result;
}

// The counted argument must agree with how the type is read: under the flags used for most
// streams, type 512 expects a link count before its ids and type 10 does not. The three body bytes
// are filler behind the links.
Object Make(std::int16_t type, std::uint64_t id, std::vector<std::uint64_t> links, bool counted = true)
{
    Object object;
    object.type = type;
    object.id = id;
    object.links = std::move(links);
    object.storeCount = counted;
    object.body = {1, 2, 3};
    return object;
}

// One stream per header layout, through the one function of the header's
// layouts by version: the objects and header values come out as written.
TEST(CATRM_CGMStreamReader, EveryHeaderLayout)
{
    // The list has versions on both sides of the points where the expectations change: flags are
    // read back from 1668 on, and the legacy format only for 1120 and 1130.
    const std::uint16_t versions[] = {1108, 1112, 1120, 1130, 1668, 1675, 1680, 1696, 1700, 1704, 1710, 1718};
    for (std::uint16_t version : versions) {
        CATTest_CGMWriter writer;
        writer.version = version;
        writer.flags = version >= 1675 ? CATTest_CGMWriter::CurrentFlags : 0x0035;
        writer.legacyFormat = 3;
        writer.objects = {Make(10, 1, {}, false), Make(13, 2, {1}), Make(510, 3, {2}, false)};
        const auto bytes = writer.Write();
        CATBase_ByteReader data(bytes);
        // Five bytes precede the version name in the stream.
        data.Skip(5, "test");
        CATRM_CGMParserContext context;
        context.version = version;
        CATRM_CGMStreamReader::Header header;
        // The name is parsed without a context, since it has to be known before a version, and
        // with it flags and a decoder, can be chosen.
        CATRM_CGMSourceParser(data, nullptr).Parse(header.name);
        // The layout depends on context.version, which must therefore be set before this call.
        CATRM_CGMStreamReader::ReadHeaderAfterName(data, context, header);
        EXPECT_EQ(header.objectCount, 3u) << version;
        EXPECT_EQ(context.flags, version >= 1668 ? writer.flags : 0u) << version;
        // The writer is given format 3 for each version, so the zeros show that the other layouts
        // do not take it from the stream.
        EXPECT_EQ(context.legacyFormat, version == 1120 || version == 1130 ? 3 : 0) << version;
    }
    // The legacy name sets the legacy layout.
    CATRM_CGMParserContext legacy;
    // For version 1112 the name already in the header decides the legacy format, here 2, so it
    // must be filled in before the call. The one byte 0x83 is then the object count, 3.
    legacy.version = 1112;
    CATRM_CGMStreamReader::Header named;
    named.name = "  V5R17-JMC:052006";
    const std::vector<unsigned char> count = {0x83};
    CATBase_ByteReader data(count);
    CATRM_CGMStreamReader::ReadHeaderAfterName(data, legacy, named);
    EXPECT_EQ(legacy.legacyFormat, 2);
    EXPECT_EQ(named.objectCount, 3u);
}

// Names the releases write, as their files hold them (the real-file tests
// read every release's), and near misses: names are compared whole, bytes
// and blanks included.
TEST(CATRM_CGMStreamReader, VersionNames)
{
    // Zero means that the name is unknown. The part after the @ may vary as long as it has twelve
    // characters: 0123456789AB is accepted, and a thirteenth character makes the name unknown.
    // Leading blanks belong to the name, and a trailing one spoils it.
    const std::pair<std::string_view, std::uint16_t> cases[] = {
        {"  V5R17-JMA:052006", 1112},
        {"  V5R17-JMC:052006", 1112},
        {"www.3ds.com/2009Fall", 1668},
        {"2018Fall@3DExperience", 1710},
        {"2022Fall@3DExperience", 1718},
        {"2022Fall@0123456789AB", 1718},
        {"2022Fall@0123456789ABC", 0},
        {"V5R17-JMC:052006", 0},
        {"  V5R19-JMA:112007 ", 0},
        {"www.3ds.com/2009Fal", 0},
        {"2012spring@xgm", 0},
        {"", 0},
    };
    for (const auto& [name, value] : cases) {
        EXPECT_EQ(CATRM_CGMVersionNameToValue(name), value) << "'" << name << "'";
    }
}

// A name the table does not hold is read with the oldest layout and named in
// a warning, not refused; where the stream is of a later layout the read
// then fails on its bytes, never past them.
TEST(CATRM_CGMStreamReader, AnUnknownNameIsReadWithTheOldestLayout)
{
    // The explicit name replaces the one that would go with the version, so the bytes follow
    // layout 1108 under a name that maps to 0.
    CATTest_CGMWriter writer;
    writer.name = "2023Spring@0123456789";
    writer.version = 1108;
    writer.flags = 0;
    writer.objects = {Make(10, 1, {}, false), Make(13, 2, {1}), Make(510, 3, {2}, false)};
    const Result oldest = ReadStream(writer.Write());
    EXPECT_EQ(oldest.error, "");
    EXPECT_EQ(oldest.info.version, 0);
    EXPECT_EQ(oldest.info.objectCount, 3u);
    EXPECT_EQ(oldest.header, writer.headerValues);
    ASSERT_FALSE(oldest.warnings.empty());
    EXPECT_EQ(oldest.warnings[0], "Unknown CGM stream version '2023Spring@0123456789': read with the oldest layout");

    // Same name, newer layout: the bytes no longer fit the oldest layout, so an error is expected.
    // The warning must still be there, as it is what explains the failure.
    writer.version = 1718;
    writer.flags = CATTest_CGMWriter::CurrentFlags;
    const Result later = ReadStream(writer.Write());
    EXPECT_NE(later.error, "");
    ASSERT_FALSE(later.warnings.empty());
    EXPECT_NE(later.warnings[0].find("'2023Spring@0123456789'"), std::string::npos);
}

// The solid holds one object of type 9, which has no reader. It counts in objectCount but is not
// registered, hence the difference of one, and the single warning gives the type with the number
// of objects skipped.
TEST(CATRM_CGMStreamReader, ASolidIsRegisteredLinkedAndOrdered)
{
    const CATTest_CGMWriter writer = CATTest_CGMWriter::Solid();
    const Result result = ReadStream(writer.Write());
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.info.version, 1718);
    EXPECT_EQ(result.info.objectCount, writer.objects.size());
    EXPECT_EQ(result.registered, writer.objects.size() - 1);
    EXPECT_EQ(result.header, writer.headerValues);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0], "CGM objects of types without a reader skipped: type 9 (1)");
}

// Readers are made in blocks of a few thousand: a stream of more objects
// than two blocks hold has every object registered and linked, with the
// links of readers on both sides of a block's end.
TEST(CATRM_CGMStreamReader, AStreamOfManyObjects)
{
    // Each object links to its predecessor, and odd ids also to object 1, so link lists of one and
    // two entries alternate. The ids checked below lie on both sides of 4096 and 8192, where a
    // link crossing between blocks would go wrong first.
    constexpr std::uint64_t count = 9000;
    CATTest_CGMWriter writer;
    writer.objects.push_back(Make(10, 1, {}, false));
    for (std::uint64_t id = 2; id <= count; ++id) {
        writer.objects.push_back(Make(13, id, id % 2 == 0 ? std::vector<std::uint64_t>{id - 1}
                                                          : std::vector<std::uint64_t>{id - 1, 1}));
    }
    CATBase_PartModel model(nullptr);
    CATRM_CGMStreamReader::Read(writer.Write(), model, ferrox::Base_ProgressStatus());
    ASSERT_EQ(model.Size(), count);
    for (std::uint64_t id : {2ull, 4095ull, 4096ull, 4097ull, 4098ull, 8192ull, 8193ull, 9000ull}) {
        // Links are compared as pointers with the model's own objects, so a link to a copy or to a
        // neighbour fails too.
        const auto& links = model.Find(id)->LinkedEntities();
        ASSERT_EQ(links.size(), id % 2 == 0 ? 1u : 2u) << id;
        EXPECT_EQ(links[0], model.Find(id - 1)) << id;
    }
}

// A link to an object that is present but unread differs from a link to an id that is nowhere in
// the stream: the first is dropped, the second is an error.
TEST(CATRM_CGMStreamReader, DuplicatesUnreadTypesAndMissingLinks)
{
    CATTest_CGMWriter writer;
    // Two objects with id 2: the first, a macro point, stays.
    writer.objects = {Make(10, 1, {}, false), Make(13, 2, {1}), Make(10, 2, {}, false), Make(9, 3, {}),
                      Make(512, 4, {2, 3, 1})};
    CATBase_PartModel model(nullptr);
    CATBase_WarningCollector quiet;
    CATRM_CGMStreamReader::Read(writer.Write(), model, ferrox::Base_ProgressStatus());
    ASSERT_NE(model.Find(2), nullptr);
    EXPECT_STREQ(model.Find(2)->ClassName(), "MacroPoint");
    EXPECT_EQ(model.Find(3), nullptr);
    // The link to the unread object is dropped.
    const auto& links = model.Find(4)->LinkedEntities();
    // Object 4 names 2, 3 and 1. Without 3 the others keep their order, and id 2 leads to the
    // object that was kept.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0]->Id(), 2u);
    EXPECT_EQ(links[1]->Id(), 1u);

    // Id 7 does not occur in the stream, and the message names both ends of the broken link.
    CATTest_CGMWriter missing;
    missing.objects = {Make(512, 1, {7})};
    EXPECT_EQ(ReadStream(missing.Write()).error, "CGM object 1 links to object 7, which the stream does not hold");
    CATTest_CGMWriter cycle;
    cycle.objects = {Make(512, 1, {2}), Make(512, 2, {1})};
    EXPECT_EQ(ReadStream(cycle.Write()).error, "Links of the CGM stream form a cycle");
}

// Cancelling is not an error. Even a status cancelled before the read starts leaves the header
// values filled in, with no object registered. Both writers use the same default header values, so
// one expectation serves both.
TEST(CATRM_CGMStreamReader, EmptyAndCancelledStreamsKeepTheHeaderValues)
{
    CATTest_CGMWriter empty;
    const Result none = ReadStream(empty.Write());
    EXPECT_EQ(none.error, "");
    EXPECT_EQ(none.registered, 0u);
    EXPECT_EQ(none.header, empty.headerValues);
    const Result cancelled = ReadStream(CATTest_CGMWriter::Solid().Write(), true);
    EXPECT_EQ(cancelled.error, "");
    EXPECT_EQ(cancelled.registered, 0u);
    EXPECT_EQ(cancelled.header, empty.headerValues);
}

// A status whose watcher cancels it at the given rise of its value (0:
// never); the reader's stages each end with one.
class CancelledAtRise
{
public:
    explicit CancelledAtRise(int rise)
    {
        // The observer holds a pointer to this object, which is why copying is deleted: a copy's
        // observer would still count and cancel in the original.
        status.SetObserver([this, rise](double) {
            // The counter is raised before the comparison, so the first rise is 1 and a rise of 0
            // never matches.
            if (++myRises == rise) {
                status.Cancel();
            }
        });
    }
    CancelledAtRise(const CancelledAtRise&) = delete;
    CancelledAtRise& operator=(const CancelledAtRise&) = delete;

    ferrox::Base_ProgressStatus status;

private:
    int myRises = 0;
};

// Cancelled after the object table (rise 1), after the first or the second
// half of the links (2, 3) or after the order (4): what was read stays, and
// nothing after the cancellation runs. A stream whose links form a cycle
// reads without error until its order is taken.
TEST(CATRM_CGMStreamReader, CancelledBetweenStages)
{
    CATTest_CGMWriter writer;
    // Objects 2, 3 and 4 have links and object 1 has none. After the first half, objects 1 and 2,
    // one linked object is expected; after the second half three.
    writer.objects = {Make(10, 1, {}, false), Make(13, 2, {1}), Make(13, 3, {1}), Make(512, 4, {2, 3})};
    CATTest_CGMWriter cycle;
    cycle.objects = {Make(13, 1, {2}), Make(13, 2, {1})};
    // The cycle is found while the order is taken, which is before rise 4. So cancelling at 4
    // comes too late to prevent the error, and cancelling at 3 still does.
    const struct
    {
        int rise;
        std::size_t linked;
        bool cycleRaises;
    } cases[] = {{1, 0, false}, {2, 1, false}, {3, 3, false}, {4, 3, true}, {0, 3, true}};
    for (const auto& c : cases) {
        CATBase_PartModel model(nullptr);
        CancelledAtRise watcher(c.rise);
        CATRM_CGMStreamReader::Read(writer.Write(), model, watcher.status);
        // Registration is complete at rise 1, so the model holds four objects wherever the read
        // was stopped.
        EXPECT_EQ(model.Size(), 4u) << c.rise;
        std::size_t linked = 0;
        for (std::uint64_t id = 1; id <= 4; ++id) {
            linked += model.Find(id)->LinkedEntities().empty() ? 0 : 1;
        }
        EXPECT_EQ(linked, c.linked) << c.rise;

        CATBase_PartModel cyclic(nullptr);
        CancelledAtRise cycleWatcher(c.rise);
        bool raised = false;
        try {
            CATRM_CGMStreamReader::Read(cycle.Write(), cyclic, cycleWatcher.status);
        } catch (const CATRM_InvalidSource&) {
            raised = true;
        }
        EXPECT_EQ(raised, c.cycleRaises) << c.rise;
    }
}

// Counts and lengths from the stream must be checked against the bytes that are there. A huge
// object count has to end in an ordinary error at a container body, and so does a body length of 1
// << 30.
TEST(CATRM_CGMStreamReader, BadCountsAndLengths)
{
    CATTest_CGMWriter manyObjects = CATTest_CGMWriter::Solid();
    manyObjects.objectCountOverride = 0xFFFFFFFF;
    CATTest_CGMWriter longBody = CATTest_CGMWriter::Solid();
    longBody.bodyLengthOverride = 1 << 30;
    const auto good = CATTest_CGMWriter::Solid().Write();
    const struct
    {
        std::vector<unsigned char> bytes;
        const char* start;
    } cases[] = {
        {manyObjects.Write(), "CGM container body at "},
        {longBody.Write(), "CGM container body at "},
        {std::vector<unsigned char>(good.begin(), good.begin() + 40), "CGM "},
        {{}, "CGM stream header at 0: truncated"},
    };
    for (const auto& c : cases) {
        const std::string error = ReadStream(c.bytes).error;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix; the offset after it is left open.
        EXPECT_EQ(error.rfind(c.start, 0), 0u) << error;
    }
    // Every prefix of a stream fails cleanly.
    // (The writer ends the stream with 16 bytes after the header values.)
    for (std::size_t length = 0; length < good.size() - 16; length += 7) {
        const Result cut = ReadStream(std::vector<unsigned char>(good.begin(), good.begin() + length));
        EXPECT_NE(cut.error, "") << length;
    }
}

// Linked ids are decoded through the context, so the decoder is created from the same flags that
// the reader looks at.
std::shared_ptr<CATRM_CGMParserContext> DecoderContext(std::uint64_t flags)
{
    auto context = std::make_shared<CATRM_CGMParserContext>();
    context->flags = flags;
    context->decoder = CATRM_CGMAtomicDecoderFactory::Create(flags);
    return context;
}

// Use this with types that have a reader, since the factory's result is dereferenced unchecked.
// The consumed count covers the link ids alone.
std::vector<std::uint64_t> Links(std::int16_t type, std::uint64_t id, std::uint64_t flags,
                                 const std::vector<unsigned char>& payload, std::size_t* consumed = nullptr)
{
    CATRM_CGMObjectHeader header;
    header.type = type;
    header.id = id;
    auto reader = CATRM_EntityReaderFactory::Create(header, CATBase_ByteReader(payload), DecoderContext(flags));
    auto ids = reader->ReadLinkedIDs();
    if (consumed != nullptr) {
        *consumed = reader->Payload().Position();
    }
    return ids;
}

// A type without a reader gives a null pointer and no exception, so callers must test the result.
// Type 0 is among them, the value that the type table returns for an unknown index.
TEST(CATRM_EntityReaderFactory, TypesWithoutAReader)
{
    for (std::int16_t type : {9, 103, 213, 245, 302, 501, 522, 526, 0, -1}) {
        CATRM_CGMObjectHeader header;
        header.type = type;
        EXPECT_EQ(CATRM_EntityReaderFactory::Create(header, CATBase_ByteReader(), DecoderContext(0)), nullptr) << type;
    }
}

TEST(CATRM_EntityReaderFactory, LinkedIds)
{
    std::size_t consumed = 0;
    // With bit 0x10 set, type 10 has no links and leaves its payload untouched. With the bit clear
    // a count comes first, so 0x81 0x87 is one link, to 7.
    EXPECT_TRUE(Links(10, 5, 0x10, {0x85}, &consumed).empty());
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(Links(10, 5, 0x00, {0x81, 0x87}, &consumed), std::vector<std::uint64_t>{7});
    EXPECT_EQ(consumed, 2u);
    // Bit 0x04 makes ids relative: the decoded number is subtracted from the object's own id. From
    // 50, 0x15 is 5 and gives 45, while 0x17 is -6 and gives 56.
    EXPECT_EQ(Links(512, 50, 0x14, {0x82, 0x15, 0x17}, &consumed), (std::vector<std::uint64_t>{45, 56}));
    EXPECT_EQ(consumed, 3u);
    EXPECT_EQ(Links(11, 9, 0x10, {0x85}, &consumed), std::vector<std::uint64_t>{5});
    EXPECT_EQ(consumed, 1u);
    // Type 511 has a fixed number of links and no count; bit 0x200 lowers that number from five to
    // four.
    EXPECT_EQ(Links(511, 9, 0x210, {0x81, 0x82, 0x83, 0x84}).size(), 4u);
    EXPECT_EQ(Links(511, 9, 0x010, {0x81, 0x82, 0x83, 0x84, 0x85}).size(), 5u);
    EXPECT_EQ(Links(11, 100, 0x14, {0x05}), std::vector<std::uint64_t>{99});
    // The byte 100 brings the id exactly to 0, which is accepted; 101 in the last relative case
    // would take it below zero and must throw.
    EXPECT_EQ(Links(11, 100, 0x14, {0x04, 100}), std::vector<std::uint64_t>{0});
    EXPECT_EQ(Links(11, 100, 0x14, {0x03}), std::vector<std::uint64_t>{101});
    EXPECT_THROW(Links(11, 100, 0x14, {0x04, 101}), CATRM_InvalidSource);
    // 0xFF is a count of 127 with nothing behind it, and the next payload promises two ids but
    // holds one.
    EXPECT_THROW(Links(512, 1, 0x10, {0xFF}), CATRM_InvalidSource);
    EXPECT_THROW(Links(512, 1, 0x10, {0x82, 0x81}), CATRM_InvalidSource);
}

// No reader is involved: these are the values of a surface before anything is stored in it.
TEST(CATRM_EntityReaderFactory, TheDefaultNURBSSurface)
{
    const CATSchema_NURBSSurface surface;
    EXPECT_EQ(surface.poles.Rows(), 0u);
    EXPECT_EQ(surface.weights.Columns(), 0u);
    EXPECT_EQ(surface.uDegree, 1);
    EXPECT_EQ(surface.vOrder, 1);
    EXPECT_EQ(surface.uScale, 1.0);
    EXPECT_FALSE(surface.uPeriod);
    EXPECT_FALSE(surface.rational);
}

} // namespace
} // namespace ferrox::internal
