/* KW_TEST_LABEL_THREADED
 * A live camera on the asynchronous worker: the plug-in libKQSyntheticCamera
 * lists the capture layer's synthetic cameras, a "camera" source without a
 * "resolution" opens one by its camera-mode keyword, and a node image
 * listener receives its frames at the tracking size.
 *
 * The synthetic pattern has its luma at (x + y + n) and its chroma constant
 * over each 2x2 block, so the two pixels (2i + 1, 2j) and (2i, 2j + 1) of a
 * block always convert to the same colour. */
#include <stdatomic.h>

#include "kwCAnswers.h"

enum { kWidth = 640, kHeight = 480 };

static unsigned char pixels[kWidth * kHeight * 4];
static atomic_int images;
static uint32_t imageWidth, imageHeight;
static int patternWrong = -1, distinctColours;
static double fxPixels;
static int intrinsicCalls;

static void onImage(kwImageWrapper* image, void* clientData) {
  int x, y;
  (void)clientData;
  imageWidth = kwImageWrapper_GetWidth(image);
  imageHeight = kwImageWrapper_GetHeight(image);
  if (imageWidth != kWidth || imageHeight != kHeight || !kwImageWrapper_CopyToBuffer(image, pixels, sizeof pixels))
    return;
  patternWrong = 0;
  distinctColours = 0;
  for (y = 0; y + 1 < kHeight; y += 2)
    for (x = 0; x + 1 < kWidth; x += 2) {
      const unsigned char* right = pixels + 4 * (y * kWidth + x + 1);
      const unsigned char* below = pixels + 4 * ((y + 1) * kWidth + x);
      const unsigned char* diagonal = pixels + 4 * ((y + 1) * kWidth + x + 1);
      patternWrong += memcmp(right, below, 4) != 0 || right[3] != 255;
      distinctColours += memcmp(right, diagonal, 3) != 0;
    }
  atomic_fetch_add(&images, 1);
}

static void onIntrinsics(kwIntrinsicDataWrapper* k, void* clientData) {
  (void)clientData;
  fxPixels = kwIntrinsicDataWrapper_GetFxNorm(k) * kwIntrinsicDataWrapper_GetWidth(k);
  ++intrinsicCalls;
}

static void testCamera(void) {
  Answer created, started;
  kwWorker* worker = kwNew_Worker();
  double deadline;
  memset(&created, 0, sizeof created);
  memset(&started, 0, sizeof started);
  /* Before the first device query: the device list is cached. */
  CHECK(kwWorker_LoadPlugin(worker, "SyntheticCamera"));
  CHECK(kwWorker_Start(worker));
  CHECK(kwWorker_PushJsonCommand(
      worker,
      "{\"name\":\"createTrackerFromString\",\"param\":{\"str\":\"{\\\"type\\\":\\\"KorvelleTrackerConfig\\\","
      "\\\"version\\\":1,\\\"tracker\\\":{\\\"type\\\":\\\"eventTestTracker\\\",\\\"version\\\":1},\\\"inputs\\\":"
      "[{\\\"type\\\":\\\"camera\\\",\\\"name\\\":\\\"cam\\\",\\\"data\\\":{\\\"deviceID\\\":"
      "\\\"Linux_SyntheticCameraYUYV\\\"}}]}\"}}",
      recordAnswer, &created));
  deadline = kwNow() + 20.0;
  while (created.calls == 0 && kwNow() < deadline) {
    kwWorker_ProcessCallbacks(worker);
    kwSleepMs(5);
  }
  CHECK(created.calls == 1 && created.errorNull);
  if (!created.errorNull) fprintf(stderr, "createTracker: %s\n", created.error);
  CHECK(kwWorker_AddNodeDataImageListener(worker, "cam", "image", onImage, NULL));
  CHECK(kwWorker_AddNodeDataIntrinsicDataListener(worker, "cam", "intrinsic", onIntrinsics, NULL));
  CHECK(kwWorker_PushJsonCommand(worker, "{\"name\":\"runTracking\"}", recordAnswer, &started));
  deadline = kwNow() + 20.0;
  while (atomic_load(&images) < 3 && kwNow() < deadline) {
    kwWorker_ProcessCallbacks(worker);
    kwWorker_WaitEvents(worker, 1000);
  }
  CHECK(atomic_load(&images) >= 3);
  CHECK(imageWidth == kWidth && imageHeight == kHeight);
  CHECK(patternWrong == 0);
  CHECK(distinctColours > kWidth * kHeight / 8); /* not a flat image */
  /* No calibration database entry: guessed intrinsics, 2 H / (W + H) of the width. */
  CHECK(intrinsicCalls > 0);
  CHECK_NEAR(fxPixels, 548.5714285714, 1e-6);
  CHECK(kwWorker_Stop(worker));
  kwDelete_Worker(worker);
  kwClearLines();
}

int main(void) {
  kwStartCapture();
  testCamera();
  return kwTestResult();
}
