// Loading a tracker expands its pipeline templates. Expanding a pipeline
// template with 50 markers (loops, conditions, escaped values, an expression)
// next to what a hand-written expansion would cost: building the same XML by
// replacing placeholders in text snippets.
#include <benchmark/benchmark.h>

#include <string>

#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "cpptempl/cpptemplParser.h"

using namespace cpptempl;

namespace {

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

void BM_ExpandPipelineTemplate(benchmark::State& state) {
  const data_map base = markerData();
  {
    data_map a = base;
    data_map b = base;
    if (parse(kTemplate, a, MacroExpander(), RenderOptions(RenderOptions::EscapeXml)) != referenceExpansion(b)) {
      state.SkipWithError("the two expansions differ");
      return;
    }
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    data_map data = base;
    const std::string out = parse(kTemplate, data, MacroExpander(), RenderOptions(RenderOptions::EscapeXml));
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ExpandPipelineTemplate);


void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string escapeXml(const std::string& text) {
  std::string out;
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
  return out;
}

// The same document built by replacing placeholders in fixed snippets.
std::string referenceExpansion(data_map& data) {
  static const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Korvelle2 version=\"2.0\">\n  \n  <ActionPipe name=\"$name\">\n";
  static const std::string action =
      "\n    <Action name=\"Detect_$id\" enabled=\"$enabled\">\n      <Param key=\"Size\" value=\"$size\"/>\n"
      "      <Param key=\"Index\" value=\"$index\"/>\n\n      <Param key=\"Mode\" value=\"$mode\"/>\n\n"
      "      <Param key=\"Label\" value=\"$label\"/>\n    </Action>\n";
  static const std::string tail = "\n  </ActionPipe>\n</Korvelle2>\n";
  const char* const modes[] = {"default", "fast", "robust"};
  std::string out = head;
  replaceAll(out, "$name", escapeXml(data["name"]->getString()));
  const data_list& markers = data["markers"]->getList();
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const data_map& marker = markers[i]->getMap();
    std::string part = action;
    replaceAll(part, "$id", escapeXml(lookupValue(marker, "id")->getString()));
    replaceAll(part, "$enabled", escapeXml(data["enabled"]->getString()));
    replaceAll(part, "$size", escapeXml(lookupValue(marker, "size")->getString()));
    replaceAll(part, "$index", std::to_string(i * 2 + 1));
    replaceAll(part, "$mode", modes[std::stoi(lookupValue(marker, "kind")->getString())]);
    replaceAll(part, "$label", escapeXml(lookupValue(marker, "label")->getString()));
    out += part;
  }
  out += tail;
  return out;
}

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
    const std::string out = parseFile(kMultiMarkerSLAM, data, MacroExpander(), RenderOptions(RenderOptions::EscapeXml));
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ExpandMultiMarkerSLAM);

std::string readResource(const std::string& uri) {
  return KRV::getVFSContext()->getResource(VFS::URI(uri))->getData();
}

// The same expansion by text replacement: includes inlined, the marker block
// copied per marker with its fields replaced, the one condition decided and
// the two global values replaced.
void BM_ExpandMultiMarkerSLAM_Reference(benchmark::State& state) {
  const data_map base = multiMarkerData();
  const std::string folder = "tracking-pipelines:MultiMarkerSLAM_v1/";
  std::size_t bytes = 0;
  for (auto _ : state) {
    data_map data = base;
    std::string out = readResource(kMultiMarkerSLAM);
    replaceAll(out, "{% include 'APTemplate_MultiMarkerSLAM.kwt' %}", readResource(folder + "APTemplate_MultiMarkerSLAM.kwt"));
    replaceAll(out, "{% include 'DSTemplate_MultiMarkerSLAM.kwt' %}", readResource(folder + "DSTemplate_MultiMarkerSLAM.kwt"));
    const std::string open = "{% for MARKER in MULTIMARKER_LIST %}";
    const std::string close = "{% endfor %}";
    const std::size_t begin = out.find(open);
    const std::size_t end = out.find(close, begin);
    const std::string body = out.substr(begin + open.size(), end - begin - open.size());
    std::string markers;
    for (const data_ptr& marker : data["MULTIMARKER_LIST"]->getList()) {
      std::string part = body;
      for (const char* field : kMarkerFields)
        replaceAll(part, std::string("{{MARKER.") + field + "}}", escapeXml(lookupValue(marker->getMap(), field)->getString()));
      markers += part;
    }
    out.replace(begin, end + close.size() - begin, markers);
    replaceAll(out, "{% if TRACKINGONLY>0 %}0{% else %}1{% endif %}",
               std::stoi(data["TRACKINGONLY"]->getString()) > 0 ? "0" : "1");
    replaceAll(out, "{{KEEPIMAGESINMEMORY}}", escapeXml(data["KEEPIMAGESINMEMORY"]->getString()));
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ExpandMultiMarkerSLAM_Reference);

}  // namespace
