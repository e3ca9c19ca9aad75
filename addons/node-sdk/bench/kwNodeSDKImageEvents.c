/* The C side of the add-on's image-event benchmark: a synchronous worker on
 * a tracker configuration, an image listener that copies each frame with
 * kwImageWrapper_CopyToBuffer. Usage: kwNodeSDKImageEvents <configuration
 * URI> <frames>; prints the milliseconds per frame. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "kwSDK.h"

/* Shared by the listener and main. As statics they start as NULL and zero, so the first frame
   allocates the buffer. */
static unsigned char* target;
static uint32_t targetSize;
static int images;

static void copyImage(kwImageWrapper* image, void* clientData) {
  const uint32_t size = kwImageWrapper_GetWidth(image) * kwImageWrapper_GetHeight(image) *
                        kwImageWrapper_GetBytesPerPixel(image);
  (void)clientData;
  /* The buffer only grows, so frames of equal size are copied without a new allocation. If malloc
     fails, the size goes back to 0 and the next frame tries again. */
  if (size > targetSize) {
    free(target);
    target = (unsigned char*)malloc(size);
    targetSize = target ? size : 0;
  }
  /* Only successful copies are counted, which is what the exit code relies on. */
  if (target && kwImageWrapper_CopyToBuffer(image, target, targetSize)) ++images;
}

/* Milliseconds from a clock that does not jump when the system time is set. */
static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec * 1e-6;
}

int main(int argc, char** argv) {
  char command[8192];
  kwWorker* worker;
  int frames, i;
  double begin;
  /* argc is tested first, so argv[2] is read only if it exists. atoi gives 0 for text that is no
     number, which is refused too; frames is thus positive when it divides the time. */
  if (argc != 3 || (frames = atoi(argv[2])) <= 0) {
    fprintf(stderr, "usage: kwNodeSDKImageEvents <configuration URI> <frames>\n");
    return 2;
  }
  worker = kwNew_SyncWorker();
  kwWorker_Start(worker);
  kwWorker_AddImageListener(worker, copyImage, NULL);
  snprintf(command, sizeof command, "{\"name\":\"createTracker\",\"param\":{\"uri\":\"%s\"}}", argv[1]);
  kwWorker_ProcessJsonCommandSync(worker, command, NULL, NULL);
  kwWorker_ProcessJsonCommandSync(worker, "{\"name\":\"runTracking\"}", NULL, NULL);
  /* One untimed frame first, so that the first allocation stays out of the measurement; the
     counter is then reset. */
  kwWorker_RunOnceSync(worker);
  kwWorker_PollEvents(worker);
  images = 0;
  begin = now();
  for (i = 0; i < frames; ++i) {
    kwWorker_RunOnceSync(worker);
    kwWorker_PollEvents(worker);
  }
  printf("%.4f %d\n", (now() - begin) / frames, images);
  kwWorker_Stop(worker);
  kwDelete_Worker(worker);
  /* Freed last, after the worker whose listener writes into it is gone. */
  free(target);
  return images == frames ? 0 : 1;
}
