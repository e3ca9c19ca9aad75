/*
 * Pastes offset surfaces, procedural offsets, procedural curves and sweeps, and checks the
 * geometry made or the message left behind. Small makers build the entities in memory and link
 * them by raw pointer; PasteAlone runs one entity through a generator, and Messages copies out
 * what the generator recorded. Tests share a generator where they want to see that two entities
 * give the very same result object, and take a new one where the messages must concern a single
 * entity. The last test sends the same kinds of entity through the record writer and the readers
 * before pasting them.
 */
#include <gtest/gtest.h>

#include <Geom_OffsetCurve.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SurfaceOfRevolution.hxx>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Generator/BaseGGeom_MDCurve.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"
#include "kit/Generator/Base_Binder.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "schema/CATSchema_Entities.h"
#include "testsupport/CATTest_CgmBRepBuilder.h"

namespace ferrox::internal {
namespace offsets_test {

// Links between entities are plain pointers, so a test holds each entity it made in such a pointer
// for as long as something linked to it is pasted.
template <class T>
using Ptr = boost::intrusive_ptr<T>;

// The entity is kept as an address to compare by identity; it is never dereferenced, and null
// stands for a message that names no entity.
struct Message
{
    const void* entity;
    std::string text;
    bool operator==(const Message&) const = default;
};

// Gravity and context are left out, so the comparisons below cover only which entity was blamed,
// with what text, and in what order.
std::vector<Message> Messages(const Base_GeneratorV2& generator)
{
    std::vector<Message> found;
    for (const auto& message : generator.Impl()->Messages()) {
        found.push_back({message.Entity, message.Text.ToUTF8().String()});
    }
    return found;
}

// The return value of Paste is dropped: callers judge by whether the result is null. Context and
// binder end with the call, so a result that comes back identical in a later call was not kept by
// them.
Handle(Standard_Transient) PasteAlone(const Base_GeneratorV2& generator, CATSchema_Entity* entity)
{
    Base_GDriverContext context(generator);
    boost::intrusive_ptr<Base_Binder> binder;
    Handle(Standard_Transient) result;
    generator.Impl()->Paste(Base_HandledEntity(entity), result, binder, context, false);
    return result;
}

// DownCast gives null both for a null result and for one of another type, so a test that uses the
// surface asserts that it is not null first.
Handle(BaseGGeom_MDSurface) SurfaceOf(const Base_GeneratorV2& generator, CATSchema_Entity* entity)
{
    return Handle(BaseGGeom_MDSurface)::DownCast(PasteAlone(generator, entity));
}

// Scales of 1 leave the plane's parameters alone. Other values let a test see whose scales a
// result carries, and 0 makes a plane that cannot be converted.
Ptr<CATSchema_Plane> MakePlane(double uScale = 1.0, double vScale = 1.0)
{
    Ptr<CATSchema_Plane> plane(new CATSchema_Plane());
    plane->firstAxis = {1.0, 0.0, 0.0};
    plane->secondAxis = {0.0, 1.0, 0.0};
    plane->uScale = uScale;
    plane->vScale = vScale;
    return plane;
}

// The revolution of the line x = 10 about Z: a cylinder of radius 10.
struct Revolution
{
    // The surface links the profile by raw pointer; holding both in one struct keeps the profile
    // alive as long as the surface is in use here.
    Ptr<CATSchema_Line> profile{new CATSchema_Line()};
    Ptr<CATSchema_RevolutionSurface> surface{new CATSchema_RevolutionSurface()};
    Revolution()
    {
        profile->origin = {10.0, 0.0, 0.0};
        profile->direction = {0.0, 0.0, 1.0};
        surface->position.third = {0.0, 0.0, 1.0};
        surface->reparametrisationFactor = 1.0;
        surface->uScaleDivisor = 1.0;
        surface->LinkedEntities() = {profile.get()};
    }
};

// The order of the links matters: the first is the surface's own geometry, the second the surface
// it is offset from. Either may be missing.
Ptr<CATSchema_OffsetSurface> MakeOffset(double offset, std::vector<CATSchema_Entity*> links)
{
    Ptr<CATSchema_OffsetSurface> surface(new CATSchema_OffsetSurface());
    surface->offset = offset;
    surface->LinkedEntities() = std::move(links);
    return surface;
}

// Unlike the offset above, this one has a single link, and that link is the surface it is offset
// from.
Ptr<CATSchema_ProcOffsetSurface> MakeProcOffset(double offset, CATSchema_Entity* basis)
{
    Ptr<CATSchema_ProcOffsetSurface> surface(new CATSchema_ProcOffsetSurface());
    surface->offset = offset;
    surface->LinkedEntities() = {basis};
    return surface;
}

// The distance of a surface's point at the file's (u, v) from the Z axis.
double RadiusAt(const Handle(BaseGGeom_MDSurface)& made, double u, double v)
{
    // The made surface may run along its parameters with another scale or direction than the file,
    // so the file's pair has to be mapped before evaluating.
    const gp_Pnt2d mapped = made->Transformer().Transform(u, v);
    const gp_Pnt point = made->Surface().Surface()->Value(mapped.X(), mapped.Y());
    return std::hypot(point.X(), point.Y());
}

// With one linked surface the offset is that surface's very result; with
// two over a plane, the first takes the plane's scales in place.
TEST(CATG_OffsetDrivers, AnOffsetOverAnythingButARevolutionIsItsOwnSurface)
{
    const auto own = MakePlane();
    // The distance 2 must leave no trace: with a single link the plane itself is the answer.
    const auto single = MakeOffset(2.0, {own.get()});
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
    const auto made = SurfaceOf(generator, single.get());
    ASSERT_FALSE(made.IsNull());
    // Handles compare by address, so this demands the same object and not merely an equal plane.
    EXPECT_EQ(made, SurfaceOf(generator, own.get()));

    const auto other = MakePlane();
    // Scales 2 and 3 differ from each other and from the 1 of the first plane, so a swapped or
    // forgotten scale shows.
    const auto support = MakePlane(2.0, 3.0);
    const auto overPlane = MakeOffset(2.0, {other.get(), support.get()});
    const auto rescaled = SurfaceOf(generator, overPlane.get());
    ASSERT_FALSE(rescaled.IsNull());
    // The first plane is pasted by itself only now, after the offset, and still gives the rescaled
    // object: the change was made to the shared result and not to a copy.
    EXPECT_EQ(rescaled, SurfaceOf(generator, other.get()));
    const auto supportMade = SurfaceOf(generator, support.get());
    EXPECT_EQ(rescaled->UScale(), supportMade->UScale());
    EXPECT_EQ(rescaled->VScale(), supportMade->VScale());
    // Without this the two comparisons above would also pass if both surfaces had stayed at scale
    // 1.
    EXPECT_NE(rescaled->UScale(), 1.0);
    EXPECT_TRUE(Messages(generator).empty());
}

// Over a surface of revolution, directly or through nested offsets, the
// result is the exact offset of the second linked surface at the opposite
// distance: radius 10 offset by 2 gives 8, and a nested offset of 1 offset
// by 1 again gives 8 as well (OpenCASCADE folds an offset of an offset into
// one over the revolution; it keeps a copy of the basis).
TEST(CATG_OffsetDrivers, AnOffsetOverARevolutionIsExactWithTheSignInverted)
{
    Revolution revolution;
    // Fills the first link, which must be there for the second to be the surface offset from; its
    // own geometry does not reach the result.
    const auto unused = MakePlane();
    const auto direct = MakeOffset(2.0, {unused.get(), revolution.surface.get()});
    const auto nested = MakeOffset(1.0, {unused.get(), revolution.surface.get()});
    const auto outer = MakeOffset(1.0, {unused.get(), nested.get()});
    struct Row
    {
        CATSchema_Entity* entity;
        CATSchema_Entity* second;
        double offset;
    };
    // The distances add up along the nesting and change sign: direct gives -2, outer gives -(1 +
    // 1) = -2.
    for (const Row& row : {Row{direct.get(), revolution.surface.get(), -2.0}, Row{outer.get(), nested.get(), -2.0}}) {
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
        const auto made = SurfaceOf(generator, row.entity);
        ASSERT_FALSE(made.IsNull());
        const auto offset = Handle(Geom_OffsetSurface)::DownCast(made->Surface().Surface());
        ASSERT_FALSE(offset.IsNull());
        EXPECT_EQ(offset->Offset(), row.offset);
        const auto second = SurfaceOf(generator, row.second);
        // For the nested row this shows the fold: the basis is the revolution itself and not the
        // inner offset.
        EXPECT_TRUE(offset->BasisSurface()->IsKind(STANDARD_TYPE(Geom_SurfaceOfRevolution)));
        // The offset has to run the same way as the surface it came from, or a (u, v) of the file
        // would land elsewhere on it.
        EXPECT_EQ(made->IsReversed(), second->IsReversed());
        // The radius is 10 - 2 = 8 all over the cylinder, so the pair (3, 0.5) is an arbitrary
        // choice.
        EXPECT_NEAR(RadiusAt(made, 3.0, 0.5), 8.0, 1e-9);
        EXPECT_TRUE(Messages(generator).empty());
    }
}

// The open points: no linked surface at all is refused on the offset; a
// nested offset without the surface it is offset from ends the walk, so the
// offset keeps its own geometry.
TEST(CATG_OffsetDrivers, OffsetsWithMissingLinks)
{
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
    const auto empty = MakeOffset(1.0, {});
    EXPECT_TRUE(PasteAlone(generator, empty.get()).IsNull());
    // The message names the offset, although it is the link that is missing; procedural curves and
    // sweeps without a link name no entity instead.
    EXPECT_EQ(Messages(generator), (std::vector<Message>{{empty.get(), "Failed to convert surface"}}));

    const Base_GeneratorV2 other = CATG_GeneratorBuilder::Build(1e-3);
    const auto own = MakePlane();
    const auto keep = MakePlane();
    // Its only link is its own surface, so the walk from the outer offset finds no second link to
    // follow and no revolution at the end.
    const auto halfNested = MakeOffset(1.0, {keep.get()});
    const auto outer = MakeOffset(1.0, {own.get(), halfNested.get()});
    const auto made = SurfaceOf(other, outer.get());
    ASSERT_FALSE(made.IsNull());
    EXPECT_EQ(made, SurfaceOf(other, own.get()));
    EXPECT_TRUE(Messages(other).empty());

    // A second linked surface that cannot be pasted costs the offset.
    const Base_GeneratorV2 third = CATG_GeneratorBuilder::Build(1e-3);
    // Both scales are zero, which makes the plane itself fail to convert.
    const auto broken = MakePlane(0.0, 0.0);
    const auto failing = MakeOffset(1.0, {own.get(), broken.get()});
    EXPECT_TRUE(PasteAlone(third, failing.get()).IsNull());
    const auto messages = Messages(third);
    ASSERT_FALSE(messages.empty());
    // The last message blames the linked plane and not the offset. Only the last one is compared,
    // so earlier messages may be present.
    EXPECT_EQ(messages.back(), (Message{broken.get(), "Failed to convert surface"}));
}

// A procedural offset of 2 over one of 3 over a plane is one offset of 5
// over the plane; over the plane itself it is an offset of 2.
TEST(CATG_OffsetDrivers, AProceduralOffsetFoldsOneNestedOffset)
{
    const auto plane = MakePlane(2.0, 3.0);
    const auto inner = MakeProcOffset(3.0, plane.get());
    // The distances add up with their sign kept: 2 + 3 = 5, where the offset over a revolution
    // above inverts it.
    const auto outer = MakeProcOffset(2.0, inner.get());
    const auto alone = MakeProcOffset(2.0, plane.get());
    struct Row
    {
        CATSchema_Entity* entity;
        double offset;
    };
    for (const Row& row : {Row{outer.get(), 5.0}, Row{alone.get(), 2.0}}) {
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
        const auto made = SurfaceOf(generator, row.entity);
        ASSERT_FALSE(made.IsNull());
        const auto offset = Handle(Geom_OffsetSurface)::DownCast(made->Surface().Surface());
        ASSERT_FALSE(offset.IsNull());
        EXPECT_EQ(offset->Offset(), row.offset);
        // The basis is the plane at the bottom even for the folded row, so no offset of an offset
        // is left.
        EXPECT_TRUE(offset->BasisSurface()->IsKind(STANDARD_TYPE(Geom_Plane)));
        // The plane's scales carry over to the offset, so the file's parameters mean the same on
        // both.
        EXPECT_EQ(made->UScale(), 2.0);
        EXPECT_EQ(made->VScale(), 3.0);
        EXPECT_TRUE(Messages(generator).empty());
    }
}

// Offsets that cannot be built are refused on the offset with the driver's
// message: zero or non-finite distances, also a fold that cancels out.
TEST(CATG_OffsetDrivers, UnusableDistancesAreRefused)
{
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    Revolution revolution;
    const auto plane = MakePlane();
    const auto cancelling = MakeProcOffset(-3.0, plane.get());
    const auto folded = MakeProcOffset(3.0, cancelling.get());
    std::vector<Ptr<CATSchema_Entity>> entities;
    // Each distance goes to both drivers. The exact offset needs the revolution as its second link
    // here, since over a plane its distance would not be used at all.
    for (const double d : {0.0, nan, inf}) {
        entities.emplace_back(MakeOffset(d, {plane.get(), revolution.surface.get()}));
        entities.emplace_back(MakeProcOffset(d, plane.get()));
    }
    for (const auto& entity : entities) {
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
        EXPECT_TRUE(PasteAlone(generator, entity.get()).IsNull()) << entity->ClassName();
        // Exactly one message, on the offset: the plane and the revolution are usable and must not
        // be blamed.
        EXPECT_EQ(Messages(generator), (std::vector<Message>{{entity.get(), "Failed to convert surface"}}));
    }
    // -3 + 3: the inner offset is built, the fold of the outer is refused.
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
    // The inner offset of -3 is fine by itself; only the sum 3 + -3 = 0 is unusable, so the
    // message is on the outer one.
    EXPECT_TRUE(PasteAlone(generator, folded.get()).IsNull());
    EXPECT_EQ(Messages(generator), (std::vector<Message>{{folded.get(), "Failed to convert surface"}}));
}

// A basis whose normal is undefined nearly everywhere has no offset, over
// either driver, and the offset says why: a line revolved about itself, and
// one 1e30 off the axis and square to it, which runs along the circles it
// sweeps (OpenCASCADE's projections onto the offset of that took minutes).
// A cone, whose normal fails at its apex only, keeps its offset.
TEST(CATG_OffsetDrivers, ABasisWithoutNormalHasNoOffset)
{
    // The origin and direction place the profile line and the axis is what it turns about; built
    // tells whether both drivers are to make an offset.
    struct Case
    {
        std::string name;
        CATSchema_MathPoint origin;
        CATSchema_MathVector direction;
        CATSchema_MathDirection axis;
        bool built;
    };
    // In the first case the line is the axis, so its radius is 0 throughout. In the second the
    // line runs along Z at y = 1e30 and turns about X; the circle through (0, 1e30, 0) is also
    // tangent to Z there, so both derivatives are parallel and their cross product vanishes. In
    // the third the line leaves the origin at 45 degrees to Z and meets the axis at one point
    // only.
    const Case cases[] = {
        {"revolved about itself", {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, 0.0, 1.0}, false},
        {"along its circles", {0.0, 1e30, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, false},
        {"a cone", {0.0, 0.0, 0.0}, {1.0, 0.0, 1.0}, {0.0, 0.0, 1.0}, true},
    };
    const std::string noNormal = "Failed to convert surface: the surface it is offset from has no normal";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Revolution revolution;
        // Replaces the cylinder set up by the constructor; the link from surface to profile stays
        // as it is.
        revolution.profile->origin = c.origin;
        revolution.profile->direction = c.direction;
        revolution.surface->position.third = c.axis;
        const auto plane = MakePlane();
        const auto exact = MakeOffset(1.0, {plane.get(), revolution.surface.get()});
        const auto procedural = MakeProcOffset(1.0, revolution.surface.get());
        // The casts give both elements one type, without which the braced list could not be looped
        // over.
        for (CATSchema_Entity* entity : {static_cast<CATSchema_Entity*>(exact.get()),
                                         static_cast<CATSchema_Entity*>(procedural.get())}) {
            const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
            EXPECT_EQ(!PasteAlone(generator, entity).IsNull(), c.built) << entity->ClassName();
            // In the failing cases the reason is expected once and on the offset, not on the
            // revolution below it.
            const std::vector<Message> expected =
                c.built ? std::vector<Message>{} : std::vector<Message>{{entity, noNormal}};
            EXPECT_EQ(Messages(generator), expected);
        }
    }
}

// Only the two axes and the radius are set; the axes put the circle in the XY plane, with Z as its
// normal.
Ptr<CATSchema_Circle> MakeCircle(double radius)
{
    Ptr<CATSchema_Circle> circle(new CATSchema_Circle());
    circle->position.first = {1.0, 0.0, 0.0};
    circle->position.second = {0.0, 1.0, 0.0};
    circle->radius = radius;
    return circle;
}

// The offset definitions give the profile at their distance in the plane
// normal to their direction (any length of it); other definitions, or none,
// give nothing and say nothing; unusable values are refused on the curve.
TEST(CATG_OffsetDrivers, ProceduralCurves)
{
    const auto circle = MakeCircle(9.0);
    for (const bool revolved : {false, true}) {
        Ptr<CATSchema_ProcCurve> curve(new CATSchema_ProcCurve());
        curve->LinkedEntities() = {circle.get()};
        if (revolved) {
            auto definition = std::make_unique<CATSchema_OffsetRevolProfileDefinition>();
            definition->offset = 1.0;
            // A length of 5 here and of 0.001 in the other branch must both end up as the unit
            // direction checked below.
            definition->direction = {0.0, 0.0, 5.0};
            curve->definition = std::move(definition);
        } else {
            auto definition = std::make_unique<CATSchema_OffsetTabProfileDefinition>();
            definition->offset = 1.0;
            definition->direction = {0.0, 0.0, 1e-3};
            curve->definition = std::move(definition);
        }
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
        const auto made = Handle(BaseGGeom_MDCurve)::DownCast(PasteAlone(generator, curve.get()));
        ASSERT_FALSE(made.IsNull());
        const auto offset = Handle(Geom_OffsetCurve)::DownCast(made->Curve().Curve());
        ASSERT_FALSE(offset.IsNull());
        // The sign is kept and the offset goes outwards: radius 9 + 1 = 10 at whatever parameter,
        // 0.7 being arbitrary.
        EXPECT_EQ(offset->Offset(), 1.0);
        EXPECT_NEAR(offset->Direction().Z(), 1.0, 1e-15);
        const gp_Pnt point = offset->Value(0.7);
        EXPECT_NEAR(std::hypot(point.X(), point.Y()), 10.0, 1e-9);
        EXPECT_TRUE(Messages(generator).empty());
    }

    Ptr<CATSchema_ProcCurve> plain(new CATSchema_ProcCurve());
    plain->LinkedEntities() = {circle.get()};
    Ptr<CATSchema_ProcCurve> other(new CATSchema_ProcCurve());
    other->LinkedEntities() = {circle.get()};
    // A definition of the base class is present but is neither of the two offset kinds, so it has
    // to behave like having none.
    other->definition = std::make_unique<CATSchema_ProcCurveDefinition>();
    for (const auto& curve : {plain, other}) {
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
        EXPECT_TRUE(PasteAlone(generator, curve.get()).IsNull());
        EXPECT_TRUE(Messages(generator).empty());
    }

    const double nan = std::nan("");
    struct Bad
    {
        double offset;
        CATSchema_MathDirection direction;
    };
    // Zero and NaN distances, then directions that are null, hold a NaN or are too short: the
    // square of 1e-300 underflows to 0 in a double, while the 1e-3 used above is long enough.
    for (const Bad& bad : {Bad{0.0, {0, 0, 1}}, Bad{nan, {0, 0, 1}}, Bad{1.0, {0, 0, 0}}, Bad{1.0, {0, nan, 1}},
                           Bad{1.0, {0, 0, 1e-300}}}) {
        Ptr<CATSchema_ProcCurve> curve(new CATSchema_ProcCurve());
        curve->LinkedEntities() = {circle.get()};
        auto definition = std::make_unique<CATSchema_OffsetTabProfileDefinition>();
        definition->offset = bad.offset;
        definition->direction = bad.direction;
        curve->definition = std::move(definition);
        // A new generator for each row, so the expected list holds this curve's message alone.
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
        EXPECT_TRUE(PasteAlone(generator, curve.get()).IsNull());
        EXPECT_EQ(Messages(generator), (std::vector<Message>{{curve.get(), "Failed to convert curve"}}));
    }

    // Without a profile the message names the missing profile (no entity).
    Ptr<CATSchema_ProcCurve> bare(new CATSchema_ProcCurve());
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
    EXPECT_TRUE(PasteAlone(generator, bare.get()).IsNull());
    EXPECT_EQ(Messages(generator), (std::vector<Message>{{nullptr, "Failed to convert curve"}}));
}

// Both sweeps are their linked surface's very result; without one they are
// refused.
TEST(CATG_OffsetDrivers, SweepsAreTheirLinkedSurface)
{
    const auto plane = MakePlane();
    Ptr<CATSchema_SweepSurface> sweep(new CATSchema_SweepSurface());
    Ptr<CATSchema_SweepSegmentSurface> segment(new CATSchema_SweepSegmentSurface());
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
    // The same generator is kept for both sweeps, so the two of them and the plane must all answer
    // one object.
    for (CATSchema_Entity* entity : {static_cast<CATSchema_Entity*>(sweep.get()), static_cast<CATSchema_Entity*>(segment.get())}) {
        entity->LinkedEntities() = {plane.get()};
        const auto made = SurfaceOf(generator, entity);
        ASSERT_FALSE(made.IsNull());
        EXPECT_EQ(made, SurfaceOf(generator, plane.get()));
    }
    EXPECT_TRUE(Messages(generator).empty());

    Ptr<CATSchema_SweepSurface> bare(new CATSchema_SweepSurface());
    const Base_GeneratorV2 other = CATG_GeneratorBuilder::Build(1e-3);
    EXPECT_TRUE(PasteAlone(other, bare.get()).IsNull());
    // The entity is null here, since the message is about the missing link and there is nothing to
    // name.
    EXPECT_EQ(Messages(other), (std::vector<Message>{{nullptr, "Failed to convert surface"}}));
}


// The records of offsets, procedural curves and sweeps, written by the record writer and read
// back by the entity readers at the current and an older version, keep
// their values and links, and the decoded offset rebuilds as the one made
// in memory: the first surface with the plane's scales.
TEST(CATG_OffsetDrivers, OffsetAndSweepRecordsReadBack)
{
    for (const std::uint16_t version : {std::uint16_t(1718), std::uint16_t(1703)}) {
        SCOPED_TRACE(version);
        test::CgmBRepBuilder builder;
        builder.writer.version = version;
        auto& own = builder.Add<CATSchema_Plane>();
        own.firstAxis = {1.0, 0.0, 0.0};
        own.secondAxis = {0.0, 1.0, 0.0};
        own.uScale = own.vScale = 1.0;
        // LastId gives the id of the record added last, so it has to be read before the next Add.
        const std::uint64_t ownId = builder.LastId();
        auto& support = builder.Add<CATSchema_Plane>();
        support.firstAxis = {1.0, 0.0, 0.0};
        support.secondAxis = {0.0, 1.0, 0.0};
        support.uScale = 2.0;
        support.vScale = 3.0;
        const std::uint64_t supportId = builder.LastId();
        // Records are linked by id and not by pointer; the order is again own surface first, then
        // the surface offset from.
        auto& offset = builder.Add<CATSchema_OffsetSurface>({ownId, supportId});
        offset.offset = -1.5;
        offset.value1 = 7;
        // The four limits are all different, so a reader that mixes up their order is found out.
        offset.limits.uMin = -1.0;
        offset.limits.uMax = 2.0;
        offset.limits.vMin = -3.0;
        offset.limits.vMax = 4.0;
        const std::uint64_t offsetId = builder.LastId();
        auto& procedural = builder.Add<CATSchema_ProcOffsetSurface>({supportId});
        procedural.offset = 2.5;
        procedural.limits.uMin = -5.0;
        procedural.limits.vMin = -6.0;
        procedural.limits.uMax = 7.0;
        procedural.limits.vMax = 8.0;
        const std::uint64_t proceduralId = builder.LastId();
        builder.Add<CATSchema_SweepSurface>({supportId});
        const std::uint64_t sweepId = builder.LastId();
        builder.Add<CATSchema_SweepSegmentSurface>({supportId});
        const std::uint64_t segmentId = builder.LastId();

        auto& circle = builder.Add<CATSchema_Circle>();
        circle.position.first = {1.0, 0.0, 0.0};
        circle.position.second = {0.0, 1.0, 0.0};
        circle.radius = 9.0;
        const std::uint64_t circleId = builder.LastId();
        std::vector<std::uint64_t> curveIds;
        // Kind 0 stays without a definition, kind 1 gets the Tab one and kind 2 the Revol one;
        // curveIds is filled in the same order, so its index is the kind.
        for (int kind = 0; kind < 3; ++kind) {
            auto& curve = builder.Add<CATSchema_ProcCurve>({circleId});
            curve.startParam = 0.25;
            curve.endParam = 2.5;
            if (kind == 1) {
                auto definition = std::make_unique<CATSchema_OffsetTabProfileDefinition>();
                definition->offset = 1.0;
                definition->direction = {0.0, 0.0, 2.0};
                definition->first = 3.0;
                definition->second = 4.0;
                curve.definition = std::move(definition);
            } else if (kind == 2) {
                auto definition = std::make_unique<CATSchema_OffsetRevolProfileDefinition>();
                definition->offset = 1.0;
                definition->direction = {0.0, 0.0, 1.0};
                definition->axis.third = {0.0, 0.0, 1.0};
                definition->first = 3.0;
                definition->second = 4.0;
                curve.definition = std::move(definition);
            }
            curveIds.push_back(builder.LastId());
        }

        // Decoding comes after the last Add, and from here on the entities are those read back,
        // looked up by the ids saved above.
        const auto decoded = builder.Decode();
        for (std::size_t kind = 0; kind < curveIds.size(); ++kind) {
            const auto* curve = dynamic_cast<const CATSchema_ProcCurve*>(decoded.at(curveIds[kind]).get());
            ASSERT_NE(curve, nullptr);
            EXPECT_EQ(curve->startParam, 0.25);
            EXPECT_EQ(curve->endParam, 2.5);
            // The id written as a link must have become a pointer to the decoded circle, the same
            // object the map holds.
            EXPECT_EQ(curve->LinkedEntities(), std::vector<CATSchema_Entity*>{decoded.at(circleId).get()});
            const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
            const auto made = Handle(BaseGGeom_MDCurve)::DownCast(PasteAlone(generator, decoded.at(curveIds[kind]).get()));
            if (kind == 0) {
                // A missing definition has to survive as null; the curve then makes nothing, and
                // there is no offset to look at further down.
                EXPECT_EQ(curve->definition, nullptr);
                EXPECT_TRUE(made.IsNull());
                continue;
            }
            if (kind == 1) {
                const auto* tab = dynamic_cast<const CATSchema_OffsetTabProfileDefinition*>(curve->definition.get());
                ASSERT_NE(tab, nullptr);
                EXPECT_EQ(tab->direction.z, 2.0);
                EXPECT_EQ(tab->first, 3.0);
                EXPECT_EQ(tab->second, 4.0);
            } else {
                const auto* revol = dynamic_cast<const CATSchema_OffsetRevolProfileDefinition*>(curve->definition.get());
                ASSERT_NE(revol, nullptr);
                EXPECT_EQ(revol->axis.third.z, 1.0);
                EXPECT_EQ(revol->second, 4.0);
            }
            ASSERT_FALSE(made.IsNull());
            // Pasting the decoded curve shows that the values read back are enough to build from,
            // and not just equal field by field.
            const auto offset = Handle(Geom_OffsetCurve)::DownCast(made->Curve().Curve());
            ASSERT_FALSE(offset.IsNull());
            EXPECT_EQ(offset->Offset(), 1.0);
        }
        const auto* readOffset = dynamic_cast<const CATSchema_OffsetSurface*>(decoded.at(offsetId).get());
        ASSERT_NE(readOffset, nullptr);
        EXPECT_EQ(readOffset->offset, -1.5);
        EXPECT_EQ(readOffset->value1, 7);
        // The limits were written through the limits member and are read here through the
        // accessors, so both views have to agree.
        EXPECT_EQ(readOffset->ParamUMin(), -1.0);
        EXPECT_EQ(readOffset->ParamUMax(), 2.0);
        EXPECT_EQ(readOffset->ParamVMin(), -3.0);
        EXPECT_EQ(readOffset->ParamVMax(), 4.0);
        EXPECT_EQ(readOffset->LinkedEntities(),
                  (std::vector<CATSchema_Entity*>{decoded.at(ownId).get(), decoded.at(supportId).get()}));
        const auto* readProcedural =
            dynamic_cast<const CATSchema_ProcOffsetSurface*>(decoded.at(proceduralId).get());
        ASSERT_NE(readProcedural, nullptr);
        EXPECT_EQ(readProcedural->offset, 2.5);
        EXPECT_EQ(readProcedural->ParamUMin(), -5.0);
        EXPECT_EQ(readProcedural->ParamVMin(), -6.0);
        EXPECT_EQ(readProcedural->ParamUMax(), 7.0);
        EXPECT_EQ(readProcedural->ParamVMax(), 8.0);
        // These three were each written with the plane of scales 2 and 3 as their only link.
        for (const std::uint64_t id : {proceduralId, sweepId, segmentId}) {
            EXPECT_EQ(decoded.at(id)->LinkedEntities(), std::vector<CATSchema_Entity*>{decoded.at(supportId).get()});
        }

        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
        const auto made = SurfaceOf(generator, decoded.at(offsetId).get());
        ASSERT_FALSE(made.IsNull());
        // The first plane is shared with the offset in this generator, so it comes back as the
        // same object, already carrying the second plane's scales.
        EXPECT_EQ(made, SurfaceOf(generator, decoded.at(ownId).get()));
        EXPECT_EQ(made->UScale(), SurfaceOf(generator, decoded.at(supportId).get())->UScale());
        // The segment sweep stands for both kinds here; for the other one only the link was
        // compared above.
        const auto sweep = SurfaceOf(generator, decoded.at(segmentId).get());
        EXPECT_EQ(sweep, SurfaceOf(generator, decoded.at(supportId).get()));
        const auto folded = SurfaceOf(generator, decoded.at(proceduralId).get());
        ASSERT_FALSE(folded.IsNull());
        EXPECT_EQ(folded->Surface().Type(), 9);
        // One generator served all the surfaces above, so this covers each of those conversions.
        EXPECT_TRUE(Messages(generator).empty());
    }
}

} // namespace offsets_test
} // namespace ferrox::internal
