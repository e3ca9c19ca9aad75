// The CATIA V5 parts the CAD system itself wrote (../shared/realdata/catia):
// each reads, and the bodies the reader converts are valid solids without
// free edges whose mesh agrees with the file's own display mesh (bounding
// boxes within 1 % of the largest size, Hausdorff distance within 3 % of the
// diagonal). Skipped when the folder is absent.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CATCheck_Tessellation.h"
#include "base/CATBase_Warnings.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_Model.h"
#include "model/CATBase_Models.h"
#include "modelg/CATModelG_BRepRepresentationProvider.h"
#include "modelg/CATModelG_RepresentationProviderContext.h"
#include "parse/CATRM_Parser.h"
#include "testsupport/CATTest_ShapeCounts.h"

namespace ferrox::internal {
namespace {

const std::filesystem::path theFolder = std::filesystem::path(FERROX_REALDATA_DIR) / "catia";

struct RealPart
{
    const char* file;
    std::size_t triangles; // of the display mesh
    int faces;             // of the converted solids
};

// Faces as the files' solids hold them (the threaded screw's 1,728 among
// them; none is left out).
const RealPart theParts[] = {
    {"61800_01.CATPart", 352, 16},       {"61800_02.CATPart", 292, 16},  {"61800_03.CATPart", 912, 64},
    {"kraftcylinder.CATPart", 1128, 49}, {"kraftkolv.CATPart", 1532, 17}, {"kraftkolvstong.CATPart", 1002, 32},
    {"Screw_2.CATPart", 8344, 1728},
};

void PrintTo(const RealPart& part, std::ostream* out)
{
    *out << part.file;
}

class CATIARealParts : public testing::TestWithParam<RealPart>
{
};

TEST_P(CATIARealParts, ConvertedSolidsAreValidAndAgreeWithTheDisplayMesh)
{
    const RealPart& real = GetParam();
    const std::filesystem::path path = theFolder / real.file;
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << path << " is absent: the real CATIA V5 files are not here";
    }
    CATBase_WarningCollector warnings;
    std::unique_ptr<CATBase_BaseModel> parsed =
        CATRM_Parser::Parse(Base_UTF16String(path.string()), Base_ProgressStatus());
    std::shared_ptr<CATBase_PartModel> part(dynamic_cast<CATBase_PartModel*>(parsed.get()));
    ASSERT_NE(part, nullptr);
    parsed.release();
    ASSERT_NE(part->tessellationRoot, nullptr);

    ModelData_Model model;
    auto context = std::make_shared<CATModelG_RepresentationProviderContext>(part, &model.ModelImpl(), false,
                                                                             path.stem().string());
    ModelData_BRepRepresentation representation = ModelData_BRepRepresentation::Create();
    CATModelG_BRepRepresentationProvider(context).Feed(representation);
    for (const std::string& warning : warnings.Warnings()) {
        EXPECT_EQ(warning.find("was not converted"), std::string::npos) << warning;
    }

    BRep_Builder builder;
    TopoDS_Compound all;
    builder.MakeCompound(all);
    int faces = 0;
    for (const ModelData_Shape& root : representation.Roots()) {
        const TopoDS_Shape& shape = root.Shape();
        for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
            EXPECT_TRUE(BRepCheck_Analyzer(solids.Current()).IsValid());
            EXPECT_EQ(test::FreeEdges(solids.Current()), 0);
            faces += test::Count(solids.Current(), TopAbs_FACE);
        }
        builder.Add(all, shape);
    }
    EXPECT_EQ(faces, real.faces);

    const CATCheck_TessellationComparison comparison = CATCheck_CompareTessellation(*part->tessellationRoot, all);
    EXPECT_EQ(comparison.triangles, real.triangles);
    EXPECT_EQ(comparison.skipped, 0u);
    ASSERT_TRUE(comparison.boxes);
    double largest = 0.0;
    for (int k = 0; k < 3; ++k) {
        largest = std::max(largest, comparison.ownBox[3 + k] - comparison.ownBox[k]);
    }
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(comparison.rebuiltBox[k], comparison.ownBox[k], 0.01 * largest) << "box value " << k;
    }
    std::printf("%s: faces %d, triangles %zu, Hausdorff/diagonal %.3e\n", real.file, faces, comparison.triangles,
                comparison.hausdorff);
    EXPECT_GE(comparison.hausdorff, 0.0);
    EXPECT_LE(comparison.hausdorff, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Files, CATIARealParts, testing::ValuesIn(theParts),
                         [](const testing::TestParamInfo<RealPart>& info) {
                             std::string name = std::filesystem::path(info.param.file).stem().string();
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

} // namespace
} // namespace ferrox::internal
