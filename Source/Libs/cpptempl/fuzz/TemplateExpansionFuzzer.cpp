// Tokenizes and expands arbitrary template text against a small data map, with
// a macro expander and two in-memory include files (one includes itself). Any
// outcome but text or a TemplateException is a fault.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "KRVLog.h"
#include "cpptemplParser.h"
#include "cpptemplTemplateReader.h"

namespace {

bool setUp() {
  // The expression trace and expectation failures write to the standard
  // streams, conversion warnings to the log: keep the fuzzer's output clean.
  static std::ostringstream sink;
  std::cout.rdbuf(sink.rdbuf());
  std::cerr.rdbuf(sink.rdbuf());
  KRV::Log::the().setLogLevel(KRV::LOG_NONE);
  cpptempl::setTemplateReader([](const std::string& reference, const std::string& base) {
    cpptempl::TemplateSource source;
    source.uri = base + "/" + reference;
    if (reference == "inc.kwt") {
      source.found = true;
      source.content = "[{$x}{% set fromInclude = 1 %}]";
    } else if (reference == "self.kwt") {
      source.found = true;
      source.content = "{% include 'self.kwt' %}";
    }
    return source;
  });
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = setUp();
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  cpptempl::data_map values;
  values["x"] = "5";
  values["s"] = "a<b&'c'";
  values["__PATHNAME"] = "mem:/t";
  for (const char* item : {"1", "2", "3"}) values["l"].push_back(cpptempl::data_ptr(std::string(item)));
  cpptempl::data_map nested;
  nested["b"] = "true";
  values["m"] = cpptempl::data_ptr(std::move(nested));
  const cpptempl::MacroExpander expander = [](const std::string& macro) {
    if (macro.find('!') != std::string::npos) throw std::runtime_error("No macro matched: " + macro);
    return "<macro>" + macro + "</macro>";
  };
  try {
    cpptempl::parse(text, values, expander, cpptempl::RenderOptions(cpptempl::RenderOptions::EscapeXml));
  } catch (const cpptempl::TemplateException&) {
  }
  return 0;
}
