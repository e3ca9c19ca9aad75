// The compound-file reader beside a plain copy: a document of 50 MB (5 MB in
// the brief run) with 200 streams under two storages, a quarter of them
// mini streams, opened by NativeTools_CFBFReader with every stream read by
// GetEntry, against memcpy of the same streams' bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "KwBenchBrief.h"
#include "tools/NativeTools_CFBFReader.h"
#include "testsupport/INVTest_CompoundFileWriter.h"

namespace {

using ferrox::Base_UTF16String;
using ferrox::internal::INVTest_CompoundFileWriter;
using ferrox::internal::NativeTools_CFBFReader;

// The same content twice: as a file at path for the reader and in streams for the reference. bytes
// is the sum of the stream sizes, not the file's size.
struct Document {
  std::string path;
  std::vector<std::vector<std::uint8_t>> streams;
  std::size_t bytes = 0;
};

const Document& TheDocument() {
  // Built on first use and shared by both benchmarks, which fetch it before their timed loops.
  static const Document document = [] {
    Document made;
    const std::size_t total = kw::benchSize<std::size_t>(50u << 20, 5u << 20);
    const int count = 200, mini = 50;
    // With a total of 50 << 20, the mini streams take 100000 bytes and the other 150 get (52428800
    // - 100000) / 150 = 348858 each.
    const std::size_t large = (total - mini * 2000) / (count - mini);
    INVTest_CompoundFileWriter writer;
    writer.AddStorage("RSeStorage");
    writer.AddStorage("Other");
    for (int i = 0; i < count; ++i) {
      std::vector<std::uint8_t> bytes(i < mini ? 2000 : large);
      for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<std::uint8_t>(b * 7 + i);
      made.bytes += bytes.size();
      // Copied before the next statement moves the vector away.
      made.streams.push_back(bytes);
      writer.AddStream(std::string(i % 2 ? "RSeStorage/" : "Other/") + "S" + std::to_string(i), std::move(bytes));
    }
    const std::vector<std::uint8_t> file = writer.Write();
    made.path = "/tmp/CompoundFileBench-" + std::to_string(total) + ".cfb";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is mapped.
    std::ofstream(made.path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    return made;
  }();
  return document;
}

void BM_CompoundFileRead(benchmark::State& state) {
  const Document& document = TheDocument();
  for (auto _ : state) {
    // Mapping and parsing are repeated in each iteration and count in the time.
    const auto reader = NativeTools_CFBFReader::Create(Base_UTF16String(document.path.c_str()));
    std::size_t read = 0;
    for (const std::string& name : reader->GetEntryNames()) read += reader->GetEntry(name).size();
    // A lost or shortened stream lowers the sum and stops the run, so its time is not reported as
    // a result.
    if (read != document.bytes) {
      state.SkipWithError("the streams were not read whole");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * document.bytes);
}

void BM_CompoundFileRead_Reference(benchmark::State& state) {
  const Document& document = TheDocument();
  for (auto _ : state) {
    for (const auto& stream : document.streams) {
      // A new vector for each stream, so allocation and zero filling count here too.
      std::vector<std::uint8_t> copy(stream.size());
      std::memcpy(copy.data(), stream.data(), stream.size());
      benchmark::DoNotOptimize(copy.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * document.bytes);
}

BENCHMARK(BM_CompoundFileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompoundFileRead_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
