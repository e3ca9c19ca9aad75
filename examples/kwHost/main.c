/*
 * kwHost: a small host of libkwSDK.so, written against the public C header
 * only. It loads a tracker configuration by URI on an asynchronous worker,
 * runs it for a number of frames and prints every command answer, the
 * tracking state and the camera pose of each frame.
 *
 *   kwHost [--config <URI>] [--frames <n>] [--truth <pose file>] [--unit <unit>]
 *          [--max-translation <mm>] [--max-rotation <deg>] [--min-tracked-share <0..1>]
 *   kwHost [configuration URI] [frames]
 *   kwHost --help | --version
 *
 * Without arguments it runs its default configuration for 10 frames: built in
 * the SDK's tree, the rendered box demo; built on its own against an installed
 * SDK, the bundled event test configuration.
 *
 * With --truth it compares the tracked poses with a ground-truth pose file
 * (one line per frame: index, quaternion x y z w, translation, camera-from-
 * model). The translations of the file and of the tracked poses are in the
 * configuration's unit, its "metric", which --unit names (mm, cm, dm, m, in,
 * ft; default mm); errors are printed and judged in millimetres. It then runs
 * a synchronous worker, one frame step per line of the file (or --frames
 * steps), prints each frame's state, pose and error and a summary line, and
 * exits with 0 exactly when the run meets its criteria: those of the bundled
 * box sequence (kwHostCriteria.h), or, when any of --max-translation,
 * --max-rotation and --min-tracked-share is given, those limits for any
 * sequence (defaults 5 mm, 5 degrees, 0.9).
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "kwHostCriteria.h"
#include "kwHostPoses.h"
#include "kwHostSdkPose.h"
#include "kwSDK.h"

#ifndef KW_HOST_DEFAULT_CONFIG
#define KW_HOST_DEFAULT_CONFIG "data/eventTestTracker.json"
#endif

typedef struct HostState {
  int answers;
  int failures;
  int frames;
} HostState;

/* What the listeners saw of the frame step being run (truth mode). */
typedef struct FrameState {
  int poses;
  int hasPose;
  kwHostPose pose;
  int states;
  kwHostState state;
} FrameState;

enum { kMaxTruthFrames = 100000 };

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

/* The tracking state on one line: the SDK writes it indented over many
 * lines; line breaks and the indentation after them are left out. */
static void printTrackingState(const char* json, void* clientData) {
  const char* c;
  (void)clientData;
  fputs("tracking state: ", stdout);
  for (c = json; *c; ++c) {
    if (*c == '\n' || *c == '\r') {
      while (c[1] == ' ' || c[1] == '\t') ++c;
      continue;
    }
    putchar(*c);
  }
  putchar('\n');
}

static void printPose(kwExtrinsicDataWrapper* pose, void* clientData) {
  HostState* state = (HostState*)clientData;
  float t[3] = {0, 0, 0};
  float r[4] = {0, 0, 0, 1};
  /* Frames count from 0, as with --truth. */
  const int frame = state->frames++;
  if (!pose) {
    printf("frame %d: no pose\n", frame);
    return;
  }
  kwExtrinsicDataWrapper_GetT(pose, t, 3);
  kwExtrinsicDataWrapper_GetR(pose, r, 4);
  printf("frame %d: pose t = (%g, %g, %g) r = (%g, %g, %g, %g) valid = %s\n", frame, t[0], t[1], t[2], r[0],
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

static void recordTrackingState(const char* json, void* clientData) {
  FrameState* frame = (FrameState*)clientData;
  ++frame->states;
  frame->state = kwHostStateFromJson(json);
}

static void recordPose(kwExtrinsicDataWrapper* pose, void* clientData) {
  FrameState* frame = (FrameState*)clientData;
  ++frame->poses;
  frame->hasPose = kwHostPoseFromSdk(pose, &frame->pose);
}

/* Millimetres per unit of the configuration's "metric" names kwHost knows;
 * 0 for another name. */
static double millimetresPer(const char* unit) {
  static const struct {
    const char* name;
    double millimetres;
  } units[] = {{"mm", 1.0}, {"cm", 10.0}, {"dm", 100.0}, {"m", 1000.0}, {"in", 25.4}, {"ft", 304.8}};
  size_t i;
  for (i = 0; i < sizeof units / sizeof units[0]; ++i)
    if (strcmp(unit, units[i].name) == 0) return units[i].millimetres;
  return 0.0;
}

/* Runs the configuration on a synchronous worker, one frame step per truth
 * pose, and checks the run against the criteria; translations are in units
 * of `unitMm` millimetres. */
static int runWithTruth(const char* uri, const char* truthFile, int frameLimit, double unitMm,
                        const kwHostCriteria* criteriaIn) {
  static kwHostPose truth[kMaxTruthFrames];
  static kwHostFrame frames[kMaxTruthFrames];
  const kwHostCriteria criteria = *criteriaIn;
  char error[512], summaryText[256];
  HostState state = {0, 0, 0};
  FrameState current;
  kwHostSummary summary;
  kwWorker* worker;
  char* command;
  int count, i;

  count = kwHostReadPoseFile(truthFile, truth, kMaxTruthFrames, error, sizeof error);
  if (count < 0) {
    fprintf(stderr, "kwHost: %s\n", error);
    return 1;
  }
  if (frameLimit > 0 && frameLimit < count) count = frameLimit;

  worker = kwNew_SyncWorker();
  if (!worker) return 1;
  memset(&current, 0, sizeof current);
  kwWorker_AddTrackingStateListener(worker, recordTrackingState, &current);
  kwWorker_AddExtrinsicDataListener(worker, recordPose, &current);
  /* The commands run now, so that the first frame step is frame 0. */
  command = createTrackerCommand(uri);
  kwWorker_ProcessJsonCommandSync(worker, command, printAnswer, &state);
  free(command);
  if (!state.failures) kwWorker_ProcessJsonCommandSync(worker, "{\"name\":\"runTracking\"}", printAnswer, &state);

  for (i = 0; i < count && !state.failures; ++i) {
    kwHostFrame* f = &frames[i];
    memset(&current, 0, sizeof current);
    kwWorker_RunOnceSync(worker);
    kwWorker_PollEvents(worker);
    kwWorker_ProcessCallbacks(worker);
    f->state = current.states ? current.state : kwHostState_Lost;
    f->translationError = f->rotationError = NAN;
    if (current.hasPose) {
      kwHostPoseError(&current.pose, &truth[i], &f->translationError, &f->rotationError);
      f->translationError *= unitMm;
    }
    if (current.hasPose)
      printf("frame %d: %s t = (%g, %g, %g) r = (%.5f, %.5f, %.5f, %.5f) error %.2f mm, %.2f deg\n", i,
             kwHostStateName(f->state), current.pose.t[0], current.pose.t[1], current.pose.t[2], current.pose.q[0],
             current.pose.q[1], current.pose.q[2], current.pose.q[3], f->translationError, f->rotationError);
    else
      printf("frame %d: %s, no pose\n", i, kwHostStateName(f->state));
  }
  kwWorker_Stop(worker);
  kwDelete_Worker(worker);
  kwClearLogListeners();

  kwHostEvaluate(&criteria, frames, i, &summary);
  kwHostFormatSummary(&summary, summaryText, sizeof summaryText);
  printf("%s\n", summaryText);
  if (state.failures) printf("failed: %d command error(s)\n", state.failures);
  if (!summary.passed) printf("failed: %s\n", summary.failure);
  return state.failures == 0 && summary.passed ? 0 : 1;
}

static const char kUsage[] =
    "usage: kwHost [--config <URI>] [--frames <n>] [--truth <pose file>] [--unit <unit>]\n"
    "              [--max-translation <mm>] [--max-rotation <deg>] [--min-tracked-share <0..1>]\n"
    "       kwHost [configuration URI] [frames]\n"
    "       kwHost --help | --version\n";

static int usage(void) {
  fputs(kUsage, stderr);
  return 2;
}

static void printHelp(void) {
  fputs(kUsage, stdout);
  fputs("\n"
        "Loads a tracker configuration on a worker of the SDK, runs it for a number of\n"
        "frames and prints every command answer, the tracking state and the camera\n"
        "pose of each frame on standard output; the SDK's log lines go to standard\n"
        "error.\n"
        "\n"
        "Options:\n"
        "  --config <URI>            the tracker configuration (default: " KW_HOST_DEFAULT_CONFIG ")\n"
        "  --frames <n>              frames to run (default 10; with --truth, one per\n"
        "                            line of the pose file)\n"
        "  --truth <pose file>       compare each frame's pose with a ground-truth pose\n"
        "                            file (one line per frame: index, quaternion x y z w,\n"
        "                            translation; camera from model), print the errors and\n"
        "                            a summary, and exit with 0 when the run meets its\n"
        "                            criteria\n"
        "  --unit <unit>             the configuration's metric: mm, cm, dm, m, in or ft\n"
        "                            (default mm; with --truth)\n"
        "  --max-translation <mm>    criteria for any sequence (with --truth; defaults\n"
        "  --max-rotation <deg>      5 mm, 5 degrees and 0.9; without any of them the\n"
        "  --min-tracked-share <x>   bundled box sequence's criteria hold)\n"
        "  --help                    print this help and exit\n"
        "  --version                 print the SDK's version and exit\n"
        "\n"
        "Exit status: 0 when every command succeeded and the frames ran (with --truth:\n"
        "the criteria were met), 1 otherwise, 2 on a usage error.\n",
        stdout);
}

int main(int argc, char** argv) {
  const char* uri = KW_HOST_DEFAULT_CONFIG;
  const char* truthFile = NULL;
  int frames = -1;
  int positional = 0;
  double unitMm = 1.0;
  double maxTranslation = 5.0, maxRotation = 5.0, minTrackedShare = 0.9;
  int ownCriteria = 0;
  char version[32];
  HostState state = {0, 0, 0};
  kwWorker* worker;
  char* command;
  double deadline;

  int a;

  for (a = 1; a < argc; ++a) {
    const char* arg = argv[a];
    if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
      printHelp();
      return 0;
    }
    if (strcmp(arg, "--version") == 0) {
      if (!kwGetVersionString(version, sizeof version)) return 1;
      printf("kwHost %s\n", version);
      return 0;
    }
    if (strcmp(arg, "--config") == 0 || strcmp(arg, "--truth") == 0 || strcmp(arg, "--frames") == 0) {
      if (a + 1 >= argc) return usage();
      if (arg[2] == 'c') uri = argv[++a];
      else if (arg[2] == 't') truthFile = argv[++a];
      else frames = atoi(argv[++a]);
    } else if (strcmp(arg, "--unit") == 0) {
      if (a + 1 >= argc) return usage();
      unitMm = millimetresPer(argv[++a]);
      if (unitMm <= 0.0) {
        fprintf(stderr, "kwHost: unknown unit \"%s\" (mm, cm, dm, m, in, ft)\n", argv[a]);
        return 2;
      }
    } else if (strcmp(arg, "--max-translation") == 0 || strcmp(arg, "--max-rotation") == 0 ||
               strcmp(arg, "--min-tracked-share") == 0) {
      char* end = NULL;
      double value;
      if (a + 1 >= argc) return usage();
      value = strtod(argv[++a], &end);
      if (end == argv[a] || *end || !(value >= 0.0) || !isfinite(value) ||
          (arg[2] == 'm' && arg[3] == 'i' && value > 1.0)) {
        fprintf(stderr, "kwHost: %s needs a number%s, not \"%s\"\n", arg,
                arg[3] == 'i' ? " from 0 to 1" : " of at least 0", argv[a]);
        return 2;
      }
      if (strcmp(arg, "--max-translation") == 0) maxTranslation = value;
      else if (strcmp(arg, "--max-rotation") == 0) maxRotation = value;
      else minTrackedShare = value;
      ownCriteria = 1;
    } else if (arg[0] == '-' && arg[1] == '-') {
      return usage();
    } else if (positional == 0) {
      uri = arg;
      ++positional;
    } else if (positional == 1) {
      frames = atoi(arg);
      ++positional;
    } else {
      return usage();
    }
  }
  if (frames == 0 || frames < -1) return usage();

  kwAddLogListener(printLog, NULL);
  if (kwGetVersionString(version, sizeof version)) printf("kwSDK %s\n", version);
  if (truthFile) {
    const kwHostCriteria criteria = ownCriteria ? kwHostSequenceCriteria(maxTranslation, maxRotation, minTrackedShare)
                                                : kwHostBoxSequenceCriteria();
    return runWithTruth(uri, truthFile, frames, unitMm, &criteria);
  }
  if (ownCriteria || unitMm != 1.0) return usage();
  if (frames < 0) frames = 10;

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
