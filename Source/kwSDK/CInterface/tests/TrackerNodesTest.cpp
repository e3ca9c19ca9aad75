/* The null tracker and the bar-code reader through the C interface: a host
 * creates each from a tracker configuration, injects frames into an
 * "inject" source and talks to the node with JSON commands. The QR codes are
 * written by libqrencode. The program uses the SDK through kwSDK.h only;
 * OpenCV draws the frames. */
#include <qrencode.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <string>

#include "kwCAnswers.h"
#include "kwCHost.h"

namespace {

// Drives null tracker, cube tracker and bar-code reader nodes end to end and checks their JSON
// answers by text search. Each block of main builds its own worker with trackerOf, feeds frames to
// the source "cam", then asks the node through nodeCommand or reads its tracking state. The reader
// keeps its last result between frames, so the order of frames and commands inside a block decides
// what each check expects. A block deletes the workers and image wrappers it made.
const char* const kText = "kw:poster-test/7";

// Has to stay a string literal: trackerOf lets the compiler join it with the literals on either
// side.
#define NODES_CALIBRATION                                                                            \
  "{\"width\":640,\"height\":480,\"fx\":0.9375,\"fy\":1.25,\"cx\":0.5,\"cy\":0.5,\"s\":0,\"k1\":0," \
  "\"k2\":0,\"k3\":0,\"k4\":0,\"k5\":0,\"calibrated\":true}"

/* A 640 x 480 white frame with the code of `text` at (x0, y0), modules of `modulePixels`. */
cv::Mat codeFrame(int x0, int y0, int modulePixels, const char* text = kText) {
  // The white ground also serves as the quiet zone, which libqrencode leaves out of its data. The
  // 16 bytes of kText at level M need 25 x 25 modules, so 8 pixel modules cover 200 x 200 pixels.
  // A code reaching past the frame's edge would make OpenCV throw.
  cv::Mat frame(480, 640, CV_8UC1, cv::Scalar(255));
  QRcode* code = QRcode_encodeString(text, 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  CHECK(code != nullptr);
  if (!code) return frame;
  // Only the lowest bit of a data byte tells black from white; the higher bits describe the
  // module's role in the symbol, hence the mask.
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x)
      if (code->data[y * code->width + x] & 1)
        frame(cv::Rect(x0 + x * modulePixels, y0 + y * modulePixels, modulePixels, modulePixels)).setTo(0);
  QRcode_free(code);
  return frame;
}

/* A worker running `tracker`; with `loadError`, the load's error text goes
 * there instead of being a failure. */
kwWorker* trackerOf(const std::string& tracker, std::string* loadError = nullptr) {
  // The caller owns the worker and has to delete it, after a failed load too. Without `loadError`,
  // runTracking has been sent on return and frames can be injected at once; with it, runTracking
  // is not sent.
  kwWorker* worker = kwNew_SyncWorker();
  const std::string config = "{\"type\":\"KorvelleTrackerConfig\",\"version\":1,\"tracker\":" + tracker +
                             ",\"inputs\":[{\"type\":\"inject\",\"name\":\"cam\",\"data\":{\"calibration\":"
                             NODES_CALIBRATION "}}]}";
  Answer* a = createTracker(worker, config.c_str());
  if (loadError) {
    *loadError = a->errorNull ? "" : a->error;
    return worker;
  }
  CHECK(a->errorNull);
  if (!a->errorNull) fprintf(stderr, "%s\n", a->error);
  runSync(worker, "{\"name\":\"runTracking\"}", nullptr);
  return worker;
}

// Sends one JSON command to a node and returns the answer text; an empty `error` means success.
// `param` is inserted as raw JSON, so the caller writes it complete with braces, and when it is
// empty the "param" key is left out. Names are not escaped and must hold no quotes or backslashes.
std::string nodeCommand(kwWorker* worker, const char* node, const char* name, std::string* error = nullptr,
                        const std::string& param = "") {
  const std::string command = std::string("{\"nodeName\":\"") + node + "\",\"content\":{\"name\":\"" + name +
                              "\"" + (param.empty() ? "" : ",\"param\":" + param) + "}}";
  Answer* a = runSync(worker, command.c_str(), nullptr);
  if (error) *error = a->error;
  return a->answer;
}

}  // namespace

int main() {
  kwStartCapture();
  {
    kwWorker* worker = trackerOf(
        "{\"type\":\"NullTracker\",\"version\":1,\"name\":\"null\",\"parameters\":{\"anything\":[1,2]}}");
    const std::string pong = nodeCommand(worker, "null", "ping");
    CHECK(pong.find("\"value\"") != std::string::npos && pong.find("\"pong\"") != std::string::npos);
    std::string error;
    // Command names are case-sensitive: "ping" is answered, "Ping" is an error.
    nodeCommand(worker, "null", "Ping", &error);
    CHECK(!error.empty());
    const std::string state = kwHost::trackingState(worker, "null");
    CHECK(state.find("{}") != std::string::npos && state.find("objects") == std::string::npos);
    if (state.find("{}") == std::string::npos) fprintf(stderr, "state: %s\n", state.c_str());
    kwDelete_Worker(worker);
  }
  {
    /* The recorder and the cube tracker load from a configuration as well. */
    kwWorker* worker = trackerOf(
        "{\"type\":\"CubeTracker\",\"version\":1,\"name\":\"cube\",\"parameters\":{\"CubeSerial\":\"0001_00_09\"}}");
    kwImageWrapper* image = kwNew_ImageWrapper(3);
    // An even grey frame shows no cube, so the tracker must report "lost" after this step.
    kwHost::injectAndRun(worker, image, "cam", cv::Mat(480, 640, CV_8UC1, cv::Scalar(128)));
    CHECK(kwHost::stateField(kwHost::trackingState(worker, "cube"), "objects", "state") == "lost" ||
          kwHost::trackingState(worker, "cube").find("\"lost\"") != std::string::npos);
    kwDelete_ImageWrapper(image);
    kwDelete_Worker(worker);
  }
  {
    kwWorker* worker =
        trackerOf("{\"type\":\"BarCodeReader\",\"version\":1,\"name\":\"codes\",\"parameters\":{}}");
    kwImageWrapper* image = kwNew_ImageWrapper(3);
    // Asked before any frame was injected, the reader still answers, with a result marked not
    // valid.
    std::string answer = nodeCommand(worker, "codes", "getBarCodeResult");
    CHECK(answer.find("\"valid\":false") != std::string::npos || answer.find("\"valid\" : false") != std::string::npos);
    // Large and small codes in different parts of the frame. With 25 modules a side they end at
    // (220, 220), (560, 400), (600, 120) and (120, 440), all inside 640 x 480.
    const struct {
      int x, y, modulePixels;
    } placements[] = {{20, 20, 8}, {360, 200, 8}, {500, 20, 4}, {20, 340, 4}};
    const cv::Mat blank(480, 640, CV_8UC1, cv::Scalar(255));
    for (const auto& p : placements) {
      kwHost::injectAndRun(worker, image, "cam", codeFrame(p.x, p.y, p.modulePixels));
      answer = nodeCommand(worker, "codes", "getBarCodeResult");
      // From the second placement on, the text could be left over from the one before. What proves
      // a fresh read is the count below: a missed code would make it 5, not 1, after the first
      // blank frame.
      CHECK(answer.find(kText) != std::string::npos);
      CHECK(answer.find("QR_CODE") != std::string::npos);
      for (int k = 1; k <= 3; ++k) {
        kwHost::injectAndRun(worker, image, "cam", blank);
        answer = nodeCommand(worker, "codes", "getBarCodeResult");
        const std::string count = "\"framesSinceRecognition\":" + std::to_string(k);
        const std::string spaced = "\"framesSinceRecognition\" : " + std::to_string(k);
        CHECK(answer.find(count) != std::string::npos || answer.find(spaced) != std::string::npos);
        if (answer.find(count) == std::string::npos && answer.find(spaced) == std::string::npos)
          fprintf(stderr, "answer: %s\n", answer.c_str());
      }
      const std::string state = kwHost::trackingState(worker, "codes");
      CHECK(state.find(kText) != std::string::npos);
    }
    kwDelete_ImageWrapper(image);
    kwDelete_Worker(worker);
  }
  {
    /* A second code replaces the first; the region command through the
     * worker, its range error, and regions that leave the code out. */
    kwWorker* worker =
        trackerOf("{\"type\":\"BarCodeReader\",\"version\":1,\"name\":\"codes\",\"parameters\":{}}");
    kwImageWrapper* image = kwNew_ImageWrapper(3);
    const char* const second = "kw:poster-test/8";
    const auto counterIs = [](const std::string& answer, int k) {
      return answer.find("\"framesSinceRecognition\":" + std::to_string(k)) != std::string::npos ||
             answer.find("\"framesSinceRecognition\" : " + std::to_string(k)) != std::string::npos;
    };
    kwHost::injectAndRun(worker, image, "cam", codeFrame(20, 20, 8));
    // The blank frame raises the counter to 1, so the 0 checked below must come from reading the
    // second code.
    kwHost::injectAndRun(worker, image, "cam", cv::Mat(480, 640, CV_8UC1, cv::Scalar(255)));
    kwHost::injectAndRun(worker, image, "cam", codeFrame(360, 200, 8, second));
    std::string answer = nodeCommand(worker, "codes", "getBarCodeResult");
    CHECK(answer.find(second) != std::string::npos && answer.find(kText) == std::string::npos);
    CHECK(counterIs(answer, 0));

    // Too wide: refused, and the whole image is still read.
    std::string error;
    nodeCommand(worker, "codes", "setROI", &error, "{\"left\":0.5,\"width\":0.6}");
    // The upper limit is what `left` leaves of the width, 1 - 0.5 = 0.5, and 0.6 exceeds it. The
    // quotes are searched with a backslash because the message sits escaped inside a JSON error
    // text.
    CHECK(error.find("Parameter \\\"width\\\" must be in range: [0.000000, 0.500000") != std::string::npos);
    kwHost::injectAndRun(worker, image, "cam", codeFrame(20, 20, 8));
    answer = nodeCommand(worker, "codes", "getBarCodeResult");
    CHECK(answer.find(kText) != std::string::npos && counterIs(answer, 0));

    // The right half leaves the code out; a sliver below one pixel wide
    // reads nothing either. The last code stays, its counter grows.
    nodeCommand(worker, "codes", "setROI", &error, "{\"left\":0.5,\"width\":0.5}");
    CHECK(error.empty());
    // The frame carries the second text while the last result holds the first, so a read outside
    // the region would show at once. The code spans x from 20 to 220; the region begins at 320.
    kwHost::injectAndRun(worker, image, "cam", codeFrame(20, 20, 8, second));
    answer = nodeCommand(worker, "codes", "getBarCodeResult");
    CHECK(answer.find(kText) != std::string::npos && counterIs(answer, 1));
    // 0.001 of 640 pixels is 0.64 pixel. The region is accepted without an error and the code in
    // the corner overlaps it, yet nothing may be read.
    nodeCommand(worker, "codes", "setROI", &error, "{\"left\":0.0,\"width\":0.001}");
    CHECK(error.empty());
    kwHost::injectAndRun(worker, image, "cam", codeFrame(0, 0, 8, second));
    answer = nodeCommand(worker, "codes", "getBarCodeResult");
    CHECK(answer.find(kText) != std::string::npos && counterIs(answer, 2));
    if (!counterIs(answer, 2)) fprintf(stderr, "answer: %s\n", answer.c_str());
    kwDelete_ImageWrapper(image);
    kwDelete_Worker(worker);
  }
  {
    /* Only the formats named are read; an unknown name fails the load. */
    kwWorker* worker = trackerOf(
        "{\"type\":\"BarCodeReader\",\"version\":1,\"name\":\"codes\",\"parameters\":{\"formats\":[\"EAN_13\"]}}");
    kwImageWrapper* image = kwNew_ImageWrapper(3);
    // The blocks above read this same frame with no formats given, so here the format list alone
    // keeps the text out.
    kwHost::injectAndRun(worker, image, "cam", codeFrame(20, 20, 8));
    const std::string answer = nodeCommand(worker, "codes", "getBarCodeResult");
    CHECK(answer.find(kText) == std::string::npos);
    kwDelete_ImageWrapper(image);
    kwDelete_Worker(worker);
    std::string loadError;
    // One valid name does not save the list: "QR" after "QR_CODE" fails the whole load. The worker
    // exists all the same and is deleted below.
    worker = trackerOf(
        "{\"type\":\"BarCodeReader\",\"version\":1,\"name\":\"codes\",\"parameters\":{\"formats\":[\"QR_CODE\","
        "\"QR\"]}}",
        &loadError);
    CHECK(loadError.find("Unknown BarcodeFormat: \\\"QR\\\"") != std::string::npos ||
          loadError.find("Unknown BarcodeFormat: \"QR\"") != std::string::npos);
    if (loadError.find("Unknown BarcodeFormat") == std::string::npos) fprintf(stderr, "load: %s\n", loadError.c_str());
    kwDelete_Worker(worker);
  }
  kwClearLines();
  return kwTestResult();
}
