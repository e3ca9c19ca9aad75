/* An image sequence with an odd frame through the C interface: the bundled
 * data/oddSequence holds three PNG frames, 64x48, 4000x3 and 64x48, whose
 * pixels have the red values 10, 20 and 30. With the default tracking size
 * (640) the 4000x3 frame's tracking image keeps one row (640x1) instead of
 * none, and the sequence plays on through it, frame after frame. */
#include "kwCAnswers.h"

typedef struct Shown {
  unsigned width, height, red;
} Shown;

static Shown shown(kwWorker* worker, const char* port) {
  static unsigned char pixels[4000 * 3 * 4];
  Shown s = {0, 0, 0};
  kwImageWrapper* image = kwWorker_GetNodeImageSync(worker, "seq", port);
  if (!image) return s;
  s.width = kwImageWrapper_GetWidth(image);
  s.height = kwImageWrapper_GetHeight(image);
  if ((size_t)s.width * s.height * 4 <= sizeof pixels && kwImageWrapper_CopyToBuffer(image, pixels, sizeof pixels))
    s.red = pixels[0];
  kwDelete_ImageWrapper(image);
  return s;
}

static void testOddFramePlaysThrough(kwWorker* worker) {
  static const unsigned red[] = {10, 20, 30, 10, 20, 30, 10};
  char input[4096];
  Answer* a;
  int i, errors = 0;
  snprintf(input, sizeof input, "{\"type\":\"imageSequence\",\"name\":\"seq\",\"data\":{\"uri\":\"file:%s/*.png\"}}",
           dataFolder("oddSequence"));
  a = createTrackerWithInput(worker, input);
  CHECK(a->errorNull);
  runSync(worker, "{\"name\":\"runTracking\"}", NULL);
  for (i = 0; i < 7; ++i) {
    Shown display, tracking;
    CHECK(kwWorker_RunOnceSync(worker));
    display = shown(worker, "imageDisplay");
    tracking = shown(worker, "image");
    CHECK(display.red == red[i]);
    if (red[i] == 20) {
      CHECK(display.width == 4000 && display.height == 3);
      CHECK(tracking.width == 640 && tracking.height == 1 && tracking.red == 20);
    } else {
      CHECK(display.width == 64 && display.height == 48);
      CHECK(tracking.width == 64 && tracking.height == 48);
    }
    if (display.red != red[i])
      fprintf(stderr, "step %d: shows %ux%u red %u, expected red %u\n", i, display.width, display.height,
              display.red, red[i]);
  }
  for (i = 0; i < kwLineCount; ++i)
    if (strncmp(kwLines[i], "ERROR", 5) == 0) {
      ++errors;
      fprintf(stderr, "logged: %s", kwLines[i]);
    }
  CHECK(errors == 0);
  kwClearLines();
}

int main(void) {
  kwWorker* worker = kwNew_SyncWorker();
  kwStartCapture();
  testOddFramePlaysThrough(worker);
  kwDelete_Worker(worker);
  return kwTestResult();
}
