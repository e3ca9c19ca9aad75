/*
 * Writes a box with one NURBS face as CGM records, decodes them, pastes the body into an
 * OpenCASCADE shape and measures the outcome. The raw shape is checked first, for its shared
 * topology and the extent of the lid's surface; then Algo_Shape::FixShape runs, and validity,
 * closedness, volume and area are checked on the repaired shape. The whole chain runs for two lid
 * margins times three record layouts.
 */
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

// The map keeps one entry per distinct subshape whatever its orientation, so an edge shared by two
// faces counts once. Exploring the edges of a box face by face would meet 6 * 4 = 24 of them,
// while the map holds 12.
int LidCount(const TopoDS_Shape& shape, TopAbs_ShapeEnum type)
{
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, type, map);
    return map.Extent();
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
            const std::uint64_t body = test::CATTest_BRepFixtures::AddNURBSLidBox(builder, margin);
            const auto decoded = builder.Decode();
            // Checked before pasting, so that a record that fails to decode is reported by class
            // and id and not as a failed body.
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
            // Counted before the repair: 12 edges and 8 vertices come out only if neighbouring
            // faces already share them.
            EXPECT_EQ(LidCount(raw, TopAbs_FACE), 6);
            EXPECT_EQ(LidCount(raw, TopAbs_EDGE), 12);
            EXPECT_EQ(LidCount(raw, TopAbs_VERTEX), 8);
            // The lid's surface: cut to the face, or whole when it is the face.
            int lids = 0;
            for (TopExp_Explorer faces(raw, TopAbs_FACE); faces.More(); faces.Next()) {
                const auto spline =
                    Handle(Geom_BSplineSurface)::DownCast(BRep_Tool::Surface(TopoDS::Face(faces.Current())));
                // The other faces do not lie on a B-spline surface and are skipped; the count
                // after the loop proves that exactly one does.
                if (spline.IsNull()) {
                    continue;
                }
                ++lids;
                double u1, u2, v1, v2;
                spline->Bounds(u1, u2, v1, v2);
                // The same bounds are expected for both margins. With margin 10 they hold only if
                // the surface was cut down to the 40 by 30 face.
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
            // Free edges belong to one face only; none, in open or closed wires, means the shell
            // has no gap.
            EXPECT_EQ(LidCount(bounds.GetOpenWires(), TopAbs_EDGE) + LidCount(bounds.GetClosedWires(), TopAbs_EDGE), 0);
            GProp_GProps volume, area;
            BRepGProp::VolumeProperties(fixed, volume);
            BRepGProp::SurfaceProperties(fixed, area);
            // The box is 40 x 30 x 20: volume 24000, area 2 * (1200 + 800 + 600) = 5200. The
            // volume is signed, so a solid turned inside out would fail here as well.
            EXPECT_NEAR(volume.Mass(), 24000.0, 24000.0 * 1e-6);
            EXPECT_NEAR(area.Mass(), 5200.0, 5200.0 * 1e-6);
        }
    }
}

} // namespace
} // namespace ferrox::internal
