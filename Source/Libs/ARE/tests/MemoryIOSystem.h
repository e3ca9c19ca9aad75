/*
 * Keeps whole files as strings in a map and serves them through the engine's IO interface. Opening
 * a file resolves its name against the top of a directory stack, records the attempt, and hands
 * out a stream with its own copy of the data. A reading stream never touches the map again, while
 * a writing stream stores its data there when flushed or destroyed. Tests fill the map before a
 * load and inspect it, or the record of opened names, afterwards.
 */
#pragma once

// An engine IO system over a map of file names to contents, for the loader
// tests: names join with '/', and a folder ends in '/'.

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ARE/AREIOSystem.h"

namespace ARE::Testing {

// A null target marks a read-only stream, whose writes return 0. A non-null target must outlive
// the stream, because the destructor still writes to it.
class MemoryStream : public IOStream {
 public:
  MemoryStream(std::string* target, std::string data) : target_(target), data_(std::move(data)) {}
  ~MemoryStream() override { flush(); }
  size_t read(void* buffer, size_t bytes) override {
    // The position never exceeds the data size, since seek and write keep it so; the subtraction
    // therefore cannot wrap. At the end, n is 0.
    const size_t n = std::min(bytes, data_.size() - position_);
    if (n > 0) std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
  }
  size_t write(const void* buffer, size_t bytes) override {
    if (!target_) return 0;
    if (data_.size() < position_ + bytes) data_.resize(position_ + bytes);
    if (bytes > 0) std::memcpy(data_.data() + position_, buffer, bytes);
    position_ += bytes;
    return bytes;
  }
  bool seek(size_t offset, uint32_t origin) override {
    const size_t base = origin == FromEnd ? data_.size() : origin == FromCurrent ? position_ : 0;
    // From the end, the offset counts backwards: offset 4 in 10 bytes gives position 6. An offset
    // beyond the start is refused before the wrapped result is used.
    const size_t target = origin == FromEnd ? base - offset : base + offset;
    if (origin == FromEnd && offset > base) return false;
    // Output streams grow when seeking beyond their end, as the SDK's do.
    if (target > data_.size() && target_) data_.resize(target);
    if (target > data_.size()) return false;
    position_ = target;
    return true;
  }
  size_t tell() override { return position_; }
  size_t fileSize() override { return data_.size(); }
  void flush() override {
    if (target_) *target_ = data_;
  }

 private:
  std::string* target_;
  std::string data_;
  size_t position_ = 0;
};

class MemoryIOSystem : public IOSystem {
 public:
  std::map<std::string, std::string> files;
  std::vector<std::string> opened;
  /// Names for which the stream reports fewer bytes than its size.
  std::map<std::string, size_t> shortReads;

  bool exists(const std::string& name) override { return files.count(resolve(name)) > 0; }
  // Keeps the case and leaves out the dot; a name without a dot gives an empty string.
  std::string getExtension(const std::string& name) override {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
  }
  std::string getDirectory(const std::string& name) override {
    const std::string full = resolve(name);
    const size_t slash = full.rfind('/');
    // The trailing slash is kept because joinPath simply concatenates.
    return slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
  }
  std::string joinPath(const std::string& directory, const std::string& name) override {
    return !name.empty() && name[0] == '/' ? name : directory + name;
  }
  char getOsSeparator() override { return '/'; }
  std::unique_ptr<IOStream> open(const std::string& name, const std::string& mode) override {
    const std::string full = resolve(name);
    // Recorded before the lookup, so failed attempts are listed too, as the full path, a space and
    // the mode.
    opened.push_back(full + " " + mode);
    // The stream can hold a pointer into the map because std::map entries stay in place when
    // others are added. Old contents remain until the first flush.
    if (mode == "wb") return std::make_unique<MemoryStream>(&files[full], std::string());
    auto found = files.find(full);
    if (found == files.end()) return nullptr;
    std::string data = found->second;
    if (auto s = shortReads.find(full); s != shortReads.end()) return std::make_unique<ShortStream>(data, s->second);
    return std::make_unique<MemoryStream>(nullptr, data);
  }
  bool comparePaths(const std::string& a, const std::string& b) override { return resolve(a) == resolve(b); }
  void pushDirectory(const std::string& directory) override { stack_.push_back(directory); }
  bool popDirectory() override {
    if (stack_.empty()) return false;
    stack_.pop_back();
    return true;
  }
  size_t getStackSize() override { return stack_.size(); }
  const std::string& getCurrentDirectory() override { return stack_.empty() ? root_ : stack_.back(); }

 private:
  // Caps each read call, not the total: with a limit of 4, a request for 10 bytes gives 4, and the
  // next call continues from there. fileSize still reports the full size.
  class ShortStream : public MemoryStream {
   public:
    ShortStream(std::string data, size_t limit) : MemoryStream(nullptr, std::move(data)), limit_(limit) {}
    size_t read(void* buffer, size_t bytes) override { return MemoryStream::read(buffer, std::min(bytes, limit_)); }

   private:
    size_t limit_;
  };

  // A pushed directory must end in '/': with "/m/" on top, "a.bin" becomes "/m/a.bin".
  std::string resolve(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    const std::string& current = getCurrentDirectory();
    return current == "/" || current.empty() ? "/" + name : current + name;
  }

  std::deque<std::string> stack_;
  const std::string root_ = "/";
};

}  // namespace ARE::Testing
