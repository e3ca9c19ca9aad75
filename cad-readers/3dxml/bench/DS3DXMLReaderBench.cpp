// The 3DXML reader on a generated archive of about 20 MB of XML (20 parts of
// 20,000 triangles, smooth surfaces with six decimals, faces in triangle
// lists and strips, 110 instance occurrences on three levels) beside a
// reference that does the same reading with plain libraries: minizip's
// inflate of every entry, libxml2's DOM of every XML entry, and a walk that
// converts every coordinate and index with strtod_l and strtol_l.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "KwBenchBrief.h"
#include "impl/DS3DXMLImpl_Reader.h"
#include "kit/Base/Base_Logger.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "testsupport/DS3DXMLTest_Documents.h"
#include "testsupport/DS3DXMLTest_ZipWriter.h"
#include "tools/NativeTools_ZIPReader.h"

namespace {

using namespace ferrox;
using namespace ferrox::internal;
using Documents = ferrox::testing::DS3DXMLTest_Documents;
using Writer = ferrox::testing::DS3DXMLTest_ZipWriter;

// A wavy grid of about `triangles` triangles: the first half of its rows as
// one triangle list, the others as one strip per row.
std::string PartRepresentation(int part, int triangles) {
  // The grid has side - 1 rows of side - 1 cells, two triangles to a cell: 20000 gives side 101
  // and 100 rows of 200 triangles. The minimum of 2 leaves at least one cell.
  const int side = std::max(2, static_cast<int>(std::sqrt(triangles / 2.0)) + 1);
  std::string positions, list, strips;
  char buffer[96];
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      const double x = i * 0.731 + part, y = j * 0.557;
      const double z = std::sin(x * 0.37) * std::cos(y * 0.21) * 12.5;
      std::snprintf(buffer, sizeof buffer, "%s%.6f %.6f %.6f", positions.empty() ? "" : ",", x, y, z);
      positions += buffer;
    }
  }
  for (int j = 0; j + 1 < side; ++j) {
    // With side 101, rows 0 to 49 go into the list and rows 50 to 99 become strips, 10000
    // triangles in each form.
    if (j < side / 2) {
      for (int i = 0; i + 1 < side; ++i) {
        // The two triangles of a cell share the b-c diagonal and have the same winding.
        const int a = j * side + i, b = a + 1, c = a + side, d = c + 1;
        std::snprintf(buffer, sizeof buffer, "%d %d %d %d %d %d ", a, b, c, b, d, c);
        list += buffer;
      }
    } else {
      if (!strips.empty()) strips += ",";
      for (int i = 0; i < side; ++i) {
        // A strip alternates between the row's lower and upper points. Row 50 of side 101 starts
        // "5050 5151 5051 5152 "; its 202 indices make 200 triangles, as many as a list row.
        std::snprintf(buffer, sizeof buffer, "%d %d ", j * side + i, (j + 1) * side + i);
        strips += buffer;
      }
    }
  }
  // ConvertNumbers finds its data by the names "triangles", "strips" and "Positions", so a change
  // of these names here has to be made there too.
  return "<?xml version=\"1.0\"?>\n<XMLRepresentation xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
         "<Root xsi:type=\"BagRepType\"><Rep xsi:type=\"PolygonalRepType\"><Faces><Face triangles=\"" +
         list + "\" strips=\"" + strips + "\"/></Faces><VertexBuffer><Positions>" + positions +
         "</Positions></VertexBuffer></Rep></Root></XMLRepresentation>";
}

// Top holds five instances of each of two groups; each group holds ten of
// the twenty parts.
std::string Structure(int parts) {
  std::string s = "<ProductStructure root=\"1\"><Reference3D id=\"1\" name=\"Top\"/>"
                  "<Reference3D id=\"2\" name=\"G0\"/><Reference3D id=\"3\" name=\"G1\"/>";
  // Instances take their ids from 100 up, while parts use 1000, 2000 and 3000 plus their number.
  // The ranges stay apart for up to 890 parts; beyond that an instance id would reach 1000.
  int id = 100;
  auto instance = [&](const std::string& name, int parent, int child) {
    // The id is taken before the text is built: the offset below reads it
    // after the increment, whatever order the operands are evaluated in.
    const int own = id++;
    // The offset differs from one instance to the next: the first has id 100 and is moved by 101
    // along x.
    s += "<Instance3D id=\"" + std::to_string(own) + "\" name=\"" + name + "\"><IsAggregatedBy>" +
         std::to_string(parent) + "</IsAggregatedBy><IsInstanceOf>" + std::to_string(child) +
         "</IsInstanceOf><RelativeMatrix>1 0 0 0 1 0 0 0 1 " + std::to_string(id) + " 0 0</RelativeMatrix></Instance3D>";
  };
  // The child alternates between references 2 and 3, so each group is placed five times under Top.
  // These ten placements and the ten parts in each group give 10 + 10 * 10 = 110 occurrences.
  for (int g = 0; g < 10; ++g) instance("G." + std::to_string(g), 1, 2 + g % 2);
  for (int p = 0; p < parts; ++p) {
    const std::string n = std::to_string(p);
    s += "<Reference3D id=\"" + std::to_string(1000 + p) + "\" name=\"P" + n + "\"/>";
    // The file name in the link must equal the entry name that TheInput gives the part, "Part" +
    // number + ".3DRep".
    s += "<ReferenceRep id=\"" + std::to_string(2000 + p) + "\" name=\"R" + n +
         "\" format=\"TESSELLATED\" associatedFile=\"urn:3DXML:Part" + n + ".3DRep\"/>";
    s += "<InstanceRep id=\"" + std::to_string(3000 + p) + "\" name=\"R" + n + ".1\"><IsAggregatedBy>" +
         std::to_string(1000 + p) + "</IsAggregatedBy><IsInstanceOf>" + std::to_string(2000 + p) +
         "</IsInstanceOf></InstanceRep>";
    // Even parts go into G0 and odd ones into G1.
    instance("P." + n, 2 + p % 2, 1000 + p);
  }
  return s + "</ProductStructure>";
}

// The archive's path and the uncompressed size of its entries, from which all the byte rates are
// computed.
struct Input {
  std::string Path;
  std::size_t XmlBytes = 0;
};

// Drops what the logger reports, so that no message output comes from this listener; kQuiet
// registers it.
struct Quiet : Base_Logger::Listener {
  void Log(int, const Base_UTF16String&, const Base_Logger::Location&) override {}
};

// The archive is generated and written to disk once, on the first call. The benchmarks ask for it
// before their timed loops, so this work is not measured.
const Input& TheInput() {
  static const Input input = [] {
    Input made;
    const int parts = kw::benchSize(20, 2);
    const int triangles = kw::benchSize(20000, 2000);
    std::vector<Writer::Entry> entries = {{"Manifest.xml", Documents::Manifest()},
                                          {"Bench.3dxml", Documents::Model(Structure(parts))}};
    for (int p = 0; p < parts; ++p) entries.push_back({"Part" + std::to_string(p) + ".3DRep", PartRepresentation(p, triangles)});
    // The manifest and the structure document count too, not just the parts.
    for (const auto& entry : entries) made.XmlBytes += entry.Content.size();
    made.Path = Writer::WriteTemporary(Writer::Make(entries), "bench.3dxml");
    return made;
  }();
  return input;
}

// Walks the model from its roots with an explicit stack and counts the faces of the parts it
// meets. A part counts once however often it is placed: twenty parts of 20000 triangles come to
// 400000, not to the 2000000 that the placements would show.
std::size_t FeedAll(const ModelData_Model& model) {
  std::size_t triangles = 0;
  std::vector<ModelData_SceneGraphElement> open;
  for (ModelData_Model::ElementIterator roots(model); roots.HasNext();) open.push_back(roots.Next());
  std::vector<ModelData_SceneGraphElement> seen;
  while (!open.empty()) {
    const ModelData_SceneGraphElement element = open.back();
    open.pop_back();
    // An assembly pushes a reference for each of its instances, so Top pushes each group five
    // times; the repeats are dropped here. The linear search is cheap for the 23 references of the
    // full-size structure.
    if (std::find(seen.begin(), seen.end(), element) != seen.end()) continue;
    seen.push_back(element);
    // The typed handle is null when the element is not a part, so the same element can be tried as
    // a part and then as an assembly.
    const ModelData_Part part(element);
    if (!part.IsNull()) {
      const ModelData_PolyShapeList shapes = part.FinestPolyRepresentation().Get();
      for (std::size_t i = 0; i < shapes.Size(); ++i) triangles += shapes.Element(i).NumberOfFaces();
    }
    const ModelData_Assembly assembly(element);
    if (assembly.IsNull()) continue;
    for (const auto& instance : assembly.Instances()) open.push_back(instance.Reference());
  }
  return triangles;
}

void BM_DS3DXMLParse(benchmark::State& state) {
  const Input& input = TheInput();
  for (auto _ : state) {
    // A new reader for each iteration, so that no parsed state carries over to the next.
    DS3DXMLImpl_Reader reader(new Base_ReaderParametersImpl());
    benchmark::DoNotOptimize(reader.ReadFile(input.Path));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(input.XmlBytes * state.iterations()));
}

void BM_DS3DXMLToKitModel(benchmark::State& state) {
  const Input& input = TheInput();
  std::size_t triangles = 0;
  for (auto _ : state) {
    DS3DXMLImpl_Reader reader(new Base_ReaderParametersImpl());
    reader.ReadFile(input.Path);
    ModelData_Model model;
    // Transfer needs the document that ReadFile has parsed, and FeedAll the model that Transfer
    // has filled. All three steps are timed, as is the destruction of the model and the reader.
    reader.Transfer(model);
    triangles = FeedAll(model);
  }
  // The count from the last iteration, not a total; it shows that the run really produced
  // geometry.
  state.counters["triangles"] = static_cast<double>(triangles);
  state.SetBytesProcessed(static_cast<std::int64_t>(input.XmlBytes * state.iterations()));
}

// Every number of the element's attributes and text, converted in the C
// locale; what a reader of the same document must do at the least.
void ConvertNumbers(const xmlNode* node, locale_t c, double& sum) {
  // Goes along the siblings and recurses into the children of elements, so one call on the root
  // element reaches the whole tree.
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) {
      for (const xmlAttr* a = node->properties; a; a = a->next) {
        const std::string name = reinterpret_cast<const char*>(a->name);
        // Other attributes, such as xsi:type, hold no number lists.
        if (name != "triangles" && name != "strips") continue;
        const char* p = reinterpret_cast<const char*>(a->children->content);
        for (;;) {
          char* end;
          const long v = strtol_l(p, &end, 10, c);
          if (end == p) {
            if (*p == ',') { ++p; continue; }
            break;
          }
          sum += static_cast<double>(v);
          p = end;
        }
      }
      if (std::string(reinterpret_cast<const char*>(node->name)) == "Positions" && node->children) {
        const char* p = reinterpret_cast<const char*>(node->children->content);
        for (;;) {
          char* end;
          // strtod_l passes over blanks but stops at a comma, which is stepped over below. No
          // conversion means the end of the text.
          const double v = strtod_l(p, &end, c);
          if (end == p) break;
          sum += v;
          p = end;
          if (*p == ',') ++p;
        }
      }
      ConvertNumbers(node->children, c, sum);
    }
  }
}

// The common body of both reference benchmarks.
void Reference(benchmark::State& state) {
  const Input& input = TheInput();
  const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  for (auto _ : state) {
    NativeTools_ZIPReader zip{Base_UTF16String(input.Path)};
    double sum = 0;
    for (const std::string& name : zip.EnumerateEntries()) {
      const std::vector<std::uint8_t> bytes = zip.GetEntry(name);
      // XML_PARSE_NONET forbids network access while parsing, and XML_PARSE_HUGE lifts libxml2's
      // built-in size limits for large text.
      xmlDocPtr document = xmlReadMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                                         name.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
      // An entry that yields no document is passed over and adds nothing to the sum.
      if (!document) continue;
      ConvertNumbers(xmlDocGetRootElement(document), c, sum);
      // The document owns all its nodes, so it is freed after the walk, once per entry, or memory
      // would grow with the iterations.
      xmlFreeDoc(document);
    }
    benchmark::DoNotOptimize(sum);
  }
  freelocale(c);
  state.SetBytesProcessed(static_cast<std::int64_t>(input.XmlBytes * state.iterations()));
}

void BM_DS3DXMLParse_Reference(benchmark::State& state) { Reference(state); }
// The same work as the parse reference, under the name that pairs with BM_DS3DXMLToKitModel. It
// builds no kit model, so that pair's ratio includes the cost of the transfer and of FeedAll.
void BM_DS3DXMLToKitModel_Reference(benchmark::State& state) { Reference(state); }

// The initializer runs at program start, before any benchmark, and is there for its side effect;
// the value itself is not read.
const bool kQuiet = [] {
  Base_Logger::GlobalInstance().AddListener(std::make_shared<Quiet>());
  return true;
}();

BENCHMARK(BM_DS3DXMLParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DS3DXMLParse_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DS3DXMLToKitModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DS3DXMLToKitModel_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
