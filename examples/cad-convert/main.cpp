// cad-convert <input> <output> [--granularity 0|1|2] [--unit mm|cm|m|in] [--dump]
//
// Reads a CAD file through the CAD kit's reader for its extension, meshes the B-rep parts of a model that has no triangles, and
// writes the model with the kit's writer for the output's extension (".glb",
// ".gltf", ".obj", ".stl", ".step", ".stp"). Prints one summary line
// ("parts P, instances I, assemblies A, B-rep bodies B, triangles T, unit
// U"), one line per missing external reference ("missing reference:
// <stored path> (instance <name>)") and with --dump the product structure,
// on standard output, the missing references also when the conversion
// fails; the kit's log lines go to standard error. A conversion whose
// reader left geometry out ends with the line "cad-convert: left out faces
// F, bodies B, parts P" on standard error. Exit status 0 when the output
// was written, 1 on a failure ("cad-convert: <reason>": when the model holds
// nothing to write, the reader's own reason), 2 on a usage error or an
// unknown extension.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "ModelSummary.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_LeftOut.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/CAT_Reader.h"
#include "kit/Exchange/Collada_Reader.h"
#include "kit/Exchange/DS3DXML_Reader.h"
#include "kit/Exchange/INV_Reader.h"
#include "kit/Exchange/Creo_Reader.h"
#include "kit/Exchange/DXF_Reader.h"
#include "kit/Exchange/FBX_Reader.h"
#include "kit/Exchange/FBX_Writer.h"
#include "kit/Exchange/GLTF_Reader.h"
#include "kit/Exchange/GLTF_Writer.h"
#include "kit/Exchange/IGES_Reader.h"
#include "kit/Exchange/JT_Reader.h"
#include "kit/Exchange/JT_Writer.h"
#include "kit/Exchange/NX_Reader.h"
#include "kit/Exchange/OBJ_Reader.h"
#include "kit/Exchange/OBJ_Writer.h"
#include "kit/Exchange/PLY_Reader.h"
#include "kit/Exchange/SLD_Reader.h"
#include "kit/Exchange/STEP_Reader.h"
#include "kit/Exchange/STEP_Writer.h"
#include "kit/Exchange/STL_Reader.h"
#include "kit/Exchange/STL_Writer.h"
#include "kit/Exchange/U3D_Reader.h"
#include "kit/Exchange/VRML_Reader.h"
#include "kit/Exchange/X3D_Reader.h"
#include "kit/Exchange/X3D_Writer.h"
#include "kit/ModelAlgo/ModelAlgo_BRepMesher.h"

using namespace ferrox;

namespace {

constexpr const char* kUsage =
    "usage: cad-convert <input> <output> [--granularity 0|1|2] [--unit mm|cm|m|in] [--dump]\n";

// Writes the kit's lines to standard error, as the kit itself does, and
// keeps the last failure and the first warning (the cause, where later ones
// follow from it) for the exit message.
class ErrorKeeper : public Base_Logger::Listener {
public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    const std::string line = text.ToUTF8().String();
    std::fprintf(stderr, "ferrox %s: %s\n", level >= Base_Logger::Error ? "error" : "log", line.c_str());
    std::lock_guard<std::mutex> lock(myMutex);
    if (level >= Base_Logger::Error) {
      myLast = line;
    } else if (level == Base_Logger::Warning && myFirstWarning.empty()) {
      myFirstWarning = line;
    }
  }
  std::string Last() {
    std::lock_guard<std::mutex> lock(myMutex);
    return myLast;
  }
  std::string FirstWarning() {
    std::lock_guard<std::mutex> lock(myMutex);
    return myFirstWarning;
  }

private:
  std::mutex myMutex;
  std::string myLast;
  std::string myFirstWarning;
};

// The lower-cased extension with its dot; a version number after ".prt" or
// ".asm" ("part.prt.3") gives ".prt.*" or ".asm.*".
std::string LowerExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    return "";
  }
  const std::string last = name.substr(dot + 1);
  const bool version = !last.empty() && std::all_of(last.begin(), last.end(), [](unsigned char c) { return std::isdigit(c); });
  if (version && dot >= 4) {
    const std::string before = name.substr(dot - 4, 4);
    if (before == ".prt" || before == ".asm") {
      return before + ".*";
    }
  }
  return name.substr(dot);
}

// The kit's reader for an input extension, or none.
std::unique_ptr<Base_Reader> ReaderFor(const std::string& extension, const STEP_ReaderParameters& parameters) {
  if (extension == ".stp" || extension == ".step") return std::make_unique<STEP_Reader>(parameters);
  if (extension == ".igs" || extension == ".iges") return std::make_unique<IGES_Reader>(parameters);
  if (extension == ".wrl" || extension == ".vrml") return std::make_unique<VRML_Reader>(parameters);
  if (extension == ".glb" || extension == ".gltf") return std::make_unique<GLTF_Reader>(parameters);
  if (extension == ".obj") return std::make_unique<OBJ_Reader>(parameters);
  if (extension == ".stl") return std::make_unique<STL_Reader>(parameters);
  if (extension == ".ply") return std::make_unique<PLY_Reader>(parameters);
  if (extension == ".fbx") return std::make_unique<FBX_Reader>(parameters);
  if (extension == ".x3d") return std::make_unique<X3D_Reader>(parameters);
  if (extension == ".jt") return std::make_unique<JT_Reader>(parameters);
  if (extension == ".u3d") return std::make_unique<U3D_Reader>(parameters);
  if (extension == ".dae") return std::make_unique<Collada_Reader>(parameters);
  if (extension == ".dxf") return std::make_unique<DXF_Reader>(parameters);
  if (extension == ".prt.*" || extension == ".asm.*") return std::make_unique<Creo_Reader>(parameters);
  if (extension == ".prt") return std::make_unique<NX_Reader>(parameters);
  if (extension == ".sldprt" || extension == ".sldasm") return std::make_unique<SLD_Reader>(parameters);
  // The reader modules' formats.
  if (extension == ".catpart" || extension == ".catproduct" || extension == ".cgr") {
    CAT_ReaderParameters moduleParameters;
    moduleParameters.SetReadPMI(parameters.ReadPMI());
    moduleParameters.SetLengthUnit(parameters.LengthUnit());
    return std::make_unique<CAT_Reader>(moduleParameters);
  }
  if (extension == ".3dxml") {
    DS3DXML_ReaderParameters moduleParameters;
    moduleParameters.SetReadPMI(parameters.ReadPMI());
    moduleParameters.SetLengthUnit(parameters.LengthUnit());
    return std::make_unique<DS3DXML_Reader>(moduleParameters);
  }
  if (extension == ".ipt" || extension == ".iam") {
    INV_ReaderParameters moduleParameters;
    moduleParameters.SetReadPMI(parameters.ReadPMI());
    moduleParameters.SetLengthUnit(parameters.LengthUnit());
    return std::make_unique<INV_Reader>(moduleParameters);
  }
  return nullptr;
}

int Fail(const std::string& reason) {
  std::fprintf(stderr, "cad-convert: %s\n", reason.c_str());
  return 1;
}

// The line that says what the conversion left out, if anything: the faces
// and bodies its reader reported, and the parts left without geometry.
void PrintLeftOut(const Base_LeftOut::Counts& leftOut, std::size_t emptyParts) {
  if (leftOut.Any() || emptyParts != 0) {
    std::fprintf(stderr, "cad-convert: left out faces %zu, bodies %zu, parts %zu\n", leftOut.faces, leftOut.bodies,
                 emptyParts);
  }
}

// What the reading said, for the exit message of a model without geometry.
struct ReaderReason {
  std::string error;    // its last failure
  std::string warning;  // its first warning
  bool missingReferences = false;
};

// Why a write failed. A model without geometry fails every writer with its
// "nothing to write"; the reading's reason is the message then: its last
// failure, else that the model's parts are missing, else its first warning.
std::string WriteFailure(const ModelSummary& summary, const ReaderReason& reader, const std::string& writerError) {
  if (summary.triangles == 0 && summary.brepBodies == 0) {
    if (!reader.error.empty()) return reader.error;
    if (reader.missingReferences) return "nothing to write: the model's parts are missing";
    if (!reader.warning.empty()) return "nothing to write: " + reader.warning;
  }
  return writerError;
}

// The kit's writer for an output extension, or none.
std::unique_ptr<Base_Writer> WriterFor(const std::string& extension) {
  if (extension == ".glb" || extension == ".gltf") return std::make_unique<GLTF_Writer>();
  if (extension == ".obj") return std::make_unique<OBJ_Writer>();
  if (extension == ".stl") return std::make_unique<STL_Writer>();
  if (extension == ".step" || extension == ".stp") return std::make_unique<STEP_Writer>();
  if (extension == ".jt") return std::make_unique<JT_Writer>();
  if (extension == ".fbx") return std::make_unique<FBX_Writer>();
  if (extension == ".x3d") return std::make_unique<X3D_Writer>();
  return nullptr;
}

int Usage(const std::string& reason) {
  std::fprintf(stderr, "cad-convert: %s\n%s", reason.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input;
  std::string output;
  int granularity = 1;
  Base_LengthUnit unit = Base_LU_Millimeters;
  std::string unitName = "mm";
  bool dump = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--granularity" && i + 1 < argc) {
      const std::string value = argv[++i];
      if (value != "0" && value != "1" && value != "2") {
        return Usage("--granularity takes 0, 1 or 2");
      }
      granularity = value[0] - '0';
    } else if (argument == "--unit" && i + 1 < argc) {
      unitName = argv[++i];
      if (unitName == "mm") unit = Base_LU_Millimeters;
      else if (unitName == "cm") unit = Base_LU_Centimeters;
      else if (unitName == "m") unit = Base_LU_Meters;
      else if (unitName == "in") unit = Base_LU_Inches;
      else return Usage("--unit takes mm, cm, m or in");
    } else if (argument == "--dump") {
      dump = true;
    } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
      return Usage("unknown option " + argument);
    } else if (input.empty()) {
      input = argument;
    } else if (output.empty()) {
      output = argument;
    } else {
      return Usage("too many arguments");
    }
  }
  if (input.empty() || output.empty()) {
    return Usage("an input and an output file are needed");
  }
  const std::string inputExtension = LowerExtension(input);
  const std::string outputExtension = LowerExtension(output);
  STEP_ReaderParameters parameters;
  parameters.SetReadPMI(true);
  parameters.SetLengthUnit(unit);
  std::unique_ptr<Base_Reader> reader = ReaderFor(inputExtension, parameters);
  if (!reader) {
    return Usage("no reader for extension " + inputExtension);
  }
  std::unique_ptr<Base_Writer> writer = WriterFor(outputExtension);
  if (!writer) {
    return Usage("no writer for extension " + outputExtension);
  }

  auto errors = std::make_shared<ErrorKeeper>();
  Base_Logger::GlobalInstance().AddListener(errors);
  try {
    // Arguments are bytes; the kit's path form keeps any file name.
    const Base_UTF16String inputPath = Base_FileSystemHelper::FromBoostPath(input);
    const Base_UTF16String outputPath = Base_FileSystemHelper::FromBoostPath(output);
    const Base_LeftOut::Counts before = Base_LeftOut::Total();
    ModelData_Model model;
    if (!reader->ReadFile(inputPath) || !reader->Transfer(model)) {
      const std::string last = errors->Last();
      std::fputs(ModelSummary::MissingReferences(model, reader->MissingReferences()).c_str(), stdout);
      std::fflush(stdout);
      PrintLeftOut(Base_LeftOut::Total().Since(before), 0);
      return Fail(last.empty() ? "cannot read " + input : last);
    }
    if (ModelSummary::NeedsMeshing(model)) {
      ModelAlgo_BRepMesher(ModelAlgo_BRepMesherParameters(granularity, true)).Compute(model, true);
    }
    // The summary feeds every part, so what the reader leaves out is known
    // once it is made.
    const ModelSummary summary = ModelSummary::Of(model, dump);
    const Base_LeftOut::Counts leftOut = Base_LeftOut::Total().Since(before);
    const std::string missing = ModelSummary::MissingReferences(model, reader->MissingReferences());
    const ReaderReason reading{errors->Last(), errors->FirstWarning(), !missing.empty()};
    writer->Transfer(model);
    if (!writer->WriteFile(outputPath)) {
      const std::string last = errors->Last();
      std::fputs(missing.c_str(), stdout);
      std::fflush(stdout);
      PrintLeftOut(leftOut, summary.emptyParts);
      return Fail(WriteFailure(summary, reading, last.empty() ? "cannot write " + output : last));
    }
    std::printf("parts %zu, instances %zu, assemblies %zu, B-rep bodies %zu, triangles %zu, unit %s\n",
                summary.parts, summary.instances, summary.assemblies, summary.brepBodies, summary.triangles,
                unitName.c_str());
    std::fputs(missing.c_str(), stdout);
    if (dump) {
      std::fputs(summary.dump.c_str(), stdout);
    }
    std::fflush(stdout);
    PrintLeftOut(leftOut, summary.emptyParts);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  std::fflush(stdout);
  return 0;
}
