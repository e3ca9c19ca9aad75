#pragma once

// The engine streams of the SDK's model IO system: input served from a
// resource's data read once into memory, output collected in memory and
// written to the resource in one piece on every flush and at destruction.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ARE/AREIOSystem.h"
#include "Base/KRVExport.h"

namespace VFS {
class Resource;
}

namespace KRV {

class KW_EXPORT MemoryIStream : public ARE::IOStream {
 public:
  /// Reads the resource's already read data.
  explicit MemoryIStream(std::shared_ptr<VFS::Resource> resource);
  size_t read(void* buffer, size_t bytes) override;
  size_t write(const void*, size_t) override { return 0; }
  /// Fails, leaving the position, for a target beyond the data.
  bool seek(size_t offset, uint32_t origin) override;
  size_t tell() override { return position_; }
  size_t fileSize() override;
  void flush() override {}

 private:
  std::shared_ptr<VFS::Resource> resource_;
  const std::string* data_;
  uint64_t position_ = 0;
};

class KW_EXPORT MemoryOStream : public ARE::IOStream {
 public:
  /// Names of targets whose write-back failed, shared with the IO system.
  using FailedWrites = std::shared_ptr<std::vector<std::string>>;

  explicit MemoryOStream(std::shared_ptr<VFS::Resource> resource, FailedWrites failedWrites = nullptr);
  /// Writes the collected text back; no exception escapes.
  ~MemoryOStream() override;
  size_t read(void*, size_t) override { return 0; }
  size_t write(const void* buffer, size_t bytes) override;
  /// A target beyond the end grows the text with zero bytes.
  bool seek(size_t offset, uint32_t origin) override;
  /// The write position, or all bits set once the stream has failed.
  size_t tell() override;
  size_t fileSize() override;
  /// Rewrites the whole target with the collected text.
  void flush() override;

 private:
  void writeBack();

  std::shared_ptr<VFS::Resource> resource_;
  FailedWrites failedWrites_;
  std::stringstream text_;
};

}  // namespace KRV
