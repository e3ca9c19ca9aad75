/* A recording read back through the C interface: a host injects 20 frames
 * into an "inject" source of a tracker configuration whose tracker is
 * "ImageRecorder" (PNG, a new numbered folder), flushes and stops it, and a
 * second configuration plays the folder with an "imageSequence" source. The
 * played frames are the injected ones byte for byte, with the injected
 * intrinsics, and the folder's "sequenceInfo.json" counts 20 frames.
 * "reset" then records into the next numbered folder. The program uses the
 * SDK through kwSDK.h only. */
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kwCAnswers.h"
#include "kwCHost.h"

namespace {

// Runs two synchronous workers one after the other: the first records injected frames into a
// scratch folder, the second plays that folder back. Between them the program looks at the files
// on disk, once the recording worker is deleted. patternFrame links both halves, as it makes the
// frames to inject and, called again with the same index, the pixels to expect, so no frame has to
// be kept.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 20;

// A macro rather than a constant, so that it joins the neighbouring string literals of the
// configuration. Its size must match kWidth and kHeight, and its intrinsics the values checked
// after playback. Focal lengths are fractions of the image size: 0.9 * 320 and 1.2 * 240 both give
// 288 pixels.
#define RECORDING_CALIBRATION                                                                      \
  "{\"width\":320,\"height\":240,\"fx\":0.9,\"fy\":1.2,\"cx\":0.48,\"cy\":0.53,\"s\":0,\"k1\":0," \
  "\"k2\":0,\"k3\":0,\"k4\":0,\"k5\":0,\"calibrated\":true}"

/* Frame i: a grey pattern that differs in every frame and every pixel row. */
cv::Mat patternFrame(int i) {
  cv::Mat frame(kHeight, kWidth, CV_8UC1);
  // The mask wraps values into a byte: x = 100 in row 0 of frame 0 gives 300 & 255 = 44. Pixel (0,
  // 0) is 11 * i, at most 209 for the 20 recorded frames, so a swapped or repeated frame shows up.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      frame.at<unsigned char>(y, x) = static_cast<unsigned char>((x * 3 + y * 7 + 11 * i) & 255);
  return frame;
}

struct ScratchFolder {
  // The process id keeps runs at the same time out of each other's folder.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kwC_recording_" + std::to_string(::getpid()));
  ScratchFolder() { std::filesystem::create_directories(dir); }
  ~ScratchFolder() { std::filesystem::remove_all(dir); }
};

// Addresses a command to one node by wrapping it in a "nodeName"/"content" envelope. Both names
// are pasted in without JSON escaping, so they must not contain quotes or backslashes. Success
// means that the answer carries no error.
bool nodeCommand(kwWorker* worker, const char* node, const char* name) {
  const std::string command = std::string("{\"nodeName\":\"") + node + "\",\"content\":{\"name\":\"" + name + "\"}}";
  Answer* a = runSync(worker, command.c_str(), nullptr);
  if (!a->errorNull) fprintf(stderr, "%s: %s\n", name, a->error);
  return a->errorNull;
}

}  // namespace

int main() {
  kwStartCapture();
  ScratchFolder scratch;
  // The recorder puts its number after the folder part, so "rec/img_" leads to "rec_0/img_*.png"
  // and then "rec_1/img_*.png".
  const std::string prefix = "file:" + (scratch.dir / "rec").string() + "/img_";
  {
    kwWorker* worker = kwNew_SyncWorker();
    // With "recordOnStartup" set, the first 20 frames need no "start" command; after "reset" one
    // is sent.
    const std::string config =
        "{\"type\":\"KorvelleTrackerConfig\",\"version\":1,\"tracker\":{\"type\":\"ImageRecorder\",\"version\":1,"
        "\"name\":\"recorder\",\"parameters\":{\"recordImageType\":\"PNG\",\"recordToNewDir\":true,"
        "\"recordOnStartup\":true,\"recordURIPrefix\":\"" +
        prefix +
        "\"}},\"inputs\":[{\"type\":\"inject\",\"name\":\"cam\",\"data\":{\"calibration\":" RECORDING_CALIBRATION
        "}}]}";
    Answer* a = createTracker(worker, config.c_str());
    CHECK(a->errorNull);
    if (!a->errorNull) fprintf(stderr, "createTracker: %s\n", a->error);
    runSync(worker, "{\"name\":\"runTracking\"}", nullptr);
    kwImageWrapper* image = kwNew_ImageWrapper(3);
    for (int i = 0; i < kFrames; ++i) kwHost::injectAndRun(worker, image, "cam", patternFrame(i));
    CHECK(nodeCommand(worker, "recorder", "flush"));
    CHECK(nodeCommand(worker, "recorder", "stop"));
    CHECK(kwHost::stateField(kwHost::trackingState(worker, "recorder"), "objects", "state") == "Stopped" ||
          kwHost::trackingState(worker, "recorder").find("\"Stopped\"") != std::string::npos);
    // Stopped: a further frame is not written.
    kwHost::injectAndRun(worker, image, "cam", patternFrame(kFrames));
    // "reset" opens the next numbered folder, which records once started.
    CHECK(nodeCommand(worker, "recorder", "reset"));
    CHECK(nodeCommand(worker, "recorder", "start"));
    // Two frames, so that the second folder's count cannot be mistaken for the first one's 20.
    for (int i = 0; i < 2; ++i) kwHost::injectAndRun(worker, image, "cam", patternFrame(i));
    CHECK(nodeCommand(worker, "recorder", "flush"));
    kwDelete_ImageWrapper(image);
    kwWorker_Stop(worker);
    kwDelete_Worker(worker);
  }

  const std::filesystem::path folder = scratch.dir / "rec_0";
  CHECK(std::filesystem::is_directory(folder));
  std::ifstream info(folder / "sequenceInfo.json");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration. If the file cannot be opened the text is empty and the next check fails.
  const std::string infoText((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
  // Accepts the JSON with or without spaces around the colon.
  CHECK(infoText.find("\"numberOfFrames\"") != std::string::npos &&
        (infoText.find("\"numberOfFrames\" : 20") != std::string::npos ||
         infoText.find("\"numberOfFrames\":20") != std::string::npos));
  if (infoText.find("20") == std::string::npos) fprintf(stderr, "sequenceInfo.json: %s\n", infoText.c_str());
  int pngs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) pngs += entry.path().extension() == ".png";
  // The frame injected after "stop" would make this 21.
  CHECK(pngs == kFrames);
  int nextPngs = 0;
  // directory_iterator throws on a missing folder; with this test a missing "rec_1" counts as 0
  // and fails the check below.
  if (std::filesystem::is_directory(scratch.dir / "rec_1"))
    for (const auto& entry : std::filesystem::directory_iterator(scratch.dir / "rec_1"))
      nextPngs += entry.path().extension() == ".png";
  CHECK(nextPngs == 2);

  {
    kwWorker* worker = kwNew_SyncWorker();
    // No calibration is given here, so the intrinsics checked below have to come from the
    // recording.
    const std::string config =
        "{\"type\":\"KorvelleTrackerConfig\",\"version\":1,\"tracker\":{\"type\":\"NullTracker\",\"version\":1,"
        "\"name\":\"null\",\"parameters\":{}},\"inputs\":[{\"type\":\"imageSequence\",\"name\":\"seq\",\"data\":{"
        "\"uri\":\"file:" +
        (folder / "img_*.png").string() + "\"}}]}";
    Answer* a = createTracker(worker, config.c_str());
    CHECK(a->errorNull);
    if (!a->errorNull) fprintf(stderr, "createTracker: %s\n", a->error);
    runSync(worker, "{\"name\":\"runTracking\"}", nullptr);
    // Four bytes per pixel: 320 * 240 * 4 = 307200.
    std::vector<unsigned char> played(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (int i = 0; i < kFrames; ++i) {
      CHECK(kwWorker_RunOnceSync(worker));
      kwImageWrapper* image = kwWorker_GetNodeImageSync(worker, "seq", "imageDisplay");
      CHECK(image && kwImageWrapper_GetWidth(image) == kWidth && kwImageWrapper_GetHeight(image) == kHeight);
      if (image && kwImageWrapper_CopyToBuffer(image, played.data(), static_cast<uint32_t>(played.size()))) {
        const cv::Mat expected = patternFrame(i);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x) {
            // Pixel x = 2 of row 1 starts at byte (320 + 2) * 4 = 1288. A grey value comes back in
            // three equal channels with an alpha of 255, and a pixel counts once however many
            // channels differ.
            const unsigned char* p = &played[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            const unsigned char g = expected.at<unsigned char>(y, x);
            wrong += p[0] != g || p[1] != g || p[2] != g || p[3] != 255;
          }
        CHECK(wrong == 0);
        if (wrong) fprintf(stderr, "frame %d: %d pixels differ\n", i, wrong);
      }
      kwDelete_ImageWrapper(image);
      kwIntrinsicDataWrapper* k = kwWorker_GetNodeIntrinsicDataSync(worker, "seq", "intrinsic");
      CHECK(k != nullptr);
      if (k) {
        // The tolerance demands double precision: 0.9 stored as a float is off by about 2e-8 and
        // would fail.
        CHECK_NEAR(kwIntrinsicDataWrapper_GetFxNorm(k), 0.9, 1e-9);
        CHECK_NEAR(kwIntrinsicDataWrapper_GetFyNorm(k), 1.2, 1e-9);
        CHECK_NEAR(kwIntrinsicDataWrapper_GetCxNorm(k), 0.48, 1e-9);
        CHECK_NEAR(kwIntrinsicDataWrapper_GetCyNorm(k), 0.53, 1e-9);
        CHECK(kwIntrinsicDataWrapper_GetCalibrated(k));
        kwDelete_IntrinsicDataWrapper(k);
      }
    }
    kwWorker_Stop(worker);
    kwDelete_Worker(worker);
  }
  kwClearLines();
  return kwTestResult();
}
