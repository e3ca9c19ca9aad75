/* KW_TEST_LABEL_THREADED
 * Two workers on the one application of the process: worker A tracks the
 * event test tracker while a thread keeps reloading A's tracker configuration
 * and another pumps A's answers and events; meanwhile the host looks up A's
 * nodes and creates, starts and deletes worker B over and over (each start
 * and stop of B clears the pipeline, each delete resets the calibration
 * database). Nothing may crash or race, every command pushed to A is
 * answered exactly once, and A still tracks afterwards. Churns for
 * KW_CHURN_SECONDS seconds (default 2). */
#include "kwCChurn.h"

static atomic_int answers = 0;
static atomic_int trackingStates = 0;
static atomic_int logLines = 0;
static atomic_int churning = 1;

static void countTrackingState(const char* json, void* clientData) {
  (void)json;
  (void)clientData;
  atomic_fetch_add(&trackingStates, 1);
}
static void countImage(kwImageWrapper* image, void* clientData) {
  (void)image;
  (void)clientData;
}

typedef struct Reloader {
  kwWorker* worker;
  int pushed;
} Reloader;

/* Reloads as fast as A answers, so that A also runs frames between loads. */
static void* reloadConfiguration(void* argument) {
  Reloader* reloader = (Reloader*)argument;
  while (atomic_load(&churning)) {
    if (kwWorker_PushJsonCommand(reloader->worker, CREATE_EVENT_TEST_TRACKER, kwCountAnswer, &answers)) ++reloader->pushed;
    if (kwWorker_PushJsonCommand(reloader->worker, "{\"name\":\"runTracking\"}", kwCountAnswer, &answers))
      ++reloader->pushed;
    while (atomic_load(&churning) && atomic_load(&answers) < reloader->pushed) kwSleepMs(1);
  }
  return NULL;
}

int main(void) {
  kwWorker* a = kwNew_Worker();
  Reloader reloader;
  pthread_t reloadThread, pumpThread;
  kwPump pump;
  const double until = kwNow() + kwChurnSeconds(2.0);
  double deadline;
  int cycles = 0, churnStates;

  /* Lines about a pipeline another worker just cleared are expected; they are
   * counted, not printed. */
  kwAddLogListener(kwQuietLog, &logLines);
  CHECK(kwWorker_AddTrackingStateListener(a, countTrackingState, NULL));
  CHECK(kwWorker_Start(a));
  CHECK(kwWorker_PushJsonCommand(a, "{\"name\":\"setTargetFPS\",\"param\":{\"targetFPS\":200}}", NULL, NULL));
  reloader.worker = a;
  reloader.pushed = 0;
  pthread_create(&reloadThread, NULL, reloadConfiguration, &reloader);
  pump.worker = a;
  pump.running = &churning;
  pump.waitMs = 5;
  pthread_create(&pumpThread, NULL, kwPumpWorker, &pump);

  while (kwNow() < until) {
    kwWorker* b = kwNew_Worker();
    CHECK(b != NULL);
    CHECK(kwWorker_Start(b));
    /* A node lookup of A races with B's clear; it may find no pipeline. */
    if (kwWorker_AddNodeDataImageListener(a, "", "image", countImage, NULL))
      CHECK(kwWorker_RemoveNodeDataImageListener(a, "", "image", countImage, NULL));
    kwDelete_Worker(b);
    ++cycles;
    kwSleepMs(5); /* gives A frames between the clears */
  }

  atomic_store(&churning, 0);
  pthread_join(reloadThread, NULL);
  pthread_join(pumpThread, NULL);
  churnStates = atomic_load(&trackingStates);

  /* A still loads and tracks once B is gone. */
  CHECK(kwWorker_PushJsonCommand(a, CREATE_EVENT_TEST_TRACKER, kwCountAnswer, &answers));
  CHECK(kwWorker_PushJsonCommand(a, "{\"name\":\"runTracking\"}", kwCountAnswer, &answers));
  reloader.pushed += 2;
  deadline = kwNow() + 10.0;
  while (atomic_load(&trackingStates) == churnStates && kwNow() < deadline) kwWorker_WaitEvents(a, 100);
  CHECK(atomic_load(&trackingStates) > churnStates);
  CHECK(kwWorker_Stop(a));
  kwDelete_Worker(a);

  CHECK(cycles > 0);
  CHECK(reloader.pushed > 2);
  CHECK(atomic_load(&answers) == reloader.pushed);
  printf("%d cycles of worker B, %d commands to A, %d tracking states during the churn, %d log lines\n", cycles,
         reloader.pushed, churnStates, atomic_load(&logLines));
  CHECK(kwRemoveLogListener(kwQuietLog, &logLines));
  return kwTestFailures ? 1 : 0;
}
