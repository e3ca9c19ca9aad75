/*
 * Runs CATRM_UVRParser over payloads whose records nest, are shared by position or fail, and
 * checks the driver table and the context behind it. TestTable gathers small drivers under
 * one-byte codes and a ScopedOverride puts them in force; the parser then picks a driver by the
 * code it reads and lets it fill the entity. Drivers call back into ReadSharedEntity for nested
 * slots, so source and context travel through the whole recursion. The later tests look at the
 * process table, the saved entities and primitive sets directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/CATRM_InvalidSource.h"
#include "cgr/CATRM_CGRDriver.h"
#include "cgr/CATRM_UVRDecoder.h"
#include "cgr/CATRM_UVRParser.h"
#include "cgr/CATRM_UVRParserHelper.h"
#include "testsupport/CATTest_UvrWriter.h"

namespace ferrox::internal {
namespace {

using test::CATTest_UvrWriter;
using EntityRef = CATCGRSchema_EntityHandle;

// The test records: a bag (a count, then that many shared slots), a leaf
// (one encoded integer), a vertex record (a count, its positions and
// normals), a level (one shared slot read with a context of its own) and a
// reserved block (a position; when it is new, one byte follows).
struct TestBag : CATCGRSchema_Entity
{
    void Accept(CATBase_CGREntityVisitor&) const override {}
    // A slot without an entity stays in the list as a null handle, so an index here is also the
    // slot's index in the payload.
    std::vector<EntityRef> children;
};
struct TestLeaf : CATCGRSchema_Entity
{
    void Accept(CATBase_CGREntityVisitor&) const override {}
    std::uint32_t value = 0;
};
struct TestVertices : CATCGRSchema_Entity
{
    void Accept(CATBase_CGREntityVisitor&) const override {}
    CATRM_UVRPoints points, normals;
};

// Adapts a callable to the driver interface, so a record kind needs only its reading function. The
// cast in Paste is unchecked and relies on the entity being a T, as one made by this driver's
// CreateEntity is.
template <class T, class Read>
class TestDriver : public CATRM_CGRBaseDriver
{
public:
    explicit TestDriver(Read read) : myRead(read) {}
    void Paste(CATRM_UVRSource& source, CATCGRSchema_Entity& entity, CATRM_CGRDriverContext& context) const override
    {
        myRead(source, static_cast<T&>(entity), context);
    }
    EntityRef CreateEntity() const override { return EntityRef(new T()); }

private:
    Read myRead;
};
// Lets the caller name T while Read is deduced, which the class template does not allow when only
// one argument is given.
template <class T, class Read>
TestDriver<T, Read> MakeDriver(Read read)
{
    return TestDriver<T, Read>(read);
}

constexpr std::uint8_t Bag = 0x62, Leaf = 0x10, Vertices = 0x20, Level = 0x30, Reserved = 0x40;

// Owns the drivers and the table of raw pointers to them, so the table of a copy would still point
// into the original. The tests declare it before the ScopedOverride, so that it is destroyed after
// it.
struct TestTable
{
    TestTable()
    {
        // Codes not set below stay without a driver, which slot 8 of the shared entities test
        // relies on.
        table.fill(nullptr);
        table[Bag] = &bag;
        table[Leaf] = &leaf;
        table[Vertices] = &vertices;
        table[Level] = &level;
        table[Reserved] = &reserved;
    }
    static void ReadBag(CATRM_UVRSource& s, CATCGRSchema_Entity& e, CATRM_CGRDriverContext& c)
    {
        auto& b = static_cast<TestBag&>(e);
        const std::uint32_t count = CATRM_UVRDecoder(s).DecodeUInt();
        for (std::uint32_t i = 0; i < count; ++i) {
            // The slot is added first, so the entity is read straight into its place. The count
            // reserves no memory; one that is too large ends in the source's truncation error.
            b.children.emplace_back();
            CATRM_UVRParser::ReadSharedEntity(s, b.children.back(), c);
        }
    }
    decltype(MakeDriver<TestBag>(ReadBag)) bag = MakeDriver<TestBag>(ReadBag);
    // The unary plus turns each lambda into a plain function pointer. The empty lambda in decltype
    // and the real one then have the same type, where two closures would each have their own; only
    // the signatures must agree.
    decltype(MakeDriver<TestLeaf>(+[](CATRM_UVRSource&, TestLeaf&, CATRM_CGRDriverContext&) {})) leaf =
        MakeDriver<TestLeaf>(+[](CATRM_UVRSource& s, TestLeaf& l, CATRM_CGRDriverContext&) {
            l.value = CATRM_UVRDecoder(s).DecodeUInt();
        });
    decltype(MakeDriver<TestVertices>(+[](CATRM_UVRSource&, TestVertices&, CATRM_CGRDriverContext&) {})) vertices =
        MakeDriver<TestVertices>(+[](CATRM_UVRSource& s, TestVertices& v, CATRM_CGRDriverContext&) {
            CATRM_UVRDecoder decoder(s);
            const std::uint32_t count = decoder.DecodeUInt();
            v.points = decoder.DecodePositions(count);
            v.normals = decoder.DecodeNormals(count);
        });
    decltype(MakeDriver<TestBag>(+[](CATRM_UVRSource&, TestBag&, CATRM_CGRDriverContext&) {})) level =
        MakeDriver<TestBag>(+[](CATRM_UVRSource& s, TestBag& b, CATRM_CGRDriverContext& c) {
            // Positions saved inside this record stay in the nested context, so the same number
            // can stand for another entity after it.
            CATRM_CGRDriverContext nested(c);
            b.children.emplace_back();
            CATRM_UVRParser::ReadSharedEntity(s, b.children.back(), nested);
        });
    decltype(MakeDriver<TestLeaf>(+[](CATRM_UVRSource&, TestLeaf&, CATRM_CGRDriverContext&) {})) reserved =
        MakeDriver<TestLeaf>(+[](CATRM_UVRSource& s, TestLeaf&, CATRM_CGRDriverContext& c) {
            const std::uint32_t position = CATRM_UVRDecoder(s).DecodeUInt();
            EntityRef scratch;
            // A known position has no further bytes. A new one is followed by one byte and then
            // saved as null, so it takes up its number and later references to it give no entity.
            if (!c.PasteSavedEntity(position, scratch)) {
                s.Skip(1);
                c.SaveIndexWithoutEntity(position);
            }
        });
    CATRM_CGRDriverTable::Table table;
};

std::string ParseError(const std::function<void()>& read)
{
    try {
        read();
    } catch (const CATRM_InvalidSource& error) {
        return error.what();
    }
    return "no error";
}

TEST(CATRM_UVRParser, SharedEntitiesWithTestDrivers)
{
    const TestTable drivers;
    const CATRM_CGRDriverTable::ScopedOverride scope(drivers.table);
    std::vector<std::array<float, 3>> points, normals;
    std::vector<int> codes;
    CATTest_UvrWriter::RealMix(9, 4, points, codes, normals);
    CATTest_UvrWriter w;
    // A slot starts with 0 for an entity in place, or with 1 and a position. A position not yet
    // saved is followed by code and body, a known one by nothing, as in slot 2.
    w.Byte(Bag).EncodedInt(10);
    w.Byte(0).Byte(Leaf).EncodedInt(1);                  // 0: in place, not saved
    w.Byte(1).EncodedInt(0).Byte(Leaf).EncodedInt(2);    // 1: saved at 0
    w.Byte(1).EncodedInt(0);                             // 2: the same object
    // The all-ones position is not saved, which is why the next record can take position 1.
    w.Byte(1).EncodedInt(0xFFFFFFFF).Byte(Leaf).EncodedInt(3); // 3: not numbered, in place
    w.Byte(0).Byte(Reserved).EncodedInt(1).Byte(0x99);   // 4: reserves position 1
    w.Byte(1).EncodedInt(1);                             // 5: the reserved position: null
    w.Byte(0).Byte(Level).Byte(1).EncodedInt(2).Byte(Leaf).EncodedInt(4); // 6: saved at 2 inside
    // If the level's saves reached this context, 2 would be known here, and the leaf's code and
    // value would be taken for the next slot.
    w.Byte(1).EncodedInt(2).Byte(Leaf).EncodedInt(5);    // 7: position 2 is new out here
    // Reading goes on right behind a code without driver, so no body is written for it. The slot
    // becomes null and the context counts the code.
    w.Byte(0).Byte(0x04);                                // 8: a code without driver
    w.Byte(0).Byte(Vertices).EncodedInt(9).Positions(points, codes).Normals(normals); // 9
    w.Byte(0xEE);                                        // after the root: not read
    CATRM_UVRSource source(w.out.data(), w.out.size());
    CATRM_CGRDriverContext context(2, 1101910);
    EntityRef root;
    CATRM_UVRParser::DoPaste(source, root, context, nullptr);
    EXPECT_EQ(source.Remaining(), 1u);
    const auto* bag = dynamic_cast<const TestBag*>(root.get());
    ASSERT_NE(bag, nullptr);
    ASSERT_EQ(bag->children.size(), 10u);
    const auto leaf = [&](std::size_t i) { return dynamic_cast<const TestLeaf*>(bag->children[i].get()); };
    EXPECT_EQ(leaf(0)->value, 1u);
    EXPECT_EQ(leaf(1)->value, 2u);
    // Compares handles, so this asks for the same object and not for an equal copy.
    EXPECT_EQ(bag->children[2], bag->children[1]);
    EXPECT_EQ(leaf(3)->value, 3u);
    EXPECT_FALSE(bag->children[5]);
    const auto* level = dynamic_cast<const TestBag*>(bag->children[6].get());
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(dynamic_cast<const TestLeaf&>(*level->children[0]).value, 4u);
    EXPECT_EQ(leaf(7)->value, 5u);
    EXPECT_FALSE(bag->children[8]);
    EXPECT_EQ(context.skippedCodes.at(0x04), 1u);
    // Positions 0 (the leaf 2), 1 (reserved) and 2 (the leaf 5 of this level).
    ASSERT_EQ(context.savedEntities.size(), 3u);
    EXPECT_EQ(context.savedEntities[0], bag->children[1]);
    EXPECT_FALSE(context.savedEntities[1]);
    EXPECT_EQ(context.savedEntities[2], bag->children[7]);
    const auto& vertices = dynamic_cast<const TestVertices&>(*bag->children[9]);
    ASSERT_EQ(vertices.points.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(vertices.points[i][k], static_cast<double>(points[i][k]));
            EXPECT_NEAR(vertices.normals[i][k], normals[i][k], 2.0 / 32767);
        }
    }

    // The same payload as the child of a representation.
    CATRM_UVRSource again(w.out.data(), w.out.size());
    // A second pass needs a fresh context as well as a fresh source: in the old one position 0 is
    // already known, and the body after it would be misread.
    CATRM_CGRDriverContext bits(3, 1101910);
    boost::intrusive_ptr<CATCGRSchema_Representation> representation;
    CATRM_UVRParser::Paste(again, representation, bits);
    ASSERT_TRUE(representation);
    EXPECT_EQ(dynamic_cast<const TestBag&>(*representation->child).children.size(), 10u);
}

TEST(CATRM_UVRParser, CyclesAndDepth)
{
    const TestTable drivers;
    const CATRM_CGRDriverTable::ScopedOverride scope(drivers.table);
    {
        // A bag saved at 0 whose child refers to position 0.
        CATTest_UvrWriter w;
        w.Byte(Bag).EncodedInt(1).Byte(1).EncodedInt(0);
        // The bytes are now Bag 1, 1 0, Bag 1, 1 0: the root's slot is a new record at position 0,
        // whose own slot names position 0 before its body has ended.
        w.out.insert(w.out.begin(), {Bag, 1, 1, 0});
        CATRM_UVRSource source(w.out.data(), w.out.size());
        CATRM_CGRDriverContext context(2, 1101910);
        EntityRef root;
        EXPECT_EQ(ParseError([&] { CATRM_UVRParser::DoPaste(source, root, context, nullptr); }),
                  "Shared tessellation record 0 is referred to while it is being read");
    }
    // The limit is inclusive and counts the root and the leaf. The count of 10000 checks that very
    // deep input also ends in the error.
    for (const int levels : {256, 300, 10000}) {
        CATTest_UvrWriter w;
        // Each bag has one slot, and the trailing 0 opens it for the next record in place, so 255
        // bags and the leaf make 256 levels.
        for (int i = 0; i < levels - 1; ++i) {
            w.Byte(Bag).EncodedInt(1).Byte(0);
        }
        w.Byte(Leaf).EncodedInt(7);
        CATRM_UVRSource source(w.out.data(), w.out.size());
        CATRM_CGRDriverContext context(2, 1101910);
        EntityRef root;
        const std::string error = ParseError([&] { CATRM_UVRParser::DoPaste(source, root, context, nullptr); });
        EXPECT_EQ(error, levels <= 256 ? "no error" : "Tessellation records nested deeper than 256 levels")
            << levels;
    }
    {
        // A failing body leaves the representation's target as it was.
        const std::vector<std::uint8_t> cut = {Bag, 2, 0, Leaf};
        // The first of the two slots holds a leaf whose value is missing, so the failure comes
        // inside the bag's body, at byte 4.
        CATRM_UVRSource source(cut.data(), cut.size());
        CATRM_CGRDriverContext context(3, 1101910);
        boost::intrusive_ptr<CATCGRSchema_Representation> kept(new CATCGRSchema_Representation());
        // The second handle keeps the old object alive, so an equal pointer afterwards cannot be a
        // new object at a reused address.
        const auto before = kept;
        EXPECT_EQ(ParseError([&] { CATRM_UVRParser::Paste(source, kept, context); }),
                  "Truncated tessellation payload at byte 4");
        EXPECT_EQ(kept, before);
    }
}

// No ScopedOverride is in force here, so Find answers from the regular table.
TEST(CATRM_CGRDriverTable, TheProcessTable)
{
    const struct
    {
        std::uint8_t code;
        const char* className;
    } cases[] = {{0x01, "CATCGRSchema_Face"},
                 {0xA3, "CATCGRSchema_BagRepWithToleranceScale"},
                 {0xB9, "CATCGRSchema_Vis3DFixedSizeNodeGroupRep"},
                 {0x95, "CATCGRSchema_PolygonalRep"},
                 {0x04, nullptr},
                 {0x00, nullptr},
                 {0xFF, nullptr}};
    for (const auto& c : cases) {
        const CATRM_CGRBaseDriver* driver = CATRM_CGRDriverTable::Find(c.code);
        ASSERT_EQ(driver != nullptr, c.className != nullptr) << int(c.code);
        if (driver == nullptr) {
            continue;
        }
        // The same driver is handed out again, while each CreateEntity call below makes a new
        // object with the returned handle as its one owner.
        EXPECT_EQ(CATRM_CGRDriverTable::Find(c.code), driver);
        const EntityRef first = driver->CreateEntity();
        const EntityRef second = driver->CreateEntity();
        EXPECT_NE(first, second);
        EXPECT_EQ(first->RefCount(), 1u);
        // typeid needs the object itself to give its dynamic type. The text of name() depends on
        // the compiler, so the class name is only searched for in it.
        const CATCGRSchema_Entity& made = *first;
        EXPECT_NE(std::string(typeid(made).name()).find(c.className), std::string::npos) << c.className;
    }
    std::size_t coded = 0;
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int code = 0; code < 256; ++code) {
        coded += CATRM_CGRDriverTable::Find(static_cast<std::uint8_t>(code)) != nullptr;
    }
    // This number must follow the table whenever a code gains or loses its driver.
    EXPECT_EQ(coded, 22u);
}

TEST(CATRM_CGRDriverContext, SavedEntities)
{
    CATRM_CGRDriverContext context(2, 0);
    EntityRef target(new TestLeaf());
    const EntityRef before = target;
    // The result says whether the position is known. False leaves the target untouched; true
    // overwrites it, with null for a position saved without an entity.
    EXPECT_FALSE(context.PasteSavedEntity(0, target));
    EXPECT_EQ(target, before);
    context.SaveIndexWithoutEntity(0);
    EXPECT_TRUE(context.PasteSavedEntity(0, target));
    EXPECT_FALSE(target);
    const EntityRef a(new TestLeaf()), b(new TestLeaf());
    // Saving appends: with position 0 taken, a lands at 1 despite the 5, and b at 2 despite the 0.
    // Positions therefore match only if records are saved in the order of their numbers.
    context.SaveIndexWithEntity(5, a); // the index is not consulted
    context.SaveIndexWithEntity(0, b);
    EXPECT_TRUE(context.PasteSavedEntity(2, target));
    EXPECT_EQ(target, b);
    EXPECT_EQ(context.savedEntities[1], a);
    EXPECT_FALSE(context.PasteSavedEntity(3, target));
    EXPECT_FALSE(context.PasteSavedEntity(7, target));
}

TEST(CATRM_UVRPrimitiveSetParser, CountsAndKinds)
{
    CATRM_CGRDriverContext context(2, 1101910);
    const std::vector<std::uint8_t> none = {0, 0xAA};
    CATRM_UVRSource empty(none.data(), none.size());
    EXPECT_TRUE(CATRM_UVRPrimitiveSetParser::Parse(empty, context).empty());
    EXPECT_EQ(empty.Offset(), 1u);
    // A count of 3, then the kinds 0, 7 and 3. Each gives a null entry and takes only its kind
    // byte, so the list keeps its length and no error is raised.
    const std::vector<std::uint8_t> unknown = {3, 0, 7, 3};
    CATRM_UVRSource kinds(unknown.data(), unknown.size());
    const auto sets = CATRM_UVRPrimitiveSetParser::Parse(kinds, context);
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_FALSE(sets[0] || sets[1] || sets[2]);
    EXPECT_EQ(kinds.Remaining(), 0u);
    // Kind 1 does have a body, so a payload that ends after the kind byte is truncated.
    const std::vector<std::uint8_t> simple = {1, 1};
    CATRM_UVRSource set(simple.data(), simple.size());
    EXPECT_EQ(ParseError([&] { CATRM_UVRPrimitiveSetParser::Parse(set, context); }),
              "Truncated tessellation payload at byte 2");

    CATCGRSchema_GraphicAttributeSet attributes;
    attributes.attributeWord = 0x1234;
    // Three different components make a swapped pair visible. The test sets no alpha, and the
    // converted colour has 1.0.
    attributes.color.red = 0.25F;
    attributes.color.green = 0.5F;
    attributes.color.blue = 0.75F;
    const auto surface = CATRM_UVRParserHelper::ConvertToSurfaceAttributes(attributes);
    ASSERT_TRUE(surface && surface->color);
    EXPECT_EQ(surface->color->red, 0.25F);
    EXPECT_EQ(surface->color->green, 0.5F);
    EXPECT_EQ(surface->color->blue, 0.75F);
    EXPECT_EQ(surface->color->alpha, 1.0F);
}

} // namespace
} // namespace ferrox::internal
