// The section inflation of the data extractor beside zlib's own one-call
// uncompress: a section of 20 MB (2 MB in the brief run) of record-like
// bytes, compressed at level 3 as Inventor's sections are, inflated by
// INVRM_SectionInflater (header search, the bounded filter) against
// uncompress into a buffer of the right size.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "KwBenchBrief.h"
#include "rm/INVRM_SectionInflater.h"

namespace {

using ferrox::internal::INVRM_SectionInflater;

struct Section {
  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> compressed;
};

const Section& TheSection() {
  static const Section section = [] {
    Section made;
    const std::size_t size = kw::benchSize<std::size_t>(20u << 20, 2u << 20);
    made.plain.resize(size);
    // Records of a size word, a type index and a body of slowly changing
    // values: compressible about as real graphics sections are.
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
      if (i % 64 == 0) state = state * 1664525u + 1013904223u;
      made.plain[i] = static_cast<std::uint8_t>((i % 64 < 8) ? (i % 8) : ((state >> ((i % 4) * 8)) & 0x3F));
    }
    uLongf bound = compressBound(static_cast<uLong>(size));
    made.compressed.resize(bound);
    // Level 3 writes the 0x78 0x5E header that the extractor searches for.
    compress2(made.compressed.data(), &bound, made.plain.data(), static_cast<uLong>(size), 3);
    made.compressed.resize(bound);
    return made;
  }();
  return section;
}

void BM_InventorSectionInflate(benchmark::State& state) {
  const Section& section = TheSection();
  for (auto _ : state) {
    const std::vector<std::uint8_t> out = INVRM_SectionInflater::InflateSection(section.compressed);
    if (out.size() != section.plain.size()) {
      state.SkipWithError("the section did not inflate to its size");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * section.plain.size());
}

void BM_InventorSectionInflate_Reference(benchmark::State& state) {
  const Section& section = TheSection();
  for (auto _ : state) {
    std::vector<std::uint8_t> out(section.plain.size());
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &size, section.compressed.data(), static_cast<uLong>(section.compressed.size())) !=
            Z_OK ||
        size != out.size()) {
      state.SkipWithError("uncompress failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * section.plain.size());
}

BENCHMARK(BM_InventorSectionInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InventorSectionInflate_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
