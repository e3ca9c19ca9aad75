// The B-rep of a part's geometry stream against OpenCASCADE's own readers
// of the same shape: a 400 x 400 x 10 plate with 20 x 20 through holes of
// radius 3 at a pitch of 20 and its four vertical edges rounded (410
// faces). The stream decoded from memory, pasted and shape-fixed stands
// against the STEP reader's read and transfer of the STEP file written
// from our fixed shape (healing on both sides); the records' decoding
// alone stands against the binary B-rep reader of that shape. The counter
// "faces" gives the work per face.
#include <BinTools.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_HShape.hxx>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "KwBenchBrief.h"
#include "cgm/CATRM_CGMStreamReader.h"
#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Algo/Algo_Shape.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "model/CATBase_Models.h"
#include "testsupport/CATTest_BRepFixtures.h"

namespace {

using namespace ferrox;
using namespace ferrox::internal;
using namespace ferrox::internal::test;

constexpr double theTolerance = 1e-3;

// The body pasted through a generator of its own and fixed as the B-rep
// provider fixes it; null when the paste fails.
TopoDS_Shape PasteAndFix(CATSchema_Entity* body)
{
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(theTolerance);
    Base_GDriverContext context(generator);
    boost::intrusive_ptr<Base_Binder> binder;
    Handle(Standard_Transient) result;
    if (body == nullptr ||
        !generator.Impl()->Paste(Base_HandledEntity(body), result, binder, context, false)) {
        return {};
    }
    return Algo_Shape::FixShape(Handle(TopoDS_HShape)::DownCast(result)->Shape(), theTolerance, nullptr);
}

struct PlateData
{
    PlateData()
    {
        Base_Logger::GlobalInstance().SetThreshold(Base_Logger::Fatal);
        // The brief run takes a plate of 4 x 4 holes.
        const int holes = kw::benchSize(20, 4);
        CgmBRepBuilder builder;
        builder.writer.version = 1718;
        builder.writer.flags = CATTest_CGMWriter::CurrentFlags;
        bodyId = CATTest_BRepFixtures::AddPlate(builder, 20.0 * holes, 10.0, holes, 3.0, 20.0, 5.0);
        stream = builder.Stream().Write();
        records = builder.Records();
        context = builder.Context();

        CATBase_PartModel model(nullptr);
        CATRM_CGMStreamReader::Read(stream, model, Base_ProgressStatus());
        shape = PasteAndFix(model.Find(bodyId));
        TopTools_IndexedMapOfShape map;
        TopExp::MapShapes(shape, TopAbs_FACE, map);
        faces = map.Extent();
        if (faces != 10 + holes * holes) {
            throw std::runtime_error("the plate did not rebuild");
        }

        // OpenCASCADE's files of the fixed shape: STEP on a RAM-backed
        // folder where there is one, and the binary B-rep in memory.
        const std::filesystem::path folder =
            std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                      : std::filesystem::temp_directory_path();
        step = (folder / ("catia-plate-" + std::to_string(::getpid()) + ".step")).string();
        STEPControl_Writer writer;
        if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone ||
            writer.Write(step.c_str()) != IFSelect_RetDone) {
            throw std::runtime_error("the plate's STEP file was not written");
        }
        std::ostringstream binary;
        BinTools::Write(shape, binary);
        brep = binary.str();
    }
    ~PlateData() { std::remove(step.c_str()); }

    std::uint64_t bodyId = 0;
    std::vector<unsigned char> stream;
    std::vector<CgmBRepBuilder::Record> records;
    std::shared_ptr<CATRM_CGMParserContext> context;
    TopoDS_Shape shape;
    int faces = 0;
    std::string step;
    std::string brep;
};

PlateData& Plate()
{
    static PlateData data;
    return data;
}

void Count(benchmark::State& state, const PlateData& data)
{
    state.counters["faces"] = data.faces;
    state.SetItemsProcessed(std::int64_t(state.iterations()) * data.faces);
}

void BM_CatiaBRepFromCgm(benchmark::State& state)
{
    PlateData& data = Plate();
    for (auto _ : state) {
        CATBase_PartModel model(nullptr);
        CATRM_CGMStreamReader::Read(data.stream, model, Base_ProgressStatus());
        const TopoDS_Shape shape = PasteAndFix(model.Find(data.bodyId));
        benchmark::DoNotOptimize(shape.IsNull());
    }
    Count(state, data);
}
BENCHMARK(BM_CatiaBRepFromCgm)->Unit(benchmark::kMillisecond);

void BM_CatiaBRepFromCgm_Reference(benchmark::State& state)
{
    PlateData& data = Plate();
    for (auto _ : state) {
        STEPControl_Reader reader;
        if (reader.ReadFile(data.step.c_str()) != IFSelect_RetDone || reader.TransferRoots() == 0) {
            state.SkipWithError("the STEP file was not read");
            break;
        }
        benchmark::DoNotOptimize(reader.OneShape().IsNull());
    }
    Count(state, data);
}
BENCHMARK(BM_CatiaBRepFromCgm_Reference)->Unit(benchmark::kMillisecond);

void BM_CgmRecordDecode(benchmark::State& state)
{
    PlateData& data = Plate();
    for (auto _ : state) {
        const auto entities = CgmBRepBuilder::DecodeRecords(data.records, data.context);
        benchmark::DoNotOptimize(entities.back().get());
    }
    Count(state, data);
}
BENCHMARK(BM_CgmRecordDecode)->Unit(benchmark::kMillisecond);

void BM_CgmRecordDecode_Reference(benchmark::State& state)
{
    PlateData& data = Plate();
    for (auto _ : state) {
        std::istringstream binary(data.brep);
        TopoDS_Shape shape;
        BinTools::Read(shape, binary);
        benchmark::DoNotOptimize(shape.IsNull());
    }
    Count(state, data);
}
BENCHMARK(BM_CgmRecordDecode_Reference)->Unit(benchmark::kMillisecond);

} // namespace
