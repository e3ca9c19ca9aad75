#pragma once

// Fuzz-target support for the tracker loaders: every scheme of the VFS
// context except `kept` is replaced, once per process, by one empty
// in-memory scheme, so that a fuzzed configuration reads no file of the
// machine and its recording URIs write nowhere. A fuzz target that writes
// files on purpose (a calibration database) gets a writable in-memory
// scheme of its own.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "VFS/VFSContext.h"
#include "VFS/VFSMemScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace KRV::Testing {

inline void replaceSchemesWithMemory(const std::string& kept = std::string()) {
  static const bool done = [&kept] {
    auto memory = std::make_shared<VFS::MemScheme>();
    const std::shared_ptr<VFS::Context> context = KRV::getVFSContext();
    for (const std::string& name : context->getSchemeNames())
      if (name != kept) context->registerScheme(name, memory, context->getSchemeInfo(name));
    return true;
  }();
  (void)done;
}

/// Files held in memory that can be written and read back.
class WritableMemScheme : public VFS::Scheme {
 public:
  VFS::URI resolve(const VFS::URI& uri) override { return uri; }
  std::shared_ptr<std::istream> open(const VFS::URI& uri) override { return VFS::streamFromContent(*this, uri); }
  std::string getData(const VFS::URI& uri, bool* ok) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = files_.find(uri.getPath());
    *ok = found != files_.end();
    return *ok ? found->second : std::string();
  }
  bool setData(const VFS::URI& uri, const std::string& data) override {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[uri.getPath()] = data;
    return true;
  }
  void set(const std::string& path, const std::string& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[path] = data;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.clear();
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
};

/// The writable in-memory scheme `name`, registered once per process.
inline WritableMemScheme& writableMemoryScheme(const std::string& name) {
  static const std::shared_ptr<WritableMemScheme> scheme = [&name] {
    auto created = std::make_shared<WritableMemScheme>();
    KRV::getVFSContext()->registerScheme(name, created,
                                         {VFS::SchemeOrigin::User, VFS::SchemeLifetime::Persistent, ""});
    return created;
  }();
  return *scheme;
}

}  // namespace KRV::Testing
