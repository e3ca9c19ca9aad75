/*
 * Reads pose files into arrays and measures how far two poses are apart. kwHostReadPoseFile loads
 * the file into memory and passes it to kwHostParsePoses, which splits it into lines and gives
 * each data line to parseLine. The first error ends the parse with -1 and a message, and poses
 * already stored before it stay in the caller's array. Quaternions from a file are stored
 * normalized, while kwHostPoseError divides by the norms itself and so accepts others too.
 */
#include "kwHostPoses.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Pose files are small: 100 lines of about 90 characters. */
enum { kMaxFileBytes = 1 << 20, kMaxLine = 1024 };

/* `format` must contain exactly one %ld, for the line number. A caller that wants no message may
   pass a null buffer or size 0. */
static void fail(char* error, size_t size, const char* format, long line) {
  if (error && size) snprintf(error, size, format, line);
}

/* Reads one number at *p; false when there is none. */
static int readNumber(const char** p, double* value) {
  char* end;
  /* strtod sets errno on a range error but does not clear it, so an old value would otherwise be
     taken for a failure. */
  errno = 0;
  *value = strtod(*p, &end);
  if (end == *p || errno == ERANGE || !isfinite(*value)) return 0;
  *p = end;
  return 1;
}

/* `pose` is written only after all checks have passed, so a rejected line leaves it unchanged. */
static int parseLine(const char* line, long number, long expectedIndex, kwHostPose* pose, char* error, size_t size) {
  const char* p = line;
  double values[8];
  int i;
  for (i = 0; i < 8; ++i)
    if (!readNumber(&p, &values[i])) {
      fail(error, size, "line %ld: expected index, quaternion x y z w and translation x y z", number);
      return 0;
    }
  while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
  if (*p) {
    fail(error, size, "line %ld: unexpected text after the translation", number);
    return 0;
  }
  /* Exact comparison works because integers of this size are exact in a double; "3.0" is accepted
     as index 3. */
  if (values[0] != (double)expectedIndex) {
    fail(error, size, "line %ld: frame index out of order", number);
    return 0;
  }
  {
    const double norm = sqrt(values[1] * values[1] + values[2] * values[2] + values[3] * values[3] + values[4] * values[4]);
    /* The tolerance allows for rounded decimals: a norm of 1.0005 is accepted and scaled to 1,
       while 1.002 is rejected. A zero quaternion fails here, before the division. */
    if (fabs(norm - 1.0) > 1e-3) {
      fail(error, size, "line %ld: the quaternion is not of unit length", number);
      return 0;
    }
    for (i = 0; i < 4; ++i) pose->q[i] = values[1 + i] / norm;
  }
  for (i = 0; i < 3; ++i) pose->t[i] = values[5 + i];
  return 1;
}

/* `number` counts every line for the messages, while `count` counts poses only and serves as both
   the next free slot and the index expected on the next data line. */
int kwHostParsePoses(const char* text, size_t length, kwHostPose* poses, int capacity, char* error, size_t errorSize) {
  char line[kMaxLine + 1];
  size_t at = 0;
  long number = 0;
  int count = 0;
  if (error && errorSize) error[0] = 0;
  while (at < length) {
    size_t end = at, n;
    while (end < length && text[end] != '\n') ++end;
    n = end - at;
    ++number;
    /* Checked before the copy, as `line` has room for kMaxLine characters and the final zero. */
    if (n > kMaxLine) {
      fail(error, errorSize, "line %ld: longer than 1024 characters", number);
      return -1;
    }
    memcpy(line, text + at, n);
    line[n] = 0;
    at = end + 1;
    /* A zero byte would end the string early and hide the rest of the line from the parser. */
    if (memchr(line, 0, n)) {
      fail(error, errorSize, "line %ld: contains a zero byte", number);
      return -1;
    }
    {
      const char* p = line;
      while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
      if (!*p || *p == '#') continue;
    }
    /* Tested after blank and comment lines are skipped, so these may still follow when the array
       is full. */
    if (count == capacity) {
      fail(error, errorSize, "line %ld: more poses than frames expected", number);
      return -1;
    }
    if (!parseLine(line, number, count, &poses[count], error, errorSize)) return -1;
    ++count;
  }
  return count;
}

int kwHostReadPoseFile(const char* path, kwHostPose* poses, int capacity, char* error, size_t errorSize) {
  FILE* file = fopen(path, "rb");
  char* text;
  size_t length;
  int count;
  if (!file) {
    if (error && errorSize) snprintf(error, errorSize, "cannot open %s: %s", path, strerror(errno));
    return -1;
  }
  text = (char*)malloc(kMaxFileBytes + 1);
  if (!text) {
    fclose(file);
    if (error && errorSize) snprintf(error, errorSize, "out of memory reading %s", path);
    return -1;
  }
  /* Asking for one byte more than the limit tells a file of exactly 1 MiB, which is accepted, from
     a larger one. */
  length = fread(text, 1, kMaxFileBytes + 1, file);
  fclose(file);
  if (length > kMaxFileBytes) {
    free(text);
    if (error && errorSize) snprintf(error, errorSize, "%s is larger than 1 MiB", path);
    return -1;
  }
  count = kwHostParsePoses(text, length, poses, capacity, error, errorSize);
  free(text);
  return count;
}

void kwHostPoseError(const kwHostPose* estimate, const kwHostPose* truth, double* translation, double* rotation) {
  const double* a = estimate->q;
  const double* b = truth->q;
  const double na = sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2] + a[3] * a[3]);
  const double nb = sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2] + b[3] * b[3]);
  /* The absolute value makes q and -q count as the same rotation. The angle is 2 * acos(dot): a
     dot of 0.9999 gives about 1.62 degrees. */
  double dot = fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]) / (na * nb);
  const double dx = estimate->t[0] - truth->t[0], dy = estimate->t[1] - truth->t[1], dz = estimate->t[2] - truth->t[2];
  *translation = sqrt(dx * dx + dy * dy + dz * dz);
  /* A zero quaternion gives NaN, which fails every limit. */
  if (dot > 1.0) dot = 1.0;
  *rotation = 2.0 * acos(dot) * 180.0 / 3.14159265358979323846;
}
