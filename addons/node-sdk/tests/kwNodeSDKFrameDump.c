/* The first frame's image of a tracker configuration as the C interface
 * copies it (kwImageWrapper_CopyToBuffer), and the projection matrices of
 * its first intrinsics, for the JavaScript tests to compare with what the
 * add-on hands out. Usage: kwNodeSDKFrameDump <configuration URI> <output
 * file> [<near> <far> <screen width> <screen height>]...; prints "<width>
 * <height> <bytes per pixel>", writes the pixel bytes, then prints for each
 * group of four numbers a line of the 16 floats that
 * kwIntrinsicDataWrapper_GetProjectionMatrix gives (render rotation and fit
 * mode 0), or "none" when it fails. */
#include <stdio.h>
#include <stdlib.h>

#include "kwSDK.h"

static kwImageWrapper* firstImage;

static void keepImage(kwImageWrapper* image, void* clientData) {
  (void)clientData;
  if (!firstImage && image) firstImage = kwImageWrapper_Clone(image);
}

static kwIntrinsicDataWrapper* firstIntrinsics;

static void keepIntrinsics(kwIntrinsicDataWrapper* intrinsics, void* clientData) {
  (void)clientData;
  if (!firstIntrinsics && intrinsics) firstIntrinsics = kwIntrinsicDataWrapper_Clone(intrinsics);
}

/* One line per screen: the projection matrix, each float with enough digits
 * to read it back exactly. */
static void printProjections(int count, char** screens) {
  int i, k;
  for (i = 0; i + 3 < count; i += 4) {
    float matrix[16];
    if (!firstIntrinsics ||
        !kwIntrinsicDataWrapper_GetProjectionMatrix(firstIntrinsics, (float)atof(screens[i]), (float)atof(screens[i + 1]),
                                                    (uint32_t)atoi(screens[i + 2]), (uint32_t)atoi(screens[i + 3]), 0,
                                                    0, matrix, 16)) {
      printf("none\n");
      continue;
    }
    for (k = 0; k < 16; ++k) printf("%s%.9g", k ? " " : "", (double)matrix[k]);
    printf("\n");
  }
}

static void ignore(const char* error, const char* answer, void* clientData) {
  (void)answer;
  (void)clientData;
  if (error) fprintf(stderr, "%s", error);
}

int main(int argc, char** argv) {
  char command[8192];
  kwWorker* worker;
  FILE* out;
  unsigned char* pixels;
  uint32_t width, height, bytes, size;
  int steps;
  if (argc < 3 || (argc - 3) % 4 != 0) {
    fprintf(stderr, "usage: kwNodeSDKFrameDump <configuration URI> <output file> [<near> <far> <width> <height>]...\n");
    return 2;
  }
  worker = kwNew_SyncWorker();
  kwWorker_Start(worker);
  kwWorker_AddImageListener(worker, keepImage, NULL);
  kwWorker_AddIntrinsicDataListener(worker, keepIntrinsics, NULL);
  snprintf(command, sizeof command, "{\"name\":\"createTracker\",\"param\":{\"uri\":\"%s\"}}", argv[1]);
  kwWorker_ProcessJsonCommandSync(worker, command, ignore, NULL);
  kwWorker_ProcessJsonCommandSync(worker, "{\"name\":\"runTracking\"}", ignore, NULL);
  for (steps = 0; steps < 3 && !(firstImage && firstIntrinsics); ++steps) {
    kwWorker_RunOnceSync(worker);
    kwWorker_PollEvents(worker);
  }
  kwWorker_Stop(worker);
  kwDelete_Worker(worker);
  if (!firstImage) {
    fprintf(stderr, "no image\n");
    return 1;
  }
  width = kwImageWrapper_GetWidth(firstImage);
  height = kwImageWrapper_GetHeight(firstImage);
  bytes = kwImageWrapper_GetBytesPerPixel(firstImage);
  size = width * height * bytes;
  pixels = (unsigned char*)malloc(size ? size : 1);
  if (!pixels || !kwImageWrapper_CopyToBuffer(firstImage, pixels, size)) return 1;
  out = fopen(argv[2], "wb");
  if (!out || fwrite(pixels, 1, size, out) != size || fclose(out) != 0) return 1;
  printf("%u %u %u\n", width, height, bytes);
  printProjections(argc - 3, argv + 3);
  free(pixels);
  kwDelete_ImageWrapper(firstImage);
  if (firstIntrinsics) kwDelete_IntrinsicDataWrapper(firstIntrinsics);
  return 0;
}
