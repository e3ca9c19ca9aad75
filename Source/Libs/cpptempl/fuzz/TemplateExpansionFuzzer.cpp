// Tokenizes and expands arbitrary template text against a small data map, with
// a macro expander and two in-memory include files (one includes itself). Any
// outcome but text, a TemplateException or an error of the file system (an
// include of an unparsable URI or an unknown scheme) is a fault.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "Base/KRVLog.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSMemScheme.h"
#include "cpptempl/cpptemplParser.h"
#include "cpptempl/cpptemplTemplateReader.h"

namespace {

bool setUp() {
  // The expression trace and expectation failures write to the standard
  // streams, conversion warnings to the log: keep the fuzzer's output clean.
  static std::ostringstream sink;
  std::cout.rdbuf(sink.rdbuf());
  std::cerr.rdbuf(sink.rdbuf());
  KRV::Log::the().setLogLevel(KRV::LOG_NONE);
  // Every scheme of the process-wide context serves the same two in-memory
  // files, so no input reaches real files or the network.
  auto files = std::make_shared<VFS::MemScheme>();
  files->addString("t/inc.kwt", "[{$x}{% set fromInclude = 1 %}]");
  files->addString("t/self.kwt", "{% include 'self.kwt' %}");
  const std::shared_ptr<VFS::Context> context = KRV::getVFSContext();
  for (const std::string& name : context->getSchemeNames()) KRV::registerStandardScheme(*context, name, files);
  KRV::registerStandardScheme(*context, "fuzz", files);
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
  values["__PATHNAME"] = "fuzz:/t";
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
  } catch (const VFS::Exception&) {
  } catch (const VFS::URI::InvalidURI&) {
  }
  return 0;
}
