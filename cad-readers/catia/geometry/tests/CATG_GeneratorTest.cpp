/*
 * Pastes CAT schema entities with generators from CATG_GeneratorBuilder and checks what the
 * builder stores, how an undecoded record is refused and which classes yield nothing. The Paste
 * helper gives each call its own driver context and binder, so nothing is carried from one call to
 * the next through them. The messages are read from the generator's implementation after pasting,
 * because a false return alone does not tell a refusal from a class without a driver. The last
 * test takes its entities from the reader factory by type code instead of constructing them.
 */
#include <gtest/gtest.h>

#include <TCollection_AsciiString.hxx>

#include <set>
#include <string>

#include "cgm/CATRM_EntityReaders.h"
#include "geometry/CATG_GeneratorBuilder.h"
#include "geometry/CATG_GeneratorContext.h"
#include "kit/Generator/Base_Binder.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {
namespace {

std::string Text(const Base_UTF16String& text)
{
    return text.ToUTF8().String();
}

bool Paste(const Base_GeneratorV2& generator, const CATSchema_EntityHandle& entity,
           Handle(Standard_Transient)& result)
{
    Base_GDriverContext context(generator);
    boost::intrusive_ptr<Base_Binder> binder;
    return generator.Impl()->Paste(Base_HandledEntity(entity.get()), result, binder, context, false);
}

TEST(CATG_GeneratorBuilder, TheGeneratorKeepsTheToleranceAndTheReadersSettings)
{
    // The flag comes back as Setting(), 25.4 as FirstValue() and 0.5 as SecondValue(); the two
    // numbers differ, so swapping them on the way would fail the test.
    ferrox::CATImpl_ReaderParameters parameters;
    parameters.delayedConversion = true;
    parameters.lengthUnitFactor = 25.4;
    parameters.angleUnitCoefficient = 0.5;
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(u"Part1", parameters, nullptr, 0.001);
    ASSERT_FALSE(generator.IsNull());
    const auto* context = dynamic_cast<const CATG_GeneratorContext*>(generator.Context().get());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->Tolerance(), 0.001);
    EXPECT_TRUE(generator.Impl()->Setting());
    EXPECT_EQ(generator.Impl()->FirstValue(), 25.4);
    EXPECT_EQ(generator.Impl()->SecondValue(), 0.5);

    // Two bodies get generators that share nothing.
    const Base_GeneratorV2 other = CATG_GeneratorBuilder::Build(0.01);
    EXPECT_FALSE(other == generator);
    EXPECT_NE(other.Context(), generator.Context());
}

// An undecoded record is refused with its message, once, in the context of
// the builder's name (none for the tolerance-only form) and the record.
TEST(CATG_DriverApplier, AnUndecodedEntityIsRefused)
{
    for (const char16_t* name : {u"Body.1", u""}) {
        // A name whose first character is the terminator selects the tolerance-only form, so both
        // ways of building run through the same checks.
        const Base_GeneratorV2 generator = name[0] == 0
                                               ? CATG_GeneratorBuilder::Build(0.001)
                                               : CATG_GeneratorBuilder::Build(name, ferrox::CATImpl_ReaderParameters(),
                                                                              nullptr, 0.001);
        CATSchema_EntityHandle plane(new CATSchema_Plane());
        plane->SetUndecoded();
        plane->SetId(17);
        Handle(Standard_Transient) result;
        EXPECT_FALSE(Paste(generator, plane, result));
        // The second attempt must fail too, yet add no message: the list still has one entry
        // below.
        EXPECT_FALSE(Paste(generator, plane, result));
        EXPECT_TRUE(result.IsNull());
        const auto& messages = generator.Impl()->Messages();
        // ASSERT rather than EXPECT, as it leaves the test before messages[0] could index an empty
        // list.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Entity, plane.get());
        EXPECT_EQ(messages[0].Gravity, Message_Fail);
        EXPECT_EQ(Text(messages[0].Text), "Failed to decode Plane record");
        // The id 17 set above appears only in the context; the text names just the class.
        EXPECT_EQ(Text(messages[0].Context), name[0] == 0 ? "Plane record 17" : "Body.1, Plane record 17");
    }
}

// Classes without a driver, and the edge curves, which are never built as
// themselves, build nothing and say nothing.
TEST(CATG_DriverDispatcher, ClassesWithoutADriverBuildNothing)
{
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(0.001);
    // The handles own the new entities until the test ends. One generator serves the whole list,
    // so the single check after the loop covers the messages of all ten.
    const CATSchema_EntityHandle entities[] = {
        new CATSchema_CartesianPoint(), new CATSchema_MacroPoint(), new CATSchema_PointOnEdgeCurve(),
        new CATSchema_IntCurve(),       new CATSchema_SimCurve(),   new CATSchema_MergedCurve(),
        new CATSchema_Helix(),          new CATSchema_Wire(),       new CATSchema_ConstantLaw(),
        new CATSchema_VertexInVolume(),
    };
    for (const auto& entity : entities) {
        Handle(Standard_Transient) result;
        EXPECT_FALSE(Paste(generator, entity, result)) << entity->ClassName();
        EXPECT_TRUE(result.IsNull());
    }
    EXPECT_TRUE(generator.Impl()->Messages().empty());
}


// The dispatch over all 53 classes, each as created with its default
// values and no links: 39 run a driver, which answers a shape or says why
// it cannot; the three edge curves and the eleven classes without a driver
// answer nothing and say nothing.
TEST(CATG_DriverDispatcher, EveryClassOfTheStream)
{
    constexpr std::int16_t codes[] = {10,  11,  12,  13,  14,  100, 101, 102, 105, 110, 120, 130, 150, 151,
                                      152, 155, 160, 170, 191, 192, 193, 200, 201, 202, 203, 204, 210, 211,
                                      212, 214, 215, 216, 231, 241, 242, 243, 244, 246, 247, 251, 300, 301,
                                      303, 500, 502, 510, 511, 512, 513, 520, 521, 524, 525};
    auto context = std::make_shared<CATRM_CGMParserContext>();
    context->version = 1718;
    context->decoder = CATRM_CGMAtomicDecoderFactory::Create(0);
    // No record bytes are supplied: the entity is taken from the reader without asking it to read,
    // and its class follows from the type code in the header.
    const CATBase_ByteReader empty;
    std::set<std::string> silent;
    int driven = 0;
    for (const std::int16_t code : codes) {
        CATRM_CGMObjectHeader header;
        header.type = code;
        header.id = 1;
        const auto reader = CATRM_EntityReaderFactory::Create(header, empty, context);
        ASSERT_NE(reader, nullptr) << code;
        const CATSchema_EntityHandle entity = reader->Entity();
        // A new generator for each class keeps the message check below about this class only.
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(0.001);
        Handle(Standard_Transient) result;
        const bool pasted = Paste(generator, entity, result);
        // A message counts as much as a shape, since a driver given default values may have
        // nothing to do but refuse.
        if (pasted || !generator.Impl()->Messages().empty()) {
            ++driven;
        } else {
            silent.insert(entity->ClassName());
        }
    }
    // 39 driven and 14 distinct silent names add up to the 53 codes, so no two silent codes share
    // a class name.
    EXPECT_EQ(driven, 39);
    EXPECT_EQ(silent, (std::set<std::string>{"CartesianPoint", "ConstantLaw", "Helix", "IntCurve", "LinearLaw",
                                             "MacroPoint", "MergedCurve", "PointOnCurve", "PointOnEdgeCurve",
                                             "PointOnSurface", "SimCurve", "SplineLaw", "VertexInVolume",
                                             "Wire"}));
}

} // namespace
} // namespace ferrox::internal
