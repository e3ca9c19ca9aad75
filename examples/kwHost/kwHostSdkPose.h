/*
 * A camera pose handed over by the SDK's pose listener, as a kwHostPose.
 * Header-only, for the programs that link the SDK.
 */
#ifndef KW_HOST_SDK_POSE_H
#define KW_HOST_SDK_POSE_H

#include "kwHostPoses.h"
#include "kwSDK.h"

/* 1 with `out` set when `pose` is given, valid and readable; 0 otherwise. */
static inline int kwHostPoseFromSdk(kwExtrinsicDataWrapper* pose, kwHostPose* out) {
  float t[3], r[4];
  int i;
  if (!pose || !kwExtrinsicDataWrapper_GetValid(pose) || !kwExtrinsicDataWrapper_GetT(pose, t, 3) ||
      !kwExtrinsicDataWrapper_GetR(pose, r, 4))
    return 0;
  for (i = 0; i < 3; ++i) out->t[i] = t[i];
  for (i = 0; i < 4; ++i) out->q[i] = r[i];
  return 1;
}

#endif
