/* Workspace utilities: camera positions and poses of geometries and
 * workspace definitions, and their failures. */
#include "kwCTest.h"

static const char* kSimple =
    "{\"type\":\"Simple\",\"upVector\":[0,1,0],\"destination\":{\"parameters\":"
    "{\"boundingBoxMin\":[-1,-1,-1],\"boundingBoxMax\":[1,1,1]}}}";

static void testSphereGeometry(void) {
  uint64_t count = 0;
  float* p = kwSDKUtil_getCameraPositionsFromGeometry(
      "{\"type\":\"sphere\",\"parameters\":{\"sphereSamples\":3,\"sphereRadius\":1}}", &count);
  CHECK(p != NULL);
  CHECK(count == 2);
  if (p && count == 2) {
    CHECK_NEAR(p[0], -0.549602, 1e-6);
    CHECK_NEAR(p[1], 0.666667, 1e-6);
    CHECK_NEAR(p[2], -0.503481, 1e-6);
    CHECK_NEAR(p[3], 1, 1e-6);
    CHECK_NEAR(p[4], 6.1e-17, 1e-6);
    CHECK_NEAR(p[5], 0, 1e-6);
  }
  kwReleaseBinaryBuffer(p);
  CHECK_NO_LINE();
}

static void testSimpleDefinition(void) {
  uint64_t count = 0, k;
  float* p = kwSDKUtil_getCameraPositionsFromWorkspaceDefinition(kSimple, &count);
  CHECK(p != NULL && count == 50);
  for (k = 0; p && k < count; ++k)
    /* distance 3.4641016 from the origin */
    CHECK_NEAR(p[3 * k] * p[3 * k] + p[3 * k + 1] * p[3 * k + 1] + p[3 * k + 2] * p[3 * k + 2], 12.0, 1e-4);
  kwReleaseBinaryBuffer(p);

  p = kwSDKUtil_getCameraTransformsFromWorkspaceDefinition(kSimple, &count);
  CHECK(p != NULL && count == 150);
  for (k = 0; p && k < count; ++k) {
    const float* q = p + 7 * k + 3;
    CHECK_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-5);
  }
  kwReleaseBinaryBuffer(p);

  p = kwSDKUtil_getOriginTransformFromSimpleWorkspaceDefinition(kSimple, &count);
  CHECK(p != NULL && count == 1);
  if (p) {
    const float expected[7] = {0, 0, 0, 0, 0, 0, 1};
    for (k = 0; k < 7; ++k) CHECK_NEAR(p[k], expected[k], 1e-6);
  }
  kwReleaseBinaryBuffer(p);
  CHECK_NO_LINE();
}

static void testFailures(void) {
  uint64_t count = 77;
  CHECK(kwSDKUtil_getCameraPositionsFromGeometry("{\"type\":\"cube\"}", &count) == NULL);
  CHECK(count == 77);
  CHECK(kwLineCount == 1 && strstr(kwLines[0], "type") && strstr(kwLines[0], "[sphere, plane]"));
  kwClearLines();
  CHECK(kwSDKUtil_getCameraTransformsFromWorkspaceDefinition("{", &count) == NULL);
  CHECK_ONE_LINE_PREFIX("ERROR: An exception occurred: kwSDKUtil::parseJson(): Failed to parse data ");
  CHECK(kwSDKUtil_getCameraPositionsFromGeometry(NULL, &count) == NULL);
  CHECK_ONE_LINE("ERROR: An exception occurred: kwSDKUtil::parseJson(): No json string has been given as argument\n");
  CHECK(kwSDKUtil_getCameraTransformsFromWorkspaceDefinition(kSimple, NULL) == NULL);
  CHECK_ONE_LINE("ERROR: kwSDKUtil_getCameraTransformsFromWorkspaceDefinition: count cannot be nullptr\n");
  CHECK(count == 77);
}

int main(void) {
  kwStartCapture();
  testSphereGeometry();
  testSimpleDefinition();
  testFailures();
  return kwTestResult();
}
