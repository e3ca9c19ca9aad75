/*
 * Ground-truth and tracked poses of kwHost: the pose file it reads and the
 * error between two poses. Plain C11 without the SDK.
 */
#ifndef KW_HOST_POSES_H
#define KW_HOST_POSES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Camera-from-model: rotation quaternion x, y, z, w and translation in mm. */
typedef struct kwHostPose {
  double q[4];
  double t[3];
} kwHostPose;

/* Translation error in mm and rotation error in degrees (the angle of the
 * relative rotation; q and -q are the same rotation). */
void kwHostPoseError(const kwHostPose* estimate, const kwHostPose* truth, double* translation, double* rotation);

/* Reads a pose file: one line per frame "index qx qy qz qw tx ty tz" with the
 * indices 0, 1, 2, ... in order; empty lines and lines starting with '#' are
 * skipped. Returns the number of poses (at most capacity), or -1 with a
 * message in `error` for a file that cannot be read, a malformed line, an
 * index out of order, a quaternion far from unit length or too many lines. */
int kwHostReadPoseFile(const char* path, kwHostPose* poses, int capacity, char* error, size_t errorSize);
/* The same on a text of `length` bytes (need not end with a 0 byte). */
int kwHostParsePoses(const char* text, size_t length, kwHostPose* poses, int capacity, char* error, size_t errorSize);

#ifdef __cplusplus
}
#endif

#endif
