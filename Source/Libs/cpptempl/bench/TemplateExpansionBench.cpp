// Loading a tracker expands its pipeline templates. Expanding a pipeline
// template with 50 markers (loops, conditions, escaped values, an expression)
// next to what a hand-written expansion would cost: building the same XML
// directly, appending the fixed text and the escaped values in turn.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "cpptempl/cpptemplParser.h"

using namespace cpptempl;

namespace {

// The blank lines and indentation count, because referenceExpansion reproduces them byte by byte.
// A tag or a template comment disappears, but the spaces before it and the newline after it stay
// in the output.
const char* const kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<Korvelle2 version="2.0">
  {# Multi-marker tracker: one detector and one tracker action per marker #}
  <ActionPipe name="{$name}">
{% for m in markers %}
    <Action name="Detect_{$m.id}" enabled="{$enabled}">
      <Param key="Size" value="{$m.size}"/>
      <Param key="Index" value="{{ loop.index0 * 2 + 1 }}"/>
{% if m.kind == 1 %}
      <Param key="Mode" value="fast"/>
{% elif m.kind == 2 %}
      <Param key="Mode" value="robust"/>
{% else %}
      <Param key="Mode" value="default"/>
{% endif %}
      <Param key="Label" value="{$m.label}"/>
    </Action>
{% endfor %}
  </ActionPipe>
</Korvelle2>
)";

// Marker 4, for example, gets id "4", size "0.054000", kind "1" and label "marker <4>". The kinds
// cycle through 0, 1 and 2, so each branch of the template's condition is taken. The ampersand in
// the name and the angle brackets in the labels give the escaping real work.
data_map markerData() {
  data_map data;
  data["name"] = "MultiMarker & Co";
  data["enabled"] = "1";
  for (int i = 0; i < 50; ++i) {
    data_map marker;
    marker["id"] = std::to_string(i);
    marker["size"] = std::to_string(0.05 + i * 0.001);
    marker["kind"] = std::to_string(i % 3);
    marker["label"] = "marker <" + std::to_string(i) + ">";
    data["markers"].push_back(data_ptr(std::move(marker)));
  }
  return data;
}

std::string referenceExpansion(data_map& data);

// Before any timing, the engine's output is compared with referenceExpansion, so the pair of
// benchmarks measures two ways to the same bytes. A change to kTemplate or markerData that alters
// the output needs the matching change in referenceExpansion.
void BM_ExpandPipelineTemplate(benchmark::State& state) {
  const data_map base = markerData();
  {
    // Both functions receive a mutable map, so each gets its own copy and neither can see what the
    // other did to it.
    data_map a = base;
    data_map b = base;
    if (parse(kTemplate, a, MacroExpander(), RenderOptions(RenderOptions::EscapeXml)) != referenceExpansion(b)) {
      state.SkipWithError("the two expansions differ");
      // SkipWithError only marks the run as failed and does not leave the function, hence the
      // explicit return.
      return;
    }
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The copy is made inside the timed loop, so every iteration starts from the same data. The
    // reference benchmarks copy there too, which keeps that cost on both sides of the comparison.
    data_map data = base;
    const std::string out = parse(kTemplate, data, MacroExpander(), RenderOptions(RenderOptions::EscapeXml));
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  // The counter is the total over all iterations, which is what the library divides by the elapsed
  // time to get a rate.
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ExpandPipelineTemplate);


// The search resumes behind the inserted text, so a replacement that contains the search text is
// not expanded again and the loop ends. The search text must not be empty.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Appends to the output without clearing it. Each input character is looked at once, so the
// ampersand of an entity just written is not escaped again: "marker <4>" becomes "marker
// &lt;4&gt;".
void appendEscapedXml(std::string& out, const std::string& text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
}

// The same document built directly.
std::string referenceExpansion(data_map& data) {
  // Indexed by the marker's kind, with 0 standing for the template's else branch. There is no
  // range check, so kinds must stay within 0 to 2, as markerData's i % 3 guarantees.
  const char* const modes[] = {"default", "fast", "robust"};
  const std::string& enabled = data["enabled"]->getString();
  const data_list& markers = data["markers"]->getList();
  std::string out;
  // An estimate that avoids repeated growth, not a limit: 50 markers reserve 400 + 50 * 300 =
  // 15400 bytes.
  out.reserve(400 + markers.size() * 300);
  // The line holding just two spaces is what remains of the template comment's line.
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Korvelle2 version=\"2.0\">\n  \n  <ActionPipe name=\"";
  appendEscapedXml(out, data["name"]->getString());
  out += "\">\n";
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const data_map& marker = markers[i]->getMap();
    // The leading newline is the one after the for tag. It belongs to the loop body, so it repeats
    // for each marker.
    out += "\n    <Action name=\"Detect_";
    appendEscapedXml(out, lookupValue(marker, "id")->getString());
    out += "\" enabled=\"";
    appendEscapedXml(out, enabled);
    out += "\">\n      <Param key=\"Size\" value=\"";
    appendEscapedXml(out, lookupValue(marker, "size")->getString());
    out += "\"/>\n      <Param key=\"Index\" value=\"";
    // Stands in for the template's loop.index0 expression, so marker 4 gets 9. Digits need no
    // escaping.
    out += std::to_string(i * 2 + 1);
    // The empty line comes from two newlines, one before the if tag and one after the tag of the
    // branch taken.
    out += "\"/>\n\n      <Param key=\"Mode\" value=\"";
    out += modes[std::stoi(lookupValue(marker, "kind")->getString())];
    out += "\"/>\n\n      <Param key=\"Label\" value=\"";
    appendEscapedXml(out, lookupValue(marker, "label")->getString());
    out += "\"/>\n    </Action>\n";
  }
  out += "\n  </ActionPipe>\n</Korvelle2>\n";
  return out;
}

// A text cut at its placeholders once, so that an expansion only appends:
// literal 0, value of placeholder 0, literal 1, ...
struct TextPieces {
  // Holds exactly one entry more than placeholders. Entries may be empty, as when the text starts
  // with a placeholder or two of them touch.
  std::vector<std::string> literals;
  std::vector<std::size_t> placeholders;  // index into the placeholder list

  // Each round looks for the earliest occurrence of any name from the current position, stores the
  // text before it and continues behind it. When no name is left, the remainder becomes the last
  // literal. Names must not be empty, or the position would not advance.
  TextPieces(const std::string& text, const std::vector<std::string>& names) {
    std::size_t at = 0;
    for (;;) {
      std::size_t next = std::string::npos;
      std::size_t which = 0;
      for (std::size_t n = 0; n < names.size(); ++n) {
        const std::size_t found = text.find(names[n], at);
        // A name that is not found yields npos, which is never smaller than next. If two names
        // match at the same position, the one listed first wins.
        if (found < next) {
          next = found;
          which = n;
        }
      }
      literals.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
      if (next == std::string::npos) return;
      placeholders.push_back(which);
      at = next + names[which].size();
    }
  }

  // The values must be in the order of the names given to the constructor, one per name. A
  // placeholder that occurs several times reuses its value.
  void appendTo(std::string& out, const std::vector<std::string>& values) const {
    for (std::size_t i = 0; i < placeholders.size(); ++i) {
      out += literals[i];
      out += values[placeholders[i]];
    }
    // There is always a last literal, because the constructor stores one before it returns.
    out += literals.back();
  }
};

void BM_ExpandPipelineTemplate_Reference(benchmark::State& state) {
  const data_map base = markerData();
  std::size_t bytes = 0;
  for (auto _ : state) {
    data_map data = base;
    const std::string out = referenceExpansion(data);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ExpandPipelineTemplate_Reference);

// The shipped multi-marker SLAM pipeline with 50 markers, read from the
// embedded resources (an outer template and two includes).
const char* const kMarkerFields[] = {"MARKER_IDX", "RECONSTRUCTION_STATE", "USEFORINIT", "CODELINE_1", "CODELINE_2",
                                     "CODELINE_3", "CODELINE_4", "R_FIX", "T_FIX", "CONSTR_OFFS", "CONSTR_DIR",
                                     "CONSTR_TYPE", "MARKER_HALFSIZE"};

// Each field's value is its own name plus the marker number, such as "R_FIX_7", so every marker
// has distinct values, none of which contains a character that needs escaping.
data_map multiMarkerData() {
  data_map data;
  data["TRACKINGONLY"] = "0";
  data["KEEPIMAGESINMEMORY"] = "1";
  for (int i = 0; i < 50; ++i) {
    data_map marker;
    for (const char* field : kMarkerFields) marker[field] = std::string(field) + "_" + std::to_string(i);
    data["MULTIMARKER_LIST"].push_back(data_ptr(std::move(marker)));
  }
  return data;
}

const char* const kMultiMarkerSLAM = "tracking-pipelines:MultiMarkerSLAM_v1/MultiMarkerSLAM.kwt";

void BM_ExpandMultiMarkerSLAM(benchmark::State& state) {
  const data_map base = multiMarkerData();
  std::size_t bytes = 0;
  for (auto _ : state) {
    data_map data = base;
    // The call passes the template's name rather than its text, so whatever parseFile does to
    // obtain the text is timed. The reference reads its resources before its loop.
    const std::string out = parseFile(kMultiMarkerSLAM, data, MacroExpander(), RenderOptions(RenderOptions::EscapeXml));
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ExpandMultiMarkerSLAM);

// Returns the data as a string of its own, which callers can keep and edit independently of the
// resource.
std::string readResource(const std::string& uri) {
  return KRV::getVFSContext()->getResource(VFS::URI(uri))->getData();
}

// The same expansion built directly: the template's text, with its includes
// inlined, is cut once into the fixed pieces around the marker block and the
// placeholders (as a hand-written expansion would hold them); each expansion
// appends the pieces, the escaped values and the one decided condition.
void BM_ExpandMultiMarkerSLAM_Reference(benchmark::State& state) {
  const data_map base = multiMarkerData();
  const std::string folder = "tracking-pipelines:MultiMarkerSLAM_v1/";
  std::string text = readResource(kMultiMarkerSLAM);
  // The includes are inlined before the loop tags are searched, so it does not matter which of the
  // texts holds the marker block. The tag must match to the character, since replaceAll leaves any
  // other spelling in place.
  replaceAll(text, "{% include 'APTemplate_MultiMarkerSLAM.kwt' %}", readResource(folder + "APTemplate_MultiMarkerSLAM.kwt"));
  replaceAll(text, "{% include 'DSTemplate_MultiMarkerSLAM.kwt' %}", readResource(folder + "DSTemplate_MultiMarkerSLAM.kwt"));
  const std::string open = "{% for MARKER in MULTIMARKER_LIST %}";
  const std::string close = "{% endfor %}";
  // Expects one marker block: the first for tag and the first endfor behind it delimit the body.
  const std::size_t begin = text.find(open);
  const std::size_t end = text.find(close, begin);
  // The whole condition counts as a single placeholder whose value is decided in the loop below.
  // The order here fixes the indexes into globalValues.
  const std::vector<std::string> globals = {"{% if TRACKINGONLY>0 %}0{% else %}1{% endif %}", "{{KEEPIMAGESINMEMORY}}"};
  std::vector<std::string> fields;
  // Built in the order of kMarkerFields, so one index serves the field name, its placeholder and
  // its value.
  for (const char* field : kMarkerFields) fields.push_back(std::string("{{MARKER.") + field + "}}");
  const TextPieces head(text.substr(0, begin), globals);
  // The body excludes both tags. With the 36-character for tag at 100 and endfor at 500, it starts
  // at 136 and is 364 characters long.
  const TextPieces body(text.substr(begin + open.size(), end - begin - open.size()), fields);
  const TextPieces tail(text.substr(end + close.size()), globals);

  std::size_t bytes = 0;
  // Declared outside the loop so that the strings can reuse their storage between markers and
  // iterations.
  std::vector<std::string> globalValues(globals.size());
  std::vector<std::string> fieldValues(fields.size());
  for (auto _ : state) {
    data_map data = base;
    // Mirrors the template's condition: the "0" from multiMarkerData is not above 0, so the value
    // is "1".
    globalValues[0] = std::stoi(data["TRACKINGONLY"]->getString()) > 0 ? "0" : "1";
    globalValues[1].clear();
    appendEscapedXml(globalValues[1], data["KEEPIMAGESINMEMORY"]->getString());
    std::string out;
    out.reserve(text.size() + 50 * 2000);
    head.appendTo(out, globalValues);
    for (const data_ptr& marker : data["MULTIMARKER_LIST"]->getList()) {
      for (std::size_t f = 0; f < fields.size(); ++f) {
        fieldValues[f].clear();
        appendEscapedXml(fieldValues[f], lookupValue(marker->getMap(), kMarkerFields[f])->getString());
      }
      body.appendTo(out, fieldValues);
    }
    tail.appendTo(out, globalValues);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ExpandMultiMarkerSLAM_Reference);

}  // namespace
