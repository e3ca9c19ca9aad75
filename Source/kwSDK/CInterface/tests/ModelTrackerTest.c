/* The model tracker end to end through the C interface: a tracker
 * configuration with the textured box (millimetres) and an image sequence of
 * the first frames of an orbit around it, created by URI on a synchronous
 * worker, run frame by frame with the tracking-state and pose listeners. The box is tracked
 * from the configured initial pose in every frame, within a few millimetres
 * and degrees of the ground truth.
 *
 * The scenario folder (written by ModelTrackerBoxSequence before this test)
 * comes in KW_BOX_SCENARIO_DIR. */
#include <math.h>

#include "kwCAnswers.h"
#include "kwCSoftwareDriver.h"

enum { kMaxFrames = 16 };

typedef struct Truth {
  double q[4]; /* x, y, z, w */
  double t[3]; /* mm */
} Truth;

typedef struct Frame {
  char state[2048];
  int states;
  int tracked;
  int hasPose;
  float q[4];
  float t[3];
} Frame;

static const char* skipSpace(const char* p) {
  while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r') ++p;
  return p;
}

/* Whether the member "state" of the tracking-state document is "tracked". */
static int isTracked(const char* json) {
  const char* p = json;
  while (p && (p = strstr(p, "\"state\"")) != NULL) {
    const char* value = skipSpace(p + 7);
    p += 7;
    if (*value != ':') continue;
    return strncmp(skipSpace(value + 1), "\"tracked\"", 9) == 0;
  }
  return 0;
}

static void recordState(const char* json, void* clientData) {
  Frame* frame = (Frame*)clientData;
  ++frame->states;
  frame->tracked = isTracked(json);
  snprintf(frame->state, sizeof frame->state, "%s", json ? json : "(null)");
}

static void recordPose(kwExtrinsicDataWrapper* pose, void* clientData) {
  Frame* frame = (Frame*)clientData;
  frame->hasPose = pose && kwExtrinsicDataWrapper_GetValid(pose) && kwExtrinsicDataWrapper_GetT(pose, frame->t, 3) &&
                   kwExtrinsicDataWrapper_GetR(pose, frame->q, 4);
}

static int readTruth(const char* folder, Truth* truth, int capacity) {
  char path[4096], line[512];
  int count = 0;
  FILE* file;
  snprintf(path, sizeof path, "%s/sequence/groundTruth.txt", folder);
  file = fopen(path, "r");
  if (!file) return -1;
  while (count < capacity && fgets(line, sizeof line, file)) {
    unsigned index;
    Truth* p = &truth[count];
    if (line[0] == '#' || line[0] == '\n') continue;
    if (sscanf(line, "%u %lf %lf %lf %lf %lf %lf %lf", &index, &p->q[0], &p->q[1], &p->q[2], &p->q[3], &p->t[0],
               &p->t[1], &p->t[2]) == 8)
      ++count;
  }
  fclose(file);
  return count;
}

/* The angle between two unit quaternions, in degrees. */
static double rotationError(const float* q, const double* truth) {
  double dot = fabs(q[0] * truth[0] + q[1] * truth[1] + q[2] * truth[2] + q[3] * truth[3]);
  return 2.0 * acos(dot > 1.0 ? 1.0 : dot) * 180.0 / 3.14159265358979323846;
}

static void testOrbitIsTracked(const char* folder) {
  Truth truth[kMaxFrames];
  char uri[4096], command[8192];
  Frame frame;
  kwWorker* worker;
  Answer* a;
  int count = readTruth(folder, truth, kMaxFrames), i, tracked = 0;
  CHECK(count >= 2);
  if (count < 2) return;

  worker = kwNew_SyncWorker();
  CHECK(kwWorker_AddTrackingStateListener(worker, recordState, &frame));
  CHECK(kwWorker_AddExtrinsicDataListener(worker, recordPose, &frame));
  snprintf(uri, sizeof uri, "file:%s/boxTracker.json", folder);
  snprintf(command, sizeof command, "{\"name\":\"createTracker\",\"param\":{\"uri\":\"%s\"}}", uri);
  a = runSync(worker, command, NULL);
  CHECK(a->errorNull);
  if (!a->errorNull) fprintf(stderr, "createTracker: %s\n", a->error);
  a = runSync(worker, "{\"name\":\"runTracking\"}", NULL);
  CHECK(a->errorNull);

  for (i = 0; i < count; ++i) {
    double dx, dy, dz;
    memset(&frame, 0, sizeof frame);
    CHECK(kwWorker_RunOnceSync(worker));
    kwWorker_PollEvents(worker);
    kwWorker_ProcessCallbacks(worker);
    CHECK(frame.states == 1);
    /* The start is reported critical, with its pose, until the next frame
     * holds it. */
    if (i == 0) {
      CHECK(!frame.tracked);
      CHECK(strstr(frame.state, "critical") != NULL);
      CHECK(frame.hasPose);
      continue;
    }
    if (!frame.tracked) {
      fprintf(stderr, "frame %d: not tracked: %s\n", i, frame.state);
      continue;
    }
    ++tracked;
    CHECK(frame.hasPose);
    if (!frame.hasPose) continue;
    dx = frame.t[0] - truth[i].t[0];
    dy = frame.t[1] - truth[i].t[1];
    dz = frame.t[2] - truth[i].t[2];
    CHECK(sqrt(dx * dx + dy * dy + dz * dz) < 5.0);
    CHECK(rotationError(frame.q, truth[i].q) < 5.0);
  }
  CHECK(tracked == count - 1);
  kwWorker_Stop(worker);
  kwDelete_Worker(worker);
  kwClearLines();
}

int main(void) {
  const char* folder = getenv("KW_BOX_SCENARIO_DIR");
  kwKeepSoftwareDriverLoaded();
  kwStartCapture();
  CHECK(folder != NULL);
  if (folder) testOrbitIsTracked(folder);
  return kwTestResult();
}
