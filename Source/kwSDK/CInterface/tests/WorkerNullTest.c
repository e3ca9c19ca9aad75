/* The failure frame of the worker functions: every function called with a
 * null worker logs exactly one WARNING line and returns its failure value. */
#include "kwCTest.h"

#define WORKER_FALSY "WARNING: Worker object is falsy\n"

#define EXPECT_NULL_CALL(call, failure, line) \
  do {                                        \
    CHECK((call) == (failure));               \
    CHECK_ONE_LINE(line);                     \
  } while (0)

static void dummyJson(const char* a, void* b) { (void)a; (void)b; }
static void dummyImage(kwImageWrapper* a, void* b) { (void)a; (void)b; }
static void dummyPose(kwExtrinsicDataWrapper* a, void* b) { (void)a; (void)b; }
static void dummyIntrinsics(kwIntrinsicDataWrapper* a, void* b) { (void)a; (void)b; }
static void dummyCalibrated(kwCalibratedImageWrapper* a, void* b) { (void)a; (void)b; }
static void dummyTransform(kwSimilarityTransformWrapper* a, void* b) { (void)a; (void)b; }

static void testWorkerFunctions(void) {
  float f[16];
  EXPECT_NULL_CALL(kwWorker_Start(NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_Stop(NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_IsRunning(NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_RunOnceSync(NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_PushJsonCommand(NULL, "{}", NULL, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_PushJsonAndBinaryCommand(NULL, "{}", f, 4, NULL, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_ProcessJsonCommandSync(NULL, "{}", NULL, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_ProcessJsonAndBinaryCommandSync(NULL, "{}", f, 4, NULL, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_ProcessCallbacks(NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_GetDeviceInfo(NULL), NULL, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_AddCameraCalibrationDB(NULL, "x"), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_ResetCameraCalibrationDB(NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_GetImageSync(NULL), NULL, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_GetNodeImageSync(NULL, "a", "b"), NULL, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_TryGetNodeImageSync(NULL, "a", "b"), NULL, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_GetNodeExtrinsicDataSync(NULL, "a", "b"), NULL, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_GetNodeSimilarityTransformSync(NULL, "a", "b"), NULL, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_GetNodeIntrinsicDataSync(NULL, "a", "b"), NULL, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_GetWorldFromAnchorTransform(NULL, "anchor"), NULL, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_GetWorldFromAnchorTransform(NULL, NULL), NULL, "WARNING: Anchor name is nullptr\n");
  EXPECT_NULL_CALL(kwWorker_SetNodeImageSync(NULL, NULL, "a", "b"), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_SetNodeExtrinsicDataSync(NULL, NULL, "a", "b"), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_SetNodeSimilarityTransformSync(NULL, NULL, "a", "b"), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_SetNodeIntrinsicDataSync(NULL, NULL, "a", "b"), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_AddImageListener(NULL, dummyImage, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_RemoveImageListener(NULL, dummyImage, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_AddExtrinsicDataListener(NULL, dummyPose, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_RemoveExtrinsicDataListener(NULL, dummyPose, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_AddIntrinsicDataListener(NULL, dummyIntrinsics, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_RemoveIntrinsicDataListener(NULL, dummyIntrinsics, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_AddCalibratedImageListener(NULL, dummyCalibrated, NULL, 4), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_RemoveCalibratedImageListener(NULL, dummyCalibrated, NULL, 4), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_AddTrackingStateListener(NULL, dummyJson, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_RemoveTrackingStateListener(NULL, dummyJson, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_AddPerformanceInfoListener(NULL, dummyJson, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_RemovePerformanceInfoListener(NULL, dummyJson, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_AddNodeDataImageListener(NULL, "a", "b", dummyImage, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_RemoveNodeDataImageListener(NULL, "a", "b", dummyImage, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_AddNodeDataExtrinsicDataListener(NULL, "a", "b", dummyPose, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_RemoveNodeDataExtrinsicDataListener(NULL, "a", "b", dummyPose, NULL), false,
                   WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_AddNodeDataSimilarityTransformListener(NULL, "a", "b", dummyTransform, NULL), false,
                   WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_RemoveNodeDataSimilarityTransformListener(NULL, "a", "b", dummyTransform, NULL), false,
                   WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_AddNodeDataIntrinsicDataListener(NULL, "a", "b", dummyIntrinsics, NULL), false,
                   WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_RemoveNodeDataIntrinsicDataListener(NULL, "a", "b", dummyIntrinsics, NULL), false,
                   WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_AddNodeTrackingStateListener(NULL, "a", dummyJson, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_RemoveNodeTrackingStateListener(NULL, "a", dummyJson, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_AddDebugImageListener(NULL, dummyImage, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_RemoveDebugImageListener(NULL, dummyImage, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_AddWorldFromCameraTransformListener(NULL, dummyPose, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_RemoveWorldFromCameraTransformListener(NULL, dummyPose, NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_AddWorldFromAnchorTransformListener(NULL, "x", dummyTransform, NULL), false,
                   WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_AddWorldFromAnchorTransformListener(NULL, NULL, dummyTransform, NULL), false,
                   "WARNING: Anchor name is nullptr\n");
  EXPECT_NULL_CALL(kwWorker_RemoveWorldFromAnchorTransformListener(NULL, "x", dummyTransform, NULL), false,
                   WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_RemoveWorldFromAnchorTransformListener(NULL, NULL, dummyTransform, NULL), false,
                   "WARNING: Anchor name is nullptr\n");
  EXPECT_NULL_CALL(kwWorker_ClearListeners(NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_PollEvents(NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_WaitEvents(NULL, 10), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_Lock(NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_Unlock(NULL), false, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_GetNodeTrackingStateJsonSync(NULL, "a"), NULL, WORKER_FALSY);
  EXPECT_NULL_CALL(kwWorker_LoadPlugin(NULL, "x"), false, WORKER_FALSY);
  kwDelete_Worker(NULL);
  CHECK_ONE_LINE(WORKER_FALSY);
  kwReleaseBinaryBuffer(NULL);
  CHECK_NO_LINE();
}

int main(void) {
  kwStartCapture();
  testWorkerFunctions();
  return kwTestResult();
}
