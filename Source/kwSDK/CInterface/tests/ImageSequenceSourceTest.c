/* Recorded image sequences through the C interface: five bundled 1280x720
 * PNG frames with their recorded intrinsics and SLAM poses, played by an
 * "imageSequence" source on a synchronous worker.
 *
 * Frame i of data/sequence holds the pixel (x >> 3, y >> 2, 50 i) at (x, y);
 * its intrinsics are fx 0.8, fy 1.4, cx 0.51, cy 0.49 (normalised, 1280x720,
 * calibrated) and its pose has the translation (i, 2, 3). */
#include "kwCAnswers.h"

/* Plays recorded PNG frames through an image sequence source, one kwWorker_RunOnceSync call per
   step, and compares the image, pose and intrinsics read back with values computed from the frame
   number. Each test builds a JSON configuration, creates a tracker with a source named "seq" on
   the shared worker and clears the log lines at its end. The playing tests send runTracking before
   their first step. The static display buffer links two helpers: displayedFrame fills it and
   checkImages then reads the pixels from it. */
enum { kWidth = 1280, kHeight = 720 };

static unsigned char display[kWidth * kHeight * 4];

/* The text in more lands inside "data" directly behind the uri value, so it must be empty or start
   with a comma to keep the JSON valid. */
static void sequenceInput(char* text, size_t size, const char* more) {
  snprintf(text, size, "{\"type\":\"imageSequence\",\"name\":\"seq\",\"data\":{\"uri\":\"file:%s/*.png\"%s}}",
           dataFolder("sequence"), more);
}

/* The frame number the display image shows, -1 when there is none. */
static int displayedFrame(kwWorker* worker) {
  kwImageWrapper* image = kwWorker_GetNodeImageSync(worker, "seq", "imageDisplay");
  int frame = -1;
  /* The size is tested before copying because display holds exactly one 1280x720 RGBA frame. Blue
     is 50 times the frame number, so a value of 150 means frame 3. If a condition fails, display
     keeps its earlier contents. */
  if (image && kwImageWrapper_GetWidth(image) == kWidth && kwImageWrapper_GetHeight(image) == kHeight &&
      kwImageWrapper_CopyToBuffer(image, display, sizeof display))
    frame = display[2] / 50;
  kwDelete_ImageWrapper(image);
  return frame;
}

/* The display image is the PNG in RGBA; the tracking image its half-sampling. */
static void checkImages(kwWorker* worker, int frame) {
  static unsigned char tracking[640 * 360 * 4];
  kwImageWrapper* image = kwWorker_GetNodeImageSync(worker, "seq", "image");
  int x, y, wrong = 0;
  /* Has to come before the loops: this call copies the current image into display, which both
     comparisons below read. */
  CHECK(displayedFrame(worker) == frame);
  for (y = 0; y < kHeight; ++y)
    for (x = 0; x < kWidth; ++x) {
      /* The expected values fit a byte: x >> 3 ends at 159, y >> 2 at 179 and 50 * frame at 200.
         Mismatches are summed so that 921600 pixels lead to a single check. */
      const unsigned char* p = display + 4 * (y * kWidth + x);
      wrong += p[0] != (x >> 3) || p[1] != (y >> 2) || p[2] != 50 * frame || p[3] != 255;
    }
  CHECK(wrong == 0);
  CHECK(image && kwImageWrapper_GetWidth(image) == 640 && kwImageWrapper_GetHeight(image) == 360);
  if (image && kwImageWrapper_CopyToBuffer(image, tracking, sizeof tracking)) {
    wrong = 0;
    /* Tracking pixel (x, y) must equal display pixel (2x, 2y) in all four bytes. That is plain
       point sampling; averaging neighbours would break the match. */
    for (y = 0; y < 360; ++y)
      for (x = 0; x < 640; ++x) wrong += memcmp(tracking + 4 * (y * 640 + x), display + 4 * (2 * y * kWidth + 2 * x), 4) != 0;
    CHECK(wrong == 0);
  }
  kwDelete_ImageWrapper(image);
}

static void checkPose(kwWorker* worker, int frame) {
  kwExtrinsicDataWrapper* pose = kwWorker_GetNodeExtrinsicDataSync(worker, "seq", "extrinsicSlam");
  /* Starts at -1, which no expected component has, so values left unwritten can't pass. */
  float t[3] = {-1, -1, -1};
  CHECK(pose != NULL);
  if (!pose) return;
  CHECK(kwExtrinsicDataWrapper_GetT(pose, t, 3));
  /* Exact comparison is fine here because small whole numbers have exact float representations. */
  CHECK(t[0] == (float)frame && t[1] == 2.0f && t[2] == 3.0f);
  CHECK(kwExtrinsicDataWrapper_GetValid(pose));
  kwDelete_ExtrinsicDataWrapper(pose);
}

static void checkIntrinsics(kwWorker* worker, double fx, double fy, double cx, double cy) {
  kwIntrinsicDataWrapper* k = kwWorker_GetNodeIntrinsicDataSync(worker, "seq", "intrinsic");
  CHECK(k != NULL);
  if (!k) return;
  /* The size is that of the tracking image, not of the 1280x720 recording. The normalised values
     need no adjustment because halving both sides keeps the aspect ratio. */
  CHECK(kwIntrinsicDataWrapper_GetWidth(k) == 640 && kwIntrinsicDataWrapper_GetHeight(k) == 360);
  CHECK_NEAR(kwIntrinsicDataWrapper_GetFxNorm(k), fx, 1e-9);
  CHECK_NEAR(kwIntrinsicDataWrapper_GetFyNorm(k), fy, 1e-9);
  CHECK_NEAR(kwIntrinsicDataWrapper_GetCxNorm(k), cx, 1e-9);
  CHECK_NEAR(kwIntrinsicDataWrapper_GetCyNorm(k), cy, 1e-9);
  CHECK(kwIntrinsicDataWrapper_GetCalibrated(k));
  kwDelete_IntrinsicDataWrapper(k);
}

static void testRecordedSequence(kwWorker* worker) {
  /* Step size 2 over five frames, wrapping at the end: 0, 2, 4, then 6 - 5 = 1, 3, and 5 - 5 = 0. */
  static const int expected[] = {0, 2, 4, 1, 3, 0};
  char input[4096];
  bool result = false;
  Answer* a;
  int i;
  sequenceInput(input, sizeof input, ",\"extendibleTracking\":true");
  a = createTrackerWithInput(worker, input);
  CHECK(a->errorNull);
  runSync(worker, "{\"name\":\"runTracking\"}", NULL);
  /* Sent before the first step, so frame 0 is still shown first and the step size shows from the
     second one on. */
  a = runSync(worker,
              "{\"nodeName\":\"seq\",\"content\":{\"name\":\"setAttribute\",\"param\":{\"att\":"
              "\"imageSequence.stepSize\",\"val\":\"2\"}}}",
              &result);
  CHECK(result && a->errorNull);
  for (i = 0; i < 6; ++i) {
    CHECK(kwWorker_RunOnceSync(worker));
    if (i == 0) {
      checkImages(worker, 0);
      checkIntrinsics(worker, 0.8, 1.4, 0.51, 0.49);
    } else {
      CHECK(displayedFrame(worker) == expected[i]);
    }
    /* Checked at every step, since the pose has to jump and wrap together with the image: frame 4
       needs translation (4, 2, 3). */
    checkPose(worker, expected[i]);
  }
  kwClearLines();
}

/* A calibration given in the configuration replaces the recorded intrinsics. */
static void testCalibrationWins(kwWorker* worker) {
  char input[4096];
  Answer* a;
  sequenceInput(input, sizeof input,
                ",\"calibration\":{\"width\":1280,\"height\":720,\"fx\":1.1,\"fy\":1.9,\"cx\":0.5,\"cy\":0.5,"
                "\"s\":0,\"k1\":0,\"k2\":0,\"k3\":0,\"k4\":0,\"k5\":0,\"calibrated\":true}");
  a = createTrackerWithInput(worker, input);
  CHECK(a->errorNull);
  runSync(worker, "{\"name\":\"runTracking\"}", NULL);
  CHECK(kwWorker_RunOnceSync(worker));
  checkIntrinsics(worker, 1.1, 1.9, 0.5, 0.5);
  /* The second step loads another frame with recorded intrinsics of its own; the configured
     calibration must still hold then. */
  CHECK(kwWorker_RunOnceSync(worker));
  checkIntrinsics(worker, 1.1, 1.9, 0.5, 0.5);
  kwClearLines();
}

static void testNoFiles(kwWorker* worker) {
  char input[8192], uri[4096];
  Answer* a;
  /* The folder is the one that plays above; only the pattern matches nothing. The error is
     expected from creating the tracker, before any step runs. */
  snprintf(uri, sizeof uri, "file:%s/*.jpg", dataFolder("sequence"));
  snprintf(input, sizeof input, "{\"type\":\"imageSequence\",\"name\":\"seq\",\"data\":{\"uri\":\"%s\"}}", uri);
  a = createTrackerWithInput(worker, input);
  CHECK(strstr(a->error, "\"errorCode\":98") != NULL);
  /* Checked in two pieces because the folder path between them depends on where the data lies. */
  CHECK(strstr(a->error, "No files for image sequence '") != NULL && strstr(a->error, "/*.jpg'") != NULL);
  kwClearLines();
}

int main(void) {
  kwWorker* worker = kwNew_SyncWorker();
  kwStartCapture();
  testRecordedSequence(worker);
  testCalibrationWins(worker);
  testNoFiles(worker);
  kwDelete_Worker(worker);
  return kwTestResult();
}
