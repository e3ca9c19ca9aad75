/* Intrinsic data and calibrated image handles. */
#include <float.h>

#include "kwCTest.h"

/* Checks intrinsic data handles and the parts of a calibrated image against values that can be
   worked out by hand. The projection tests build a handle from size, focal lengths and principal
   point, all normalised but the size, and compare single elements of the resulting 4x4 matrix.
   Buffers are prefilled with values the call shouldn't produce, where it matters which elements
   were written. Refused calls are followed directly by a check of the line they log, and main
   starts the capture before any test runs. */
static void testNewIntrinsics(void) {
  double d[9];
  float m[16];
  int i;
  kwIntrinsicDataWrapper* intrinsics = kwNew_IntrinsicDataWrapper(640, 480, 1, 1, 0.5, 0.5, 0);
  CHECK(intrinsics != NULL);
  CHECK(kwIntrinsicDataWrapper_GetWidth(intrinsics) == 640 && kwIntrinsicDataWrapper_GetHeight(intrinsics) == 480);
  CHECK(kwIntrinsicDataWrapper_GetCalibrated(intrinsics));
  /* No error was given to the constructor, so the largest double stands for it, although the
     handle already counts as calibrated. */
  CHECK(kwIntrinsicDataWrapper_GetCalibrationError(intrinsics) == DBL_MAX);
  /* Filled with 7 so that the zeros checked below must have been written by the call. */
  for (i = 0; i < 9; ++i) d[i] = 7;
  CHECK(kwIntrinsicDataWrapper_GetDistortionParameters(intrinsics, d, 8));
  for (i = 0; i < 8; ++i) CHECK(d[i] == 0);
  /* With near 0.1 and far 100: m[0] and m[5] are 2 * 1, m[10] is -100.1 / 99.9 and m[14] is -20 /
     99.9. The -1 in m[11] and the depth offset in m[14] show column-major order. */
  CHECK(kwIntrinsicDataWrapper_GetProjectionMatrix(intrinsics, 0.1f, 100, 640, 480, 0, 0, m, 16));
  CHECK_NEAR(m[0], 2, 1e-6);
  CHECK_NEAR(m[5], 2, 1e-6);
  CHECK_NEAR(m[10], -1.002002, 1e-6);
  CHECK(m[11] == -1);
  CHECK_NEAR(m[14], -0.2002002, 1e-6);
  CHECK_NO_LINE();
  kwDelete_IntrinsicDataWrapper(intrinsics);
}

static void testDistortionCounts(void) {
  /* Only a count of exactly 8 yields eight values. Any other tested count from 5 up yields five,
     even 9, and 4 is refused with nothing written. */
  struct Case {
    uint32_t count;
    bool result;
    int written;
  } cases[] = {{4, false, 0}, {5, true, 5}, {7, true, 5}, {8, true, 8}, {9, true, 5}};
  const double eight[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const double five[5] = {1, 2, 3, 4, 5};
  double d[9];
  size_t c;
  int i;
  kwIntrinsicDataWrapper* intrinsics = kwNew_IntrinsicDataWrapper(640, 480, 1, 1, 0.5, 0.5, 0);
  /* Nine values are accepted, but the ninth is never read back in the cases below. */
  CHECK(kwIntrinsicDataWrapper_SetDistortionParameters(intrinsics, eight, 9));
  for (c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
    for (i = 0; i < 9; ++i) d[i] = -1;
    CHECK(kwIntrinsicDataWrapper_GetDistortionParameters(intrinsics, d, cases[c].count) == cases[c].result);
    /* Written elements hold 1, 2, 3 and so on; those beyond must keep the -1 filler, which shows
       the call doesn't touch the rest of the buffer. */
    for (i = 0; i < 9; ++i) CHECK(d[i] == (i < cases[c].written ? (double)(i + 1) : -1.0));
    if (!cases[c].result) CHECK_ONE_LINE("WARNING: Buffer for radial distortion must have 5 or 8 elements\n");
  }
  /* Setting five replaces the earlier longer set: elements 5 to 7 must read 0 and not the old 6, 7
     and 8. */
  CHECK(kwIntrinsicDataWrapper_SetDistortionParameters(intrinsics, five, 5));
  CHECK(kwIntrinsicDataWrapper_GetDistortionParameters(intrinsics, d, 8));
  CHECK(d[4] == 5 && d[5] == 0 && d[7] == 0);
  CHECK(!kwIntrinsicDataWrapper_SetDistortionParameters(intrinsics, five, 4));
  CHECK_ONE_LINE("WARNING: Radial distortion must have 5 elements\n");
  CHECK(!kwIntrinsicDataWrapper_GetDistortionParameters(intrinsics, NULL, 8));
  CHECK_ONE_LINE("WARNING: Buffer must not be NULL\n");
  kwDelete_IntrinsicDataWrapper(intrinsics);
}

static void testProjectionModes(void) {
  float m[16];
  kwIntrinsicDataWrapper* intrinsics = kwNew_IntrinsicDataWrapper(640, 480, 1.14, 1.52, 0.5, 0.5, 0);
  /* Negative near and far select defaults. The expected depth terms fit 0.1 and 10000: -10000.1 /
     9999.9 is about -1.00002 and -2000 / 9999.9 about -0.200002. */
  CHECK(kwIntrinsicDataWrapper_GetProjectionMatrix(intrinsics, -1, -1, 1280, 720, 0, 0, m, 16));
  /* A 4:3 camera on a 16:9 target, ratio 0.75. Mode 0 keeps the horizontal term, 2 * 1.14, and
     enlarges the vertical one to 3.04 / 0.75. */
  CHECK_NEAR(m[0], 2.28, 1e-5);
  CHECK_NEAR(m[5], 4.053333, 1e-5);
  CHECK_NEAR(m[10], -1.00002, 1e-6);
  CHECK_NEAR(m[14], -0.200002, 1e-6);
  /* Mode 1 does the reverse: the vertical term stays 3.04 and the horizontal one shrinks to 2.28 *
     0.75 = 1.71. */
  CHECK(kwIntrinsicDataWrapper_GetProjectionMatrix(intrinsics, -1, -1, 1280, 720, 0, 1, m, 16));
  CHECK_NEAR(m[0], 1.71, 1e-5);
  CHECK_NEAR(m[5], 3.04, 1e-5);
  /* A target without height has no aspect ratio, so the call is refused. */
  CHECK(!kwIntrinsicDataWrapper_GetProjectionMatrix(intrinsics, 0.1f, 100, 640, 0, 0, 0, m, 16));
  CHECK_ONE_LINE_PREFIX("WARNING: Projection matrix");
  CHECK(!kwIntrinsicDataWrapper_GetProjectionMatrix(intrinsics, 0.1f, 100, 640, 480, 0, 0, m, 15));
  CHECK_ONE_LINE("WARNING: Given matrix does not have enough elements\n");
  kwDelete_IntrinsicDataWrapper(intrinsics);

  /* An off-centre principal point shifts the projection: m[8] = 1 - 2 * 0.6 and m[9] = 2 * 0.4 -
     1, both -0.2. */
  intrinsics = kwNew_IntrinsicDataWrapper(640, 480, 1, 1, 0.6, 0.4, 0);
  CHECK(kwIntrinsicDataWrapper_GetProjectionMatrix(intrinsics, 0.1f, 100, 640, 480, 0, 0, m, 16));
  CHECK_NEAR(m[8], -0.2, 1e-5);
  CHECK_NEAR(m[9], -0.2, 1e-5);
  /* The swapped target size goes with rotation argument 2. The offsets turn by a quarter along
     with the picture, from (-0.2, -0.2) to (0.2, -0.2). */
  CHECK(kwIntrinsicDataWrapper_GetProjectionMatrix(intrinsics, 0.1f, 100, 480, 640, 2, 0, m, 16));
  CHECK_NEAR(m[8], 0.2, 1e-5);
  CHECK_NEAR(m[9], -0.2, 1e-5);
  kwDelete_IntrinsicDataWrapper(intrinsics);
  CHECK_NO_LINE();
}

static void testRefusedConstruction(void) {
  /* Failure shows as NULL plus a logged line, so there is no handle to delete. */
  CHECK(kwNew_IntrinsicDataWrapper(0, 480, 1, 1, 0.5, 0.5, 0) == NULL);
  CHECK_ONE_LINE("ERROR: An exception occurred: IntrinsicData with empty resolution is not allowed. Height and "
                 "width must not be zero.\n");
  CHECK(kwNew_IntrinsicDataWrapper(640, 480, 0, 1, 0.5, 0.5, 0) == NULL);
  CHECK_ONE_LINE("ERROR: An exception occurred: IntrinsicData with focal lenght zero is not allowed.\n");
}

static void testCalibratedImage(void) {
  float t[3], r[4];
  kwCalibratedImageWrapper* calibrated = kwNew_CalibratedImageWrapper();
  kwIntrinsicDataWrapper* intrinsics;
  kwIntrinsicDataWrapper* second;
  kwExtrinsicDataWrapper* transform;
  /* A new calibrated image holds no picture, yet it does supply default intrinsics and a
     transform. */
  CHECK(kwCalibratedImageWrapper_GetImage(calibrated) == NULL);
  CHECK_ONE_LINE("WARNING: Image not valid\n");
  intrinsics = kwCalibratedImageWrapper_GetIntrinsicData(calibrated);
  /* A second call must give a different handle, so each result has to be deleted on its own. */
  second = kwCalibratedImageWrapper_GetIntrinsicData(calibrated);
  CHECK(intrinsics != NULL && second != NULL && intrinsics != second);
  CHECK(kwIntrinsicDataWrapper_GetWidth(intrinsics) == 640 && kwIntrinsicDataWrapper_GetHeight(intrinsics) == 480);
  CHECK_NEAR(kwIntrinsicDataWrapper_GetFxNorm(intrinsics), 1.14, 1e-12);
  CHECK_NEAR(kwIntrinsicDataWrapper_GetFyNorm(intrinsics), 1.52, 1e-12);
  CHECK(kwIntrinsicDataWrapper_GetCxNorm(intrinsics) == 0.5 && kwIntrinsicDataWrapper_GetCyNorm(intrinsics) == 0.5);
  transform = kwCalibratedImageWrapper_GetImageFromDeviceTransform(calibrated);
  /* The transform is marked invalid but stays readable as the identity: zero translation and a
     quaternion whose last element is 1. */
  CHECK(transform != NULL && !kwExtrinsicDataWrapper_GetValid(transform));
  CHECK(kwExtrinsicDataWrapper_GetT(transform, t, 3) && t[0] == 0 && t[1] == 0 && t[2] == 0);
  CHECK(kwExtrinsicDataWrapper_GetR(transform, r, 4) && r[3] == 1);
  kwDelete_CalibratedImageWrapper(calibrated);
  /* The handles outlive the calibrated image. */
  CHECK(kwIntrinsicDataWrapper_GetWidth(second) == 640);
  kwDelete_IntrinsicDataWrapper(intrinsics);
  kwDelete_IntrinsicDataWrapper(second);
  kwDelete_ExtrinsicDataWrapper(transform);
  CHECK_NO_LINE();
}

int main(void) {
  kwStartCapture();
  testNewIntrinsics();
  testDistortionCounts();
  testProjectionModes();
  testRefusedConstruction();
  testCalibratedImage();
  return kwTestResult();
}
