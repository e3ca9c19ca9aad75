/*
 * Builds CGR records byte by byte with a test writer, reads them back and compares the resulting
 * entities with what was written. Most tests take one path: writer output goes through
 * ParseRecord, Entity casts the root to the expected class, and the test checks fields, unread
 * bytes and saved positions. Many then cut the same bytes at each shorter length and expect a
 * refusal. The polygonal tests also call the record readers directly with a context that carries
 * the vertex count, because that count sets the width of indices. The last test reads no bytes and
 * walks a hand-built entity tree with a recording visitor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "cgr/CATRM_CGRDriver.h"
#include "cgr/CATRM_CGRPolygonalRepDriverContext.h"
#include "cgr/CATRM_UVRParser.h"
#include "testsupport/CATTest_UvrWriter.h"

namespace ferrox::internal {
namespace {

using test::CATTest_UvrWriter;
using Bytes = std::vector<std::uint8_t>;
using Base = CATTest_UvrWriter::BagBase;
using Face = CATTest_UvrWriter::Face;

// What one parse leaves behind: the entity tree, the bytes not consumed and the number of saved
// positions in the context. A record can parse without error and still leave bytes over, so tests
// compare left with 0 themselves.
struct Parsed
{
    CATCGRSchema_EntityHandle root;
    std::size_t left = 0;
    std::size_t saved = 0;
};

// Each call makes a new source and a new context, so saved positions never pass from one parse to
// the next. A record that refers to a saved position must therefore contain the entity that takes
// it. Kind and version have to match those the writer used, since both change how indices and
// lengths are stored.
Parsed ParseRecord(const Bytes& bytes, int kind = 2, std::uint32_t version = 1101910)
{
    CATRM_UVRSource source(bytes.data(), bytes.size());
    CATRM_CGRDriverContext context(kind, version);
    Parsed parsed;
    CATRM_UVRParser::DoPaste(source, parsed.root, context, nullptr);
    parsed.left = source.Remaining();
    parsed.saved = context.savedEntities.size();
    return parsed;
}

// Turns a refusal into its message so that tests can compare text. Only CATRM_InvalidSource is
// caught: any other exception type leaves this function and fails the running test, so damaged
// input has to be reported with exactly that type.
std::string RecordErrorOf(const std::function<void()>& read)
{
    try {
        read();
    } catch (const CATRM_InvalidSource& error) {
        return error.what();
    }
    return "no error";
}

// Every shorter prefix of a record is refused, and nothing is read past it
// (the sanitizers watch the copies, which end where the prefix ends).
void ExpectEveryPrefixRefused(const Bytes& bytes, int kind = 2, std::uint32_t version = 1101910)
{
    // Starts with the empty prefix and stops one byte short of the whole record, which has to
    // parse. The record is parsed once for each byte of its length, so the cost grows roughly with
    // the square of the size. The fatal assertion ends this helper at the first accepted prefix,
    // but not the test that called it.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        const std::string error = RecordErrorOf([&] { ParseRecord(cut, kind, version); });
        ASSERT_NE(error, "no error") << "prefix of " << size << " of " << bytes.size() << " bytes";
    }
}

// Casts a handle to the class the test expects. A null handle and an entity of another class both
// end in the exception, so callers need no null check. The result is a reference into the parsed
// tree, which is why tests keep the Parsed in a named variable while they use it.
template <class T>
const T& Entity(const CATCGRSchema_EntityHandle& handle)
{
    const auto* entity = dynamic_cast<const T*>(handle.get());
    if (entity == nullptr) {
        throw std::runtime_error(std::string("not a ") + T::ClassName);
    }
    return *entity;
}

std::array<float, 3> Xyz(float x, float y, float z)
{
    return {x, y, z};
}

TEST(CATRM_CGRRecords, BagsAndTheirPlacements)
{
    const std::array<float, 16> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (const int t : {0, 1, 2}) {
        CATTest_UvrWriter w;
        w.BagRep({.identifier = 41}, std::nullopt, 0);
        // The transformation byte, then the values when it is 1.
        const std::size_t at = w.out.size() - 2;
        // The bag ends with its transformation byte and a one-byte child count of 0, so the
        // transformation byte is second from the end. Only the value 1 is followed by a matrix; 0
        // and 2 both read as no transformation.
        w.out[at] = static_cast<std::uint8_t>(t);
        if (t == 1) {
            Bytes values;
            CATTest_UvrWriter m;
            for (int k = 1; k <= 16; ++k) {
                m.Float(static_cast<float>(k));
            }
            // The 16 floats go between the transformation byte and the child count. Inserted one
            // byte later they would follow the count, and the reader would take the first float
            // for it.
            w.out.insert(w.out.begin() + static_cast<std::ptrdiff_t>(at) + 1, m.out.begin(), m.out.end());
        }
        const Parsed parsed = ParseRecord(w.out);
        EXPECT_EQ(parsed.left, 0u);
        const auto& bag = Entity<CATCGRSchema_BagRep>(parsed.root);
        EXPECT_TRUE(bag.children.empty());
        ASSERT_EQ(bag.transformation.has_value(), t == 1);
        if (t == 1) {
            // Value 4c + r of the stream is row r, column c.
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) {
                    // The stream runs down the columns while the entity stores rows. For r = 0 and
                    // c = 3 the entity's element 3 has to be stream value 4 * 3 + 0 + 1 = 13, and
                    // element 4 (r = 1, c = 0) has to be 2.
                    EXPECT_EQ((*bag.transformation)[4 * r + c], float(4 * c + r + 1));
                }
            }
        }
        ExpectEveryPrefixRefused(w.out);
    }
    // The writer's inverse: a placement given by rows reads back by rows.
    CATTest_UvrWriter w;
    // The three children use the three kinds of slot: a bag in place, a bag saved at position 0,
    // and a reference to position 0 that has no body after it. The last two must give the same
    // entity, which the comparison of children 1 and 2 checks.
    w.BagRep({}, rows, 3).SlotInPlace().BagRep({}, std::nullopt, 0);
    w.SlotSaved(0).BagRep({}, std::nullopt, 0).SlotReference(0);
    const Parsed parsed = ParseRecord(w.out);
    const auto& bag = Entity<CATCGRSchema_BagRep>(parsed.root);
    EXPECT_EQ(*bag.transformation, rows);
    ASSERT_EQ(bag.children.size(), 3u);
    EXPECT_EQ(bag.children[1], bag.children[2]);
    ExpectEveryPrefixRefused(w.out);

    // The subclasses read the bag's record between their own fields.
    CATTest_UvrWriter scale;
    // The transformation byte and the child count, both 0 here, stand between the base and the
    // subclass's own value. The scale 0.25 only comes out right if the bag's part has been read
    // completely first.
    scale.Byte(0xA3).EncodedInt(0).BagRepBase({}).Byte(0).EncodedInt(0).Float(0.25F);
    const Parsed scaled = ParseRecord(scale.out);
    EXPECT_EQ(Entity<CATCGRSchema_BagRepWithToleranceScale>(scaled.root).toleranceScale, 0.25F);
    CATTest_UvrWriter filter;
    filter.Byte(0x9A).EncodedInt(0).BagRepBase({}).Byte(0).EncodedInt(0).EncodedInt(9);
    CATTest_UvrWriter semantic;
    semantic.Byte(0x93).EncodedInt(0).BagRepBase({}).Byte(0).EncodedInt(0).Byte(0);
    CATTest_UvrWriter group;
    // Unlike the three records above, this one has no encoded integer between the class byte and
    // the base. Its own fields follow the empty child list: the float, then a byte of 1 and the
    // point.
    group.Byte(0xB9).BagRepBase({}).Byte(0).EncodedInt(0).Float(3.5F).Byte(1).Point(Xyz(1, 2, 3));
    const Parsed grouped = ParseRecord(group.out);
    const auto& node = Entity<CATCGRSchema_Vis3DFixedSizeNodeGroupRep>(grouped.root);
    EXPECT_EQ(node.value, 3.5F);
    EXPECT_EQ(*node.point, (CATCGRSchema_Point{1, 2, 3}));
    for (const Bytes* bytes : {&scale.out, &filter.out, &semantic.out, &group.out}) {
        // For the filter and semantic records this is the whole check: they must be consumed to
        // the last byte and refuse each shorter prefix. Their field values are not compared.
        EXPECT_EQ(ParseRecord(*bytes).left, 0u);
        ExpectEveryPrefixRefused(*bytes);
    }
}

TEST(CATRM_CGRRecords, BagBaseRecordPaths)
{
    struct Case
    {
        const char* name;
        Base base;
        std::size_t saved; // positions after the record
    };
    // The last number counts the saved positions after the whole parse, including the one taken by
    // the leading bag. In "numbered and known" that bag already holds position 0, so the total
    // stays 1. In "the extra block known" it holds position 0 and the record adds position 1,
    // which makes 2.
    const Case cases[] = {
        {"first flag false", {.identifier = 7, .more = false}, 0},
        {"not numbered", {.identifier = 7}, 0},
        {"numbered and new", {.identifier = 7, .numbered = 0}, 1},
        {"numbered and known", {.identifier = 7, .numbered = 0, .numberedKnown = true}, 1},
        {"the extra block", {.identifier = 7, .numbered = 0, .extra = 1, .extraBytes = 5}, 2},
        {"the extra block known", {.identifier = 7, .numbered = 1, .extra = 0, .extraKnown = true}, 2},
    };
    for (const auto& c : cases) {
        // A leading saved bag makes position 0 known where a case needs it.
        const bool known = c.base.numberedKnown || c.base.extraKnown;
        CATTest_UvrWriter w;
        Base base = c.base;
        base.rgba = {255, 0, 0, 128};
        if (known) {
            // The outer bag announces two children. The first is the saved bag that takes position
            // 0, the second slot is left open, and the polygonal record written next fills it.
            // This is why the representation is then found at child 1 and not at the root.
            w.BagRep({}, std::nullopt, 2).SlotSaved(0).BagRep({}, std::nullopt, 0).SlotInPlace();
        }
        // Only zeros follow the base, so the cases differ in the base record alone. If the base
        // were read one byte too long or too short, the rest would no longer end exactly at the
        // end of the bytes.
        w.Byte(0x95).EncodedInt(0).BagRepBase(base).Byte(0).Zeros(4).Byte(0).Byte(0).EncodedInt(0);
        const Parsed parsed = ParseRecord(w.out);
        EXPECT_EQ(parsed.left, 0u) << c.name;
        const auto& rep = Entity<CATCGRSchema_PolygonalRep>(
            known ? Entity<CATCGRSchema_BagRep>(parsed.root).children[1] : parsed.root);
        EXPECT_EQ(rep.base->identifier, 7u) << c.name;
        EXPECT_EQ(rep.base->attributes->attributeWord, 0xFD040400u);
        EXPECT_NEAR(rep.base->attributes->color.red, 1.0, 1e-7);
        EXPECT_NEAR(rep.base->attributes->color.alpha, 128.0 / 255, 1e-7);
        // Positions taken by a representation's own base remain after the representation has
        // ended. Those taken inside its primitive list do not, as
        // SavedInsideARepresentationIsDroppedWithIt shows.
        EXPECT_EQ(parsed.saved, c.saved) << c.name;
        ExpectEveryPrefixRefused(w.out);
    }
}

TEST(CATRM_CGRRecords, ColourWord)
{
    // Stream bytes FF 00 00 80: alpha FF, blue 00, green 00, red 80.
    CATTest_UvrWriter w;
    w.Byte(0x73).EncodedInt(0).EncodedInt(0).U32(0).Byte(0xFF).Byte(0).Byte(0).Byte(0x80);
    w.EncodedInt(0).EncodedInt(0).Zeros(24 + 3).Byte(0).Zeros(1).Marker3DGP(Xyz(1, 2, 3));
    const Parsed parsed = ParseRecord(w.out);
    EXPECT_EQ(parsed.left, 0u);
    const auto& point = Entity<CATCGRSchema_Point3DRep>(parsed.root);
    EXPECT_EQ(point.child->position, (CATCGRSchema_Point{1, 2, 3}));
    // The dropped base record's colour is not kept; read the set alone.
    CATCGRSchema_GraphicAttributeSet set;
    // Four zero bytes for the attribute word come first, then the same four colour bytes as above,
    // which makes the set eight bytes long.
    const Bytes bytes = {0, 0, 0, 0, 0xFF, 0, 0, 0x80};
    CATRM_UVRSource source(bytes.data(), bytes.size());
    CATRM_CGRDriverContext context(2, 1101910);
    CATRM_CGRRecords::Read(source, set, context);
    // The red byte 0x80 is 128, and 128 / 255 is about 0.50196. Red and alpha have different
    // values here, so a reader that took the four bytes in the opposite order would fail.
    EXPECT_NEAR(set.color.red, 0.50196, 1e-5);
    EXPECT_EQ(set.color.green, 0.0F);
    EXPECT_EQ(set.color.blue, 0.0F);
    EXPECT_EQ(set.color.alpha, 1.0F);
    // A new set starts with the word 0xFD040400, so a 0 here shows that the word was read from the
    // stream and not left at its default.
    EXPECT_EQ(set.attributeWord, 0u);
}

TEST(CATRM_CGRRecords, WirePointAndOtherRepresentations)
{
    {
        // Cylinder count a: (a / 2) + 1 cylinders, the first with its rim.
        for (const int a : {0, 3}) {
            CATTest_UvrWriter w;
            w.Cylinder3DRep({.identifier = 5}, a, Xyz(0, 0, 20), {Xyz(10, 0, 0), Xyz(0, 10, 0), Xyz(-10, 0, 0)});
            const Parsed parsed = ParseRecord(w.out);
            EXPECT_EQ(parsed.left, 0u);
            const auto& cylinder = Entity<CATCGRSchema_Cylinder3DRep>(parsed.root);
            EXPECT_EQ(cylinder.identifier, 5u);
            // The division drops the remainder: 0 / 2 + 1 gives 1 cylinder and 3 / 2 + 1 gives 2.
            ASSERT_EQ(cylinder.cylinders.size(), a == 0 ? 1u : 2u);
            EXPECT_EQ(cylinder.cylinders[0]->vector, (std::array<double, 3>{0, 0, 20}));
            ASSERT_EQ(cylinder.cylinders[0]->points.size(), 3u);
            EXPECT_EQ(cylinder.cylinders[0]->points[1], (CATCGRSchema_Point{0, 10, 0}));
            // The expected normal has the direction of the vector (0, 0, 20) at length 1.
            EXPECT_EQ(cylinder.cylinders[0]->secondNormal, (std::array<double, 3>{0, 0, 1}));
            ExpectEveryPrefixRefused(w.out);
        }
    }
    {
        CATTest_UvrWriter w;
        w.MonoWireRep({}, {{Xyz(0, 0, 0), Xyz(1, 0, 0)}, {Xyz(2, 2, 2)}}, {Xyz(5, 5, 5)});
        const Parsed wired = ParseRecord(w.out);
        const auto& wire = Entity<CATCGRSchema_MonoWireRep>(wired.root);
        ASSERT_EQ(wire.lines.size(), 2u);
        EXPECT_EQ(wire.lines[0]->vertices.size(), 2u);
        EXPECT_EQ(wire.lines[1]->vertices[0], (CATCGRSchema_Point{2, 2, 2}));
        ASSERT_EQ(wire.markers.size(), 1u);
        EXPECT_EQ(wire.markers[0]->position, (CATCGRSchema_Point{5, 5, 5}));
        ExpectEveryPrefixRefused(w.out);
        // A wire without lines and markers is still a complete record and has to be consumed to
        // its end.
        CATTest_UvrWriter none;
        none.MonoWireRep({}, {}, {});
        EXPECT_EQ(ParseRecord(none.out).left, 0u);
    }
    {
        // Fixed arrows: u = 0 ends after u; u = 5 is followed by v = 7 and 7 bytes.
        for (const std::uint8_t code : {0x55, 0x77}) {
            CATTest_UvrWriter zero, five;
            // The last encoded integer on this line is u. The two records differ in their tail, so
            // the reader has to decide from u whether to go on: with u = 0 any further read would
            // run past the end, and with u = 5 stopping early would leave eight bytes over.
            zero.Byte(code).GraphicPrimitive(0).Zeros(24).EncodedInt(1).EncodedInt(2).EncodedInt(0);
            five.Byte(code).GraphicPrimitive(3).Zeros(24).EncodedInt(1).EncodedInt(2).EncodedInt(5);
            five.EncodedInt(7).Zeros(7);
            for (const Bytes* bytes : {&zero.out, &five.out}) {
                const Parsed parsed = ParseRecord(*bytes);
                EXPECT_EQ(parsed.left, 0u);
                EXPECT_EQ(parsed.root != nullptr, true);
                ExpectEveryPrefixRefused(*bytes);
            }
        }
    }
    {
        // Custom children with their attribute sets, inside an axis system.
        CATTest_UvrWriter w;
        // The 2 at the end of this line is the number of custom children. Each child is followed
        // directly by its own attribute set, so attributeSets[i] belongs to children[i]; the words
        // 0x10 and 0x11 and the two colours tell the sets apart.
        w.Byte(0xA1).EncodedInt(0).EncodedInt(0).BagRepBase({}).EncodedInt(2);
        w.Byte(0x05).EncodedInt(0).EncodedInt(0).Point(Xyz(1, 1, 1)).AttributeSet(0x10, {0, 255, 0, 255});
        // For a line the first integer is its number of vertices, here 2, and two points follow
        // it.
        w.Byte(0x03).EncodedInt(2).EncodedInt(0).Point(Xyz(0, 0, 0)).Point(Xyz(0, 0, 1));
        w.AttributeSet(0x11, {0, 0, 255, 255});
        w.EncodedInt(0).EncodedInt(0);
        const Parsed parsed = ParseRecord(w.out);
        EXPECT_EQ(parsed.left, 0u);
        const auto& custom = *Entity<CATCGRSchema_Axis3DSystemRep>(parsed.root).child;
        ASSERT_EQ(custom.children.size(), 2u);
        EXPECT_EQ(Entity<CATCGRSchema_Marker3D>(custom.children[0]).position, (CATCGRSchema_Point{1, 1, 1}));
        EXPECT_EQ(Entity<CATCGRSchema_Line3D>(custom.children[1]).vertices.size(), 2u);
        EXPECT_EQ(custom.attributeSets[1]->attributeWord, 0x11u);
        EXPECT_EQ(custom.attributeSets[0]->color.green, 1.0F);
        ExpectEveryPrefixRefused(w.out);
    }
    {
        CATTest_UvrWriter twoD, plane, line;
        twoD.Byte(0x89).BagRepBase({}).Zeros(1).EncodedInt(0).EncodedInt(0).Zeros(12).EncodedInt(0).EncodedInt(0).EncodedInt(0);
        plane.Byte(0x56).GraphicPrimitive(0).Zeros(41);
        line.Byte(0x68).EncodedInt(0).BagRepBase({}).Line3DGP({Xyz(1, 2, 3)});
        for (const Bytes* bytes : {&twoD.out, &plane.out, &line.out}) {
            EXPECT_EQ(ParseRecord(*bytes).left, 0u);
            ExpectEveryPrefixRefused(*bytes);
        }
        const Parsed lined = ParseRecord(line.out);
        EXPECT_EQ(Entity<CATCGRSchema_Line3DRep>(lined.root).child->vertices.size(), 1u);
    }
}

TEST(CATRM_CGRRecords, CountsAreBounded)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::string error;
    };
    // The count is written without any children behind it. The cast turns 0xFFFFFFFF into -1,
    // while 0x7FFFFFFF stays the largest positive value.
    const auto bag = [](std::uint32_t count) {
        CATTest_UvrWriter w;
        w.BagRep({}, std::nullopt, static_cast<std::int32_t>(count));
        return w.out;
    };
    // The sign has to be tested on the stored number, not on the derived one: -1 / 2 + 1 is 1 in
    // integer arithmetic and would pass as a single cylinder. For 2^31 - 1 the derived count is
    // 2^30, far more than 64 bytes can hold.
    const auto cylinder = [](std::uint32_t a) {
        CATTest_UvrWriter w;
        w.Byte(0x65).EncodedInt(0).BagRepBase({}).EncodedInt(a).Zeros(64);
        return w.out;
    };
    // Without positions an index takes no bytes, so n times the width is 0 and would fit any
    // payload. The number of indices therefore needs a bound of its own, or a few bytes could ask
    // for two thousand million entries.
    const auto face = [](std::uint32_t n) {
        CATTest_UvrWriter w;
        w.Byte(0x01).Byte(0).EncodedInt(n).Zeros(16);
        return w.out;
    };
    CATTest_UvrWriter wire;
    wire.Byte(0x78).EncodedInt(0).BagRepBase({}).Zeros(12).EncodedInt(100000);
    CATTest_UvrWriter line;
    // Five vertices of 12 bytes need 60 bytes and only 59 follow, so this case is refused by a
    // single byte.
    line.Byte(0x03).EncodedInt(5).EncodedInt(0).Zeros(59);
    const Case cases[] = {
        {"bag -1", bag(0xFFFFFFFFu), "CGR bag children: negative count"},
        {"bag 2^31 - 1", bag(0x7FFFFFFFu), "CGR bag children: count exceeds the payload"},
        {"cylinder -1", cylinder(0xFFFFFFFFu), "CGR cylinder count: negative count"},
        {"cylinder 2^31 - 1", cylinder(0x7FFFFFFFu), "CGR cylinder count: count exceeds the payload"},
        {"face -1", face(0xFFFFFFFFu), "CGR face indices: negative count"},
        {"face 2^31 - 1 at vertex count 0", face(0x7FFFFFFFu), "CGR face indices: count exceeds the payload"},
        {"wire lines", wire.out, "CGR wire lines: count exceeds the payload"},
        {"line vertices", line.out, "CGR line vertices: count exceeds the payload"},
    };
    // Messages are compared in full, so a change to their wording in the reader has to be made
    // here too. The -1 cases must name the sign and not the size, which needs the sign test to
    // come first.
    for (const auto& c : cases) {
        EXPECT_EQ(RecordErrorOf([&] { ParseRecord(c.bytes); }), c.error) << c.name;
    }
}

// A polygonal representation of `count` positions with one face in an
// extended set, written and read in the given kind and version.
struct PolygonalCase
{
    int kind;
    std::uint32_t version;
    std::uint32_t count;
};

// Builds a record whose parts depend only on the count and the two faces given, so two calls that
// differ in the face alone differ only in the face's bytes. The level's face is separate from the
// main one, and an empty face is allowed for either.
Bytes Polygonal(const PolygonalCase& c, const Face& face, CATTest_UvrWriter::Face level = {})
{
    std::vector<std::array<float, 3>> points(c.count);
    std::vector<int> codes(c.count, 1);
    std::vector<std::array<float, 3>> normals;
    for (std::uint32_t i = 0; i < c.count; ++i) {
        points[i] = {static_cast<float>(i), 0, 0};
        // The first point gets code 0, odd ones 3 and even ones 2. Code 2 goes with a point that
        // differs from the one before only in z, code 3 with one that differs in y and z. The
        // points run (0, 0, 0), (0, 1, -1), (0, 1, 2), (0, 3, -3), so x stays 0 from start to end.
        codes[i] = i == 0 ? 0 : 2 + (i % 2);
        if (codes[i] == 2) {
            points[i] = points[i - 1];
            points[i][2] = static_cast<float>(i);
        } else if (codes[i] == 3) {
            points[i] = points[i - 1];
            points[i][1] = static_cast<float>(i);
            // Multiplying by the double -1.0 converts i first. Negating the unsigned i itself
            // would wrap around to a huge positive number.
            points[i][2] = static_cast<float>(-1.0 * i);
        }
    }
    CATTest_UvrWriter w;
    // Kind and version have to be set before anything is written, because the writer picks the
    // widths of indices and lengths from them.
    w.streamKind = c.kind;
    w.version = c.version;
    w.PolygonalRepBegin({.identifier = 3}, points, codes, normals, 1);
    w.Level(level, c.count, 0.5F, {0, 0, 255, 255});
    // The byte 2 announces the two primitive sets that follow, the extended face set and the edge
    // set. It has to change when a set is added or removed.
    w.Byte(2).ExtendedFaceSet({face}, {{255, 0, 0, 255}}, c.count);
    // The count is unsigned, so 0 - 1 would wrap around. With no positions the edge runs from 0 to
    // 0.
    w.SimpleEdgeSet({{0, c.count > 0 ? c.count - 1 : 0}}, c.count);
    w.PolygonalRepEnd();
    return w.out;
}

TEST(CATRM_CGRPolygonalRecords, IndexAndLengthRules)
{
    // The counts lie on both sides of the step from one-byte to two-byte indices, in both kinds
    // and versions. The count 0 tests indices of no width at all, and 70000 needs 17 bits for an
    // index, more than two bytes hold.
    const PolygonalCase cases[] = {
        {2, 1101910, 0},   {2, 1101910, 255}, {2, 1101910, 256}, {2, 1101909, 255}, {2, 1101909, 256},
        {3, 1101910, 255}, {3, 1101910, 256}, {3, 1101909, 0},   {2, 1101909, 0},   {3, 1101910, 70000},
    };
    for (const auto& c : cases) {
        const std::int32_t last = c.count == 0 ? 0 : static_cast<std::int32_t>(c.count - 1);
        const std::int32_t mid = static_cast<std::int32_t>(c.count / 2);
        Face face;
        face.triangles = {0, last, mid};
        // The last index appears in the triangle, the strip and the fan, so an index cut to too
        // few bits shows up in each group. The empty second strip has a length in the stream but
        // no indices.
        face.strips = {{last, mid, 0, last}, {}};
        face.fans = {{mid, 0, last}};
        Face level;
        level.triangles = {last, last, 0};
        const Bytes bytes = Polygonal(c, face, level);
        const Parsed parsed = ParseRecord(bytes, c.kind, c.version);
        const std::string name = std::to_string(c.kind) + "/" + std::to_string(c.version) + "/" +
                                 std::to_string(c.count);
        EXPECT_EQ(parsed.left, 0u) << name;
        const auto& rep = Entity<CATCGRSchema_PolygonalRep>(parsed.root);
        ASSERT_TRUE(rep.vertexBuffer) << name;
        EXPECT_EQ(rep.vertexBuffer->positions.size(), c.count) << name;
        ASSERT_EQ(rep.primitiveSets.size(), 2u);
        const auto& set = Entity<CATCGRSchema_ExtendedPrimitiveSet>(rep.primitiveSets[0]);
        const auto& read = Entity<CATCGRSchema_Face>(set.primitives[0]);
        EXPECT_EQ(read.triangles, (std::vector<CATCGRSchema_IndexList>{{0, last, mid}})) << name;
        // The strip of length 0 adds no group. Without positions, lengths
        // of zero width read as 0 (no groups); encoded ones are still read.
        const bool lengths = c.count > 0 || (c.kind == 2 && c.version > 1101909);
        using Lists = std::vector<CATCGRSchema_IndexList>;
        // Of the three cases without positions only kind 2 at version 1101910 stores lengths as
        // encoded integers. There last and mid are both 0, so its strip reads as {0, 0, 0, 0}; the
        // other two read no strips and no fans.
        const Lists strips = lengths ? Lists{{last, mid, 0, last}} : Lists();
        const Lists fans = lengths ? Lists{{mid, 0, last}} : Lists();
        EXPECT_EQ(read.strips, strips) << name;
        EXPECT_EQ(read.fans, fans) << name;
        EXPECT_EQ(set.attributeSets[0]->color.red, 1.0F);
        const auto& edges = Entity<CATCGRSchema_SimplePrimitiveSet>(rep.primitiveSets[1]);
        EXPECT_EQ(Entity<CATCGRSchema_Edge3D>(edges.primitives[0]).vertexIndices,
                  (std::vector<std::uint32_t>{0, static_cast<std::uint32_t>(last)}));
        ASSERT_EQ(rep.levelsOfDetail.size(), 1u);
        EXPECT_EQ(rep.levelsOfDetail[0]->levelValue, 0.5);
        const auto& levelFace = Entity<CATCGRSchema_Face>(rep.levelsOfDetail[0]->faceSets[0]->primitives[0]);
        // The level's face has no vertex count of its own here and uses the indices of the
        // representation, up to the same last position.
        EXPECT_EQ(levelFace.triangles, (std::vector<CATCGRSchema_IndexList>{{last, last, 0}}));
        EXPECT_EQ(levelFace.surfaceAttributes->color->blue, 1.0F);
        EXPECT_EQ(levelFace.surfaceAttributes->color->red, 0.0F);
        // The prefix check parses the record once per byte, which would take far too long with
        // 70000 positions. The limit keeps it for the counts 0, 255 and 256.
        if (c.count < 300) {
            ExpectEveryPrefixRefused(bytes, c.kind, c.version);
        }
    }
    // Widths: 255 positions make one-byte indices in kind 2, 256 two bytes.
    const Face one{.triangles = {1, 2, 3}};
    // Positions, levels and edges are the same in both records, so the difference is what the
    // triangle adds to an empty face. Its three indices take 3 bytes at 255 positions and 6 at
    // 256, which gives the difference of 3 expected below.
    const auto indexBytes = [&](std::uint32_t count) {
        return Polygonal({2, 1101910, count}, one).size() - Polygonal({2, 1101910, count}, Face{}).size();
    };
    EXPECT_EQ(indexBytes(256) - indexBytes(255), 3u);
}

// A face of one triangle and one strip of 4 as stored in stream kind 2:
// indices of one byte up to 255 positions and two big-endian bytes from
// 256 on; lengths encoded integers from version 1101910 on, of the indices'
// width before.
TEST(CATRM_CGRPolygonalRecords, IndexAndLengthWidthsAtTheByteBoundary)
{
    // The bytes are the flags 0x03, one triangle, one strip, 7 indices (3 + 4), the strip's length
    // 4 and then the indices. At 255 positions both versions give the same bytes, because a length
    // of 4 takes one byte either way. At 256 the older version writes it as 0, 4 and the newer
    // still as 4.
    const struct
    {
        std::uint32_t version;
        std::uint32_t count;
        Bytes bytes;
        std::int32_t top; // the highest index
    } cases[] = {
        {1101910, 255, {0x03, 1, 1, 7, 4, 0, 1, 0xFE, 0xFE, 2, 3, 4}, 254},
        {1101909, 255, {0x03, 1, 1, 7, 4, 0, 1, 0xFE, 0xFE, 2, 3, 4}, 254},
        {1101910, 256, {0x03, 1, 1, 7, 4, 0, 0, 0, 1, 0, 0xFF, 0, 0xFF, 0, 2, 0, 3, 0, 4}, 255},
        {1101909, 256, {0x03, 1, 1, 7, 0, 4, 0, 0, 0, 1, 0, 0xFF, 0, 0xFF, 0, 2, 0, 3, 0, 4}, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.count));
        CATRM_UVRSource source(c.bytes.data(), c.bytes.size());
        CATRM_CGRDriverContext outer(2, c.version);
        // The inner context adds the vertex count to the outer one. A face read on its own needs
        // it, because the index width is not stored in the face's bytes.
        CATRM_CGRPolygonalRepDriverContext context(outer, c.count);
        CATCGRSchema_Face face;
        CATRM_CGRRecords::Read(source, face, context);
        EXPECT_EQ(source.Remaining(), 0u);
        EXPECT_EQ(face.triangles, (std::vector<CATCGRSchema_IndexList>{{0, 1, c.top}}));
        EXPECT_EQ(face.strips, (std::vector<CATCGRSchema_IndexList>{{c.top, 2, 3, 4}}));
        // The writer writes the same bytes.
        CATTest_UvrWriter w;
        w.version = c.version;
        w.FaceRecord({.triangles = {0, 1, c.top}, .strips = {{c.top, 2, 3, 4}}}, c.count);
        EXPECT_EQ(w.out, c.bytes);
    }
}

TEST(CATRM_CGRPolygonalRecords, FacesAndLevels)
{
    // Reads a bare face for a given vertex count and checks that nothing is left over. With 10
    // positions each index is one byte, so the byte lists can be read off directly.
    const auto readFace = [](const Bytes& bytes, std::uint32_t vertexCount) {
        CATRM_UVRSource source(bytes.data(), bytes.size());
        CATRM_CGRDriverContext outer(2, 1101910);
        CATRM_CGRPolygonalRepDriverContext context(outer, vertexCount);
        CATCGRSchema_Face face;
        CATRM_CGRRecords::Read(source, face, context);
        EXPECT_EQ(source.Remaining(), 0u);
        return face;
    };
    {
        // Flags 0x01, t = 2, n = 6: two triangles.
        const Bytes bytes = {0x01, 2, 6, 0, 1, 2, 3, 4, 5};
        const auto face = readFace(bytes, 10);
        EXPECT_EQ(face.triangles, (std::vector<CATCGRSchema_IndexList>{{0, 1, 2}, {3, 4, 5}}));
        EXPECT_TRUE(face.strips.empty() && face.fans.empty());
    }
    {
        // Flags 0x03, t = 1, s = 1, a strip of 4, n = 7.
        const Bytes bytes = {0x03, 1, 1, 7, 4, 0, 1, 2, 3, 4, 5, 6};
        // The indices form one list that is dealt out in order: triangles take the first 3 * 1,
        // then the strip takes its 4. The total of 7 has to cover both.
        const auto face = readFace(bytes, 10);
        EXPECT_EQ(face.triangles, (std::vector<CATCGRSchema_IndexList>{{0, 1, 2}}));
        EXPECT_EQ(face.strips, (std::vector<CATCGRSchema_IndexList>{{3, 4, 5, 6}}));
    }
    {
        // Groups that need 9 indices of the 6 read: the face stays empty, the
        // cursor after the six, one warning per representation.
        CATBase_WarningCollector warnings;
        // Three triangles need 3 * 3 = 9 indices and n is 6. This is no refusal like a count
        // beyond the payload: the six indices are consumed, so the records behind the face can
        // still be read.
        const Bytes bytes = {0x01, 3, 6, 0, 1, 2, 3, 4, 5};
        const auto face = readFace(bytes, 10);
        EXPECT_TRUE(face.triangles.empty());
        EXPECT_EQ(warnings.Warnings(), std::vector<std::string>{"CGR face with 6 indices needs 9; it is left empty"});
    }
    {
        // A level with f != 1 reads its own vertex count in bits of the
        // representation's width; the face's indices take that width.
        CATTest_UvrWriter w;
        w.BitField(3, 4); // 10 positions: 4 bits; the level's count 3
        // One triangle with three indices, each written in one byte as for 10 positions. The
        // triangle is written backwards as 2, 1, 0, so the order of the indices is checked as
        // well.
        w.Byte(0x01).EncodedInt(1).EncodedInt(3).PackedBytes(2, 1).PackedBytes(1, 1).PackedBytes(0, 1);
        w.Float(0.25F).AttributeSet(0, {255, 255, 0, 255});
        Bytes bytes = {0}; // f = 0
        bytes.insert(bytes.end(), w.out.begin(), w.out.end());
        CATRM_UVRSource source(bytes.data(), bytes.size());
        CATRM_CGRDriverContext outer(2, 1101910);
        CATRM_CGRPolygonalRepDriverContext context(outer, 10);
        CATCGRSchema_PolygonalLOD level;
        CATRM_CGRRecords::Read(source, level, context);
        EXPECT_EQ(source.Remaining(), 0u);
        EXPECT_EQ(level.levelValue, 0.25);
        const auto& face = Entity<CATCGRSchema_Face>(level.faceSets[0]->primitives[0]);
        EXPECT_EQ(face.triangles, (std::vector<CATCGRSchema_IndexList>{{2, 1, 0}}));
        EXPECT_EQ(face.surfaceAttributes->color->green, 1.0F);
    }
}

TEST(CATRM_CGRPolygonalRecords, VertexBufferFlagsAndBitReservoir)
{
    const std::vector<std::array<float, 3>> points = {Xyz(1, 2, 3), Xyz(4, 5, 6), Xyz(7, 8, 9)};
    const std::vector<std::array<float, 3>> normals = {Xyz(0, 0, 1), Xyz(1, 0, 0), Xyz(0, -1, 0)};
    for (const int kind : {2, 3}) {
        // The raw buffer: 36 bytes of positions; the three flags' blocks.
        CATTest_UvrWriter w;
        w.streamKind = kind;
        w.EncodedInt(3).EncodedInt(3).Byte(1).Byte(1).Byte(1).Byte(2).Zeros(4 * 2 * 3);
        // The last flag before the positions is a single bit in kind 3 and a whole byte in kind 2.
        // The other fields of the buffer are written alike in both kinds.
        if (kind == 3) {
            w.BitField(1, 1);
        } else {
            w.Byte(1);
        }
        const std::size_t before = w.out.size();
        for (const auto& p : points) {
            w.Point(p);
        }
        // Three positions of three 4-byte floats make 36 bytes, so they are stored raw, without
        // codes per point.
        EXPECT_EQ(w.out.size() - before, 36u);
        w.Normals(normals).Zeros(8 * 3).Zeros(72);
        CATRM_UVRSource source(w.out.data(), w.out.size());
        CATRM_CGRDriverContext context(kind, 1101910);
        CATCGRSchema_VertexBuffer buffer;
        CATRM_CGRRecords::Read(source, buffer, context);
        EXPECT_EQ(source.Remaining(), 0u) << kind;
        ASSERT_EQ(buffer.positions.size(), 3u);
        EXPECT_EQ(buffer.positions[2], (CATCGRSchema_Point{7, 8, 9}));
        EXPECT_EQ(buffer.normals[1], (CATCGRSchema_Normal{1, 0, 0}));
    }
    // Kind 3: the bits left in a word carry over to the next record; two
    // representations of 5 positions, every index 3 bits.
    const PolygonalCase c{3, 1101910, 5};
    const Face face{.triangles = {4, 3, 2}, .strips = {{0, 1, 2, 3, 4}}};
    CATTest_UvrWriter w;
    w.streamKind = 3;
    w.BagRep({}, std::nullopt, 2);
    for (int i = 0; i < 2; ++i) {
        const Bytes rep = Polygonal(c, face);
        w.SlotInPlace();
        // The representations are written by one writer so that their bit
        // words continue each other.
        std::vector<std::array<float, 3>> points5(5, Xyz(1, 1, 1));
        std::vector<int> codes(5, 1);
        // Code 0 goes with the first point and code 1 with the four that repeat it.
        codes[0] = 0;
        w.PolygonalRepBegin({}, points5, codes, {}, 0).Byte(1).ExtendedFaceSet({face}, {{1, 2, 3, 4}}, 5);
        w.PolygonalRepEnd();
        (void)rep;
    }
    const Parsed parsed = ParseRecord(w.out, 3);
    EXPECT_EQ(parsed.left, 0u);
    // Both children must hold the same face. The second one carries the real check: if the bits
    // left from the first representation were dropped or read twice, its indices would be shifted.
    for (const auto& child : Entity<CATCGRSchema_BagRep>(parsed.root).children) {
        const auto& rep = Entity<CATCGRSchema_PolygonalRep>(child);
        const auto& read = Entity<CATCGRSchema_Face>(Entity<CATCGRSchema_ExtendedPrimitiveSet>(rep.primitiveSets[0]).primitives[0]);
        EXPECT_EQ(read.triangles, (std::vector<CATCGRSchema_IndexList>{{4, 3, 2}}));
        EXPECT_EQ(read.strips, (std::vector<CATCGRSchema_IndexList>{{0, 1, 2, 3, 4}}));
    }
}

TEST(CATRM_CGRPolygonalRecords, SavedInsideARepresentationIsDroppedWithIt)
{
    // A bag inside the representation's primitive list saves position 0;
    // after the representation, position 0 is new again.
    CATTest_UvrWriter w;
    w.BagRep({}, std::nullopt, 2).SlotInPlace();
    w.PolygonalRepBegin({}, {}, {}, {}, 0).Byte(1).Byte(1).EncodedInt(0).EncodedInt(1);
    w.BagRep({.numbered = 0}, std::nullopt, 0).AttributeSet(0, {0, 0, 0, 255}).PolygonalRepEnd();
    // This slot uses position 0 a second time and gives the bag's body with it. If the position
    // were still known from the representation, the slot would stand for the earlier bag and the
    // body would be left unread.
    w.SlotSaved(0).BagRep({}, std::nullopt, 0);
    const Parsed parsed = ParseRecord(w.out);
    EXPECT_EQ(parsed.left, 0u);
    // The one position left is that of the second child; the bag inside the representation no
    // longer counts.
    EXPECT_EQ(parsed.saved, 1u);
    const auto& bag = Entity<CATCGRSchema_BagRep>(parsed.root);
    EXPECT_TRUE(dynamic_cast<const CATCGRSchema_BagRep*>(bag.children[1].get()));
}

// Records the class names of a walk.
class Recorder : public CATBase_CGRVoidEntityVisitor<true>
{
public:
    // Entries are in the order of the calls. A class without an override below leaves no entry, so
    // a test that expects one needs the override first.
    std::vector<std::string> names;
    // The answer given when a representation is entered; false tells the walk to skip its
    // children.
    bool enterPolygonal = true;
    bool VisitEnter(const CATCGRSchema_PolygonalRep&) override
    {
        names.push_back("PolygonalRep");
        return enterPolygonal;
    }
    // The only leave call that is recorded. It marks where a representation ends in the flat list
    // of names.
    void VisitLeave(const CATCGRSchema_PolygonalRep&) override { names.push_back("/PolygonalRep"); }
    bool VisitEnter(const CATCGRSchema_BagRep&) override
    {
        names.push_back("BagRep");
        return true;
    }
    bool VisitEnter(const CATCGRSchema_Face&) override
    {
        names.push_back("Face");
        return true;
    }
    bool VisitEnter(const CATCGRSchema_VertexBuffer&) override
    {
        names.push_back("VertexBuffer");
        return true;
    }
    bool VisitEnter(const CATCGRSchema_RGBAColor&) override
    {
        names.push_back("RGBAColor");
        return true;
    }
    bool VisitEnter(const CATCGRSchema_GraphicAttributeSet&) override
    {
        names.push_back("GraphicAttributeSet");
        return true;
    }
    bool VisitEnter(const CATCGRSchema_Faces&) override
    {
        names.push_back("Faces");
        return true;
    }
    bool VisitEnter(const CATCGRSchema_ExtendedPrimitiveSet&) override
    {
        names.push_back("ExtendedPrimitiveSet");
        return true;
    }
    bool VisitEnter(const CATCGRSchema_PolygonalLOD&) override
    {
        names.push_back("PolygonalLOD");
        return true;
    }
    bool VisitEnter(const CATCGRSchema_SurfaceAttributes&) override
    {
        names.push_back("SurfaceAttributes");
        return true;
    }
};

TEST(CATCGRSchema, DefaultsAndVisits)
{
    const CATCGRSchema_GraphicAttributeSet set;
    EXPECT_EQ(set.attributeWord, 0xFD040400u);
    // Four components of 1 add up to 4, an opaque white.
    EXPECT_EQ(set.color.red + set.color.green + set.color.blue + set.color.alpha, 4.0F);
    EXPECT_EQ(CATCGRSchema_PolygonalLOD().levelValue, 1.0);
    EXPECT_EQ(CATCGRSchema_BagRepWithToleranceScale().toleranceScale, 0.0F);
    EXPECT_FALSE(CATCGRSchema_BagRep().transformation);

    // A bag holding one representation twice and a null child; the
    // representation's children in their order, not its base.
    boost::intrusive_ptr<CATCGRSchema_PolygonalRep> rep(new CATCGRSchema_PolygonalRep());
    rep->base = new CATCGRSchema_BagRepBase();
    rep->vertexBuffer = new CATCGRSchema_VertexBuffer();
    boost::intrusive_ptr<CATCGRSchema_ExtendedPrimitiveSet> extended(new CATCGRSchema_ExtendedPrimitiveSet());
    boost::intrusive_ptr<CATCGRSchema_Face> face(new CATCGRSchema_Face());
    face->surfaceAttributes = new CATCGRSchema_SurfaceAttributes();
    face->surfaceAttributes->color = new CATCGRSchema_RGBAColor();
    // A null entry may stand beside real ones in the lists of primitives, primitive sets and
    // children. The walk has to pass over it without a call.
    extended->primitives = {face, nullptr};
    extended->attributeSets = {new CATCGRSchema_GraphicAttributeSet()};
    rep->primitiveSets = {nullptr, extended};
    boost::intrusive_ptr<CATCGRSchema_PolygonalLOD> level(new CATCGRSchema_PolygonalLOD());
    level->faceSets = {new CATCGRSchema_Faces()};
    rep->levelsOfDetail = {level};
    CATCGRSchema_BagRep bag;
    // The same representation is listed twice, and the walk keeps no memory of what it has
    // visited, so all its entries are expected twice. A visitor that must handle shared entities
    // once has to track them itself.
    bag.children = {rep, nullptr, rep};
    Recorder recorder;
    bag.Accept(recorder);
    // Vertex buffer first, then the primitive sets, then the levels. Within a set the primitives
    // come before the attribute sets, and a face is followed at once by its surface attributes and
    // their colour.
    const std::vector<std::string> once = {"PolygonalRep", "VertexBuffer", "ExtendedPrimitiveSet", "Face",
                                           "SurfaceAttributes", "RGBAColor", "GraphicAttributeSet",
                                           "PolygonalLOD", "Faces", "/PolygonalRep"};
    std::vector<std::string> expected = {"BagRep"};
    expected.insert(expected.end(), once.begin(), once.end());
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(recorder.names, expected);

    Recorder closed;
    closed.enterPolygonal = false;
    rep->Accept(closed);
    // Refusing entry skips the children but not the leave call, so a visitor that pushes state on
    // entry can pop it on leave whatever it returned.
    EXPECT_EQ(closed.names, (std::vector<std::string>{"PolygonalRep", "/PolygonalRep"}));
}

} // namespace
} // namespace ferrox::internal
