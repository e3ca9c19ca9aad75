// A part's B-rep from its geometry records: a plate of 410 faces (a
// 400 x 400 x 10 plate with 20 x 20 through holes and rounded vertical
// edges) decoded from the geometry stream in memory, linked, pasted and
// repaired, against OpenCASCADE's STEP reader of the same repaired shape
// (its transfer heals too); and the decoding of the plate's records alone
// against OpenCASCADE's binary B-rep reader of that shape. Time per face:
// both sides give the same faces.
#include <BRepCheck_Analyzer.hxx>
#include <BinTools.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_HShape.hxx>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KwBenchBrief.h"
#include "cgm/CATRM_CGMStreamReader.h"
#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Algo/Algo_Shape.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "model/CATBase_Models.h"
#include "modelg/CATModelG_ValuableBodies.h"
#include "testsupport/CATTest_BRepFixtures.h"
#include "testsupport/CATTest_ShapeCounts.h"

namespace {

using namespace ferrox;
using namespace ferrox::internal;
using namespace ferrox::internal::test;


// The body pasted by a generator of the part's tolerance and repaired, as
// the B-rep representation provider does; null when the paste fails.
TopoDS_Shape Convert(CATBase_PartModel& model, std::uint64_t id)
{
    CATSchema_Entity* body = model.Find(id);
    if (body == nullptr) {
        return {};
    }
    const double tolerance = CATModelG_Helper::Tolerance(model);
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(tolerance);
    Base_GDriverContext context(generator);
    boost::intrusive_ptr<Base_Binder> binder;
    Handle(Standard_Transient) result;
    if (!generator.Impl()->Paste(Base_HandledEntity(body), result, binder, context, true)) {
        return {};
    }
    const Handle(TopoDS_HShape) shape = Handle(TopoDS_HShape)::DownCast(result);
    if (shape.IsNull() || shape->Shape().IsNull()) {
        return {};
    }
    return Algo_Shape::FixShape(shape->Shape(), tolerance, nullptr);
}

// A folder for the STEP file in memory (/dev/shm where there is one),
// removed with the object.
class RamFolder
{
public:
    RamFolder()
    {
        const std::filesystem::path shm("/dev/shm");
        std::error_code error;
        const std::filesystem::path base =
            std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
        std::string pattern = (base / "catia-brep-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            myPath = pattern;
        }
    }
    ~RamFolder()
    {
        std::error_code ignored;
        if (!myPath.empty()) {
            std::filesystem::remove_all(myPath, ignored);
        }
    }
    RamFolder(const RamFolder&) = delete;
    RamFolder& operator=(const RamFolder&) = delete;

    const std::string& Path() const { return myPath; }

private:
    std::string myPath;
};

// The plate's stream, its body's id, the repaired shape and that shape as
// written by OpenCASCADE's STEP and binary writers; error says why the
// plate cannot be measured.
struct PlateData
{
    PlateData()
    {
        Base_Logger::GlobalInstance().SetThreshold(Base_Logger::Fatal);
        // A brief run measures a plate of 4 x 4 holes (26 faces).
        const int holes = kw::benchSize(20, 4);
        constexpr double pitch = 20.0;
        CgmBRepBuilder builder;
        builder.writer.flags = CATTest_CGMWriter::CurrentFlags;
        body = CATTest_BRepFixtures::AddHolePlate(builder, holes * pitch, 10.0, holes, pitch, 3.0, 5.0);
        stream = builder.Stream().Write();
        records = static_cast<std::int64_t>(builder.LastId());
        expectedFaces = holes * holes + 10;

        CATBase_PartModel model(nullptr);
        CATRM_CGMStreamReader::Read(stream, model, Base_ProgressStatus());
        fixed = Convert(model, body);
        faces = fixed.IsNull() ? 0 : Count(fixed, TopAbs_FACE);
        if (fixed.IsNull()) {
            error = "the plate's body was not converted";
        } else if (Count(fixed, TopAbs_SOLID) != 1 || faces != expectedFaces) {
            error = "the plate did not rebuild into one solid of " + std::to_string(expectedFaces) + " faces";
        } else if (!BRepCheck_Analyzer(fixed).IsValid()) {
            error = "the rebuilt plate is not a valid shape";
        } else if (ShapeAnalysis_FreeBounds bounds(fixed, 1e-3, false, false);
                   Count(bounds.GetOpenWires(), TopAbs_EDGE) + Count(bounds.GetClosedWires(), TopAbs_EDGE) != 0) {
            error = "the rebuilt plate is not closed";
        }
        if (!error.empty()) {
            return;
        }

        std::ostringstream binary;
        BinTools::Write(fixed, binary);
        binaryShape = binary.str();

        if (folder.Path().empty()) {
            error = "no temporary folder for the STEP file";
            return;
        }
        step = folder.Path() + "/plate.step";
        STEPControl_Writer writer;
        if (writer.Transfer(fixed, STEPControl_AsIs) != IFSelect_RetDone ||
            writer.Write(step.c_str()) != IFSelect_RetDone) {
            error = "OpenCASCADE's STEP writer failed on the plate";
        }
    }

    std::vector<unsigned char> stream;
    std::uint64_t body = 0;
    std::int64_t records = 0;
    int expectedFaces = 0;
    int faces = 0;
    TopoDS_Shape fixed;
    std::string binaryShape;
    RamFolder folder;
    std::string step;
    std::string error;
};

const PlateData& Plate()
{
    static const PlateData data;
    return data;
}

// Runs one conversion of the plate per iteration (false: it failed, which
// ends the benchmark with the reason); skipped when the plate is unusable.
// Counted per face.
template <class Conversion>
void RunPerFace(benchmark::State& state, const char* failure, Conversion conversion)
{
    const PlateData& plate = Plate();
    if (!plate.error.empty()) {
        state.SkipWithError(plate.error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!conversion(plate)) {
            state.SkipWithError(failure);
            break;
        }
    }
    state.counters["faces"] = plate.faces;
    state.counters["records"] = static_cast<double>(plate.records);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * plate.faces);
}

bool Decoded(const PlateData& plate, CATBase_PartModel& model)
{
    CATRM_CGMStreamReader::Read(plate.stream, model, Base_ProgressStatus());
    return model.Find(plate.body) != nullptr;
}

void BM_CatiaBRepFromCgm(benchmark::State& state)
{
    RunPerFace(state, "the plate's body was not converted", [](const PlateData& plate) {
        CATBase_PartModel model(nullptr);
        const TopoDS_Shape shape = Decoded(plate, model) ? Convert(model, plate.body) : TopoDS_Shape();
        benchmark::DoNotOptimize(shape.TShape().get());
        return !shape.IsNull();
    });
}
BENCHMARK(BM_CatiaBRepFromCgm)->Unit(benchmark::kMillisecond);

void BM_CatiaBRepFromCgm_Reference(benchmark::State& state)
{
    RunPerFace(state, "OpenCASCADE's STEP reader failed on the plate", [](const PlateData& plate) {
        STEPControl_Reader reader;
        if (reader.ReadFile(plate.step.c_str()) != IFSelect_RetDone || reader.TransferRoots() == 0) {
            return false;
        }
        const TopoDS_Shape shape = reader.OneShape();
        benchmark::DoNotOptimize(shape.TShape().get());
        return !shape.IsNull();
    });
}
BENCHMARK(BM_CatiaBRepFromCgm_Reference)->Unit(benchmark::kMillisecond);

void BM_CgmRecordDecode(benchmark::State& state)
{
    RunPerFace(state, "the plate's records were not decoded", [](const PlateData& plate) {
        CATBase_PartModel model(nullptr);
        const bool decoded = Decoded(plate, model);
        benchmark::DoNotOptimize(model.Size());
        return decoded;
    });
}
BENCHMARK(BM_CgmRecordDecode)->Unit(benchmark::kMicrosecond);

void BM_CgmRecordDecode_Reference(benchmark::State& state)
{
    RunPerFace(state, "OpenCASCADE's binary reader failed on the plate", [](const PlateData& plate) {
        std::istringstream in(plate.binaryShape);
        TopoDS_Shape shape;
        BinTools::Read(shape, in);
        benchmark::DoNotOptimize(shape.TShape().get());
        return !shape.IsNull();
    });
}
BENCHMARK(BM_CgmRecordDecode_Reference)->Unit(benchmark::kMicrosecond);

} // namespace
