// What one import may read, and that it leaves no stream open.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "ARE/AREException.h"
#include "ARE/AREModelLoader.h"
#include "ARE/model/AREImportLimits.h"
#include "MemoryIOSystem.h"

namespace {

using ARE::Testing::MemoryIOSystem;

/// Streams that count how many of them are alive and may claim a size
/// other than their data's.
class CountedStream : public ARE::IOStream {
 public:
  // A claimed size of 0 means the stream reports its real size. The counter is shared, so it stays
  // valid however long a stream lives.
  CountedStream(std::unique_ptr<ARE::IOStream> inner, size_t claimed, std::shared_ptr<int> live)
      : inner_(std::move(inner)), claimed_(claimed), live_(std::move(live)) {
    ++*live_;
  }
  ~CountedStream() override { --*live_; }
  size_t read(void* buffer, size_t bytes) override { return inner_->read(buffer, bytes); }
  size_t write(const void* buffer, size_t bytes) override { return inner_->write(buffer, bytes); }
  bool seek(size_t offset, uint32_t origin) override { return inner_->seek(offset, origin); }
  size_t tell() override { return inner_->tell(); }
  size_t fileSize() override { return claimed_ ? claimed_ : inner_->fileSize(); }
  void flush() override { inner_->flush(); }

 private:
  std::unique_ptr<ARE::IOStream> inner_;
  size_t claimed_;
  std::shared_ptr<int> live_;
};

// Wraps the streams the in-memory system opens, so a test can fake their sizes and see afterwards
// whether any is still open.
class CountingIOSystem : public MemoryIOSystem {
 public:
  /// Sizes the streams of names ending in the key claim.
  std::map<std::string, size_t> claimedSizes;
  std::shared_ptr<int> live = std::make_shared<int>(0);

  std::unique_ptr<ARE::IOStream> open(const std::string& name, const std::string& mode) override {
    std::unique_ptr<ARE::IOStream> inner = MemoryIOSystem::open(name, mode);
    // A missing file stays a null result and is not counted as a live stream.
    if (!inner) return nullptr;
    size_t claimed = 0;
    for (const auto& [suffix, size] : claimedSizes) {
      // Compares the end of the name, so the key "big.bin" matches "/m/big.bin". If several keys
      // match, the last in map order wins.
      if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        claimed = size;
      }
    }
    return std::make_unique<CountedStream>(std::move(inner), claimed, live);
  }
};

// A one-triangle glTF whose positions lie in an external buffer: 3 vertices × 3 floats × 4 bytes =
// 36 bytes. Only the buffer's declared length follows the argument; the view stays at 36, so a
// smaller byteLength makes the view overrun its buffer.
std::string gltfWithBuffer(const std::string& uri, size_t byteLength) {
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
         R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
         R"("buffers":[{"uri":")" + uri + R"(","byteLength":)" + std::to_string(byteLength) + R"(}],)"
         R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36}],)"
         R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
         R"("min":[0,0,0],"max":[1,1,0]}]})";
}

// Returns an empty string when the model loads, else the reason of the refusal. Other exception
// types pass through and fail the test. The loaded model is dropped at once.
std::string boundsLoadReason(const std::shared_ptr<CountingIOSystem>& io, const std::string& path) {
  try {
    ARE::loadModel(path, io, ARE::LoadFlags::None, io->getExtension(path));
    return "";
  } catch (const ARE::CouldNotLoadModel& e) {
    return e.reason;
  }
}

}  // namespace

TEST(ImportBounds, FilesLargerThanTheLimitAreRefusedBeforeAssimpReadsThem) {
  const size_t tooLarge = ARE::kMaxModelFileBytes + 1;
  auto io = std::make_shared<CountingIOSystem>();
  // The content is a small valid triangle, so the claimed size is the only ground for refusing it.
  io->files["/m/big.obj"] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  io->claimedSizes["big.obj"] = tooLarge;
  EXPECT_EQ(boundsLoadReason(io, "/m/big.obj"), "The model file has " + std::to_string(tooLarge) + " bytes, more than the " +
                                              std::to_string(ARE::kMaxModelFileBytes) + " a model file may have");

  // A side file: an external glTF buffer.
  io->files["/m/big.bin"] = std::string(36, '\0');
  io->files["/m/buffer.gltf"] = gltfWithBuffer("big.bin", 36);
  io->claimedSizes["big.bin"] = tooLarge;
  const std::string reason = boundsLoadReason(io, "/m/buffer.gltf");
  // Looks for a part of the reason only, since the message about a side file may be wrapped in
  // other text.
  EXPECT_NE(reason.find("big.bin has " + std::to_string(tooLarge) + " bytes, more than the"), std::string::npos)
      << reason;
  EXPECT_EQ(*io->live, 0);

  // At the limit both load.
  io->claimedSizes["big.bin"] = ARE::kMaxModelFileBytes;
  // The limit is inclusive: a claim of exactly kMaxModelFileBytes passes, although the buffer
  // really holds 36 bytes.
  EXPECT_EQ(boundsLoadReason(io, "/m/buffer.gltf"), "");
}

TEST(ImportBounds, FailedGltfLoadsCloseEveryStream) {
  // The first case declares 44 bytes but supplies 10; the second has a consistent 8-byte buffer
  // under a 36-byte view. The last one loads, to show that success closes its streams too.
  struct Case {
    const char* what;
    std::string gltf;
    std::string buffer;
  } cases[] = {
      {"buffer shorter than its length", gltfWithBuffer("b.bin", 44), std::string(10, '\0')},
      {"view beyond the buffer", gltfWithBuffer("b.bin", 8), std::string(8, '\0')},
      {"a good one", gltfWithBuffer("b.bin", 36), std::string(36, '\0')},
  };
  for (const Case& c : cases) {
    auto io = std::make_shared<CountingIOSystem>();
    io->files["/g/m.gltf"] = c.gltf;
    io->files["/g/b.bin"] = c.buffer;
    // The reason is ignored on purpose, as this test is only about streams. The counter is read
    // after the loader has returned, when none may be left alive.
    boundsLoadReason(io, "/g/m.gltf");
    EXPECT_EQ(*io->live, 0) << c.what;
  }
}
