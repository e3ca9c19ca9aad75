// The B-rep feed of a part against OpenCASCADE's STEP reader: the part's
// bodies pasted, repaired, named and coloured from its tessellation, and
// the transfer of the STEP file the kit writes of that part into an XCAF
// document with names and colours (shape healing included, as its reader
// does by default). Both give one document of named shapes with face
// colours; the counter "faces" gives the work per face.
#include <benchmark/benchmark.h>

#include <STEPCAFControl_Reader.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>

#include <cstdio>
#include <memory>

#include "KwBenchBrief.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/STEP_Writer.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "model/CATBase_Models.h"
#include "modelg/CATModelG_PartConverter.h"
#include "parse/CATRM_Parser.h"
#include "testsupport/CATTest_BRepFixtures.h"
#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_OsmContainerWriter.h"
#include "testsupport/CATTest_TempFile.h"
#include "testsupport/CATTest_UvrWriter.h"

namespace {

using namespace ferrox;
using namespace ferrox::internal;
using namespace ferrox::internal::test;

// A part of box bodies, each produced by the aliased feature, with a
// tessellation giving each box five grey faces and one red.
struct FeedData
{
    // The STEP file is written under a plain path that no file object holds, so it is deleted
    // here.
    ~FeedData() { std::remove(step.c_str()); }

    // Prepares the input of both benchmarks. The bodies, the feature and the tessellation are
    // written into one part file, which is parsed once; the parsed model is then converted and
    // written out as STEP, so the reference reads what the feed makes of the same part.
    explicit FeedData(int boxes)
    {
        CgmBRepBuilder builder;
        std::vector<std::uint64_t> bodies;
        for (int i = 0; i < boxes; ++i) {
            // The first size grows by one from box to box (40, 41, 42, ...), so no two bodies are
            // alike. The returned numbers are kept to tie the tessellation to the bodies below.
            bodies.push_back(CATTest_BRepFixtures::AddBox(builder, 40.0 + i, 20.0, 10.0));
        }
        CATTest_FileWriter writer;
        writer.symbols = CATTest_FileWriter::PartSymbols();
        writer.linkNumbers = {1, 2, 3};
        writer.release = 22;
        // Taken after the last box has been added, so the stream holds them all.
        writer.geometry = builder.Stream();

        CATTest_OsmContainerWriter features;
        CATTest_OsmContainerWriter::Record feature;
        feature.typeName = "HybridBody";
        feature.name = "Body.1";
        feature.tag = 1;
        feature.attributes = {{"MMAlias", 1, {0, 18}, CATTest_OsmContainerWriter::StringValue("Box")}};
        features.records.push_back(feature);
        const auto container = features.Write();
        writer.specificationContainers["CATPrtCont"].assign(container.begin(), container.end());

        std::vector<std::array<float, 3>> points;
        std::vector<int> codes;
        std::vector<std::array<float, 3>> normals;
        std::vector<CATTest_UvrWriter::Face> faceRecords(6);
        for (int f = 0; f < 6; ++f) {
            // Four points of its own for each face, so that faces share none: face 2 starts at q =
            // 8 and has the triangles (8, 9, 10) and (8, 10, 11).
            const int q = 4 * f;
            for (int k = 0; k < 4; ++k) {
                // The points lie along the x axis with their index as x. The tessellation thus
                // carries the faces and their colours, not the shape of the boxes.
                points.push_back({float(q + k), 0.0F, 0.0F});
                codes.push_back(0);
                normals.push_back({0.0F, 0.0F, 1.0F});
            }
            faceRecords[f].triangles = {q, q + 1, q + 2, q, q + 2, q + 3};
        }
        const std::array<std::uint8_t, 4> grey{153, 153, 153, 255};
        const std::array<std::uint8_t, 4> red{255, 0, 0, 255};
        CATTest_UvrWriter uvr;
        CATTest_UvrWriter::BagBase root;
        root.identifier = 1;
        // The root's count of children must match the representations written in the loop, one per
        // body.
        uvr.BagRep(root, std::nullopt, boxes);
        for (const std::uint64_t body : bodies) {
            CATTest_UvrWriter::BagBase base;
            // The representation carries the number of the body it belongs to.
            base.identifier = static_cast<std::uint32_t>(body);
            uvr.SlotInPlace().PolygonalRepBegin(base, points, codes, normals, 0);
            // The colours run parallel to the face records, six of each, which makes the second
            // face the red one. 24 is the number of points, 6 * 4.
            uvr.Byte(1).ExtendedFaceSet(faceRecords, {grey, red, grey, grey, grey, grey}, 24);
            uvr.PolygonalRepEnd();
        }
        const auto tessellation = CATTest_UvrWriter::TessellationContainer(uvr.out);
        writer.tessellation.assign(tessellation.begin(), tessellation.end());
        part = std::make_unique<CATTest_TempFile>(writer.Part(), "feed.CATPart");

        // Parsed here and not in the benchmark, so the timed loop begins at a model already in
        // memory.
        std::unique_ptr<CATBase_BaseModel> parsed =
            CATRM_Parser::Parse(Base_UTF16String(part->Path()), Base_ProgressStatus());
        model.reset(dynamic_cast<CATBase_PartModel*>(parsed.release()));

        // The STEP file the kit writes of the same part.
        ModelData_Model kitModel;
        // The part is converted into the same model it then becomes a root of; the feed benchmark
        // does likewise.
        kitModel.AddRoot(CATModelG_PartConverter::Convert(model, Base_UTF16String("feed"), &kitModel.ModelImpl()));
        // Derived from the part's path, so the part file must have been created before.
        step = part->Path() + ".step";
        STEP_Writer stepWriter;
        stepWriter.Transfer(kitModel);
        stepWriter.WriteFile(Base_UTF16String(step));
        // Six faces per box: 100 boxes give 600. Both benchmarks report their work by this number.
        faces = 6 * boxes;
    }

    std::unique_ptr<CATTest_TempFile> part;
    std::string step;
    std::shared_ptr<CATBase_PartModel> model;
    int faces = 0;
};

FeedData& Data()
{
    // Built on the first call, by whichever benchmark runs first, and shared with the other. Both
    // fetch it ahead of their timed loop.
    static FeedData data(kw::benchSize(100, 10));
    return data;
}

void BM_CatiaPartFeed(benchmark::State& state)
{
    // Set before the data is fetched, so that the threshold is already in force if the fixture is
    // built by this call.
    Base_Logger::GlobalInstance().SetThreshold(Base_Logger::Fatal);
    FeedData& data = Data();
    for (auto _ : state) {
        // A fresh model for each iteration, while the parsed part is reused. The model dies at the
        // end of the loop body, so its destruction is part of the time.
        ModelData_Model model;
        const ModelData_Part part = CATModelG_PartConverter::Convert(data.model, Base_UTF16String("feed"),
                                                                     &model.ModelImpl());
        model.AddRoot(part);
        benchmark::DoNotOptimize(part.BRepRepresentation().Roots().size());
    }
    // A plain value, not a rate: the faces handled by one iteration.
    state.counters["faces"] = data.faces;
    state.SetItemsProcessed(std::int64_t(state.iterations()) * data.faces);
}
BENCHMARK(BM_CatiaPartFeed)->Unit(benchmark::kMillisecond);

void BM_CatiaPartFeed_Reference(benchmark::State& state)
{
    FeedData& data = Data();
    for (auto _ : state) {
        // Creating the document and reading the STEP file into the reader stay outside the time.
        // What is measured is the transfer, as the feed also starts from a file already parsed.
        state.PauseTiming();
        Handle(TDocStd_Document) document;
        XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
        STEPCAFControl_Reader reader;
        // The modes have to be set before the transfer, which is what brings names and colours
        // into the document.
        reader.SetNameMode(true);
        reader.SetColorMode(true);
        reader.ReadFile(data.step.c_str());
        state.ResumeTiming();
        reader.Transfer(document);
        state.PauseTiming();
        document->Close();
        // The timer must run again when the loop takes its next step, so the pause for closing the
        // document is ended here. The reader is destroyed after this point.
        state.ResumeTiming();
    }
    state.counters["faces"] = data.faces;
    state.SetItemsProcessed(std::int64_t(state.iterations()) * data.faces);
}
BENCHMARK(BM_CatiaPartFeed_Reference)->Unit(benchmark::kMillisecond);

} // namespace
