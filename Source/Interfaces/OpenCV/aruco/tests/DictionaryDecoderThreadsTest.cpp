// Two trackers' detections at once: each thread installs its own dictionary
// and reads its own markers while the other does the same. Holding the
// decoder's lock from the load through the detection, each thread reads with
// its own dictionary; calls without it never touch a freed dictionary.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aruco/codedictionary.h"
#include "aruco/dictionarymarkerdecoder.h"
#include "aruco/rotatedbitcode.h"

using aruco::CodeDictionary;
using aruco::DictionaryMarkerDecoder;
using aruco::RotatedBitCode;

namespace {

CodeDictionary dictionaryOf(uint32_t side, const std::vector<std::string>& codes) {
  CodeDictionary dictionary;
  for (const std::string& bits : codes) {
    RotatedBitCode code(side);
    code.setFromString(bits);
    dictionary.codes.push_back(code);
  }
  return dictionary;
}

}  // namespace

TEST(DictionaryDecoderThreads, TwoTrackersLoadAndDetectAtOnce) {
  // Different sides, so a detection with the other thread's dictionary would
  // show in the position read.
  const CodeDictionary first = dictionaryOf(4, {"1101001000010111", "0110101111000001"});
  const CodeDictionary second = dictionaryOf(3, {"110100000", "001001100", "101000001", "010110001"});
  std::atomic<int> wrong{0};

  auto tracker = [&wrong](const CodeDictionary& own, int position) {
    const RotatedBitCode& code = own.codes[static_cast<std::size_t>(position)];
    const cv::Mat image = code.renderImage(8 * static_cast<int>(code.getSide() + 2));
    for (int frame = 0; frame < 200; ++frame) {
      {
        std::lock_guard<std::recursive_mutex> lock(DictionaryMarkerDecoder::getMutex());
        DictionaryMarkerDecoder::loadDictionary(own, 0.0f);
        int rotation = -1;
        if (DictionaryMarkerDecoder::detect(image, rotation) != position || rotation != 0) ++wrong;
      }
      // Unlocked across the two calls: the result may come from either
      // dictionary, but each call is safe on its own.
      DictionaryMarkerDecoder::loadDictionary(own, 0.0f);
      int rotation = -1;
      DictionaryMarkerDecoder::detect(image, rotation);
    }
  };
  std::thread a(tracker, std::cref(first), 1);
  std::thread b(tracker, std::cref(second), 3);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}
