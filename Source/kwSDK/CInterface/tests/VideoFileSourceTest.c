/* Video files through the C interface: the bundled FFV1/Matroska clip of three
 * 1920x1080 frames played by a "video" source, directly and through a
 * host-registered scheme, and the URIs that must not open.
 *
 * Frame i of data/video/clip.mkv holds the pixel (16 (y / 120), 16 (x / 120),
 * 60 (i + 1)) at (x, y); FFV1 is lossless, so every decoder gives exactly it. */
#include "kwCAnswers.h"

enum { kWidth = 1920, kHeight = 1080 };

static unsigned char display[kWidth * kHeight * 4];
static unsigned char tracking[640 * 360 * 4];

static Answer* createVideoTracker(kwWorker* worker, const char* uri) {
  char input[4096];
  snprintf(input, sizeof input, "{\"type\":\"video\",\"name\":\"vid\",\"data\":{\"uri\":\"%s\"}}", uri);
  return createTrackerWithInput(worker, input);
}

/* The clip's frame number (1..3) on the display image, -1 when it is not one. */
static int displayedFrame(kwWorker* worker, int checkPixels) {
  kwImageWrapper* image = kwWorker_GetNodeImageSync(worker, "vid", "imageDisplay");
  int frame = -1;
  if (image && kwImageWrapper_GetWidth(image) == kWidth && kwImageWrapper_GetHeight(image) == kHeight &&
      kwImageWrapper_CopyToBuffer(image, display, sizeof display))
    frame = display[2] / 60;
  kwDelete_ImageWrapper(image);
  if (frame > 0 && checkPixels) {
    int x, y, wrong = 0;
    for (y = 0; y < kHeight; ++y)
      for (x = 0; x < kWidth; ++x) {
        const unsigned char* p = display + 4 * (y * kWidth + x);
        wrong += p[0] != 16 * (y / 120) || p[1] != 16 * (x / 120) || p[2] != 60 * frame || p[3] != 255;
      }
    if (wrong) frame = -1;
  }
  return frame;
}

/* Five steps show frames 1, 2, 3, 1, 2; the tracking image is every third
 * pixel of the display image. */
static void checkPlayback(kwWorker* worker) {
  static const int expected[] = {1, 2, 3, 1, 2};
  int i;
  runSync(worker, "{\"name\":\"runTracking\"}", NULL);
  for (i = 0; i < 5; ++i) {
    CHECK(kwWorker_RunOnceSync(worker));
    CHECK(displayedFrame(worker, i == 0) == expected[i]);
  }
  {
    kwImageWrapper* image = kwWorker_GetNodeImageSync(worker, "vid", "image");
    CHECK(image && kwImageWrapper_GetWidth(image) == 640 && kwImageWrapper_GetHeight(image) == 360);
    if (image && kwImageWrapper_CopyToBuffer(image, tracking, sizeof tracking)) {
      int x, y, wrong = 0;
      for (y = 0; y < 360; ++y)
        for (x = 0; x < 640; ++x)
          wrong += memcmp(tracking + 4 * (y * 640 + x), display + 4 * (3 * y * kWidth + 3 * x), 4) != 0;
      CHECK(wrong == 0);
    }
    kwDelete_ImageWrapper(image);
  }
  {
    kwIntrinsicDataWrapper* k = kwWorker_GetNodeIntrinsicDataSync(worker, "vid", "intrinsic");
    CHECK(k && kwIntrinsicDataWrapper_GetWidth(k) == 640 && kwIntrinsicDataWrapper_GetHeight(k) == 360);
    kwDelete_IntrinsicDataWrapper(k);
  }
}

static void testPlayback(kwWorker* worker) {
  char uri[4096];
  snprintf(uri, sizeof uri, "file:%s/clip.mkv", dataFolder("video"));
  CHECK(createVideoTracker(worker, uri)->errorNull);
  checkPlayback(worker);
  kwClearLines();

  snprintf(uri, sizeof uri, "file:%s/", dataFolder("video"));
  CHECK(kwSDKUtil_registerScheme("clips", uri));
  CHECK(createVideoTracker(worker, "clips:clip.mkv")->errorNull);
  checkPlayback(worker);
  kwClearLines();
}

static void testRefusals(kwWorker* worker) {
  struct Case {
    const char* file; /* in data/video, or NULL for `uri` itself */
    const char* uri;
    const char* code;
    const char* message;
  } cases[] = {
      {"playlist.m3u8", NULL, "\"errorCode\":98", "Cannot open "},
      {"missing.mkv", NULL, "\"errorCode\":98", "Cannot open "},
      {NULL, "nosuchscheme:clip.mkv", "\"errorCode\":116", ""},
  };
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    char uri[4096];
    Answer* a;
    if (cases[i].file)
      snprintf(uri, sizeof uri, "file:%s/%s", dataFolder("video"), cases[i].file);
    else
      snprintf(uri, sizeof uri, "%s", cases[i].uri);
    a = createVideoTracker(worker, uri);
    if (!strstr(a->error, cases[i].code) || !strstr(a->error, cases[i].message))
      fprintf(stderr, "case %s: %s\n", uri, a->error);
    CHECK(strstr(a->error, cases[i].code) != NULL);
    CHECK(strstr(a->error, cases[i].message) != NULL);
    if (cases[i].file) CHECK(strstr(a->error, cases[i].file) != NULL);
    kwClearLines();
  }
}

int main(void) {
  kwWorker* worker = kwNew_SyncWorker();
  kwStartCapture();
  testPlayback(worker);
  testRefusals(worker);
  kwDelete_Worker(worker);
  return kwTestResult();
}
