#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_BSplineSurface.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_HShape.hxx>

#include <string>

#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Algo/Algo_Shape.h"
#include "kit/Generator/Base_Binder.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "schema/CATSchema_Entities.h"
#include "testsupport/CATTest_BRepFixtures.h"

namespace ferrox::internal {
namespace {

int LidCount(const TopoDS_Shape& shape, TopAbs_ShapeEnum type)
{
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, type, map);
    return map.Extent();
}

// The box 40 x 30 x 20 whose top face (the box's second plane) lies on a
// flat bicubic NURBS surface over [u0, u1] x [v0, v1], parametrised as the
// plane was (x, y), so that the plane's p-lines stay on it; the loops of
// every face carry their parameter limits.
std::uint64_t AddNURBSLidBox(test::CgmBRepBuilder& builder, double margin)
{
    const std::uint64_t body = test::CATTest_BRepFixtures::AddBox(builder, 40.0, 30.0, 20.0);
    const std::uint64_t top = 2;
    EXPECT_NE(dynamic_cast<const CATSchema_Plane*>(&builder.Source(top)), nullptr);
    boost::intrusive_ptr<CATSchema_NURBSSurface> lid(new CATSchema_NURBSSurface());
    const double u0 = -margin, u1 = 40.0 + margin, v0 = -margin, v1 = 30.0 + margin;
    for (auto* knots : {&lid->uKnots, &lid->vKnots}) {
        knots->degree = 3;
        knots->multiplicities = {4, 4};
    }
    lid->uKnots.knots = {u0, u1};
    lid->vKnots.knots = {v0, v1};
    lid->uDegree = lid->vDegree = 3;
    lid->uOrder = lid->vOrder = 4;
    lid->poles.Resize(4, 4);
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            lid->poles(i, j) = {u0 + i * (u1 - u0) / 3.0, v0 + j * (v1 - v0) / 3.0, 20.0};
        }
    }
    builder.Replace(top, lid);
    // Each loop's limits: the box of its face's parameters.
    for (std::uint64_t id = 1; id <= builder.LastId(); ++id) {
        if (auto* loop = dynamic_cast<CATSchema_Loop*>(&builder.Edit(id))) {
            double uMin = 1e300, uMax = -1e300, vMin = 1e300, vMax = -1e300;
            bool onLid = false;
            for (const std::uint64_t link : builder.LinkIds(id)) {
                if (const auto* line = dynamic_cast<const CATSchema_PLine*>(&builder.Source(link))) {
                    onLid = onLid || builder.LinkIds(link).at(0) == top;
                    for (const double t : {line->startParam, line->endParam}) {
                        uMin = std::min(uMin, line->origin.u + t * line->direction.u);
                        uMax = std::max(uMax, line->origin.u + t * line->direction.u);
                        vMin = std::min(vMin, line->origin.v + t * line->direction.v);
                        vMax = std::max(vMax, line->origin.v + t * line->direction.v);
                    }
                }
            }
            // Streams up to 1703 give the limits as local values in the
            // first patch, which starts at the first knot.
            if (onLid && builder.writer.version <= 1703) {
                uMin -= u0;
                uMax -= u0;
                vMin -= v0;
                vMax -= v0;
            }
            CATSchema_Loop::Limits limits;
            limits.limits = {uMin, uMax, vMin, vMax, false, 1, 1, 1, 1};
            limits.box = {true, {0, 0, 0, 40, 30, 20}};
            loop->limits = limits;
        }
    }
    return body;
}

// The NURBS lid larger than its face is cut to the face's limits, the one
// whose bounds are the face's is kept whole; both boxes rebuild into one
// valid closed solid with the box's volume and area, at the legacy and the
// current layout.
TEST(CATG_BRep, ABoxWithANURBSLidRebuilds)
{
    for (const double margin : {10.0, 0.0}) {
        for (const auto& [version, flags] :
             {std::pair<int, std::uint64_t>{1108, 0}, {1718, 0}, {1718, test::CATTest_CGMWriter::CurrentFlags}}) {
            SCOPED_TRACE("margin " + std::to_string(margin) + ", version " + std::to_string(version) + ", flags " +
                         std::to_string(flags));
            test::CgmBRepBuilder builder;
            builder.writer.version = version;
            builder.writer.flags = flags;
            const std::uint64_t body = AddNURBSLidBox(builder, margin);
            const auto decoded = builder.Decode();
            for (const auto& [id, entity] : decoded) {
                ASSERT_FALSE(entity->Undecoded()) << entity->ClassName() << " " << id;
            }
            const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
            Base_GDriverContext context(generator);
            boost::intrusive_ptr<Base_Binder> binder;
            Handle(Standard_Transient) result;
            ASSERT_TRUE(generator.Impl()->Paste(Base_HandledEntity(decoded.at(body).get()), result, binder, context,
                                                false));
            for (const auto& message : generator.Impl()->Messages()) {
                EXPECT_NE(message.Gravity, Message_Fail) << message.Text.ToUTF8().String();
            }
            const TopoDS_Shape raw = Handle(TopoDS_HShape)::DownCast(result)->Shape();
            EXPECT_EQ(LidCount(raw, TopAbs_FACE), 6);
            EXPECT_EQ(LidCount(raw, TopAbs_EDGE), 12);
            EXPECT_EQ(LidCount(raw, TopAbs_VERTEX), 8);
            // The lid's surface: cut to the face, or whole when it is the face.
            int lids = 0;
            for (TopExp_Explorer faces(raw, TopAbs_FACE); faces.More(); faces.Next()) {
                const auto spline =
                    Handle(Geom_BSplineSurface)::DownCast(BRep_Tool::Surface(TopoDS::Face(faces.Current())));
                if (spline.IsNull()) {
                    continue;
                }
                ++lids;
                double u1, u2, v1, v2;
                spline->Bounds(u1, u2, v1, v2);
                EXPECT_NEAR(u1, 0.0, 1e-9);
                EXPECT_NEAR(u2, 40.0, 1e-9);
                EXPECT_NEAR(v1, 0.0, 1e-9);
                EXPECT_NEAR(v2, 30.0, 1e-9);
            }
            EXPECT_EQ(lids, 1);
            const TopoDS_Shape fixed = Algo_Shape::FixShape(raw, 1e-3, nullptr);
            EXPECT_TRUE(BRepCheck_Analyzer(fixed).IsValid());
            EXPECT_EQ(LidCount(fixed, TopAbs_FACE), 6);
            ShapeAnalysis_FreeBounds bounds(fixed, 1e-3, false, false);
            EXPECT_EQ(LidCount(bounds.GetOpenWires(), TopAbs_EDGE) + LidCount(bounds.GetClosedWires(), TopAbs_EDGE), 0);
            GProp_GProps volume, area;
            BRepGProp::VolumeProperties(fixed, volume);
            BRepGProp::SurfaceProperties(fixed, area);
            EXPECT_NEAR(volume.Mass(), 24000.0, 24000.0 * 1e-6);
            EXPECT_NEAR(area.Mass(), 5200.0, 5200.0 * 1e-6);
        }
    }
}

} // namespace
} // namespace ferrox::internal
