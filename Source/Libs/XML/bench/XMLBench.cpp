// Parsing and writing a typical SDK document of 10000 elements: the element
// tree over the SAX reader against libxml2's own tree parser, and the tree
// writer against libxml2's document serialiser.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <sstream>
#include <string>

#include "XML/XMLTree.h"

namespace {

// Built on the first call and kept for the life of the program, so the benchmarks share identical
// text and later calls cost no more than returning a reference.
const std::string& document() {
  static const std::string text = [] {
    std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Korvelle2 version='2.0'>\n";
    for (int i = 0; i < 10000; ++i)
      t += "  <ExtrinsicData key='pose" + std::to_string(i) +
           "' calibrated='1' t='0.25'><R rotation='1 0 0 0'/>text</ExtrinsicData>\n";
    return t + "</Korvelle2>";
  }();
  return text;
}

void BM_XMLTreeParse(benchmark::State& state) {
  for (auto _ : state) {
    // A fresh node, stream and message string per pass, so the time includes building and
    // destroying the tree, as the reference loop includes xmlFreeDoc.
    XMLTree::Node root("root");
    std::istringstream in(document());
    std::string errors;
    benchmark::DoNotOptimize(root.parse(in, &errors));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_XMLTreeParse);

void BM_XMLTreeParse_Reference(benchmark::State& state) {
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(document().data(), static_cast<int>(document().size()), nullptr, nullptr,
                                  XML_PARSE_NONET);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_XMLTreeParse_Reference);

void BM_XMLTreeWrite(benchmark::State& state) {
  XMLTree::Node root("root");
  std::istringstream in(document());
  // Parsed once ahead of the loop, which keeps parsing out of the measured time; the loop then
  // writes the same tree again and again.
  root.parse(in);
  for (auto _ : state) {
    std::ostringstream out;
    root.write(out, 1);
    benchmark::DoNotOptimize(out.str().size());
  }
}
BENCHMARK(BM_XMLTreeWrite);

void BM_XMLTreeWrite_Reference(benchmark::State& state) {
  // Dropping blank text nodes matters here: libxml2 does not indent inside an element that has
  // text children, so kept line breaks under the root would switch off the formatting asked for
  // below.
  xmlDocPtr doc = xmlReadMemory(document().data(), static_cast<int>(document().size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOBLANKS);
  for (auto _ : state) {
    xmlChar* text = nullptr;
    int size = 0;
    // Allocates a new buffer on each call, which the caller must release with xmlFree.
    xmlDocDumpFormatMemory(doc, &text, &size, 1);
    benchmark::DoNotOptimize(size);
    xmlFree(text);
  }
  xmlFreeDoc(doc);
}
BENCHMARK(BM_XMLTreeWrite_Reference);

}  // namespace
