// Loading a tracker expands its pipeline templates. Expanding a pipeline
// template with 50 markers (loops, conditions, escaped values, an expression)
// next to what a hand-written expansion would cost: building the same XML by
// replacing placeholders in text snippets.
#include <benchmark/benchmark.h>

#include <string>

#include "cpptemplParser.h"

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

}  // namespace
