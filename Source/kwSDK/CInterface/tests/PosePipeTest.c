/* A camera pose from 2D-3D correspondences through the C interface: a test
 * plug-in's tracker node runs the point pose and LM refinement actions of a
 * pipeline template on correspondences the host sends, with the intrinsics
 * of an "inject" source, and the host reads the pose back. */
#include <math.h>

#include "kwCAnswers.h"

#define CALIBRATION                                                                                        \
  "{\\\"width\\\":640,\\\"height\\\":480,\\\"fx\\\":1.25,\\\"fy\\\":1.6666666666666667,\\\"cx\\\":0.5,"  \
  "\\\"cy\\\":0.5,\\\"s\\\":0,\\\"k1\\\":0,\\\"k2\\\":0,\\\"k3\\\":0,\\\"k4\\\":0,\\\"k5\\\":0,"            \
  "\\\"calibrated\\\":true}"

#define POSE_CONFIG                                                                                      \
  "{\"name\":\"createTrackerFromString\",\"param\":{\"str\":\"{\\\"type\\\":\\\"KorvelleTrackerConfig\\\"," \
  "\\\"version\\\":1,\\\"tracker\\\":{\\\"type\\\":\\\"poseTestTracker\\\",\\\"version\\\":1,"            \
  "\\\"name\\\":\\\"pose\\\"},\\\"inputs\\\":[{\\\"type\\\":\\\"inject\\\",\\\"name\\\":\\\"cam\\\","       \
  "\\\"data\\\":{\\\"calibration\\\":" CALIBRATION "}}]}\"}}"

static unsigned char frame[640 * 480 * 4];

/* The ground truth: a unit quaternion (x, y, z, w) and a translation. */
static const double q[4] = {0.1, -0.3, 0.2, 0.927361849549570};
static const double t[3] = {0.2, -0.1, 6.0};

static double randomUnit(unsigned* state) {
  *state = *state * 1103515245u + 12345u;
  return ((*state >> 8) & 0xFFFF) / 32767.5 - 1.0;
}

static void rotation(double r[9]) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  r[0] = 1 - 2 * (y * y + z * z), r[1] = 2 * (x * y - z * w), r[2] = 2 * (x * z + y * w);
  r[3] = 2 * (x * y + z * w), r[4] = 1 - 2 * (x * x + z * z), r[5] = 2 * (y * z - x * w);
  r[6] = 2 * (x * z - y * w), r[7] = 2 * (y * z + x * w), r[8] = 1 - 2 * (x * x + y * y);
}

/* The command with 40 correspondences of points projected by the ground
 * truth (fx = fy = 800, cx = 320, cy = 240); planar points lie in z = 0. */
static void correspondencesCommand(char* text, size_t size, int planar) {
  double r[9];
  unsigned state = 7;
  int i;
  size_t used = 0;
  rotation(r);
  used += (size_t)snprintf(text + used, size - used,
                           "{\"nodeName\":\"pose\",\"content\":{\"name\":\"setCorrespondences\",\"param\":"
                           "{\"correspondences\":[");
  for (i = 0; i < 40; ++i) {
    const double px = randomUnit(&state), py = randomUnit(&state), pz = planar ? 0.0 : randomUnit(&state);
    const double cx = r[0] * px + r[1] * py + r[2] * pz + t[0];
    const double cy = r[3] * px + r[4] * py + r[5] * pz + t[1];
    const double cz = r[6] * px + r[7] * py + r[8] * pz + t[2];
    used += (size_t)snprintf(text + used, size - used, "%s[%.17g,%.17g,%.17g,%.17g,%.17g]", i ? "," : "",
                             800.0 * cx / cz + 320.0, 800.0 * cy / cz + 240.0, px, py, pz);
  }
  snprintf(text + used, size - used, "]}}}");
}

/* The log lines so far, to stderr: they say why a pose is missing. */
static void dumpLines(void) {
  int i;
  for (i = 0; i < kwLineCount; ++i) fprintf(stderr, "log: %s", kwLines[i]);
}

static void checkPose(kwWorker* worker, int planar) {
  static char command[16384];
  bool result = false;
  Answer* a;
  kwExtrinsicDataWrapper* pose;
  correspondencesCommand(command, sizeof command, planar);
  a = runSync(worker, command, &result);
  CHECK(result && a->errorNull);
  CHECK(kwWorker_RunOnceSync(worker));
  pose = kwWorker_GetNodeExtrinsicDataSync(worker, "pose", "extrinsic");
  CHECK(pose != NULL);
  if (!pose) dumpLines();
  if (pose) {
    float translation[3], quaternion[4];
    double sign;
    int i;
    CHECK(kwExtrinsicDataWrapper_GetValid(pose));
    CHECK(kwExtrinsicDataWrapper_GetT(pose, translation, 3));
    CHECK(kwExtrinsicDataWrapper_GetR(pose, quaternion, 4));
    for (i = 0; i < 3; ++i) CHECK_NEAR(translation[i], t[i], 1e-5);
    sign = quaternion[3] < 0 ? -1.0 : 1.0;
    for (i = 0; i < 4; ++i) CHECK_NEAR(sign * quaternion[i], q[i], 1e-6);
    kwDelete_ExtrinsicDataWrapper(pose);
  }
}

int main(void) {
  kwWorker* worker = kwNew_SyncWorker();
  kwImageWrapper* image;
  Answer* a;
  kwStartCapture();
  CHECK(kwWorker_LoadPlugin(worker, "PoseTest"));
  a = runSync(worker, POSE_CONFIG, NULL);
  CHECK(a->errorNull);
  if (!a->errorNull) {
    fprintf(stderr, "%s\n", a->error);
    dumpLines();
  }
  runSync(worker, "{\"name\":\"runTracking\"}", NULL);
  /* One image, so that the source's intrinsics reach the tracker. */
  image = kwNew_ImageWrapper(3);
  CHECK(kwImageWrapper_CopyFromBuffer(image, frame, 640, 480));
  CHECK(kwWorker_SetNodeImageSync(worker, image, "cam", "imageIn"));
  CHECK(kwWorker_RunOnceSync(worker));
  checkPose(worker, 0);
  /* A planar target takes the planar branch of the point pose to the same pose. */
  checkPose(worker, 1);
  kwDelete_ImageWrapper(image);
  kwDelete_Worker(worker);
  kwClearLines();
  return kwTestResult();
}
