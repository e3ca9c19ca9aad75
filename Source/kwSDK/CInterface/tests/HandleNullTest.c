/* The failure frame of the data handles: every function called with a null
 * handle logs exactly one WARNING line and returns its failure value. */
#include "kwCTest.h"

/* Passes a null handle to the functions of five wrapper families and checks both the return value
   and the captured log. Calls with a result go through one macro, which makes the call first and
   then compares the line it logged. The delete calls and the deprecated radial distortion pair are
   checked by hand, and the pair must also clear its lines itself so that the next check starts
   from an empty log. */
#define WRAPPER_FALSY "WARNING: Wrapper object is falsy\n"

/* The do/while (0) wrapper turns both checks into one statement, so a use ends with a semicolon
   and also works as the body of an unbraced if. The line check has to come second because the call
   produces the line. */
#define EXPECT_NULL_CALL(call, failure, line) \
  do {                                        \
    CHECK((call) == (failure));               \
    CHECK_ONE_LINE(line);                     \
  } while (0)


static void testHandleFunctions(void) {
  /* These arrays are at least as long as the element counts passed below, up to 16 floats and 8
     doubles, so the handle is the one null argument in each call. */
  float f[16];
  double d[8];
  char buffer[8];
  /* The failure value follows the return type: NULL for pointers, 0u for the format and size
     getters, false for status results. */
  EXPECT_NULL_CALL(kwImageWrapper_Clone(NULL), NULL, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwImageWrapper_GetFormat(NULL), 0u, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwImageWrapper_GetBytesPerPixel(NULL), 0u, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwImageWrapper_GetWidth(NULL), 0u, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwImageWrapper_GetHeight(NULL), 0u, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwImageWrapper_CopyToBuffer(NULL, buffer, 8), false, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwImageWrapper_CopyFromBuffer(NULL, buffer, 1, 1), false, WRAPPER_FALSY);
  /* This function puts a name in front of the shared text, so WRAPPER_FALSY does not match and the
     full line is spelled out. */
  EXPECT_NULL_CALL(kwImageWrapper_CopyFromBufferWithFormat(NULL, buffer, 1, 1, 1), false,
                   "WARNING: kwImageWrapper_CopyFromBufferFromFormat:Wrapper object is falsy\n");
  /* There is no result to compare for a delete, so the macro does not fit and the log line is the
     whole check. */
  kwDelete_ImageWrapper(NULL);
  CHECK_ONE_LINE(WRAPPER_FALSY);

  EXPECT_NULL_CALL(kwExtrinsicDataWrapper_Clone(NULL), NULL, WRAPPER_FALSY);
  /* A valid handle could also answer false here, so the warning is what tells the failure apart. */
  EXPECT_NULL_CALL(kwExtrinsicDataWrapper_GetValid(NULL), false, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwExtrinsicDataWrapper_SetValid(NULL, true), false, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwExtrinsicDataWrapper_GetModelViewMatrix(NULL, f, 16), false, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwExtrinsicDataWrapper_GetT(NULL, f, 3), false, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwExtrinsicDataWrapper_SetT(NULL, f, 3), false, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwExtrinsicDataWrapper_GetR(NULL, f, 4), false, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwExtrinsicDataWrapper_SetR(NULL, f, 4), false, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwExtrinsicDataWrapper_GetCamPosWorld(NULL, f, 3), false, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwExtrinsicDataWrapper_SetCamPosWorld(NULL, f, 3), false, WRAPPER_FALSY);
  kwDelete_ExtrinsicDataWrapper(NULL);
  CHECK_ONE_LINE(WRAPPER_FALSY);

  EXPECT_NULL_CALL(kwSimilarityTransformWrapper_Clone(NULL), NULL, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwSimilarityTransformWrapper_GetValid(NULL), false, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwSimilarityTransformWrapper_SetValid(NULL, true), false, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwSimilarityTransformWrapper_GetT(NULL, f, 3), false, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwSimilarityTransformWrapper_SetT(NULL, f, 3), false, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwSimilarityTransformWrapper_GetR(NULL, f, 4), false, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwSimilarityTransformWrapper_SetR(NULL, f, 4), false, WRAPPER_FALSY);
  /* The scale getter signals failure with -1, which a float holds exactly, so the macro's ==
     comparison is reliable. */
  EXPECT_NULL_CALL(kwSimilarityTransformWrapper_GetS(NULL), -1.0f, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwSimilarityTransformWrapper_SetS(NULL, 2.0f), false, WRAPPER_FALSY);
  kwDelete_SimilarityTransformWrapper(NULL);
  CHECK_ONE_LINE(WRAPPER_FALSY);

  EXPECT_NULL_CALL(kwIntrinsicDataWrapper_Clone(NULL), NULL, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwIntrinsicDataWrapper_GetWidth(NULL), 0u, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwIntrinsicDataWrapper_GetHeight(NULL), 0u, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwIntrinsicDataWrapper_GetFxNorm(NULL), -1.0, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwIntrinsicDataWrapper_GetFyNorm(NULL), -1.0, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwIntrinsicDataWrapper_GetSkewNorm(NULL), -1.0, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwIntrinsicDataWrapper_GetCxNorm(NULL), -1.0, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwIntrinsicDataWrapper_GetCyNorm(NULL), -1.0, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwIntrinsicDataWrapper_GetCalibrated(NULL), false, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwIntrinsicDataWrapper_GetCalibrationError(NULL), -1.0, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwIntrinsicDataWrapper_GetDistortionParameters(NULL, d, 8), false, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwIntrinsicDataWrapper_SetDistortionParameters(NULL, d, 8), false, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwIntrinsicDataWrapper_GetProjectionMatrix(NULL, 0.1f, 100, 640, 480, 0, 0, f, 16), false,
                   WRAPPER_FALSY);
  /* The deprecated pair warns before the handle check. */
  CHECK(!kwIntrinsicDataWrapper_GetRadialDistortion(NULL, d, 8));
  /* The count is tested first, so the && chain stops before reading entries that were not
     captured. The deprecation text is matched in part, the handle warning in full. */
  CHECK(kwLineCount == 2 && strstr(kwLines[0], "GetRadialDistortion() is deprecated") != NULL &&
        strcmp(kwLines[1], WRAPPER_FALSY) == 0);
  /* Without this the two lines would stay in the log and the next count would be 4 instead of 2. */
  kwClearLines();
  CHECK(!kwIntrinsicDataWrapper_SetRadialDistortion(NULL, d, 8));
  /* For the setter the second line is counted, but its text is not compared. */
  CHECK(kwLineCount == 2 && strstr(kwLines[0], "SetRadialDistortion() is deprecated") != NULL);
  kwClearLines();
  kwDelete_IntrinsicDataWrapper(NULL);
  CHECK_ONE_LINE(WRAPPER_FALSY);

  EXPECT_NULL_CALL(kwCalibratedImageWrapper_Clone(NULL), NULL, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwCalibratedImageWrapper_GetImage(NULL), NULL, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwCalibratedImageWrapper_GetIntrinsicData(NULL), NULL, WRAPPER_FALSY);
  EXPECT_NULL_CALL(kwCalibratedImageWrapper_GetImageFromDeviceTransform(NULL), NULL, WRAPPER_FALSY);
  kwDelete_CalibratedImageWrapper(NULL);
  CHECK_ONE_LINE(WRAPPER_FALSY);
}

int main(void) {
  /* Capture has to be running before the first call, since the checks read the captured lines. */
  kwStartCapture();
  testHandleFunctions();
  return kwTestResult();
}
