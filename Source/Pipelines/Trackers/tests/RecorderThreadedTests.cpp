// The recorder's background writer while the driving thread flushes, resets
// and destroys the node with frames still queued (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <json/value.h>

#include "DataBases/KRVImage.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "Trackers/KRVImageRecorder_v1.h"

namespace KRV {
namespace {

namespace fs = std::filesystem;

TEST(ImageRecorderThreaded, FlushResetAndDestructionWithQueuedFrames) {
  const fs::path dir = fs::temp_directory_path() / ("kw_recorder_threads_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto image = std::make_shared<ImageRGBA>();
  image->allocate(64, 48);
  for (int round = 0; round < 3; ++round) {
    ImageRecorder_v1 recorder;
    Json::Value configuration;
    configuration["parameters"]["recordImageType"] = "png";
    configuration["parameters"]["recordURIPrefix"] = "file:" + (dir / "rec").string() + "/f_";
    recorder.load(configuration);
    recorder.callSetter(Pipeline::AutoConnect::Keys::imageDisplay, image);
    for (int i = 0; i < 10; ++i) {
      image->getPixels()[i].r = uint8_t(round * 10 + i);
      recorder.apply();
      if (i == 4) recorder.flush();
      if (i == 7) recorder.reset();
    }
    // Destroyed with frames queued: the writer drains first.
  }
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) files += entry.path().extension() == ".png";
  EXPECT_EQ(files, 30u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace KRV
