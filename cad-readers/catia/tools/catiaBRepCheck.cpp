// catiaBRepCheck <file.CATPart> [--step <out.step>]: parses a part, rebuilds
// each visible body (every body when none is marked visible) through a
// generator of its own, fixes the shape as the reader's B-rep provider does
// and prints what the shape holds and whether it is valid, then the
// generator's messages; an OpenCASCADE exception raised while a body is
// rebuilt or checked is printed ("exception: <type>: <text>") and that body
// counts as invalid. Exit codes: 0 parsed, 1 the parse failed, 2 usage.
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_HShape.hxx>

#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "base/CATBase_Exception.h"
#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Algo/Algo_Shape.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/Exchange_ModuleInterface.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "model/CATBase_Models.h"
#include "parse/CATRM_Parser.h"
#include "CATCheck_Tessellation.h"
#include "schema/CATSchema_Entities.h"
#include "testsupport/CATTest_ShapeCounts.h"

using namespace ferrox::internal;
using test::Count;
using test::FreeEdges;

namespace {

std::string FailureText(const Standard_Failure& error)
{
    const char* text = error.GetMessageString();
    std::string line = error.DynamicType()->Name();
    if (text != nullptr && *text != '\0') {
        line += std::string(": ") + text;
    }
    return line;
}

constexpr const char* kUsage =
    "usage: catiaBRepCheck <file.CATPart> [--step <out.step>]\n"
    "       catiaBRepCheck --help | --version\n";

void PrintHelp()
{
    std::cout << kUsage
              << "\n"
                 "Parses a CATIA V5 part, rebuilds each visible body (every body when none\n"
                 "is marked visible), fixes the shape as the reader does and prints what the\n"
                 "shape holds and whether it is valid, then the rebuild's messages, on\n"
                 "standard output.\n"
                 "\n"
                 "Options:\n"
                 "  --step <out.step>   also write the rebuilt bodies as STEP\n"
                 "  --help              print this help and exit\n"
                 "  --version           print the version and exit\n"
                 "\n"
                 "Exit status: 0 when the part was parsed, 1 when the parse failed, 2 on a\n"
                 "usage error.\n";
}

} // namespace

int main(int argc, char** argv)
{
    std::string path;
    std::string step;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            PrintHelp();
            return 0;
        }
        if (argument == "--version") {
            std::cout << "catiaBRepCheck " << ferrox::kFerroxCoreVersion << "\n";
            return 0;
        }
        if (argument == "--step" && i + 1 < argc) {
            step = argv[++i];
        } else if (path.empty() && argument.rfind("--", 0) != 0) {
            path = argument;
        } else {
            path.clear();
            break;
        }
    }
    if (path.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    ferrox::Base_Logger::GlobalInstance().SetThreshold(ferrox::Base_Logger::Fatal);
    std::unique_ptr<CATBase_BaseModel> parsed;
    try {
        parsed = CATRM_Parser::Parse(ferrox::Base_UTF16String(path), ferrox::Base_ProgressStatus());
    } catch (const std::exception& error) {
        std::cout << "Failed to parse file " << path << " due to: " << error.what() << "\n";
        return 1;
    }
    auto* model = dynamic_cast<CATBase_PartModel*>(parsed.get());
    if (model == nullptr) {
        std::cout << "Failed to parse file " << path << " due to: the file holds no part\n";
        return 1;
    }
    std::vector<CATSchema_Body*> bodies = model->visibleBodies;
    if (bodies.empty()) {
        model->ForEach([&](unsigned long, CATSchema_Entity* entity) {
            if (auto* body = dynamic_cast<CATSchema_Body*>(entity)) {
                bodies.push_back(body);
            }
        });
    }
    // The stream header's third value is the model tolerance.
    const double stored = model->headerValues[2];
    const double tolerance = std::isfinite(stored) && stored > 0.0 ? stored : 1e-3;

    BRep_Builder builder;
    TopoDS_Compound all;
    builder.MakeCompound(all);
    // The solids alone, for the comparison with the display mesh: reference
    // planes and construction faces are bodies too, and their extent would
    // swamp the distance.
    TopoDS_Compound solids;
    builder.MakeCompound(solids);
    bool anySolid = false;
    for (CATSchema_Body* body : bodies) {
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(tolerance);
        Base_GDriverContext context(generator);
        boost::intrusive_ptr<Base_Binder> binder;
        Handle(Standard_Transient) result;
        TopoDS_Shape shape;
        double volume = 0.0;
        double area = 0.0;
        bool valid = false;
        // OpenCASCADE throws on some shapes it is asked to repair or check
        // (a p-curve used outside its range); the body is then reported with
        // the exception and the next body checked.
        std::string failure;
        try {
            if (generator.Impl()->Paste(Base_HandledEntity(body), result, binder, context, false)) {
                const Handle(TopoDS_HShape) pasted = Handle(TopoDS_HShape)::DownCast(result);
                if (!pasted.IsNull()) {
                    shape = ferrox::Algo_Shape::FixShape(pasted->Shape(), tolerance, nullptr);
                }
            }
            if (!shape.IsNull()) {
                // Adaptive integration: the fixed-order rule is off by 1e-5
                // relative on a rational fillet.
                GProp_GProps properties;
                BRepGProp::VolumeProperties(shape, properties, 1e-9);
                volume = properties.Mass();
                GProp_GProps surfaces;
                BRepGProp::SurfaceProperties(shape, surfaces, 1e-9);
                area = surfaces.Mass();
                valid = BRepCheck_Analyzer(shape).IsValid();
            }
        } catch (const Standard_Failure& error) {
            failure = FailureText(error);
            valid = false;
        }
        if (!shape.IsNull()) {
            builder.Add(all, shape);
            for (TopExp_Explorer solid(shape, TopAbs_SOLID); solid.More(); solid.Next()) {
                builder.Add(solids, solid.Current());
                anySolid = true;
            }
        }
        const auto& messages = generator.Impl()->Messages();
        std::printf("body %lu: solids %d, faces %d, edges %d, vertices %d, valid %s, free edges %d, volume %.6f, "
                    "area %.6f, messages %zu\n",
                    static_cast<unsigned long>(body->Id()), Count(shape, TopAbs_SOLID), Count(shape, TopAbs_FACE),
                    Count(shape, TopAbs_EDGE), Count(shape, TopAbs_VERTEX), valid ? "yes" : "no", FreeEdges(shape),
                    volume, area, messages.size());
        if (!failure.empty()) {
            std::printf("exception: %s\n", failure.c_str());
        }
        for (const auto& message : messages) {
            const auto* entity = dynamic_cast<const CATSchema_Entity*>(static_cast<const ferrox::Base_HandledObject*>(message.Entity));
            std::printf("message: %s (%s id %lu)\n", message.Text.ToUTF8().String().c_str(),
                        entity != nullptr ? CATSchema_ClassName(*entity) : "none",
                        static_cast<unsigned long>(entity != nullptr ? entity->Id() : 0));
        }
    }
    try {
        if (model->tessellationRoot) {
            std::fputs(CATCheck_TessellationLine(*model->tessellationRoot, anySolid ? solids : all).c_str(), stdout);
        }
        if (!step.empty()) {
            STEPControl_Writer writer;
            if (writer.Transfer(all, STEPControl_AsIs) != IFSelect_RetDone ||
                writer.Write(step.c_str()) != IFSelect_RetDone) {
                std::cerr << "Failed to write " << step << "\n";
            }
        }
    } catch (const Standard_Failure& error) {
        std::printf("exception: %s\n", FailureText(error).c_str());
    }
    return 0;
}
