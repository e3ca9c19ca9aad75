// cad-convert <input> <output> [--granularity 0|1|2] [--unit mm|cm|m|in] [--threads N] [--dump]
// cad-convert --help | --version
//
// Reads a CAD file through the CAD kit's reader for its extension, meshes the B-rep parts of a model that has no triangles, and
// writes the model with the kit's writer for the output's extension (".glb",
// ".gltf", ".obj", ".stl", ".step", ".stp"). Prints one summary line
// ("parts P, instances I, assemblies A, B-rep bodies B, triangles T, unit
// U"), one line per missing external reference ("missing reference:
// <stored path> (instance <name>)") and with --dump the product structure,
// on standard output, the missing references also when the conversion
// fails; the kit's warnings go to standard error ("ferrox warning: ..."),
// and each failure is said once, by the last line. A conversion whose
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
#include <vector>

#include "ModelSummary.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_LeftOut.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_ProgramAllocator.h"
#include "kit/Base/Base_Threads.h"
#include "kit/Exchange/CAT_Reader.h"
#include "kit/Exchange/Collada_Reader.h"
#include "kit/Exchange/DS3DXML_Reader.h"
#include "kit/Exchange/INV_Reader.h"
#include "kit/Exchange/Creo_Reader.h"
#include "kit/Exchange/DXF_Reader.h"
#include "kit/Exchange/Exchange_ModuleInterface.h"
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

// OpenCASCADE's memory manager is chosen before any library initialises
// (Base_ProgramAllocator.h says which and why).
[[gnu::used, gnu::section(".preinit_array")]] void (*const kChooseAllocator)(int, char**, char**) =
    &Base_ChooseProgramAllocator;

constexpr const char* kUsage =
    "usage: cad-convert <input> <output> [--granularity 0|1|2] [--unit mm|cm|m|in] [--threads N] [--dump]\n"
    "       cad-convert --help | --version\n";

// Writes the kit's warnings to standard error as they come and keeps its
// failures: the last one is the reason the program gives ("cad-convert:
// <reason>"), so it is said once; the earlier ones are written before it.
// The first warning is kept too (the cause, where later ones follow from it)
// for the exit message of a model without geometry.
class ErrorKeeper : public Base_Logger::Listener {
public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    const std::string line = text.ToUTF8().String();
    std::lock_guard<std::mutex> lock(myMutex);
    if (level >= Base_Logger::Error) {
      myErrors.push_back(line);
      return;
    }
    std::fprintf(stderr, "ferrox warning: %s\n", line.c_str());
    if (level == Base_Logger::Warning && myFirstWarning.empty()) {
      myFirstWarning = line;
    }
  }
  std::string Last() {
    std::lock_guard<std::mutex> lock(myMutex);
    return myErrors.empty() ? std::string() : myErrors.back();
  }
  std::string FirstWarning() {
    std::lock_guard<std::mutex> lock(myMutex);
    return myFirstWarning;
  }
  // Writes the failures kept so far, but the one given as the program's
  // reason, and forgets them.
  void WriteErrorsBut(const std::string& reason) {
    std::lock_guard<std::mutex> lock(myMutex);
    bool skipped = false;
    for (const std::string& line : myErrors) {
      if (!skipped && line == reason) {
        skipped = true;
        continue;
      }
      std::fprintf(stderr, "ferrox error: %s\n", line.c_str());
    }
    myErrors.clear();
  }

private:
  std::mutex myMutex;
  std::vector<std::string> myErrors;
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

// A reader module's parameters with the settings cad-convert gives every
// reader: PMI and the length unit.
template <typename Parameters>
Parameters ModuleParameters(const STEP_ReaderParameters& parameters) {
  Parameters moduleParameters;
  moduleParameters.SetReadPMI(parameters.ReadPMI());
  moduleParameters.SetLengthUnit(parameters.LengthUnit());
  return moduleParameters;
}

using ReaderFactory = std::unique_ptr<Base_Reader> (*)(const STEP_ReaderParameters&);

template <typename Reader>
std::unique_ptr<Base_Reader> MakeReader(const STEP_ReaderParameters& parameters) {
  return std::make_unique<Reader>(parameters);
}

template <typename Reader, typename Parameters>
std::unique_ptr<Base_Reader> MakeModuleReader(const STEP_ReaderParameters& parameters) {
  return std::make_unique<Reader>(ModuleParameters<Parameters>(parameters));
}

// Every input format: its extensions (as LowerExtension gives them), its
// name for the help, whether this build reads it, and its reader. The help
// lists the formats from this table, so the two cannot differ.
struct InputFormat {
  std::vector<const char*> extensions;
  const char* name;
  bool available;  // read by this build
  ReaderFactory make;
};

const std::vector<InputFormat>& InputFormats() {
  static const std::vector<InputFormat> formats = {
      {{".stp", ".step"}, "STEP", true, &MakeReader<STEP_Reader>},
      {{".igs", ".iges"}, "IGES", true, &MakeReader<IGES_Reader>},
      {{".wrl", ".vrml"}, "VRML", true, &MakeReader<VRML_Reader>},
      {{".glb", ".gltf"}, "glTF", true, &MakeReader<GLTF_Reader>},
      {{".obj"}, "Wavefront OBJ", true, &MakeReader<OBJ_Reader>},
      {{".stl"}, "STL", true, &MakeReader<STL_Reader>},
      {{".ply"}, "PLY", true, &MakeReader<PLY_Reader>},
      {{".fbx"}, "FBX", true, &MakeReader<FBX_Reader>},
      {{".catpart", ".catproduct", ".cgr"}, "CATIA V5", true,
       &MakeModuleReader<CAT_Reader, CAT_ReaderParameters>},
      {{".3dxml"}, "3DXML", true, &MakeModuleReader<DS3DXML_Reader, DS3DXML_ReaderParameters>},
      {{".ipt", ".iam"}, "Inventor", true, &MakeModuleReader<INV_Reader, INV_ReaderParameters>},
      {{".x3d"}, "X3D", false, &MakeReader<X3D_Reader>},
      {{".jt"}, "JT", false, &MakeReader<JT_Reader>},
      {{".u3d"}, "U3D", false, &MakeReader<U3D_Reader>},
      {{".dae"}, "Collada", false, &MakeReader<Collada_Reader>},
      {{".dxf"}, "DXF", false, &MakeReader<DXF_Reader>},
      {{".prt.*", ".asm.*"}, "Creo", false, &MakeReader<Creo_Reader>},
      {{".prt"}, "NX", false, &MakeReader<NX_Reader>},
      {{".sldprt", ".sldasm"}, "SolidWorks", false, &MakeReader<SLD_Reader>},
  };
  return formats;
}

// The kit's reader for an input extension, or none.
std::unique_ptr<Base_Reader> ReaderFor(const std::string& extension, const STEP_ReaderParameters& parameters) {
  for (const InputFormat& format : InputFormats()) {
    for (const char* known : format.extensions) {
      if (extension == known) return format.make(parameters);
    }
  }
  return nullptr;
}

int Fail(const std::string& reason, ErrorKeeper& errors) {
  errors.WriteErrorsBut(reason);
  std::fprintf(stderr, "cad-convert: %s\n", reason.c_str());
  return 1;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CAD_CONVERT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CAD_CONVERT_SANITIZED 1
#endif
#endif

// Ends a conversion whose output is written, with exit status 0. Freeing
// the model's many small objects one by one, then OpenCASCADE's and the
// kit's statics and the worker threads, costs a small conversion several
// milliseconds; the system takes the memory back at once. Nothing is left to write or remove: the output
// and its temporary folder are done, and both streams are flushed here.
// Builds with sanitizers return normally, so that their leak and race checks
// at exit still see everything.
int EndConverted() {
  std::fflush(stdout);
  std::fflush(stderr);
#ifndef CAD_CONVERT_SANITIZED
  std::_Exit(0);
#endif
  return 0;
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

using WriterFactory = std::unique_ptr<Base_Writer> (*)();

template <typename Writer>
std::unique_ptr<Base_Writer> MakeWriter() {
  return std::make_unique<Writer>();
}

// Every output format, as the input formats above.
struct OutputFormat {
  std::vector<const char*> extensions;
  const char* name;
  bool available;  // written by this build
  WriterFactory make;
};

const std::vector<OutputFormat>& OutputFormats() {
  static const std::vector<OutputFormat> formats = {
      {{".glb", ".gltf"}, "glTF", true, &MakeWriter<GLTF_Writer>},
      {{".obj"}, "Wavefront OBJ", true, &MakeWriter<OBJ_Writer>},
      {{".stl"}, "STL", true, &MakeWriter<STL_Writer>},
      {{".step", ".stp"}, "STEP", true, &MakeWriter<STEP_Writer>},
      {{".x3d"}, "X3D", true, &MakeWriter<X3D_Writer>},
      {{".jt"}, "JT", false, &MakeWriter<JT_Writer>},
      {{".fbx"}, "FBX", false, &MakeWriter<FBX_Writer>},
  };
  return formats;
}

// The kit's writer for an output extension, or none.
std::unique_ptr<Base_Writer> WriterFor(const std::string& extension) {
  for (const OutputFormat& format : OutputFormats()) {
    for (const char* known : format.extensions) {
      if (extension == known) return format.make();
    }
  }
  return nullptr;
}

// One help line per format: its name and extensions, those this build does
// not handle after the others.
template <typename Format>
std::string FormatLines(const std::vector<Format>& formats, bool handled) {
  std::string lines;
  for (const Format& format : formats) {
    if (format.available != handled) continue;
    std::string line = std::string("  ") + format.name;
    line.resize(std::max<std::size_t>(line.size() + 1, 18), ' ');
    for (std::size_t i = 0; i < format.extensions.size(); ++i) {
      if (i != 0) line += ' ';
      line += format.extensions[i];
    }
    lines += line;
    lines += '\n';
  }
  return lines;
}

// The help: usage, options, and the formats read and written, from the
// format tables.
void PrintHelp() {
  std::string text = kUsage;
  text +=
      "\n"
      "Reads a CAD file with the CAD kit's reader for its extension, meshes the\n"
      "B-rep parts of a model that holds no triangles, and writes the model with\n"
      "the kit's writer for the output's extension. Prints a summary line\n"
      "(parts, instances, assemblies, B-rep bodies, triangles, unit) and the\n"
      "missing external references on standard output; warnings and the reason\n"
      "of a failure on standard error.\n"
      "\n"
      "Options:\n"
      "  --granularity 0|1|2  how finely B-rep parts are meshed (default 1):\n"
      "                       0 coarse, 1 medium, 2 fine; the mesh keeps within\n"
      "                       1/250, 1/1000 or 1/4000 of each part's bounding-box\n"
      "                       diagonal of the surface (linear deflection) and\n"
      "                       within 0.5, 0.3 or 0.15 rad of its normals\n"
      "                       (angular deflection). Models that hold triangles\n"
      "                       are written as they are.\n"
      "  --unit mm|cm|m|in    the length unit of the model read (default mm)\n"
      "  --threads N          read and mesh the model's parts on at most N\n"
      "                       threads (default: the environment variable\n"
      "                       FERROX_THREADS, else every core of the machine);\n"
      "                       the output is the same for any N\n"
      "  --dump               also print the product structure\n"
      "  --help               print this help and exit\n"
      "  --version            print the version and exit\n"
      "\n"
      "Readable formats:\n";
  text += FormatLines(InputFormats(), true);
  text += "Writable formats:\n";
  text += FormatLines(OutputFormats(), true);
  text += "Recognised, but not read in this build:\n";
  text += FormatLines(InputFormats(), false);
  text += "Recognised, but not written in this build:\n";
  text += FormatLines(OutputFormats(), false);
  text +=
      "\n"
      "Exit status: 0 when the output was written, 1 on a failure, 2 on a usage\n"
      "error or an unknown extension.\n";
  std::fputs(text.c_str(), stdout);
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
    if (argument == "--help" || argument == "-h") {
      PrintHelp();
      return 0;
    }
    if (argument == "--version") {
      std::printf("cad-convert %s\n", kFerroxCoreVersion);
      return 0;
    }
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
    } else if (argument == "--threads" && i + 1 < argc) {
      const std::string value = argv[++i];
      const bool digits = !value.empty() && value.size() <= 4 &&
                          std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); });
      if (!digits || std::stoi(value) == 0) {
        return Usage("--threads takes a whole number from 1 to 9999");
      }
      Base_Threads::SetLimit(static_cast<unsigned>(std::stoi(value)));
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
  if (!reader && inputExtension == ".catdrawing") {
    // A drawing is a file this program knows and cannot convert, not a
    // mistaken command line.
    std::fprintf(stderr, "cad-convert: %s is a CATIA V5 drawing: its sheets are 2D views, not a 3D model to convert\n",
                 input.c_str());
    return 1;
  }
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
      return Fail(last.empty() ? "cannot read " + input : last, *errors);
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
      return Fail(WriteFailure(summary, reading, last.empty() ? "cannot write " + output : last), *errors);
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
    // Failures the reader recovered from: the model was still written.
    errors->WriteErrorsBut("");
    return EndConverted();
  } catch (const std::exception& error) {
    return Fail(error.what(), *errors);
  }
}
