// A product transfer against OpenCASCADE building the same tree as an XCAF
// document: 10,000 named and placed instances of 10 part files, every other
// one coloured. Ours walks the product, parses the ten referenced files,
// converts each element once and attaches the parts' providers; the
// reference adds the ten shapes, the components with their locations, a
// name on every label and the colours, from shapes made beforehand.
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <BRepPrimAPI_MakeBox.hxx>
#include <Quantity_Color.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopLoc_Location.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>

#include <benchmark/benchmark.h>

#include "KwBenchBrief.h"
#include "base/CATBase_Warnings.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/Base_ReaderParametersImpl.h"
#include "kit/ModelData/ModelData_Model.h"
#include "modelg/CATModelG_ProductStructureConverter.h"
#include "parse/CATRM_Parser.h"
#include "schema/CATSchema_SpecExternalLink.h"
#include "schema/CATSchema_VisualProperty.h"
#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_SpecObjectBuilder.h"

namespace {

using namespace ferrox;
using namespace ferrox::internal;

// Both benchmarks spread their instances over the parts by i % theParts, so instance 37 refers to
// part 7 in either tree.
constexpr int theParts = 10;

int Instances()
{
    return kw::benchSize(10000, 1000);
}

// The product as ReadFile leaves it, and its ten part files.
struct ProductFixture
{
    // Writes the part files to disk but builds the product's objects in memory: a root, and for
    // each instance a component with a placement and a link to its part file. Creation and parsing
    // of a product file thus stay out of the measurement.
    ProductFixture()
    {
        // The process id gives each run a folder of its own, which the destructor can remove as a
        // whole.
        folder = std::filesystem::temp_directory_path() / ("cat-product-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        test::CATTest_FileWriter writer;
        writer.symbols = test::CATTest_FileWriter::PartSymbols();
        writer.linkNumbers = {1, 2, 3};
        // One set of bytes serves for all ten files; they differ in path alone.
        const std::vector<unsigned char> bytes = writer.Part();
        for (int i = 0; i < theParts; ++i) {
            const auto path = folder / ("Part" + std::to_string(i) + ".CATPart");
            // The stream is a temporary, so it is flushed and closed at the end of this statement
            // and the file is complete before anything reads it.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            partPaths.push_back(path.string());
            // The reference stays valid while more symbols are added, since a deque does not move
            // its elements when it grows at the end. The links below store addresses of these
            // elements, which a vector could invalidate.
            CATSchema_SymbolProperty& symbol = symbols.emplace_back();
            symbol.documentKind = CATSchema_SymbolProperty::CATPart;
            symbol.filePath.path = path.string();
            symbol.filePath.locationKind = CATSchema_SymbolPropertyFilePath::File;
        }
        product = std::make_unique<CATBase_ProductModel>(std::make_unique<CATSchema_DocumentProperty>());
        // Names a file in the folder of the parts, though none is written there under this name.
        product->path = (folder / "Top.CATProduct").string();
        test::CATTest_SpecObjectBuilder objects(product->partSpecObjects);
        CATSchema_SpecObject& root = objects.Object(1, "ASMPRODUCT");
        test::CATTest_SpecObjectBuilder::Property(root, "IsRoot", true);
        std::vector<CATSchema_SpecObject*> components;
        for (int i = 0; i < Instances(); ++i) {
            // The root has number 1, components take the even numbers from 2 and placements the
            // odd ones from 3, so none collide: instance 1 gets 4 and 5.
            CATSchema_SpecObject& component = objects.Object(2 * i + 2, "ASMPRODUCT");
            test::CATTest_SpecObjectBuilder::Value(component, "_InstanceName",
                                                   test::CATTest_SpecObjectBuilder::Text("Part." + std::to_string(i)));
            CATSchema_SpecObject& placement = objects.Object(2 * i + 3, "CATPrdPlacement");
            // Nine numbers of an identity rotation, then the translation: instance 3 sits at (30,
            // 0, 0). The reference places its components at the same spots.
            test::CATTest_SpecObjectBuilder::Value(placement, "_Position",
                                                   std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1, 10.0 * i, 0, 0});
            test::CATTest_SpecObjectBuilder::Links(component, "_BagRepsList", {&placement});
            // Half of the instances are red. As ten is even, i and i % 10 are odd together, so the
            // red ones are the instances of parts 1, 3, 5, 7 and 9.
            if (i % 2 == 1) {
                CATSchema_VisualProperty colour;
                colour.color = CATSchema_VisualProperty::RGB{255, 0, 0};
                test::CATTest_SpecObjectBuilder::Property(component, "VPAsm", colour);
            }
            // A link object for each instance, but one symbol per part, shared by all instances of
            // that part.
            auto link = std::make_shared<CATSchema_SpecExternalLink>();
            link->symbolProperty = &symbols[static_cast<std::size_t>(i % theParts)];
            component.relation1 = link;
            components.push_back(&component);
        }
        // The root is linked once the list is complete, with the components in instance order.
        test::CATTest_SpecObjectBuilder::Links(root, "_Component", components);
    }
    ~ProductFixture()
    {
        // With an error code a failed removal does not throw, which a destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::vector<std::string> partPaths;
    // Declared before the product on purpose of lifetime: members are destroyed in reverse order,
    // so the symbols outlive the product whose links point to them.
    std::deque<CATSchema_SymbolProperty> symbols;
    std::unique_ptr<CATBase_ProductModel> product;
};

const ProductFixture& Fixture()
{
    // Kept until the program ends, because each transfer reads the part files again.
    static const ProductFixture fixture;
    return fixture;
}

void BM_CatiaProductTransfer(benchmark::State& state)
{
    Base_Logger::GlobalInstance().SetThreshold(Base_Logger::Fatal);
    const ProductFixture& fixture = Fixture();
    const CATBase_WarningCollector quiet;
    // The ten parses alone, for the share they take of a transfer.
    const auto parseStart = std::chrono::steady_clock::now();
    // Measured once and outside the loop, over the same ten files that a transfer reads.
    for (const std::string& path : fixture.partPaths) {
        benchmark::DoNotOptimize(CATRM_Parser::Parse(Base_UTF16String(path), Base_ProgressStatus()));
    }
    const double parseSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - parseStart).count();
    double transferSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ModelData_Model model;
        // Declared outside the inner block because the repository is given this table and must not
        // outlive it.
        Base_ReaderSharedData::MissingReferenceTable missing;
        {
            // Repository, converter and visitor are made anew for each iteration, so no file
            // parsed for an earlier transfer is carried over in them. The block ends their life
            // before the clock is read, which counts their destruction as part of the transfer;
            // the model stays for the line after it.
            CATBase_ExternalReferencesRepository repository(missing);
            CATModelG_ProductStructureConverter converter(model, new Base_ReaderParametersImpl, repository);
            CATModelG_ProductStructureVisitorWithConverter visitor(false, repository, converter);
            CATModelG_Assembly root(fixture.product->Root(), fixture.product.get(), nullptr);
            // The traversal starts here: the assembly leads the visitor through the product, and
            // the visitor hands what it meets to the converter, which fills the model.
            root.Accept(visitor);
        }
        benchmark::DoNotOptimize(model);
        transferSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["instances"] = Instances();
    // Time of the ten parses over the mean time of one transfer: 0.02 s against 5 transfers in 0.5
    // s, thus 0.1 s each, gives 0.2. Without a timed iteration the share is reported as 0.
    state.counters["parse_share"] = state.iterations() > 0 && transferSeconds > 0
                                        ? parseSeconds / (transferSeconds / static_cast<double>(state.iterations()))
                                        : 0.0;
}
BENCHMARK(BM_CatiaProductTransfer)->Unit(benchmark::kMillisecond);

void BM_CatiaProductTransfer_Reference(benchmark::State& state)
{
    std::vector<TopoDS_Shape> shapes;
    for (int i = 0; i < theParts; ++i) {
        // Ten boxes of different width, made before the loop, so modelling them is not part of the
        // time.
        shapes.push_back(BRepPrimAPI_MakeBox(10.0 + i, 20.0, 30.0).Shape());
    }
    const Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
    const Quantity_Color red(1, 0, 0, Quantity_TOC_RGB);
    for (auto _ : state) {
        Handle(TDocStd_Document) document;
        application->NewDocument("MDTV-XCAF", document);
        const Handle(XCAFDoc_ShapeTool) shapeTool = XCAFDoc_DocumentTool::ShapeTool(document->Main());
        const Handle(XCAFDoc_ColorTool) colorTool = XCAFDoc_DocumentTool::ColorTool(document->Main());
        std::vector<TDF_Label> parts;
        for (int i = 0; i < theParts; ++i) {
            // The false keeps a shape from being taken apart as an assembly. The labels are stored
            // in part order, so parts[i] is the one named Part followed by i.
            parts.push_back(shapeTool->AddShape(shapes[static_cast<std::size_t>(i)], false));
            TDataStd_Name::Set(parts.back(), TCollection_ExtendedString(("Part" + std::to_string(i)).c_str()));
        }
        // An empty shape label, which becomes the assembly as components are added to it.
        const TDF_Label top = shapeTool->NewShape();
        TDataStd_Name::Set(top, "Top");
        for (int i = 0; i < Instances(); ++i) {
            gp_Trsf placement;
            placement.SetTranslation(gp_Vec(10.0 * i, 0, 0));
            // The component is a reference to the part's label with a location of its own, so ten
            // shapes serve for all the instances. Name and colour go on the component's label and
            // leave the part's label as it is.
            const TDF_Label component =
                shapeTool->AddComponent(top, parts[static_cast<std::size_t>(i % theParts)], TopLoc_Location(placement));
            TDataStd_Name::Set(component, TCollection_ExtendedString(("Part." + std::to_string(i)).c_str()));
            if (i % 2 == 1) {
                colorTool->SetColor(component, red, XCAFDoc_ColorGen);
            }
        }
        // Run once after the last component, so that the compound of the assembly is brought up to
        // date a single time and not for each addition.
        shapeTool->UpdateAssemblies();
        benchmark::DoNotOptimize(top);
        // The application keeps a document open until it is closed; without this the documents
        // would pile up over the iterations. Closing is part of the measured time.
        application->Close(document);
    }
    state.counters["instances"] = Instances();
}
BENCHMARK(BM_CatiaProductTransfer_Reference)->Unit(benchmark::kMillisecond);

} // namespace
