// Hot paths of the virtual file system: parsing a short URI (every file
// access), resolving a URI of a rooted file scheme to its physical path, and
// reading a memory-scheme entry, which base64-decodes it on every read (the
// 150 KB calibration database at every tracker load). References: the
// documented URI pattern run by std::regex, std::filesystem path joining,
// and a plain table-free base64 decoder as one would write it by hand.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <regex>
#include <string>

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

void BM_ParseShortURI_Reference(benchmark::State& state) {
  static const std::regex pattern("^(([^:\\/?#]+):)?(//([^\\/?#]*))?([^?#]*)(\\?([^#]*))?(#(.*))?",
                                  std::regex::extended);
  for (auto _ : state) {
    std::smatch match;
    benchmark::DoNotOptimize(std::regex_match(kShortURI, match, pattern));
    std::string parts[5] = {match[2].str(), match[4].str(), match[5].str(), match[7].str(), match[9].str()};
    benchmark::DoNotOptimize(parts);
  }
}
BENCHMARK(BM_ParseShortURI_Reference);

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

// Looks every character up in the alphabet text.
std::string plainDecode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    const std::size_t value = alphabet.find(c);
    if (value == std::string::npos) continue;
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
  for (auto _ : state) benchmark::DoNotOptimize(plainDecode(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MemSchemeRead_Reference);

}  // namespace
