#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "cgm/CATRM_CGMStreamReader.h"
#include "cgm/CATRM_RecordDrivers.h"
#include "model/CATBase_Models.h"
#include "testsupport/CATTest_Bytes.h"
#include "testsupport/CATTest_CgmBRepBuilder.h"

namespace ferrox::internal {
namespace {

using test::CATTest_Bytes;
using test::CgmBRepBuilder;

constexpr double thePi = std::numbers::pi;
constexpr double theExtent = 1e7;

struct Layout
{
    std::uint16_t version;
    std::uint64_t flags;
    std::uint16_t legacyFormat;
};

// The versions and flag sets the fixtures are written with: the oldest
// layouts (with and without the legacy sub-version), the plain layout of the
// newer versions, the flags of the current files, the same without the
// forms that reuse linked parameters and the mask-form plane, and the
// compact forms of an older stream with explicit knot multiplicities.
const Layout theLayouts[] = {
    {1108, 0, 0},
    {1108, 0, 3},
    {1668, 0, 0},
    {1715, 0x0FC175B5, 0},
    {1718, 0x0FC175B5, 0},
    {1718, 0x0FC175B5 & ~std::uint64_t(0x400000 | 0x2000000), 0},
    {1703, 0x10002 | 0x1000 | 0x100 | 0x400 | 0x80 | 0x2000, 0},
};

// One entity of every class the record writer knows, linked as parts link
// them, with values that exercise the compact forms: unit axes, boxes
// reused by p-lines, parameters reused by edge curves and points on them.
CgmBRepBuilder Fixture(const Layout& layout)
{
    CgmBRepBuilder b;
    b.writer.version = layout.version;
    b.writer.flags = layout.version >= 1668 ? layout.flags : 0;
    b.writer.legacyFormat = layout.legacyFormat;
    b.writer.modelExtent = theExtent;

    auto& point = b.Add<CATSchema_CartesianPoint>();
    point.x = 1.5;
    point.y = -2.0;
    point.z = 3.25;

    auto& plane = b.Add<CATSchema_Plane>();
    plane.origin = {0.0, 0.0, 20.0};
    plane.firstAxis = {1.0, 0.0, 0.0};
    plane.secondAxis = {0.0, 1.0, 0.0};
    plane.uScale = plane.vScale = 1.0;
    plane.limits = {-5.0, 40.0, -1.0, 30.0};
    const auto planeId = b.LastId();

    auto& tilted = b.Add<CATSchema_Plane>();
    tilted.origin = {1.0, 0.0, 2.0};
    tilted.firstAxis = {0.6, 0.8, 0.0};
    tilted.secondAxis = {-0.8, 0.6, 0.0};
    tilted.uScale = 2.0;
    tilted.vScale = 3.0;
    tilted.limits = {-theExtent, theExtent, -theExtent, theExtent};
    const auto tiltedId = b.LastId();

    auto& cylinder = b.Add<CATSchema_Cylinder>();
    cylinder.origin = {0.0, 0.0, 0.0};
    cylinder.firstDirection = {1.0, 0.0, 0.0};
    cylinder.secondDirection = {0.0, 1.0, 0.0};
    cylinder.radius = 10.0;
    cylinder.uMin = 0.0;
    cylinder.uMax = 2 * thePi;
    cylinder.vMin = 0.0;
    cylinder.vMax = 20.0;
    cylinder.value3 = 0.0;
    const auto cylinderId = b.LastId();

    auto& sphere = b.Add<CATSchema_Sphere>();
    sphere.position = {{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    sphere.radius = 2.0;
    sphere.uMax = 2 * thePi;
    sphere.vMin = -thePi / 2;
    sphere.vMax = thePi / 2;
    sphere.value2 = 0.5;

    auto& cone = b.Add<CATSchema_Cone>();
    cone.position = {{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    cone.coneAngle = 1.2;
    cone.radius = 4.0;
    cone.uMax = 2 * thePi;
    cone.vMax = 7.0;
    cone.uScale = cone.vScale = 1.0;

    auto& torus = b.Add<CATSchema_Torus>();
    torus.position = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    torus.majorRadius = 10.0;
    torus.minorRadius = 2.0;
    torus.uMax = torus.vMax = 2 * thePi;
    torus.uScaleDivisor = torus.vScaleDivisor = 1.0;

    auto& line = b.Add<CATSchema_Line>();
    line.origin = {0, 0, 0};
    line.direction = {0, 0, 1};
    line.startParam = 0.0;
    line.endParam = 20.0;
    const auto lineId = b.LastId();

    auto& circle = b.Add<CATSchema_Circle>();
    circle.position = {{0, 0, 20}, {1, 0, 0}, {0, 1, 0}};
    circle.radius = 10.0;
    circle.endParam = 2 * thePi;
    circle.parameterScale = 1.0;

    // P-lines: along v at the box's u min, across the whole box; along u at
    // an explicit v; a general one; one on the tilted plane with the
    // extent's defaults.
    auto& alongV = b.Add<CATSchema_PLine>({planeId});
    alongV.origin = {-5.0, 0.0};
    alongV.direction = {0.0, 1.0};
    alongV.startParam = -1.0;
    alongV.endParam = 30.0;
    const auto alongVId = b.LastId();
    auto& alongU = b.Add<CATSchema_PLine>({cylinderId});
    alongU.origin = {0.0, 7.0};
    alongU.direction = {1.0, 0.0};
    alongU.startParam = 0.0;
    alongU.endParam = 1.5;
    auto& general = b.Add<CATSchema_PLine>({planeId});
    general.origin = {1.0, 2.0};
    general.direction = {0.6, 0.8};
    general.startParam = 0.0;
    general.endParam = 5.0;
    auto& defaults = b.Add<CATSchema_PLine>({tiltedId});
    defaults.origin = {-theExtent, 0.0};
    defaults.direction = {0.0, -1.0};
    defaults.startParam = -theExtent;
    defaults.endParam = theExtent;
    auto& symmetric = b.Add<CATSchema_PLine>({tiltedId});
    symmetric.origin = {3.0, 4.0};
    symmetric.direction = {-1.0, 0.0};
    symmetric.startParam = 2.5;
    symmetric.endParam = -2.5;

    auto& onPlane = b.Add<CATSchema_PCircle>({planeId});
    onPlane.centre.u = 10.0;
    onPlane.centre.v = 5.0;
    onPlane.radius = 3.0;
    onPlane.endParam = 2 * thePi;
    onPlane.parameterScale = 1.0;
    const auto pcircleId = b.LastId();
    auto& onCylinder = b.Add<CATSchema_PCircle>({cylinderId});
    onCylinder.centre = {1.0, 2.0, true, 1, 1};
    onCylinder.radius = 0.5;
    onCylinder.startParam = 0.25;
    onCylinder.endParam = 1.0;
    onCylinder.parameterScale = 4.0;

    // Edge curves: one over the line with a linear map and pairs, one over a
    // p-line reusing its parameters.
    auto& mapped = b.Add<CATSchema_IntCurve>({lineId, alongVId});
    auto map = std::make_unique<CATSchema_LinearMapX>();
    map->rangeAFirst = 0.0;
    map->rangeASecond = 20.0;
    map->tolerance = 1e-9;
    map->rangeBFirst = -1.0;
    map->rangeBSecond = 30.0;
    map->factor = 1.55;
    map->offset = -1.0;
    mapped.maps.push_back(std::move(map));
    mapped.startParam = 0.0;
    mapped.endParam = 20.0;
    mapped.value1 = 0.125;
    mapped.pairs = {{1, 2}, {-3, 70}};
    const auto mappedId = b.LastId();
    auto& reused = b.Add<CATSchema_SimCurve>({alongVId});
    reused.startParam = -1.0;
    reused.endParam = 30.0;

    // A point on four curves: the first's start, the second's end, two
    // explicit parameters (the fourth by its own byte).
    auto& onEdge = b.Add<CATSchema_PointOnEdgeCurve>({mappedId, alongVId, lineId, pcircleId});
    onEdge.parameters = {{0.0, 1}, {30.0, 1}, {7.5, 2}, {1.25, 1}};
    const auto onEdgeId = b.LastId();

    auto& nurbs = b.Add<CATSchema_NURBSCurve>();
    nurbs.knots.degree = 3;
    nurbs.knots.knots = {0.0, 1.0, 2.0};
    nurbs.knots.multiplicities = {4, 1, 4};
    nurbs.poles = {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}, {4, 0, 1}};
    nurbs.weights = {1.0, 0.5, 0.5, 1.0, 1.0};
    nurbs.value1 = 3;
    nurbs.startParam = 0.0;
    nurbs.endParam = 2.0;

    auto& surface = b.Add<CATSchema_NURBSSurface>();
    surface.uKnots.degree = 2;
    surface.uKnots.knots = {0.0, 1.0};
    surface.uKnots.multiplicities = {3, 3};
    surface.uKnots.indexOffset = 2;
    surface.vKnots.degree = 1;
    surface.vKnots.knots = {0.0, 1.0};
    surface.vKnots.multiplicities = {2, 2};
    surface.poles.Resize(3, 2);
    surface.weights.Resize(3, 2);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 2; ++j) {
            surface.poles(i, j) = {double(i), double(j), double(i * j)};
            surface.weights(i, j) = i == 1 ? std::sqrt(0.5) : 1.0;
        }
    }
    surface.uDegree = 2;
    surface.vDegree = 1;
    surface.uOrder = 3;
    surface.vOrder = 2;
    surface.values13To20[2] = 0.75;

    // Topology.
    b.Add<CATSchema_MacroPoint>({1});
    auto& vertex = b.Add<CATSchema_Vertex>({b.LastId()});
    vertex.flag1 = true;
    const auto vertexId = b.LastId();
    b.Add<CATSchema_Edge>({lineId, vertexId, vertexId, onEdgeId, onEdgeId}).value1 = 7;
    const auto edgeId = b.LastId();
    auto& loop = b.Add<CATSchema_Loop>({alongVId, edgeId, alongVId, edgeId, alongVId, edgeId});
    loop.value1 = 2;
    loop.value2 = 0xFFFF;
    loop.edges = {{1, -1, 1}, {-1, 1, 1}, {1, 1, -1}};
    CATSchema_Loop::Limits limits;
    limits.flag = true;
    limits.limits = {-5.0, 40.0, -1.0, 30.0, layout.version <= 1703, 1, 2, 3, 4};
    limits.box.present = true;
    limits.box.values[4] = 2.5f;
    loop.limits = limits;
    const auto loopId = b.LastId();
    std::vector<std::uint64_t> faces;
    for (int i = 0; i < 11; ++i) {
        b.Add<CATSchema_Face>({planeId, loopId}).sense = i % 3 == 0 ? -1 : 1;
        faces.push_back(b.LastId());
    }
    auto& shell = b.Add<CATSchema_Shell>(faces);
    shell.value1 = -1;
    for (int i = 0; i < 11; ++i) {
        shell.orientations.push_back(i % 4 == 1 ? -1 : 1);
    }
    shell.flag1 = true;
    b.Add<CATSchema_Volume>({b.LastId()});
    b.Add<CATSchema_Lump>({b.LastId()}).value1 = 4;
    auto& body = b.Add<CATSchema_Body>({b.LastId()});
    body.box.present = true;
    body.box.values[0] = -1.0f;
    body.box.values[5] = 20.0f;
    b.Add<CATSchema_VertexInVolume>({vertexId}).value1 = -9;
    return b;
}

std::string LayoutName(const Layout& layout)
{
    return "version " + std::to_string(layout.version) + ", flags 0x" +
           [](std::uint64_t flags) {
               char text[24];
               std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(flags));
               return std::string(text);
           }(layout.flags) +
           ", legacy " + std::to_string(layout.legacyFormat);
}

// Every record decodes to the entity it was written from: written again
// from the decoded entity it gives the same bytes, for every layout.
TEST(CATRM_RecordDrivers, EveryRecordRoundTripsInEveryLayout)
{
    for (const Layout& layout : theLayouts) {
        SCOPED_TRACE(LayoutName(layout));
        const CgmBRepBuilder fixture = Fixture(layout);
        CATBase_WarningCollector warnings;
        const auto decoded = fixture.Decode();
        EXPECT_TRUE(warnings.Warnings().empty()) << warnings.Warnings().front();
        ASSERT_EQ(decoded.size(), fixture.LastId());
        for (const auto& [id, entity] : decoded) {
            SCOPED_TRACE(std::string(entity->ClassName()) + " id " + std::to_string(id));
            EXPECT_FALSE(entity->Undecoded());
            EXPECT_EQ(fixture.writer.Record(*entity), fixture.writer.Record(fixture.Source(id)));
        }
    }
}

// The same fixture as whole streams of the two names the reader knows (the
// legacy layout of 1112 and the current files' 1718 with their flags):
// every entity registered in the model decodes as it was written.
TEST(CATRM_RecordDrivers, FixtureStreamsDecodeThroughTheStreamReader)
{
    const struct
    {
        Layout layout;
        const char* name;
    } streams[] = {{{1112, 0, 2}, "  V5R17-JMC:052006"},
                   {{1718, test::CATTest_CGMWriter::CurrentFlags, 0}, test::CATTest_CGMWriter::CurrentName}};
    for (const auto& stream : streams) {
        SCOPED_TRACE(stream.name);
        const CgmBRepBuilder fixture = Fixture(stream.layout);
        test::CATTest_CGMWriter writer = fixture.Stream();
        writer.name = stream.name;
        const auto bytes = writer.Write();
        CATBase_PartModel model(nullptr);
        CATBase_WarningCollector warnings;
        CATRM_CGMStreamReader::Read(bytes, model, ferrox::Base_ProgressStatus());
        EXPECT_TRUE(warnings.Warnings().empty()) << warnings.Warnings().front();
        EXPECT_EQ(model.headerValues[3], theExtent);
        for (std::uint64_t id = 1; id <= fixture.LastId(); ++id) {
            const CATSchema_Entity* entity = model.Find(id);
            ASSERT_NE(entity, nullptr) << id;
            EXPECT_FALSE(entity->Undecoded()) << id;
            EXPECT_EQ(fixture.writer.Record(*entity), fixture.writer.Record(fixture.Source(id)))
                << entity->ClassName() << " id " << id;
        }
    }
}

// The round trip cannot see a field that the writer and the drivers both
// leave out or swap, so the fields are checked against their sources too.
TEST(CATRM_RecordDrivers, DecodedFieldsAreTheWrittenOnes)
{
    for (const Layout& layout : theLayouts) {
        SCOPED_TRACE(LayoutName(layout));
        const CgmBRepBuilder fixture = Fixture(layout);
        const auto decoded = fixture.Decode();
        for (const auto& [id, entity] : decoded) {
            const CATSchema_Entity& source = fixture.Source(id);
            if (const auto* plane = dynamic_cast<const CATSchema_Plane*>(entity.get())) {
                const auto& expected = static_cast<const CATSchema_Plane&>(source);
                EXPECT_EQ(plane->origin, expected.origin);
                EXPECT_EQ(plane->firstAxis, expected.firstAxis);
                EXPECT_EQ(plane->secondAxis, expected.secondAxis);
                EXPECT_EQ(plane->uScale, expected.uScale);
                EXPECT_EQ(plane->ParamUMin(), expected.limits.uMin);
                EXPECT_EQ(plane->ParamUMax(), expected.limits.uMax);
                EXPECT_EQ(plane->ParamVMin(), expected.limits.vMin);
                EXPECT_EQ(plane->ParamVMax(), expected.limits.vMax);
            } else if (const auto* line = dynamic_cast<const CATSchema_PLine*>(entity.get())) {
                const auto& expected = static_cast<const CATSchema_PLine&>(source);
                EXPECT_EQ(line->origin, expected.origin) << id;
                EXPECT_EQ(line->direction, expected.direction) << id;
                EXPECT_EQ(line->startParam, expected.startParam) << id;
                EXPECT_EQ(line->endParam, expected.endParam) << id;
            } else if (const auto* cylinder = dynamic_cast<const CATSchema_Cylinder*>(entity.get())) {
                EXPECT_EQ(cylinder->radius, 10.0);
                EXPECT_EQ(cylinder->uMax, 2 * thePi);
                EXPECT_EQ(cylinder->vMax, 20.0);
                EXPECT_EQ(cylinder->secondDirection, (CATSchema_MathDirection{0, 1, 0}));
            } else if (const auto* curve = dynamic_cast<const CATSchema_EdgeCurve*>(entity.get())) {
                const auto& expected = static_cast<const CATSchema_EdgeCurve&>(source);
                EXPECT_EQ(curve->startParam, expected.startParam);
                EXPECT_EQ(curve->endParam, expected.endParam);
                EXPECT_EQ(curve->value1, expected.value1);
                ASSERT_EQ(curve->maps.size(), expected.maps.size());
                ASSERT_EQ(curve->pairs.size(), expected.pairs.size());
                if (!curve->maps.empty()) {
                    bool ok = false;
                    EXPECT_EQ(curve->maps[0]->TransformParamTo(2.0, ok), 2.0 * 1.55 - 1.0);
                    EXPECT_EQ(curve->pairs[1].second, 70);
                }
            } else if (const auto* point = dynamic_cast<const CATSchema_PointOnEdgeCurve*>(entity.get())) {
                EXPECT_EQ(point->parameters,
                          (static_cast<const CATSchema_PointOnEdgeCurve&>(source).parameters));
            } else if (const auto* surface = dynamic_cast<const CATSchema_NURBSSurface*>(entity.get())) {
                ASSERT_EQ(surface->poles.Rows(), 3u);
                ASSERT_EQ(surface->poles.Columns(), 2u);
                EXPECT_EQ(surface->poles(2, 1), (CATSchema_MathPoint{2, 1, 2}));
                ASSERT_EQ(surface->weights.Rows(), 3u);
                EXPECT_EQ(surface->weights(1, 1), std::sqrt(0.5));
                EXPECT_EQ(surface->weights(2, 0), 1.0);
                EXPECT_EQ(surface->uKnots.indexOffset, 2);
                EXPECT_EQ(surface->uOrder, 3);
                EXPECT_EQ(surface->values13To20[2], 0.75);
            } else if (const auto* loop = dynamic_cast<const CATSchema_Loop*>(entity.get())) {
                ASSERT_EQ(loop->edges.size(), 3u);
                EXPECT_EQ(loop->edges[0].valueA, -1);
                EXPECT_EQ(loop->edges[1].sense, -1);
                EXPECT_EQ(loop->edges[2].valueB, -1);
                EXPECT_EQ(loop->value2, 0xFFFF);
                ASSERT_TRUE(loop->limits);
                EXPECT_EQ(loop->limits->limits.uMax, 40.0);
                EXPECT_EQ(loop->limits->limits.vMin, -1.0);
                EXPECT_EQ(loop->limits->box.values[4], 2.5f);
                EXPECT_EQ(loop->limits->limits.hasPatches, layout.version <= 1703);
            } else if (const auto* shell = dynamic_cast<const CATSchema_Shell*>(entity.get())) {
                EXPECT_EQ(shell->orientations, (static_cast<const CATSchema_Shell&>(source).orientations));
                EXPECT_EQ(shell->value1, -1);
                EXPECT_TRUE(shell->flag1);
            } else if (const auto* body = dynamic_cast<const CATSchema_Body*>(entity.get())) {
                EXPECT_TRUE(body->box.present);
                EXPECT_EQ(body->box.values[5], 20.0f);
            }
        }
    }
}

// A record cut by one byte leaves its entity undecoded, with the warning
// naming its class and id, and the records after it decode. The cylinder
// and the sphere read their last value only when it is there, so a cut
// record of theirs still decodes.
TEST(CATRM_RecordDrivers, ARecordOneByteShortIsUndecoded)
{
    for (const Layout& layout : theLayouts) {
        SCOPED_TRACE(LayoutName(layout));
        const CgmBRepBuilder fixture = Fixture(layout);
        for (std::uint64_t id = 1; id <= fixture.LastId(); ++id) {
            const CATSchema_Entity& source = fixture.Source(id);
            const std::string name = source.ClassName();
            if (fixture.writer.Record(source).empty() || name == "Cylinder" || name == "Sphere") {
                continue;
            }
            SCOPED_TRACE(name + " id " + std::to_string(id));
            CATBase_WarningCollector warnings;
            const auto decoded = fixture.Decode(id, 1);
            EXPECT_TRUE(decoded.at(id)->Undecoded());
            ASSERT_EQ(warnings.Warnings().size(), 1u);
            EXPECT_EQ(warnings.Warnings()[0].rfind("CATIA V5: record of " + name + " id " + std::to_string(id) +
                                                       " could not be decoded: ",
                                                   0),
                      0u)
                << warnings.Warnings()[0];
            if (id < fixture.LastId()) {
                EXPECT_FALSE(decoded.at(id + 1)->Undecoded());
            }
        }
    }
}

// Decodes one record body of an entity with the given links under a layout.
template <class T>
boost::intrusive_ptr<T> DecodeBody(const std::vector<unsigned char>& body, std::uint16_t version,
                                   std::uint64_t flags, std::vector<CATSchema_Entity*> links = {},
                                   double extent = theExtent)
{
    auto context = std::make_shared<CATRM_CGMParserContext>();
    context->version = version;
    context->flags = flags;
    context->modelExtent = extent;
    context->decoder = CATRM_CGMAtomicDecoderFactory::Create(flags);
    boost::intrusive_ptr<T> entity(new T());
    entity->LinkedEntities() = std::move(links);
    CATBase_ByteReader data(body);
    CATRM_CGMSourceParser parser(data, context);
    CATRM_Driver<T>().Paste(parser, *entity);
    EXPECT_EQ(data.Remaining(), 0u) << "bytes left in the record";
    return entity;
}

std::vector<unsigned char> Doubles(std::initializer_list<double> values, std::vector<unsigned char> prefix = {})
{
    CATTest_Bytes out;
    out.Raw(prefix);
    for (double value : values) {
        out.LEDouble(value);
    }
    return out.bytes;
}

// Scalable compact forms of small values: (v << 2) | 1, complement bit 1.
constexpr std::uint8_t Small(int value)
{
    return static_cast<std::uint8_t>(value >= 0 ? (value << 2) | 1 : (((~value) << 2) | 3));
}

// The record layouts' edge cases, in bytes written by hand.
TEST(CATRM_RecordDrivers, HandWrittenEdgeCases)
{
    // A uniform compact knot vector of degree 3 with five knots: 4, 1, 1, 1, 4.
    {
        CATTest_Bytes bytes;
        bytes.U8(Small(3)).U8(Small(5)).U8(0x4 | 0x8);
        for (double knot : {0.0, 1.0, 2.0, 3.0, 4.0}) {
            bytes.LEDouble(knot);
        }
        auto context = std::make_shared<CATRM_CGMParserContext>();
        context->version = 1718;
        context->flags = 0x10000 | 0x1000 | 0x1000000;
        context->decoder = CATRM_CGMAtomicDecoderFactory::Create(context->flags);
        CATBase_ByteReader data(bytes.bytes);
        CATRM_CGMSourceParser parser(data, context);
        CATSchema_KnotVector knots;
        CATRM_Driver<CATSchema_KnotVector>().Paste(parser, knots);
        EXPECT_EQ(knots.multiplicities, (std::vector<std::int32_t>{4, 1, 1, 1, 4}));
        EXPECT_EQ(knots.CalculateNumOfControlPoints(), 7);
        EXPECT_TRUE(data.AtEnd());
    }
    // A compact p-line with m = 0 and bits 2, 4 and 6 reads only its byte.
    {
        const auto line = DecodeBody<CATSchema_PLine>({0x54}, 1718, 0x400000, {}, 250.0);
        EXPECT_EQ(line->startParam, -250.0);
        EXPECT_EQ(line->endParam, 250.0);
        EXPECT_EQ(line->origin, (CATSchema_MathPoint2D{-250.0, 0.0}));
        EXPECT_EQ(line->direction, (CATSchema_MathDirection2D{0.0, -1.0}));
    }
    // Compact p-lines with box bits on surfaces other than planes and
    // cylinders take 0 for the box values: m = 1 with bit 2 on a cone (u
    // scaled by 100: 628.32 is a full turn), m = 2 with bit 4 on a torus.
    {
        boost::intrusive_ptr<CATSchema_Cone> cone(new CATSchema_Cone());
        cone->uScale = 100.0;
        cone->uMax = 200 * thePi;
        cone->vMax = 7.0;
        boost::intrusive_ptr<CATSchema_Torus> torus(new CATSchema_Torus());
        torus->uMax = torus->vMax = 2 * thePi;
        const struct
        {
            std::uint8_t a;
            CATSchema_Entity* surface;
            double first, second; // the two explicit values
            CATSchema_MathPoint2D origin;
            double start, end;
        } cases[] = {
            {0x05, cone.get(), 200 * thePi, 0.193, {200 * thePi, 0.0}, 0.0, 0.193},
            {0x12, torus.get(), 43.35, 57.8, {0.0, 0.0}, 43.35, 57.8},
        };
        for (const auto& c : cases) {
            const auto line = DecodeBody<CATSchema_PLine>(Doubles({c.first, c.second}, {c.a}), 1718, 0x400000,
                                                          {c.surface});
            EXPECT_EQ(line->origin, c.origin) << int(c.a);
            EXPECT_EQ(line->startParam, c.start) << int(c.a);
            EXPECT_EQ(line->endParam, c.end) << int(c.a);
        }
    }
    // A mask-form plane with bits 0 to 6 and 12: a zero origin and first
    // axis, the second axis's components, the scales; unbounded.
    {
        CATTest_Bytes bytes;
        bytes.U8(0x08).LE16(0x107F); // selector 2: a 16-bit mask follows
        for (double value : {0.0, 1.0, 0.0, 2.0, 3.0}) {
            bytes.LEDouble(value);
        }
        const auto plane = DecodeBody<CATSchema_Plane>(bytes.bytes, 1718, 0x10000 | 0x2000000, {}, 100.0);
        EXPECT_EQ(plane->origin, (CATSchema_MathPoint{}));
        EXPECT_EQ(plane->firstAxis, (CATSchema_MathDirection{}));
        EXPECT_EQ(plane->secondAxis, (CATSchema_MathDirection{0.0, 1.0, 0.0}));
        EXPECT_EQ(plane->uScale, 2.0);
        EXPECT_EQ(plane->vScale, 3.0);
        EXPECT_EQ(plane->ParamUMin(), -100.0);
        EXPECT_EQ(plane->ParamVMax(), 100.0);
    }
    // A cylinder record that ends before its last double gets u min there.
    {
        const auto cylinder = DecodeBody<CATSchema_Cylinder>(
            Doubles({0, 0, 0, 1, 0, 0, 0, 1, 0, 10.0, 0.5, 6.0, 0.0, 20.0, 1.0, 1.0}), 1718, 0);
        EXPECT_EQ(cylinder->value3, 0.5);
        EXPECT_EQ(cylinder->radius, 10.0);
    }
    // A compact point on edge curve with its skip bit: one parameter fewer
    // than linked curves; the second curve's end by its bit, the third's
    // explicit (a p-line: no span stored).
    {
        boost::intrusive_ptr<CATSchema_Line> first(new CATSchema_Line());
        boost::intrusive_ptr<CATSchema_Line> second(new CATSchema_Line());
        second->endParam = 9.0;
        boost::intrusive_ptr<CATSchema_PLine> third(new CATSchema_PLine());
        const auto point = DecodeBody<CATSchema_PointOnEdgeCurve>(Doubles({4.5}, {0x80 | 0x04}), 1718, 0x400000,
                                                                  {first.get(), second.get(), third.get()});
        EXPECT_EQ(point->firstCurveSkipped, 1);
        EXPECT_EQ(point->parameters, (std::vector<CATSchema_CrvParam>{{9.0, 1}, {4.5, 1}}));
    }
}

// Compact weights: a mirror mask with copies of the first weight, a copied
// row, a plain row; every weight written once.
TEST(CATRM_RecordDrivers, CompactWeights)
{
    CATTest_Bytes bytes;
    // u knots (degree 2, 0 and 1 with 3 and 3): three rows; v the same:
    // three columns... of five poles (degree 4 in v, 5 and 5).
    const auto knots = [&](int degree, int mult) {
        bytes.U8(Small(degree)).U8(Small(0)).U8(Small(0)).U8(Small(2)).U8(Small(0));
        bytes.LEDouble(0.0).LEDouble(1.0);
        bytes.U8(Small(mult)).U8(Small(mult));
    };
    knots(2, 3);
    knots(4, 5);
    bytes.U8(Small(1)); // rational
    for (int i = 0; i < 15; ++i) {
        bytes.LEDouble(0).LEDouble(0).LEDouble(i);
    }
    // Row 0: mirror mask 0b01 (w4 = w0), one copy of w0 (w1), w3 read
    // (mask bit 1 clear), then the odd middle w2.
    const std::size_t rowStart = bytes.Size();
    bytes.U8(0x1 | 0x4).LE16(0x1).LE16(1);
    bytes.LEDouble(0.5);  // w0
    bytes.LEDouble(0.75); // w3
    bytes.LEDouble(0.9);  // w2
    bytes.U8(0x2);        // row 1: a copy of row 0
    bytes.U8(0x0);        // row 2: five weights
    for (double w : {1.0, 2.0, 3.0, 4.0, 5.0}) {
        bytes.LEDouble(w);
    }
    for (int i = 0; i < 4; ++i) {
        bytes.U8(Small(1));
    }
    for (int i = 0; i < 8; ++i) {
        bytes.LEDouble(i);
    }
    bytes.U8(Small(0)).U8(Small(0)).U8(Small(0));
    for (int i = 0; i < 8; ++i) {
        bytes.LEDouble(0);
    }
    for (int i = 0; i < 2; ++i) {
        bytes.U8(Small(0)).U8(0);
    }
    bytes.U8(Small(0)).U8(Small(0));
    const auto surface = DecodeBody<CATSchema_NURBSSurface>(bytes.bytes, 1718, 0x10000 | 0x8000000);
    ASSERT_EQ(surface->weights.Rows(), 3u);
    ASSERT_EQ(surface->weights.Columns(), 5u);
    const double row0[5] = {0.5, 0.5, 0.9, 0.75, 0.5};
    for (std::size_t j = 0; j < 5; ++j) {
        EXPECT_EQ(surface->weights(0, j), row0[j]) << j;
        EXPECT_EQ(surface->weights(1, j), row0[j]) << j;
        EXPECT_EQ(surface->weights(2, j), double(j + 1)) << j;
    }
    EXPECT_EQ(surface->poles(2, 4), (CATSchema_MathPoint{0, 0, 14}));

    // The first row may not be a copy of a previous one.
    auto first = bytes.bytes;
    first[rowStart] = 0x2;
    EXPECT_THROW(DecodeBody<CATSchema_NURBSSurface>(first, 1718, 0x10000 | 0x8000000), CATRM_InvalidSource);
}

// Counts that the record cannot hold are refused before anything is
// reserved: a knot count of 2^31 - 1, a negative one, and a pole count from
// negative multiplicities.
TEST(CATRM_RecordDrivers, CountsBeyondTheRecordAreRefused)
{
    auto context = [](std::uint64_t flags) {
        auto result = std::make_shared<CATRM_CGMParserContext>();
        result->version = 1718;
        result->flags = flags;
        result->decoder = CATRM_CGMAtomicDecoderFactory::Create(flags);
        return result;
    };
    {
        CATTest_Bytes bytes;
        bytes.LE32(3).LE32(0).LE32(0).LE32(0x7FFFFFFF).LE32(0).LEDouble(0.0);
        CATBase_ByteReader data(bytes.bytes);
        CATRM_CGMSourceParser parser(data, context(0));
        CATSchema_KnotVector knots;
        EXPECT_THROW(CATRM_Driver<CATSchema_KnotVector>().Paste(parser, knots), CATRM_InvalidSource);
    }
    {
        CATTest_Bytes bytes;
        bytes.LE32(3).LE32(0).LE32(0).LE32(0xFFFFFFFF).LE32(0);
        CATBase_ByteReader data(bytes.bytes);
        CATRM_CGMSourceParser parser(data, context(0));
        CATSchema_KnotVector knots;
        EXPECT_THROW(CATRM_Driver<CATSchema_KnotVector>().Paste(parser, knots), CATRM_InvalidSource);
    }
    {
        // Degree 1 and three uniform knots give interior multiplicity -1:
        // 2 - 1 = 1 pole by the count, then the curve reads fine; degree 0
        // with two interior knots gives 1 - 2 - 2 < 0.
        CATTest_Bytes bytes;
        bytes.U8(Small(0)).U8(Small(4)).U8(0x4 | 0x8);
        for (double knot : {0.0, 1.0, 2.0, 3.0}) {
            bytes.LEDouble(knot);
        }
        bytes.U8(Small(0));
        CATBase_ByteReader data(bytes.bytes);
        CATRM_CGMSourceParser parser(data, context(0x10000 | 0x1000 | 0x1000000));
        CATSchema_NURBSCurve curve;
        EXPECT_THROW(CATRM_Driver<CATSchema_NURBSCurve>().Paste(parser, curve), CATRM_InvalidSource);
    }
}

// Compact records whose values must come from a linked entity that is not
// there or not of the class they need, and a parameter map of an unknown
// type (whose body cannot be passed over), cannot be decoded.
TEST(CATRM_RecordDrivers, ValuesFromMissingOrWrongLinksAreRefused)
{
    boost::intrusive_ptr<CATSchema_Face> face(new CATSchema_Face());
    boost::intrusive_ptr<CATSchema_Sphere> sphere(new CATSchema_Sphere());
    // A p-line along v at the box's u min, on no surface and on a sphere.
    EXPECT_THROW(DecodeBody<CATSchema_PLine>({0x11}, 1718, 0x400000), CATRM_InvalidSource);
    EXPECT_THROW(DecodeBody<CATSchema_PLine>({0x11}, 1718, 0x400000, {sphere.get()}), CATRM_InvalidSource);
    // The same with explicit values reads them whatever the surface.
    const auto explicitLine =
        DecodeBody<CATSchema_PLine>(Doubles({1.0, 2.0, 3.0}, {0x01}), 1718, 0x400000, {sphere.get()});
    EXPECT_EQ(explicitLine->origin, (CATSchema_MathPoint2D{1.0, 0.0}));
    EXPECT_EQ(explicitLine->endParam, 3.0);
    // A point on an edge curve taking the start of a face, and of nothing.
    EXPECT_THROW(DecodeBody<CATSchema_PointOnEdgeCurve>({0x20}, 1718, 0x400000, {face.get()}), CATRM_InvalidSource);
    EXPECT_THROW(DecodeBody<CATSchema_PointOnEdgeCurve>({0x20}, 1718, 0x400000, {nullptr}), CATRM_InvalidSource);
    // An edge curve whose start comes from a first link that is no curve.
    EXPECT_THROW(DecodeBody<CATSchema_IntCurve>({0x05, 0x81}, 1718, 0x10000 | 0x4000 | 0x400000, {face.get()}),
                 CATRM_InvalidSource);
    // An edge curve with one map of type 4.
    EXPECT_THROW(DecodeBody<CATSchema_IntCurve>({0x81, 0x04, 0x00}, 1718, 0), CATRM_InvalidSource);
}

} // namespace
} // namespace ferrox::internal
