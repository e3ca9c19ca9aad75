/* The first frame's image of a tracker configuration as the C interface
 * copies it (kwImageWrapper_CopyToBuffer), for the JavaScript tests to
 * compare with what the add-on hands out. Usage: kwNodeSDKFrameDump
 * <configuration URI> <output file>; prints "<width> <height> <bytes per
 * pixel>" and writes the pixel bytes. */
#include <stdio.h>
#include <stdlib.h>

#include "kwSDK.h"

static kwImageWrapper* firstImage;

static void keepImage(kwImageWrapper* image, void* clientData) {
  (void)clientData;
  if (!firstImage && image) firstImage = kwImageWrapper_Clone(image);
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
  if (argc != 3) {
    fprintf(stderr, "usage: kwNodeSDKFrameDump <configuration URI> <output file>\n");
    return 2;
  }
  worker = kwNew_SyncWorker();
  kwWorker_Start(worker);
  kwWorker_AddImageListener(worker, keepImage, NULL);
  snprintf(command, sizeof command, "{\"name\":\"createTracker\",\"param\":{\"uri\":\"%s\"}}", argv[1]);
  kwWorker_ProcessJsonCommandSync(worker, command, ignore, NULL);
  kwWorker_ProcessJsonCommandSync(worker, "{\"name\":\"runTracking\"}", ignore, NULL);
  for (steps = 0; steps < 3 && !firstImage; ++steps) {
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
  free(pixels);
  kwDelete_ImageWrapper(firstImage);
  return 0;
}
