// invParseDump <file>: parses an Inventor part or assembly document and prints a stable
// text summary of what the reader found, for the tests and for checks on
// real files: the compound file's entries and sizes, the release, each
// segment's record count, counts per record type and root, the body nodes,
// static entries and materials the graphics and result records give, and
// the ACIS data: its extent, header, live entities per class and bodies
// (or the reason the ACIS reader refuses it). For an assembly (".iam"): the
// "UFRxDoc" entry's version, sub-versions and saved path, the folder, the
// stored paths by node id, the references and the placements by id, and
// the warning where the entry's read stopped. Exit status 0 when the
// document was read, 1 when it was refused (the reason on standard error),
// 2 for a wrong command line.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include "base/INVBase_WalkGuard.h"
#include "modelxdeg/ACISModelXDEG_BRepRepresentationProvider.h"
#include "entities/ACISTopo_Body.h"
#include "rm/ACISRM_Error.h"
#include "rm/ACIS_Reader_Private.h"
#include "kit/Base/Base_Exception.h"
#include "rm/INVRM_DataExtractor.h"
#include "rm/INVRM_DesignTrackingPropertiesReader.h"
#include "rm/INVRM_DriverFactory.h"
#include "rm/INVRM_INVVersionChecker.h"
#include "rm/INVRM_AssemblyParser.h"
#include "rm/INVRM_ByteReader.h"
#include "rm/INVRM_ParserHelper.h"
#include "rm/INVRM_PartParser.h"
#include "rm/INVRM_SegmentReader.h"
#include "rm/INVRM_UFRxDocReader.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/Exchange_ModuleInterface.h"
#include "rm/INVRM_PmBRepSegment.h"
#include "rm/INVRM_PmGraphicsSegment.h"
#include "rm/INVRM_PmResultSegment.h"
#include "schema/INVSchema_GRxMaterial.h"
#include "schema/INVSchema_NMxStaticBodyEntry.h"
#include "schema/INVSchema_PMxBodyNode.h"
#include "schema/INVSchema_SMxBodyDLEntity.h"
#include "tools/NativeTools_CFBFReader.h"

using namespace ferrox;
using namespace ferrox::internal;

namespace {

// Keeps the summary plain ASCII on one line per item: bytes outside 0x20 to 0x7E become \xNN, so a
// leading byte 5 in an entry name prints as \x05. The loop variable is unsigned because a signed
// char would make bytes from 0x80 on negative and print them with more than two digits.
std::string Printable(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 || c >= 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Six significant digits keep noise in the last bits out of the summary: 0.12345678 prints as
// 0.123457.
std::string Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

// A missing colour prints as four zeros, so each material line has the same number of fields.
std::string Colour(const char* name, const boost::intrusive_ptr<INVSchema_GRxColor>& colour) {
  std::string out = std::string(" ") + name;
  for (int k = 0; k < 4; ++k) {
    // gcc 12 false positive: -Wrestrict in the inlined copy of a literal into a std::string.
    #pragma GCC diagnostic push
    #if !defined(__clang__)
    #pragma GCC diagnostic ignored "-Wrestrict"
    #endif
    out += (k == 0 ? " " : ",") + Number(colour ? colour->Channels[k] : 0.0);
    #pragma GCC diagnostic pop
  }
  return out;
}

std::string Material(const INVSchema_GRxMaterial& material) {
  return Colour("ambient", material.Ambient) + Colour("diffuse", material.Diffuse) +
         Colour("specular", material.Specular) + Colour("emission", material.Emission) + " shininess " +
         Number(material.Shininess);
}

// What the graphics and result records say about bodies, gathered as the
// reader's conversion gathers it: a material belongs to the nearest body
// node or face drawing around or before it, the first one per identifier.
class BodyFacts : public INVBase_VoidEntityVisitor<true> {
public:
  using INVBase_VoidEntityVisitor<true>::VisitEnter;
  using INVBase_VoidEntityVisitor<true>::VisitLeave;
  // Opens a new owner for the materials that follow. Leaving the drawing stops the collecting but
  // keeps myCurrent, so materials met after it are ignored until the next drawing or body node.
  bool VisitEnter(const INVSchema_SMxBodyDLEntity& drawing) override {
    myCurrent = drawing.SubshapeId;
    myCollecting = true;
    return true;
  }
  void VisitLeave(const INVSchema_SMxBodyDLEntity&) override { myCollecting = false; }
  bool VisitEnter(const INVSchema_PMxBodyNode& node) override {
    // emplace keeps the first static entry seen for a body id; a repeated id changes nothing. No
    // matching VisitLeave turns collecting off, so materials after the node still belong to it
    // until a face drawing ends.
    bodies.emplace(node.BodyId, node.StaticEntryId);
    myCurrent = node.BodyId;
    myCollecting = true;
    return true;
  }
  bool VisitEnter(const INVSchema_GRxMaterial& material) override {
    if (myCollecting) {
      // Stores a pointer into the segment, so the model has to outlive this object. Subshape ids
      // and body ids share this one key space, and the first material for a number wins.
      materials.emplace(myCurrent, &material);
    }
    return true;
  }
  bool VisitEnter(const INVSchema_NMxStaticBodyEntry& entry) override {
    entries.emplace(entry.EntryId, entry.Visible);
    return true;
  }

  // Ordered maps, so the printed lines come out by identifier whatever the order of the walk.
  std::map<std::uint32_t, std::uint32_t> bodies;
  std::map<std::uint32_t, const INVSchema_GRxMaterial*> materials;
  std::map<std::uint32_t, std::uint32_t> entries;

private:
  std::uint32_t myCurrent = 0;
  bool myCollecting = false;
};

// Prints a segment's totals and then one line per type code, in the order of the segment's own
// type table. A type that has no driver is listed by its code alone.
template <typename Segment>
void PrintSegment(const Segment& segment) {
  std::printf("segment %s records %zu entities %zu root %s\n", segment.SegmentName(), segment.RecordSizes.size(),
              segment.Entities.size(),
              segment.Root ? std::remove_reference_t<decltype(*segment.Root)>::kClassName : "none");
  std::vector<std::size_t> counts(segment.TypeCodes.size(), 0);
  // Each record holds an index into TypeCodes, not a code, so it must be below TypeCodes.size(),
  // the size of counts. A type that no record uses stays in the list with 0.
  for (std::uint8_t index : segment.RecordTypeIndices) ++counts[index];
  for (std::size_t t = 0; t < segment.TypeCodes.size(); ++t) {
    const auto driver = INVRM_DriverFactory::CreateDriver(segment.TypeCodes[t]);
    std::printf("  type 0x%08X%s%s %zu\n", segment.TypeCodes[t], driver ? " " : "", driver ? driver->ClassName() : "",
                counts[t]);
  }
}

// Skips a segment that is absent or has no root. facts is carried from one call to the next, its
// current owner included, so the order of the walks decides which material is first for an
// identifier.
template <typename Segment>
void Walk(const Segment* segment, BodyFacts& facts) {
  if (segment && segment->Root) {
    INVBase_WalkGuard guard(facts, segment->SegmentName(), INVBase_WalkGuard::ObjectsOf(*segment));
    segment->Root->Accept(guard);
  }
}

// A converted body's shape: its solids, shells, faces and edges, volume,
// area and OpenCASCADE's check.
void DumpShape(const TopoDS_Shape& shape) {
  if (shape.IsNull()) {
    std::printf("  no shape\n");
    return;
  }
  int counts[4] = {};
  const TopAbs_ShapeEnum types[4] = {TopAbs_SOLID, TopAbs_SHELL, TopAbs_FACE, TopAbs_EDGE};
  // The map holds each shape once, however many parents share it: a solid box gives 12 edges,
  // although its six faces refer to 24.
  for (int k = 0; k < 4; ++k) {
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, types[k], map);
    counts[k] = map.Extent();
  }
  GProp_GProps volume, area;
  // Mass() of these properties is the volume, and of the surface ones the area, as no density is
  // applied.
  BRepGProp::VolumeProperties(shape, volume);
  BRepGProp::SurfaceProperties(shape, area);
  std::printf("  solids %d shells %d faces %d edges %d volume %.9g area %.9g %s\n", counts[0], counts[1], counts[2],
              counts[3], volume.Mass(), area.Mass(), BRepCheck_Analyzer(shape).IsValid() ? "valid" : "invalid");
}

// The ACIS data's header, its live entities per class and its bodies, and
// with brep every body's converted shape.
void DumpACIS(const std::string& bytes, bool brep) {
  std::shared_ptr<ACISBase_Model> acis;
  try {
    // A refusal by the ACIS reader is a finding, not a failure: it becomes a line of the summary
    // and the exit status stays 0. Other exceptions pass through to main and give 1.
    acis = ACIS_Reader_Private::Read(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  } catch (const ACISRM_Error& error) {
    std::printf("acis refused: %s\n", error.what());
    return;
  }
  const ACISBase_Header& header = acis->Header();
  std::printf("acis version %u unit %s mm resabs %s resnor %s\n", header.Version,
              Number(header.MillimetresPerUnit).c_str(), Number(header.Resabs).c_str(), Number(header.Resnor).c_str());
  // Sorted by class name, so the list does not depend on the order of the entities.
  std::map<std::string, std::size_t> classes;
  for (const auto& entity : acis->Entities()) {
    ++classes[opencascade::handle<ACISBase_Entity>::DownCast(entity)->ClassName()];
  }
  std::printf("acis entities %zu\n", acis->Entities().size());
  for (const auto& [name, count] : classes) std::printf("  %s %zu\n", name.c_str(), count);
  // The number printed is the position among all entities, not a running count of bodies; the id
  // comes from the body itself.
  for (std::size_t n = 0; n < acis->Entities().size(); ++n) {
    if (const auto body = opencascade::handle<ACISTopo_Body>::DownCast(acis->Entities()[n]); !body.IsNull()) {
      std::printf("acis body %zu id %d\n", n, body->Id());
      if (brep) {
        DumpShape(ACISModelXDEG_BRepRepresentationProvider::ConvertBody(body, acis, Base_ProgressStatus(),
                                                                        ACIS_ReaderParameters(), nullptr));
      }
    }
  }
}

// Prints the warnings of the read as "warning <text>" lines.
struct WarningPrinter : Base_Logger::Listener {
  // Messages of other levels are dropped, so they cannot alter the summary.
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    if (level == Base_Logger::Warning) std::printf("warning %s\n", text.ToUTF8().String().c_str());
  }
};

void DumpAssembly(const Base_UTF16String& name) {
  const INVRM_DataExtractor extractor(name, Base_ProgressStatus());
  std::unique_ptr<INVBase_SectionDataSource> entry;
  extractor.Extract("UFRxDoc", entry);
  if (entry) {
    // The head of the entry, which the reader does not keep.
    Base_ByteView view = *entry->GetByteView();
    // Each read moves view forward, so the fields have to be taken in stored order. The full read
    // further down uses a view of its own that starts at the first byte again.
    try {
      const unsigned version = INVRM_ByteReader::ReadU16(view);
      const unsigned count = INVRM_ByteReader::ReadU16(view);
      std::printf("ufrxdoc %zu bytes version %u sub-versions %u:", entry->Bytes().size(), version, count);
      for (unsigned i = 0; i < count; ++i) std::printf(" %u", INVRM_ByteReader::ReadU16(view));
      std::printf("\n");
      // Steps over the same fields that the test writer's Run puts before the saved path: 32
      // bytes, a wide string and 68 bytes.
      INVRM_ByteReader::Skip(view, 32);
      INVRM_ParserHelper::SkipWideString(view);
      INVRM_ByteReader::Skip(view, 68);
      std::printf("saved path %s\n", Printable(INVRM_ParserHelper::ParseWideString(view)).c_str());
    } catch (const Base_Exception&) {
      // The leading newline closes the sub-version row when the read stopped in the middle of it.
      // The dump then goes on to the full read.
      std::printf("\nufrxdoc head cut short\n");
    }
  } else {
    std::printf("ufrxdoc none\n");
  }
  // Registered around DoRead only, so warnings from the extraction before it and the segment read
  // after it do not appear.
  auto printer = std::make_shared<WarningPrinter>();
  Base_Logger::GlobalInstance().AddListener(printer);
  // A missing entry is read as an empty one, so the lines below are printed by the same path in
  // both cases.
  if (!entry) entry = std::make_unique<INVBase_SectionDataSource>(std::vector<std::uint8_t>());
  Base_ByteView whole(entry->Bytes().data(), entry->Bytes().size());
  const auto doc = INVRM_UFRxDocReader().DoRead(whole);
  Base_Logger::GlobalInstance().RemoveListener(printer);
  // From here on whole points at freed bytes. The release must stay behind DoRead, and the lines
  // below use doc only.
  entry.reset();
  std::printf("directory %s\n", Printable(doc->Directory.ToUTF8().String()).c_str());
  // Copied into an ordered map to print by node id, independent of the order in which the reader's
  // container yields them.
  const std::map<std::uint32_t, std::string> paths(doc->NodePaths.begin(), doc->NodePaths.end());
  for (const auto& [id, path] : paths) std::printf("node %u path %s\n", id, Printable(path).c_str());
  for (const auto& reference : doc->References) {
    std::printf("reference node %u placement %u name '%s' node name '%s'\n", reference.NodeId, reference.PlacementId,
                Printable(reference.Name).c_str(), Printable(reference.NodeName).c_str());
  }
  // The segment reader needs the release, so the properties have to be read first.
  const auto properties = INVRM_DesignTrackingPropertiesReader::Read(extractor, Base_ProgressStatus());
  const auto segment = INVRM_SegmentReader(&extractor, properties->Release).ReadAmRxSegment(Base_ProgressStatus());
  const std::map<std::uint32_t, boost::intrusive_ptr<INVSchema_AcGeMatrix3d>> placements(segment->Placements.begin(),
                                                                                        segment->Placements.end());
  for (const auto& [id, matrix] : placements) {
    std::printf("placement %u", id);
    // A null matrix leaves the line with its id alone. Otherwise the values follow row by row.
    for (std::size_t r = 0; matrix && r < matrix->Matrix.Rows(); ++r) {
      for (std::size_t c = 0; c < matrix->Matrix.Columns(); ++c) std::printf(" %s", Number(matrix->Matrix(r, c)).c_str());
    }
    std::printf("\n");
  }
}

// Compares the last four characters without regard to case, so "SUB.IAM" counts as an assembly.
// The cast to unsigned char is needed because tolower is undefined for negative values.
bool IsAssemblyPath(const std::string& path) {
  if (path.size() < 4) return false;
  std::string extension = path.substr(path.size() - 4);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".iam";
}

// The inner block destroys the extractor and the compound file before the parsers below open the
// same document by name. Its lines are printed before any parsing, so a document refused later
// still leaves its entries and release on standard output.
int Dump(const std::string& path, bool brep) {
  const Base_UTF16String name(path);
  {
    // Opened as the reader opens it first, so that a file that is no
    // compound file is refused with the reader's message.
    const INVRM_DataExtractor extractor(name, Base_ProgressStatus());
    const auto file = NativeTools_CFBFReader::Create(name);
    const std::vector<std::string> entries = file->GetEntryNames();
    std::printf("entries %zu\n", entries.size());
    for (const std::string& entry : entries) {
      std::printf("  %s %zu\n", Printable(entry).c_str(), file->GetEntry(entry).size());
    }
    const auto properties = INVRM_DesignTrackingPropertiesReader::Read(extractor, Base_ProgressStatus());
    std::printf("release %s\n", INVRM_INVVersionChecker::VersionText(properties->Release).c_str());
  }
  // An assembly leaves here; everything below needs the segments and ACIS data of a part.
  if (IsAssemblyPath(path)) {
    DumpAssembly(name);
    return 0;
  }
  const auto model = INVRM_PartParser::ParseBody(name, Base_ProgressStatus());
  PrintSegment(*model->BRepSegment);
  PrintSegment(*model->GraphicsSegment);
  PrintSegment(*model->ResultSegment);

  BodyFacts facts;
  // Graphics go first, so their material wins over one in the result segment with the same
  // identifier.
  Walk(model->GraphicsSegment.get(), facts);
  Walk(model->ResultSegment.get(), facts);
  for (const auto& [body, entry] : facts.bodies) std::printf("body node %u static entry %u\n", body, entry);
  for (const auto& [entry, visible] : facts.entries) std::printf("static entry %u visible %u\n", entry, visible);
  for (const auto& [id, material] : facts.materials) std::printf("material %u%s\n", id, Material(*material).c_str());
  // The material on the graphics root stands for the whole part and is printed apart from those
  // gathered by body or face.
  const auto& root = model->GraphicsSegment->Root;
  if (root && root->Material) {
    std::printf("part material%s\n", Material(*root->Material).c_str());
  } else {
    std::printf("part material none\n");
  }

  // A part without ACIS data still counts as read.
  const auto stream = model->ACISSource->GetStream();
  if (!stream) {
    std::printf("acis none\n");
    return 0;
  }
  // Takes everything from the stream's current position to its end. istreambuf_iterator passes
  // bytes on unaltered, while istream_iterator would skip those that look like white space.
  const std::string bytes{std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>()};
  std::printf("acis %zu bytes from the marker\n", bytes.size());
  DumpACIS(bytes, brep);
  return 0;
}

// Goes to standard output as part of the help and to standard error on a wrong command line.
constexpr const char* kUsage =
    "usage: invParseDump [--brep] <file.ipt|file.iam>\n"
    "       invParseDump --help | --version\n";

void PrintHelp() {
  std::fputs(kUsage, stdout);
  std::fputs("\n"
             "Parses an Inventor part or assembly document and prints a text summary of\n"
             "what the reader found on standard output: the compound file's entries, the\n"
             "release, each segment's records, the bodies, materials and the ACIS data of\n"
             "a part; the stored paths, references and placements of an assembly.\n"
             "\n"
             "Options:\n"
             "  --brep      also rebuild the part's ACIS bodies and check the shapes\n"
             "  --help      print this help and exit\n"
             "  --version   print the version and exit\n"
             "\n"
             "Exit status: 0 when the document was read, 1 when it was refused (the\n"
             "reason on standard error), 2 on a usage error.\n",
             stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    PrintHelp();
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::printf("invParseDump %s\n", ferrox::kFerroxCoreVersion);
    return 0;
  }
  // The option counts only as the first of exactly two arguments. One argument gives argc 2 and
  // two with --brep give 3; "a.ipt --brep" leaves brep false with argc 3 and ends in the usage
  // text.
  const bool brep = argc == 3 && std::string(argv[1]) == "--brep";
  if (argc != 2 + (brep ? 1 : 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    return Dump(argv[argc - 1], brep);
  } catch (const Base_Exception& error) {
    // Flushing first puts the part of the summary already printed ahead of the reason when both
    // streams go to the same place. Both handlers then fall through to the return of 1.
    std::fflush(stdout);
    std::fprintf(stderr, "invParseDump: %s\n", error.What().ToUTF8().String().c_str());
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "invParseDump: %s\n", error.what());
  }
  return 1;
}
