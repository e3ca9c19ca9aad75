// Writing a serialised model a host hands in as a model file: any description
// and block are written or refused with false. The files go to an in-memory
// scheme ("kwfuzzout"), in the format the first input byte picks.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ARE/ARELog.h"
#include "CInterface/fuzz/SerializedModelInput.h"
#include "TestSupport/KRVFuzzOffline.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSScheme.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "kwSDK.h"

namespace {

// Keeps what is written, by path; reads give it back.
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
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.clear();
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
};

WritableMemScheme& outputScheme() {
  static std::shared_ptr<WritableMemScheme> scheme = [] {
    KRV::Testing::keepOffline();
    // The render engine's own warnings ("Textures are currently ignored ...").
    ARE::setLogFunction(nullptr, nullptr);
    auto mem = std::make_shared<WritableMemScheme>();
    KRV::getVFSContext()->registerScheme("kwfuzzout", mem,
                                         {VFS::SchemeOrigin::User, VFS::SchemeLifetime::Persistent, ""});
    return mem;
  }();
  return *scheme;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KRV::Testing::silenceLog();
  WritableMemScheme& scheme = outputScheme();
  static const char* const kTargets[] = {"kwfuzzout:/model.ply", "kwfuzzout:/model.stl", "kwfuzzout:/model.obj"};
  const char* target = kTargets[data[0] % 3];
  KRV::Testing::SerializedModelInput input;
  if (!input.split(data + 1, size - 1)) return 0;
  const bool written = kwSDKUtil_writeModel(target, input.json.c_str(), input.block.get(), input.blockSize);
  bool stored = false;
  scheme.getData(VFS::URI(target), &stored);
  // True only for a file that was really written.
  if (written && !stored) __builtin_trap();
  scheme.clear();
  return 0;
}
