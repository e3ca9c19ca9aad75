/* kwHost's pose-file reader on arbitrary bytes: it returns a count or -1 with
 * a message, and never reads outside the input or writes past the poses. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kwHostPoses.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kwHostPose poses[4];
  char error[128];
  const int count = kwHostParsePoses((const char*)data, size, poses, 4, error, sizeof error);
  if (count < -1 || count > 4) __builtin_trap();
  if (count < 0 && (error[0] == 0 || memchr(error, 0, sizeof error) == NULL)) __builtin_trap();
  return 0;
}
