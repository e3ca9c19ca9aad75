#pragma once
// Test support: a file read by a kit reader, meshed as cad-convert meshes
// it (medium granularity) and written as GLB on at most a given number of
// threads, with the lines the kit logged meanwhile, so tests can compare a
// conversion on one thread with one on several.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_Threads.h"
#include "kit/Exchange/GLTF_Writer.h"
#include "kit/ModelAlgo/ModelAlgo_BRepMesher.h"
#include "kit/ModelData/ModelData_Model.h"

// Under ThreadSanitizer: OpenCASCADE's mesher frees, on oneTBB's threads,
// memory it allocated on the thread that started its loop; both sides lie
// in its uninstrumented libraries, whose hand-over the sanitizer cannot
// see. Calls from such libraries are not reported; the kit's and the
// readers' own code still is. (A program that includes this header once
// gets these defaults; the runtime finds them in its dynamic symbols.)
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options() {
  return "ignore_noninstrumented_modules=1";
}

namespace ferrox_thread_count_test {

struct Conversion {
  bool written = false;
  std::string glb;
  std::vector<std::string> log;  // "<level> <text>"
};

template <typename Reader>
Conversion Convert(const std::string& input, const std::string& output, unsigned threads) {
  using namespace ferrox;
  struct Lines : Base_Logger::Listener {
    void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
      std::lock_guard<std::mutex> lock(mutex);
      lines.push_back(std::to_string(level) + " " + text.ToUTF8().String());
    }
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  Base_Threads::SetLimit(threads);
  auto lines = std::make_shared<Lines>();
  Base_Logger::GlobalInstance().AddListener(lines);
  Conversion result;
  {
    Reader reader;
    ModelData_Model model;
    if (reader.ReadFile(Base_UTF16String(input.c_str())) && reader.Transfer(model)) {
      ModelAlgo_BRepMesher(ModelAlgo_BRepMesherParameters(1, true)).Compute(model, true);
      GLTF_Writer writer;
      result.written = writer.Transfer(model) && writer.WriteFile(Base_UTF16String(output.c_str()));
    }
  }
  Base_Logger::GlobalInstance().RemoveListener(lines);
  Base_Threads::SetLimit(0);
  result.log = lines->lines;
  std::ifstream in(output, std::ios::binary);
  result.glb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return result;
}

// Converts the input on one thread, then on 2 and on 8 (the GLB files in
// the scratch folder): the same bytes and the same log lines in the same
// order.
template <typename Reader>
void ExpectSameOnAnyThreadCount(const std::string& input, const std::string& scratch) {
  const Conversion serial = Convert<Reader>(input, scratch + "/serial.glb", 1);
  ASSERT_TRUE(serial.written) << input;
  ASSERT_FALSE(serial.glb.empty());
  for (const unsigned threads : {2u, 8u}) {
    const Conversion parallel =
        Convert<Reader>(input, scratch + "/threads" + std::to_string(threads) + ".glb", threads);
    ASSERT_TRUE(parallel.written) << threads << " threads";
    EXPECT_TRUE(parallel.glb == serial.glb) << input << ", " << threads << " threads: the GLB differs";
    EXPECT_EQ(parallel.log, serial.log) << input << ", " << threads << " threads";
  }
}

}  // namespace ferrox_thread_count_test
