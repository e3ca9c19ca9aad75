// The auto-init manager's template cache. A tracker configuration names the
// cache folder ("autoInit" "cacheDir"), and the file the manager reads there
// is outside input. The fuzz input becomes that file: with the first byte
// 'U' the rest is an uncompressed template-container record, which is
// compressed here the way the manager writes its cache, so that mutations
// reach the record; otherwise the rest is the file as it stands. The manager
// then learns its workspace synchronously: a file that reads installs its
// templates, which are matched once against a small frame; a damaged one is
// refused with a logged error and learned anew. Nothing may crash, hang or
// allocate beyond the data.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DataBases/KRVImage.h"
#include "FileIO/KRVBinarySerializer.h"
#include "Managers/KRVAutoInitManager.h"
#include "TestSupport/KRVFuzzQuiet.h"
#include "TestSupport/KRVFuzzScratch.h"
#include "TrackingFramework/Base/KRVModelMap.h"

namespace {

// One workspace of three camera poses that are not valid: a manager that
// has to learn finds nothing to render, so a refused file costs little.
std::vector<KRV::WorkSpace::Definition> workspace() {
  std::vector<KRV::WorkSpace::Definition> definitions(1);
  definitions[0].fieldOfView = 1.0;
  for (int i = 0; i < 3; ++i)
    definitions[0].poses.push_back(KRV::EuclideanTransform(OXM::Math::VectorF<double, 3>(0.0, 0.0, 0.5 + 0.01 * i),
                                                           OXM::Math::QuaternionT<double>(), false));
  return definitions;
}

// Made before the manager that writes into it, so removed after it.
const std::filesystem::path& cacheFolder() {
  static const KRV::Testing::FuzzScratch scratch("kw-fuzz-autoinit-cache-");
  return scratch.folder();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  if (size == 0 || size > (1u << 18)) return 0;

  std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] == 'U') {
    KRV::BinarySerializerOutputStream out;
    out.appendRawBytes(file.data(), static_cast<int32_t>(file.size()));
    file = out.getCompressedData();
  }

  // One manager for the process (its matcher starts a thread pool): every
  // run reads the cache anew and replaces what the previous run installed.
  static const auto definitions = workspace();
  static KRV::AutoInitManager manager(std::make_shared<const KRV::ModelMap>(), [] {
    KRV::AutoInitManager::Configuration configuration;
    configuration.learnSynchronously = true;
    configuration.cacheResults = true;
    configuration.cacheDir = "file:" + cacheFolder().string() + "/";
    configuration.maxImageSize = 64;
    return configuration;
  }());
  const std::string name = manager.getCacheFileName(definitions);
  if (name.rfind("file:", 0) != 0) std::abort();
  std::ofstream(name.substr(5), std::ios::binary | std::ios::trunc) << file;

  try {
    manager.learn(definitions);
  } catch (const std::exception&) {
    return 0;
  }
  if (manager.getState() != KRV::AutoInitManager::READY) return 0;

  auto image = std::make_shared<KRV::ImageGREY>();
  image->allocate(64, 48);
  for (std::size_t i = 0; i < image->getPixelCount(); ++i) image->getPixels()[i].value = static_cast<uint8_t>((i * 37) ^ (i >> 6));
  KRV::AutoInitTrackerAsync::Frame frame;
  frame.image = image;
  frame.intrinsic = KRV::IntrinsicData(KRV::Resolution(64, 48), 1.0, 1.0, 0.5, 0.5, 0.0);
  try {
    manager.getAutoInitTracker()->autoInit({frame}, 0);
  } catch (const std::exception&) {
  }
  return 0;
}
