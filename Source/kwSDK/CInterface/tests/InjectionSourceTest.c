/* Host-injected images through the C interface: an "inject" source with a
 * 640x480 calibration fed 1280x720 RGBA frames, its adapted intrinsics, the
 * external SLAM pose, its JSON command, and a rig whose cameras grow through
 * a node-addressed attribute. */
#include "kwCAnswers.h"

/* Feeds caller-made images and poses into source nodes on a synchronous worker and reads the
   derived outputs back. The order matters: create the tracker, send runTracking, set the inputs,
   run one step, then read. CALIBRATION is escaped for a JSON string inside JSON, because the
   tracker configuration and the "cameras" value both travel as string parameters and are parsed a
   second time. Both tests share the worker and the frame buffer, which testInjection fills and
   testRig reuses. */
#define CALIBRATION                                                                                       \
  "{\\\"width\\\":640,\\\"height\\\":480,\\\"fx\\\":1.14,\\\"fy\\\":1.52,\\\"cx\\\":0.5,\\\"cy\\\":0.52," \
  "\\\"s\\\":0,\\\"k1\\\":0,\\\"k2\\\":0,\\\"k3\\\":0,\\\"k4\\\":0,\\\"k5\\\":0,\\\"calibrated\\\":true}"

/* Sized for the 1280x720 RGBA image; testRig takes only the first 640 * 480 * 4 = 1228800 bytes of
   it. */
static unsigned char frame[1280 * 720 * 4];

static void testInjection(kwWorker* worker) {
  /* After the C compiler has removed one level of escapes, the quotes of the inner configuration
     are still written as \", which keeps it a single "str" value. */
  Answer* a = runSync(worker,
                      "{\"name\":\"createTrackerFromString\",\"param\":{\"str\":\"{\\\"type\\\":\\\"KorvelleTracker"
                      "Config\\\",\\\"version\\\":1,\\\"tracker\\\":{\\\"type\\\":\\\"eventTestTracker\\\","
                      "\\\"version\\\":1},\\\"inputs\\\":[{\\\"type\\\":\\\"inject\\\",\\\"name\\\":"
                      "\\\"cam\\\",\\\"data\\\":{\\\"calibration\\\":" CALIBRATION "}}]}\"}}",
                      NULL);
  CHECK(a->errorNull);
  runSync(worker, "{\"name\":\"runTracking\"}", NULL);
  /* Format 3 is RGBA, which matches the 4 bytes per pixel of frame. */
  kwImageWrapper* image = kwNew_ImageWrapper(3);
  size_t i;
  for (i = 0; i < sizeof frame; ++i) frame[i] = (unsigned char)(i * 7);
  CHECK(kwImageWrapper_CopyFromBuffer(image, frame, 1280, 720));
  /* The image is set before the step because the step is what turns "imageIn" into the outputs
     read below. */
  CHECK(kwWorker_SetNodeImageSync(worker, image, "cam", "imageIn"));
  CHECK(kwWorker_RunOnceSync(worker));

  kwImageWrapper* tracking = kwWorker_GetNodeImageSync(worker, "cam", "image");
  kwImageWrapper* display = kwWorker_GetNodeImageSync(worker, "cam", "imageDisplay");
  /* The tracking image is halved to 640x360, while the display image keeps the injected size. */
  CHECK(tracking && kwImageWrapper_GetWidth(tracking) == 640 && kwImageWrapper_GetHeight(tracking) == 360);
  CHECK(display && kwImageWrapper_GetWidth(display) == 1280 && kwImageWrapper_GetHeight(display) == 720);
  if (display) {
    static unsigned char copy[1280 * 720 * 4];
    CHECK(kwImageWrapper_CopyToBuffer(display, copy, sizeof copy));
    /* The display output must be the injected bytes unchanged, not a rescaled or converted
       picture. */
    CHECK(memcmp(copy, frame, sizeof copy) == 0);
  }

  /* The 640x480 calibration cut to 16:9 in height, then scaled to 640x360:
   * r = (640/480) / (1280/720) = 0.75, fy = 1.52 / r, cy = (0.52 - 0.5) / r + 0.5. */
  {
    kwIntrinsicDataWrapper* k = kwWorker_GetNodeIntrinsicDataSync(worker, "cam", "intrinsic");
    CHECK(k != NULL);
    if (k) {
      CHECK(kwIntrinsicDataWrapper_GetWidth(k) == 640 && kwIntrinsicDataWrapper_GetHeight(k) == 360);
      /* The cut removes rows only, so fx and cx stay as configured. Dividing by 0.75 makes fy
         about 2.0267 and moves cy from 0.52 to about 0.5267. */
      CHECK_NEAR(kwIntrinsicDataWrapper_GetFxNorm(k), 1.14, 1e-12);
      CHECK_NEAR(kwIntrinsicDataWrapper_GetFyNorm(k), 1.52 / 0.75, 1e-12);
      CHECK_NEAR(kwIntrinsicDataWrapper_GetCxNorm(k), 0.5, 1e-12);
      CHECK_NEAR(kwIntrinsicDataWrapper_GetCyNorm(k), 0.02 / 0.75 + 0.5, 1e-12);
      CHECK(kwIntrinsicDataWrapper_GetCalibrated(k));
      kwDelete_IntrinsicDataWrapper(k);
    }
  }

  /* The external SLAM input comes back on "extrinsicSlam". */
  {
    const float t[3] = {1.0f, 2.0f, 3.0f};
    float back[3] = {0, 0, 0};
    kwExtrinsicDataWrapper* pose = kwNew_ExtrinsicDataWrapper();
    kwExtrinsicDataWrapper* slam;
    CHECK(kwExtrinsicDataWrapper_SetT(pose, t, 3));
    CHECK(kwExtrinsicDataWrapper_SetValid(pose, true));
    /* The pose goes in on "extrinsic" but is read from another key, and only after a further step
       has passed it on. */
    CHECK(kwWorker_SetNodeExtrinsicDataSync(worker, pose, "cam", "extrinsic"));
    CHECK(kwWorker_RunOnceSync(worker));
    slam = kwWorker_GetNodeExtrinsicDataSync(worker, "cam", "extrinsicSlam");
    CHECK(slam != NULL);
    /* The returned pose is a handle of its own, deleted here separately from the one the test
       created. */
    if (slam) {
      CHECK(kwExtrinsicDataWrapper_GetT(slam, back, 3));
      CHECK(back[0] == 1.0f && back[1] == 2.0f && back[2] == 3.0f);
      CHECK(kwExtrinsicDataWrapper_GetValid(slam));
      kwDelete_ExtrinsicDataWrapper(slam);
    }
    kwDelete_ExtrinsicDataWrapper(pose);
  }

  /* "setTimestamp" is the node's command; without "timestamp" it is refused. */
  {
    bool result = false;
    a = runSync(worker, "{\"nodeName\":\"cam\",\"content\":{\"name\":\"setTimestamp\",\"param\":{\"timestamp\":12.5}}}",
                &result);
    CHECK(result && a->errorNull);
    /* The same command with an empty "param": the error must carry code 703 and name the absent
       key. */
    a = runSync(worker, "{\"nodeName\":\"cam\",\"content\":{\"name\":\"setTimestamp\",\"param\":{}}}", &result);
    CHECK(strstr(a->error, "\"errorCode\":703") != NULL && strstr(a->error, "timestamp") != NULL);
    /* A step after the refused command must still succeed, so the error doesn't stop the worker. */
    CHECK(kwWorker_RunOnceSync(worker));
  }
  kwDelete_ImageWrapper(tracking);
  kwDelete_ImageWrapper(display);
  kwDelete_ImageWrapper(image);
  kwClearLines();
}

static void testRig(kwWorker* worker) {
  bool result = false;
  Answer* a = runSync(worker,
                      "{\"name\":\"createTrackerFromString\",\"param\":{\"str\":\"{\\\"type\\\":\\\"KorvelleTracker"
                      "Config\\\",\\\"version\\\":1,\\\"tracker\\\":{\\\"type\\\":\\\"eventTestTracker\\\","
                      "\\\"version\\\":1},\\\"inputs\\\":[{\\\"type\\\":\\\"injectMultiView\\\",\\\"name\\\":"
                      "\\\"rig\\\",\\\"data\\\":{\\\"cameras\\\":[{\\\"calibration\\\":" CALIBRATION
                      "},{\\\"calibration\\\":" CALIBRATION "}]}}]}\"}}",
                      NULL);
  CHECK(a->errorNull);
  runSync(worker, "{\"name\":\"runTracking\"}", NULL);
  {
    kwImageWrapper* image = kwNew_ImageWrapper(3);
    /* The image has the calibration's own 640x480 size, so nothing needs cutting or scaling, and
       the output is expected at the same size. */
    CHECK(kwImageWrapper_CopyFromBuffer(image, frame, 640, 480));
    CHECK(kwWorker_SetNodeImageSync(worker, image, "rig", "injectImage_1"));
    /* Two cameras give the inputs 0 and 1, so index 2 must be refused at this point. The call
       after it clears whatever was logged. */
    CHECK(!kwWorker_SetNodeImageSync(worker, image, "rig", "injectImage_2"));
    kwClearLines();
    /* The value is the complete list of three cameras, not just the added one, and is itself JSON
       inside a string. */
    a = runSync(worker,
                "{\"nodeName\":\"rig\",\"content\":{\"name\":\"setAttribute\",\"param\":{\"att\":\"cameras\","
                "\"val\":\"[{\\\"calibration\\\":" CALIBRATION "},{\\\"calibration\\\":" CALIBRATION
                "},{\\\"calibration\\\":" CALIBRATION "}]\"}}}",
                &result);
    CHECK(result && a->errorNull);
    /* The very call that failed above now has to succeed, with no new tracker created in between. */
    CHECK(kwWorker_SetNodeImageSync(worker, image, "rig", "injectImage_2"));
    CHECK(kwWorker_RunOnceSync(worker));
    {
      /* Outputs are numbered like the inputs, from 0, so the third camera is read from "image_2". */
      kwImageWrapper* third = kwWorker_GetNodeImageSync(worker, "rig", "image_2");
      CHECK(third && kwImageWrapper_GetWidth(third) == 640 && kwImageWrapper_GetHeight(third) == 480);
      kwDelete_ImageWrapper(third);
    }
    kwDelete_ImageWrapper(image);
  }
  kwClearLines();
}

int main(void) {
  kwWorker* worker = kwNew_SyncWorker();
  kwStartCapture();
  testInjection(worker);
  testRig(worker);
  kwDelete_Worker(worker);
  return kwTestResult();
}
