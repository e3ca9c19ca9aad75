/* Extrinsic data and similarity transform handles. */
#include "kwCTest.h"

/* Checks what a freshly created pose holds: the identity rotation (0, 0, 0, 1), zero translation
   and the camera at the world origin, yet the valid flag is off, so a caller can't tell an unset
   pose from its numbers alone. */
static void testNewPose(void) {
  /* The identity pose doesn't give an identity matrix: the y and z rows change sign, so the
     diagonal reads 1, -1, -1, 1. */
  const float expectedMV[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  /* The nines make sure that the zeros checked below were written by the getters and weren't there
     before. */
  float t[3] = {9, 9, 9}, r[4] = {9, 9, 9, 9}, c[3] = {9, 9, 9}, mv[16];
  int i;
  kwExtrinsicDataWrapper* pose = kwNew_ExtrinsicDataWrapper();
  CHECK(!kwExtrinsicDataWrapper_GetValid(pose));
  CHECK(kwExtrinsicDataWrapper_GetT(pose, t, 3) && t[0] == 0 && t[1] == 0 && t[2] == 0);
  CHECK(kwExtrinsicDataWrapper_GetR(pose, r, 4) && r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 1);
  CHECK(kwExtrinsicDataWrapper_GetCamPosWorld(pose, c, 3) && c[0] == 0 && c[1] == 0 && c[2] == 0);
  CHECK(kwExtrinsicDataWrapper_GetModelViewMatrix(pose, mv, 16));
  for (i = 0; i < 16; ++i) CHECK(mv[i] == expectedMV[i]);
  CHECK_NO_LINE();
  kwDelete_ExtrinsicDataWrapper(pose);
}

/* Takes one pose through its setters and then its failure cases. The order matters: the camera
   position depends on the rotation and translation set before it, and the refused zero quaternion
   at the end is checked against the quarter turn. */
static void testRotationAndCameraPosition(void) {
  const float doubleLength[4] = {0, 0, 0, 2};
  const float quarterTurnX[4] = {0.7071068f, 0, 0, 0.7071068f};
  const float t5[3] = {0, 0, 5};
  const float centre[3] = {0, -5, 0};
  const float zero[4] = {0, 0, 0, 0};
  float r[10], c[3], t[3], mv[20];
  int i;
  kwExtrinsicDataWrapper* pose = kwNew_ExtrinsicDataWrapper();
  /* SetR normalises its input: (0, 0, 0, 2) is read back as (0, 0, 0, 1). */
  CHECK(kwExtrinsicDataWrapper_SetR(pose, doubleLength, 4));
  CHECK(kwExtrinsicDataWrapper_GetR(pose, r, 4) && r[3] == 1 && r[0] == 0);

  CHECK(kwExtrinsicDataWrapper_SetR(pose, quarterTurnX, 4));
  CHECK(kwExtrinsicDataWrapper_SetT(pose, t5, 3));
  /* The camera position is -R^T * t. The quarter turn about x has R^T * (0, 0, 5) = (0, 5, 0), so
     the camera is at (0, -5, 0). */
  CHECK(kwExtrinsicDataWrapper_GetCamPosWorld(pose, c, 3));
  CHECK_NEAR(c[0], 0, 1e-5);
  CHECK_NEAR(c[1], -5, 1e-5);
  CHECK_NEAR(c[2], 0, 1e-5);
  /* The inverse direction keeps the rotation and sets t = -R * c: R * (0, -5, 0) = (0, 0, -5),
     which gives t = (0, 0, 5). */
  CHECK(kwExtrinsicDataWrapper_SetCamPosWorld(pose, centre, 3));
  CHECK(kwExtrinsicDataWrapper_GetT(pose, t, 3));
  CHECK_NEAR(t[0], 0, 1e-5);
  CHECK_NEAR(t[1], 0, 1e-5);
  CHECK_NEAR(t[2], 5, 1e-5);
  CHECK(!kwExtrinsicDataWrapper_GetValid(pose)); /* setters leave the flag */

  /* Short and null arrays, untouched on failure; longer arrays keep their tail. */
  for (i = 0; i < 10; ++i) r[i] = 42;
  CHECK(!kwExtrinsicDataWrapper_GetR(pose, r, 3));
  CHECK_ONE_LINE("WARNING: Given quaternion does not have enough elements\n");
  CHECK(r[0] == 42);
  CHECK(kwExtrinsicDataWrapper_GetR(pose, r, 10) && r[4] == 42);
  /* The buffer itself has 20 elements; the call is refused for the stated count of 15 alone. */
  CHECK(!kwExtrinsicDataWrapper_GetModelViewMatrix(pose, mv, 15));
  CHECK_ONE_LINE("WARNING: Given matrix does not have enough elements\n");
  CHECK(!kwExtrinsicDataWrapper_GetModelViewMatrix(pose, NULL, 16));
  CHECK_ONE_LINE("ERROR: Given matrix is null\n");
  CHECK(!kwExtrinsicDataWrapper_GetT(pose, NULL, 3));
  CHECK_ONE_LINE("ERROR: Given vector is null\n");
  CHECK(!kwExtrinsicDataWrapper_SetR(pose, NULL, 4));
  CHECK_ONE_LINE("ERROR: Given quaternion is null\n");
  /* A zero quaternion is no rotation: refused, the pose keeps its rotation. */
  CHECK(!kwExtrinsicDataWrapper_SetR(pose, zero, 4));
  CHECK_ONE_LINE_PREFIX("WARNING: Given quaternion");
  CHECK(kwExtrinsicDataWrapper_GetR(pose, r, 4));
  CHECK_NEAR(r[0], 0.7071068, 1e-6);

  CHECK(kwExtrinsicDataWrapper_SetValid(pose, true) && kwExtrinsicDataWrapper_GetValid(pose));
  CHECK_NO_LINE();
  kwDelete_ExtrinsicDataWrapper(pose);
}

/* A clone has its own data and lifetime: changing it leaves the source alone, it outlives the
   source, and each of the two handles needs its own delete. */
static void testPoseClone(void) {
  const float t1[3] = {1, 2, 3}, t2[3] = {7, 7, 7};
  float t[3], mv[16];
  kwExtrinsicDataWrapper* pose = kwNew_ExtrinsicDataWrapper();
  kwExtrinsicDataWrapper* copy;
  kwExtrinsicDataWrapper_SetT(pose, t1, 3);
  /* The translation sits in elements 12 to 14, a column-major layout, with y and z negated: (1, 2,
     3) becomes (1, -2, -3). */
  CHECK(kwExtrinsicDataWrapper_GetModelViewMatrix(pose, mv, 16) && mv[12] == 1 && mv[13] == -2 && mv[14] == -3);
  copy = kwExtrinsicDataWrapper_Clone(pose);
  kwExtrinsicDataWrapper_SetT(copy, t2, 3);
  CHECK(kwExtrinsicDataWrapper_GetT(pose, t, 3) && t[0] == 1);
  kwDelete_ExtrinsicDataWrapper(pose);
  CHECK(kwExtrinsicDataWrapper_GetT(copy, t, 3) && t[0] == 7);
  kwDelete_ExtrinsicDataWrapper(copy);
}

static void testSimilarityTransform(void) {
  const float t1[3] = {1, 2, 3};
  float r[4], t[3];
  kwSimilarityTransformWrapper* transform = kwNew_SimilarityTransformWrapper();
  kwSimilarityTransformWrapper* copy;
  CHECK(kwSimilarityTransformWrapper_GetS(transform) == 1.0f);
  CHECK(!kwSimilarityTransformWrapper_GetValid(transform));
  CHECK(kwSimilarityTransformWrapper_GetR(transform, r, 4) && r[3] == 1 && r[0] == 0);
  CHECK(kwSimilarityTransformWrapper_SetS(transform, 2.5f) && kwSimilarityTransformWrapper_GetS(transform) == 2.5f);
  CHECK(kwSimilarityTransformWrapper_SetT(transform, t1, 3));
  CHECK(kwSimilarityTransformWrapper_SetValid(transform, true));
  copy = kwSimilarityTransformWrapper_Clone(transform);
  /* The source goes before the copy is read, so the translation, flag and scale below must come
     from the copy's own storage. */
  kwDelete_SimilarityTransformWrapper(transform);
  CHECK(kwSimilarityTransformWrapper_GetT(copy, t, 3) && t[2] == 3);
  CHECK(kwSimilarityTransformWrapper_GetValid(copy) && kwSimilarityTransformWrapper_GetS(copy) == 2.5f);
  CHECK(!kwSimilarityTransformWrapper_GetT(copy, t, 2));
  CHECK_ONE_LINE("WARNING: Given vector does not have enough elements\n");
  kwDelete_SimilarityTransformWrapper(copy);
  CHECK_NO_LINE();
}

/* Capture starts first because the tests compare the logged lines. */
int main(void) {
  kwStartCapture();
  testNewPose();
  testRotationAndCameraPosition();
  testPoseClone();
  testSimilarityTransform();
  return kwTestResult();
}
