#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geometry/CATG_Driver.h"
#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "testsupport/CATTest_BRepFixtures.h"

namespace ferrox::internal {
namespace {
namespace pcurve_equation {

using test::CATTest_BRepFixtures;
using test::CgmBRepBuilder;

using Function = std::unique_ptr<CATSchema_MathFunction>;

Function Polynomial(std::vector<double> coefficients)
{
    auto function = std::make_unique<CATSchema_PolynomFunctionX>();
    function->degree = static_cast<std::uint32_t>(coefficients.size() - 1);
    function->coefficients = std::move(coefficients);
    return function;
}

Function ArctanCos(double a, double b, double c, double d)
{
    auto function = std::make_unique<CATSchema_ArctanCosFunctionX>();
    function->a = a;
    function->b = b;
    function->c = c;
    function->d = d;
    return function;
}

// A kind of function the stream reader does not know: read as none.
Function Unknown()
{
    return nullptr;
}

// The id of the cylinder's p-line that the test puts a p-curve given by
// functions in place of: the bottom circle (along u at v = 0) or the seam
// going up at u = 2 pi.
std::uint64_t SideLine(CgmBRepBuilder& builder, bool seam)
{
    for (std::uint64_t id = 1; id <= builder.LastId(); ++id) {
        const auto* line = dynamic_cast<const CATSchema_PLine*>(&builder.Source(id));
        if (line == nullptr || dynamic_cast<const CATSchema_Cylinder*>(line->LinkedEntities()[0]) == nullptr) {
            continue;
        }
        if (seam ? line->direction.v == 1.0 && line->origin.u > 6.0 : line->direction.u == 1.0 && line->origin.v == 0.0) {
            return id;
        }
    }
    return 0;
}

struct Pasted
{
    TopoDS_Shape shape;
    std::vector<std::string> messages;
};

Pasted PasteBody(const CATSchema_EntityHandle& body)
{
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
    Base_GDriverContext context(generator);
    boost::intrusive_ptr<Base_Binder> binder;
    Handle(Standard_Transient) result;
    Pasted pasted;
    if (generator.Impl()->Paste(Base_HandledEntity(body.get()), result, binder, context, false)) {
        pasted.shape = CATG_ShapeOf(result);
    }
    for (const auto& message : generator.Impl()->Messages()) {
        pasted.messages.push_back(message.Text.ToUTF8().String());
    }
    return pasted;
}

// The cylinder of radius 10 and height 20 whose side has, in place of the
// bottom circle's p-line (u = t, v = 0 over [0, 2 pi]) or of the upward
// seam's (u = 2 pi, v = t over [0, 20]), a p-curve given by functions,
// written as its record and read back with the whole body. Every function
// of the stream is used: polynomials, an arctangent of a cosine (whose a = 0
// makes it 0) and a combination. A record whose functions cannot be read
// leaves the bottom circle's curve on the side to a projection of the
// circle and keeps the face, with the record's one message; a seam needs
// both of its curves from the file, so its face is left out.
TEST(CATGGeom_PCurveEquation, RecordsOfEveryFunctionKindPlaceTheirEdge)
{
    static constexpr double turn = 2.0 * M_PI;
    const struct
    {
        const char* name;
        bool seam;
        double start, end;
        std::function<Function()> u, v;
        int faces;
        std::vector<std::string> messages;
    } rows[] = {
        {"polynomials", false, 0.0, turn, [] { return Polynomial({0.0, 1.0}); }, [] { return Polynomial({0.0}); }, 3,
         {}},
        {"range stored from its larger end", false, turn, 0.0, [] { return Polynomial({0.0, 1.0}); },
         [] { return Polynomial({0.0}); }, 3, {}},
        {"combination and arctangent", false, 0.0, turn,
         [] {
             auto sum = std::make_unique<CATSchema_CombinationFunctionX>();
             sum->weights = {0.25, 0.75, 0.0};
             sum->functions.push_back(Polynomial({0.0, 1.0}));
             sum->functions.push_back(Polynomial({0.0, 1.0}));
             return Function(std::move(sum));
         },
         [] { return ArctanCos(0.0, 1.0, 1.0, 0.0); }, 3, {}},
        {"seam of polynomials", true, 0.0, 20.0, [] { return Polynomial({turn}); },
         [] { return Polynomial({0.0, 1.0}); }, 3, {}},
        {"unknown u function", false, 0.0, turn, Unknown, [] { return Polynomial({0.0}); }, 3,
         {"Failed to convert curve"}},
        {"empty range", false, 1.0, 1.0, [] { return Polynomial({0.0, 1.0}); }, [] { return Polynomial({0.0}); },
         3, {"Failed to convert curve"}},
        {"seam with an unknown v function", true, 0.0, 20.0, [] { return Polynomial({turn}); }, Unknown, 2,
         {"Failed to convert curve", "Failed to convert pcurve", "Failed to convert face",
          "CATIA Shell linked object conversion failed"}},
    };
    for (const std::uint16_t version : {std::uint16_t(1668), std::uint16_t(1718)}) {
        CgmBRepBuilder plain;
        plain.writer.version = version;
        const std::uint64_t plainBody = CATTest_BRepFixtures::AddCylinder(plain, 10.0, 20.0);
        const Pasted original = PasteBody(plain.Decode().at(plainBody));
        ASSERT_FALSE(original.shape.IsNull());
        ASSERT_TRUE(original.messages.empty());
        const bool valid = BRepCheck_Analyzer(original.shape).IsValid();
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(version));
            CgmBRepBuilder builder;
            builder.writer.version = version;
            const std::uint64_t body = CATTest_BRepFixtures::AddCylinder(builder, 10.0, 20.0);
            const std::uint64_t line = SideLine(builder, row.seam);
            ASSERT_NE(line, 0u);
            boost::intrusive_ptr<CATSchema_PCurveEquation> equation(new CATSchema_PCurveEquation());
            equation->startParam = row.start;
            equation->endParam = row.end;
            equation->uFunction = row.u();
            equation->vFunction = row.v();
            builder.Replace(line, equation);

            const auto decoded = builder.Decode();
            ASSERT_NE(dynamic_cast<const CATSchema_PCurveEquation*>(decoded.at(line).get()), nullptr);
            const Pasted pasted = PasteBody(decoded.at(body));
            const TopoDS_Shape& shape = pasted.shape;
            ASSERT_FALSE(shape.IsNull());
            int faces = 0;
            for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
                ++faces;
            }
            EXPECT_EQ(faces, row.faces);
            EXPECT_EQ(pasted.messages, row.messages);
            if (row.faces < 3) {
                continue;
            }
            // As valid as the body with the file's p-line (before the
            // repair, which the reader runs afterwards).
            EXPECT_EQ(BRepCheck_Analyzer(shape).IsValid(), valid);
            // Every edge's curve on every face meets its curve of space:
            // the bottom circle on the side at v = 0 wherever its curve came
            // from.
            for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
                const TopoDS_Face& face = TopoDS::Face(f.Current());
                const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
                for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
                    const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
                    double first = 0.0;
                    double last = 0.0;
                    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
                    double pfirst = 0.0;
                    double plast = 0.0;
                    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, pfirst, plast);
                    ASSERT_FALSE(curve.IsNull());
                    ASSERT_FALSE(pcurve.IsNull());
                    for (int k = 0; k <= 8; ++k) {
                        const double t = first + (last - first) * k / 8.0;
                        const gp_Pnt2d uv = pcurve->Value(pfirst + (plast - pfirst) * k / 8.0);
                        EXPECT_LT(surface->Value(uv.X(), uv.Y()).Distance(curve->Value(t)), 1e-3) << k;
                    }
                }
            }
        }
    }
}

} // namespace pcurve_equation
} // namespace
} // namespace ferrox::internal
