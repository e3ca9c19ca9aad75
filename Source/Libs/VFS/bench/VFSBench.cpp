// Hot paths of the virtual file system: parsing a short URI (every file
// access), resolving a URI of a rooted file scheme to its physical path, and
// reading a memory-scheme entry, which base64-decodes it on every read (the
// 150 KB calibration database at every tracker load). References: uriparser
// (when present), std::filesystem path joining, and the usual lookup-table
// base64 decoder.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#ifdef KW_HAVE_URIPARSER
#include <uriparser/Uri.h>
#endif

#include "VFS/VFSContext.h"
#include "VFS/VFSFileScheme.h"
#include "VFS/VFSMemScheme.h"
#include "VFS/VFSPathUtils.h"
#include "VFS/VFSURI.h"

namespace {

const std::string kShortURI = "local-storage-dir:/Korvelle/records/r_0/image_00042.png?frame=42#x";

void BM_ParseShortURI(benchmark::State& state) {
  for (auto _ : state) {
    VFS::URI uri(kShortURI);
    benchmark::DoNotOptimize(uri);
  }
}
BENCHMARK(BM_ParseShortURI);

#ifdef KW_HAVE_URIPARSER
std::string rangeText(const UriTextRangeA& range) {
  return range.first ? std::string(range.first, range.afterLast) : std::string();
}

// uriparser's parse, keeping the text and its parts as strings as VFS::URI does.
void BM_ParseShortURI_Reference(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = kShortURI;
    UriUriA uri;
    const char* error = nullptr;
    if (uriParseSingleUriA(&uri, text.c_str(), &error) != URI_SUCCESS) {
      state.SkipWithError("uriparser refused the URI");
      return;
    }
    std::string path;
    if (uri.pathHead)
      path.assign(uri.pathHead->text.first - (uri.absolutePath ? 1 : 0), uri.pathTail->text.afterLast);
    std::string parts[5] = {rangeText(uri.scheme), rangeText(uri.hostText), std::move(path), rangeText(uri.query),
                            rangeText(uri.fragment)};
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(parts);
    uriFreeUriMembersA(&uri);
  }
}
BENCHMARK(BM_ParseShortURI_Reference);
#endif

void BM_ResolveFileURI(benchmark::State& state) {
  auto context = std::make_shared<VFS::Context>();
  context->registerScheme("local-storage-dir", std::make_shared<VFS::FileScheme>("/home/user/Documents"),
                          {VFS::SchemeOrigin::System, VFS::SchemeLifetime::Persistent, ""});
  const VFS::URI uri("local-storage-dir:Korvelle/records/r_0/image_00042.png");
  for (auto _ : state) benchmark::DoNotOptimize(context->getPhysicalPath(uri));
}
BENCHMARK(BM_ResolveFileURI);

void BM_ResolveFileURI_Reference(benchmark::State& state) {
  const std::filesystem::path root("/home/user/Documents");
  const std::string relative = "Korvelle/records/r_0/image_00042.png";
  for (auto _ : state) benchmark::DoNotOptimize((root / relative).lexically_normal().string());
}
BENCHMARK(BM_ResolveFileURI_Reference);

std::string randomBytes(std::size_t size) {
  std::mt19937 random(3);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

void BM_MemSchemeRead(benchmark::State& state) {
  const std::string bytes = randomBytes(150 * 1024);
  VFS::MemScheme scheme;
  scheme.addBase64("MainDevices.json", VFS::encodeBase64(bytes));
  const VFS::URI uri("tracking-devices:/MainDevices.json");
  for (auto _ : state) {
    bool ok = false;
    benchmark::DoNotOptimize(scheme.getData(uri, &ok));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MemSchemeRead);

// The usual decoder: a 256-entry table from character to 6-bit value;
// characters outside the alphabet (line breaks, padding) are skipped.
std::string tableDecode(const std::string& text) {
  static const std::array<int8_t, 256> table = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(alphabet[i])] = i;
    return values;
  }();
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    const int8_t value = table[static_cast<unsigned char>(c)];
    if (value < 0) continue;
    group = (group << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return out;
}

void BM_MemSchemeRead_Reference(benchmark::State& state) {
  const std::string bytes = randomBytes(150 * 1024);
  const std::string text = VFS::encodeBase64(bytes);
  if (tableDecode(text) != bytes) {
    state.SkipWithError("the table decoder is wrong");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(tableDecode(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MemSchemeRead_Reference);

}  // namespace
