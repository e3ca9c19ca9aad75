/*
 * kwHost: a small host of libkwSDK.so, written against the public C header
 * only. It loads a tracker configuration by URI on an asynchronous worker,
 * runs it for a number of frames and prints every command answer, the
 * tracking state and the camera pose of each frame.
 *
 *   kwHost [configuration URI] [frames]
 *
 * Without arguments it runs the bundled event test configuration for 10 frames.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "kwSDK.h"

#ifndef KW_HOST_DEFAULT_CONFIG
#define KW_HOST_DEFAULT_CONFIG "data/eventTestTracker.json"
#endif

typedef struct HostState {
  int answers;
  int failures;
  int frames;
} HostState;

static void printLog(const char* text, void* clientData) {
  (void)clientData;
  fprintf(stderr, "[sdk] %s", text);
}

static void printAnswer(const char* error, const char* answer, void* clientData) {
  HostState* state = (HostState*)clientData;
  ++state->answers;
  if (error) {
    ++state->failures;
    printf("error:  %s", error);
  } else {
    printf("answer: %s", answer ? answer : "null\n");
  }
}

static void printTrackingState(const char* json, void* clientData) {
  (void)clientData;
  printf("tracking state: %s", json);
}

static void printPose(kwExtrinsicDataWrapper* pose, void* clientData) {
  HostState* state = (HostState*)clientData;
  float t[3] = {0, 0, 0};
  float r[4] = {0, 0, 0, 1};
  ++state->frames;
  if (!pose) {
    printf("frame %d: no pose\n", state->frames);
    return;
  }
  kwExtrinsicDataWrapper_GetT(pose, t, 3);
  kwExtrinsicDataWrapper_GetR(pose, r, 4);
  printf("frame %d: pose t = (%g, %g, %g) r = (%g, %g, %g, %g) valid = %s\n", state->frames, t[0], t[1], t[2], r[0],
         r[1], r[2], r[3], kwExtrinsicDataWrapper_GetValid(pose) ? "true" : "false");
}

static void printImage(kwImageWrapper* image, void* clientData) {
  (void)clientData;
  if (image)
    printf("image: %u x %u, format %u\n", kwImageWrapper_GetWidth(image), kwImageWrapper_GetHeight(image),
           kwImageWrapper_GetFormat(image));
}

/* Builds {"name":"createTracker","param":{"uri":<uri>}} with the URI escaped. */
static char* createTrackerCommand(const char* uri) {
  size_t length = strlen(uri);
  char* command = (char*)malloc(64 + 6 * length);
  char* out = command;
  size_t i;
  if (!command) return NULL;
  out += sprintf(out, "{\"name\":\"createTracker\",\"param\":{\"uri\":\"");
  for (i = 0; i < length; ++i) {
    unsigned char c = (unsigned char)uri[i];
    if (c == '"' || c == '\\')
      out += sprintf(out, "\\%c", c);
    else if (c < 0x20)
      out += sprintf(out, "\\u%04x", c);
    else
      *out++ = (char)c;
  }
  sprintf(out, "\"}}");
  return command;
}

static double secondsNow(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

static void sleepMilliseconds(long milliseconds) {
  struct timespec pause;
  pause.tv_sec = milliseconds / 1000;
  pause.tv_nsec = (milliseconds % 1000) * 1000000L;
  nanosleep(&pause, NULL);
}

int main(int argc, char** argv) {
  const char* uri = argc > 1 ? argv[1] : KW_HOST_DEFAULT_CONFIG;
  const int frames = argc > 2 ? atoi(argv[2]) : 10;
  char version[32];
  HostState state = {0, 0, 0};
  kwWorker* worker;
  char* command;
  double deadline;

  kwAddLogListener(printLog, NULL);
  if (kwGetVersionString(version, sizeof version)) printf("kwSDK %s\n", version);

  worker = kwNew_Worker();
  if (!worker) return 1;
  kwWorker_AddTrackingStateListener(worker, printTrackingState, &state);
  kwWorker_AddExtrinsicDataListener(worker, printPose, &state);
  kwWorker_AddImageListener(worker, printImage, &state);
  kwWorker_Start(worker);

  command = createTrackerCommand(uri);
  kwWorker_PushJsonCommand(worker, command, printAnswer, &state);
  free(command);
  kwWorker_PushJsonCommand(worker, "{\"name\":\"runTracking\"}", printAnswer, &state);

  /* Bounded by time, not by calls. WaitEvents does not block while tracking
     is off (before runTracking has taken effect, or while paused): when it
     comes back at once without a frame, the loop sleeps a little instead of
     spinning on a whole core. */
  deadline = secondsNow() + 10.0 + frames * 0.1;
  while (state.frames < frames && secondsNow() < deadline) {
    const int framesBefore = state.frames;
    double pumpStart;
    kwWorker_ProcessCallbacks(worker);
    if (state.failures) break;
    pumpStart = secondsNow();
    kwWorker_WaitEvents(worker, 200);
    if (state.frames == framesBefore && secondsNow() - pumpStart < 0.001) sleepMilliseconds(5);
  }
  kwWorker_ProcessCallbacks(worker);
  kwWorker_Stop(worker);
  kwDelete_Worker(worker);
  kwClearLogListeners();

  printf("%d frame(s), %d answer(s), %d error(s)\n", state.frames, state.answers, state.failures);
  return state.failures == 0 && state.frames >= frames ? 0 : 1;
}
