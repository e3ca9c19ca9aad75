// The CATIA V5 parts the CAD system itself wrote: the R33 parts of one model
// (../shared/realdata/catia) and parts of releases 17 to 29 from other
// origins (../shared/realdata/catia-releases). Each reads, its geometry
// stream takes the layout its release's version name stands for, and the
// bodies the reader converts are valid solids without free edges whose mesh
// agrees with the file's own display mesh (bounding boxes within 1 % of the
// largest size, Hausdorff distance within 3 % of the diagonal); written to
// STEP and read back by OpenCASCADE they are as many solids, as valid, of
// the same volume. Skipped when the folders are absent.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "CATCheck_Tessellation.h"
#include "base/CATBase_Warnings.h"
#include "cgm/CATRM_CGMStreamReader.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_Model.h"
#include "model/CATBase_Models.h"
#include "modelg/CATModelG_BRepRepresentationProvider.h"
#include "modelg/CATModelG_RepresentationProviderContext.h"
#include "parse/CATRM_Parser.h"
#include "storage/CATRM_CompoundFileBuilder.h"
#include "testsupport/CATTest_ShapeCounts.h"

namespace ferrox::internal {
namespace {

const std::filesystem::path theRealData(FERROX_REALDATA_DIR);

struct RealPart
{
    const char* folder;
    const char* file;
    std::uint16_t version; // the geometry stream's format version
    std::size_t triangles; // of the display mesh
    int faces;             // of the converted solids
    int invalid = 0;       // solids the shape check refuses (see the table)
    int stepInvalid = 0;   // solids it refuses once read back from STEP
};

// Faces as the files' solids hold them (the threaded screw's 1,728 among
// them; none is left out). The triangles of the older releases are those
// their folder's notes give.
const RealPart theParts[] = {
    {"catia", "61800_01.CATPart", 1718, 352, 16},
    {"catia", "61800_02.CATPart", 1718, 292, 16},
    {"catia", "61800_03.CATPart", 1718, 912, 64},
    {"catia", "kraftcylinder.CATPart", 1718, 1128, 49},
    {"catia", "kraftkolv.CATPart", 1718, 1532, 17},
    {"catia", "kraftkolvstong.CATPart", 1718, 1002, 32},
    {"catia", "Screw_2.CATPart", 1718, 8344, 1728},
    {"catia", "svanhjul_vevaxel.CATPart", 1718, 230, 12},
    {"catia-releases", "axis2.CATPart", 1112, 156, 4},
    {"catia-releases", "D.catpart", 1130, 88, 6},
    {"catia-releases", "Part2.CATPart", 1668, 36, 4},
    {"catia-releases", "Part6.CATPart", 1668, 1652, 32},
    // Its see-body list marks nothing and its display mesh is empty: its
    // latest two solids stand in.
    {"catia-releases", "nut.CATPart", 1668, 0, 26},
    {"catia-releases", "Symmetry of Part2.CATPart", 1672, 92, 4},
    {"catia-releases", "NONE-1995.CATPart", 1680, 342, 6},
    {"catia-releases", "Lien-Effecteur-Trich.CATPart", 1696, 52, 9},
    // A flange plane whose two holes touch at one point, the file's own
    // design: the repair gives both circles a common vertex there.
    {"catia-releases", "LiDAR.CATPart", 1700, 124, 16},
    {"catia-releases", "case.CATPart", 1704, 528, 18},
    {"catia-releases", "Tachet.CATPart", 1708, 180, 13},
    // Two planes hold holes tangent to their outer circle at shared
    // vertices; that circle's edges run along the torus beside them. With
    // approximated curves the wires crossed a few micrometres from those
    // vertices and the STEP reader cut them there (tiny edges, wires no
    // longer nested); with the torus's exact circles it reads back valid.
    {"catia-releases", "zhengl.CATPart", 1710, 27552, 347},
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
    const std::filesystem::path path = theRealData / real.folder / real.file;
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << path << " is absent: the real CATIA V5 files are not here";
    }
    {
        CATBase_WarningCollector quiet;
        CATBase_PartModel scratch(nullptr);
        CATRM_CGMStreamReader::Info info;
        const CATRM_CompoundFile file = CATRM_CompoundFileBuilder::Build(Base_UTF16String(path.string()));
        CATRM_CGMStreamReader::Read(file.GetContainerData("CGMGeom"), scratch, Base_ProgressStatus(), &info);
        EXPECT_EQ(info.version, real.version) << info.name;
    }
    CATBase_WarningCollector warnings;
    std::unique_ptr<CATBase_BaseModel> parsed =
        CATRM_Parser::Parse(Base_UTF16String(path.string()), Base_ProgressStatus());
    std::shared_ptr<CATBase_PartModel> part(dynamic_cast<CATBase_PartModel*>(parsed.get()));
    ASSERT_NE(part, nullptr);
    parsed.release();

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
    TopoDS_Compound solidsOnly;
    builder.MakeCompound(solidsOnly);
    int faces = 0;
    int invalid = 0;
    int solidCount = 0;
    double volume = 0.0;
    for (const ModelData_Shape& root : representation.Roots()) {
        const TopoDS_Shape& shape = root.Shape();
        for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
            invalid += BRepCheck_Analyzer(solids.Current()).IsValid() ? 0 : 1;
            EXPECT_EQ(test::FreeEdges(solids.Current()), 0);
            faces += test::Count(solids.Current(), TopAbs_FACE);
            builder.Add(solidsOnly, solids.Current());
            ++solidCount;
            GProp_GProps properties;
            BRepGProp::VolumeProperties(solids.Current(), properties, 1e-9);
            volume += properties.Mass();
        }
        builder.Add(all, shape);
    }
    EXPECT_EQ(faces, real.faces);
    EXPECT_EQ(invalid, real.invalid);

    // The solids through STEP and back.
    const std::filesystem::path step =
        std::filesystem::temp_directory_path() / ("ferroxCATRealParts-" + std::to_string(::getpid()) + ".step");
    STEPControl_Writer writer;
    ASSERT_EQ(writer.Transfer(solidsOnly, STEPControl_AsIs), IFSelect_RetDone);
    ASSERT_EQ(writer.Write(step.string().c_str()), IFSelect_RetDone);
    STEPControl_Reader reader;
    const IFSelect_ReturnStatus read = reader.ReadFile(step.string().c_str());
    std::filesystem::remove(step);
    ASSERT_EQ(read, IFSelect_RetDone);
    reader.TransferRoots();
    const TopoDS_Shape back = reader.OneShape();
    int backSolids = 0;
    int backInvalid = 0;
    double backVolume = 0.0;
    for (TopExp_Explorer solids(back, TopAbs_SOLID); solids.More(); solids.Next()) {
        ++backSolids;
        backInvalid += BRepCheck_Analyzer(solids.Current()).IsValid() ? 0 : 1;
        GProp_GProps properties;
        BRepGProp::VolumeProperties(solids.Current(), properties, 1e-9);
        backVolume += properties.Mass();
    }
    EXPECT_EQ(backSolids, solidCount);
    EXPECT_EQ(backInvalid, real.stepInvalid);
    // STEP carries some surfaces as approximations: volumes agree within
    // 2e-5 (the half-cylinder shaft of release 20 differs by 1.2e-5).
    EXPECT_NEAR(backVolume, volume, 2e-5 * volume);

    if (real.triangles == 0) {
        return;
    }
    ASSERT_NE(part->tessellationRoot, nullptr);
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
