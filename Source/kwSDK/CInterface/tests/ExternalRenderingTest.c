/* Registration of the host's external-rendering callbacks: handles, their
 * uniqueness, null callbacks and unregistering. */
#include <inttypes.h>

#include "kwCTest.h"

/* Registers two stub callbacks and checks the handles and log lines that come back. The stubs
   provide non-null function pointers, and nothing here depends on their being invoked. A line
   check follows each call or group of calls, so lines left over from an earlier step would make a
   later check fail. */
static int32_t hostBox(float* box, void* userData) {
  (void)box;
  (void)userData;
  return 0;
}

static int32_t hostDepth(float laplaceThreshold, float normalThreshold, float colorEdgeThreshold, float* depth,
                         const float* projection, const float* view, uint32_t width, uint32_t height,
                         void* userData) {
  (void)laplaceThreshold, (void)normalThreshold, (void)colorEdgeThreshold, (void)depth;
  (void)projection, (void)view, (void)width, (void)height, (void)userData;
  return 0;
}

static void testNullCallbacks(void) {
  int userData = 0;
  /* Zero is the failure handle. User data is non-null in this call and null in the next, so the
     result does not depend on it. */
  CHECK(kwExternalRendering_RegisterBoundingBoxProvider(NULL, &userData) == 0);
  CHECK_ONE_LINE("ERROR: kwExternalRendering_RegisterBoundingBoxProvider: callback cannot be nullptr\n");
  CHECK(kwExternalRendering_RegisterImageProvider(NULL, NULL) == 0);
  CHECK_ONE_LINE("ERROR: kwExternalRendering_RegisterImageProvider: callback cannot be nullptr\n");
}

static void testEveryRegistrationGetsItsOwnHandle(void) {
  int userData = 0;
  uint64_t handles[4];
  char line[160];
  size_t i, j;
  /* The first two calls pass an identical callback and user data pointer, yet must yield different
     handles. The fourth shows that null user data is accepted. */
  handles[0] = kwExternalRendering_RegisterBoundingBoxProvider(hostBox, &userData);
  handles[1] = kwExternalRendering_RegisterBoundingBoxProvider(hostBox, &userData);
  handles[2] = kwExternalRendering_RegisterImageProvider(hostDepth, &userData);
  handles[3] = kwExternalRendering_RegisterImageProvider(hostDepth, NULL);
  CHECK_NO_LINE();
  for (i = 0; i < 4; ++i) {
    CHECK(handles[i] != 0);
    /* Comparing with earlier entries covers each pair once: 0 + 1 + 2 + 3 = 6 comparisons for four
       handles. */
    for (j = 0; j < i; ++j) CHECK(handles[i] != handles[j]);
  }

  /* Each handle goes on its own; a second unregister and the never-registered 0 fail. */
  CHECK(kwExternalRendering_Unregister(handles[0]));
  CHECK_NO_LINE();
  CHECK(!kwExternalRendering_Unregister(handles[0]));
  snprintf(line, sizeof line,
           "ERROR: kwExternalRendering_Unregister: no callback is registered under handle %" PRIu64 "\n", handles[0]);
  CHECK_ONE_LINE(line);
  CHECK(!kwExternalRendering_Unregister(0));
  CHECK_ONE_LINE("ERROR: kwExternalRendering_Unregister: no callback is registered under handle 0\n");
  /* Starts at 1 because handles[0] is already unregistered. */
  for (i = 1; i < 4; ++i) CHECK(kwExternalRendering_Unregister(handles[i]));
  CHECK_NO_LINE();

  /* Handles are not reused after unregistering. */
  {
    const uint64_t again = kwExternalRendering_RegisterBoundingBoxProvider(hostBox, &userData);
    for (i = 0; i < 4; ++i) CHECK(again != handles[i]);
    CHECK(kwExternalRendering_Unregister(again));
  }
}

int main(void) {
  kwStartCapture();
  testNullCallbacks();
  testEveryRegistrationGetsItsOwnHandle();
  return kwTestResult();
}
