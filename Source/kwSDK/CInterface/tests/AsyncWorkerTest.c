/* KW_TEST_LABEL_THREADED
 * The asynchronous worker: every queued command is answered exactly once,
 * end-to-end tracking pumped with WaitEvents, the worker lock, a stop that
 * wakes a waiting host and the worker thread's name. */
#include <dirent.h>
#include <pthread.h>

#include "kwCAnswers.h"

static int canceled = 0;
static int otherAnswers = 0;
static void countCanceled(const char* error, const char* answer, void* clientData) {
  (void)answer;
  (void)clientData;
  if (error && strstr(error, "\"errorCode\":700") && strstr(error, "\"message\":\"Command has been canceled\"") &&
      strstr(error, "\"commandName\":\"cmd\""))
    ++canceled;
  else
    ++otherAnswers;
}
static int binaryCanceled = 0;
static void countBinary(const char* error, const char* answer, const char* block, uint32_t size, void* clientData) {
  (void)answer;
  if (error && strstr(error, "\"errorCode\":700") && block == NULL && size == 0 && clientData == &binaryCanceled)
    ++binaryCanceled;
}

static void testCancellation(void) {
  kwWorker* worker = kwNew_Worker();
  int i;
  for (i = 0; i < 1001; ++i) CHECK(kwWorker_PushJsonCommand(worker, "{\"name\":\"cmd\"}", countCanceled, NULL));
  CHECK(kwWorker_PushJsonAndBinaryCommand(worker, "{\"name\":\"bin\"}", "ab", 2, countBinary, &binaryCanceled));
  CHECK(canceled == 0); /* never called from inside a push */
  CHECK(kwWorker_Stop(worker));
  /* 1000 queued ones and the one the full queue dropped: each answered once. */
  CHECK(canceled == 1001);
  CHECK(otherAnswers == 0);
  CHECK(binaryCanceled == 1);
  kwDelete_Worker(worker);
  CHECK(canceled == 1001 && binaryCanceled == 1);
  kwClearLines();
}

static int poses = 0;
static void countPose(kwExtrinsicDataWrapper* pose, void* c) {
  (void)pose;
  (void)c;
  ++poses;
}

typedef struct Waiter {
  kwWorker* worker;
  double returnedAfter;
  bool result;
} Waiter;

static void* waitLong(void* argument) {
  Waiter* waiter = (Waiter*)argument;
  double start = kwNow();
  waiter->result = kwWorker_WaitEvents(waiter->worker, 10000);
  waiter->returnedAfter = kwNow() - start;
  return NULL;
}

static int threadNamed(const char* expected) {
  DIR* dir = opendir("/proc/self/task");
  struct dirent* entry;
  int found = 0;
  if (!dir) return 0;
  while ((entry = readdir(dir)) != NULL) {
    char path[256], name[64] = {0};
    FILE* file;
    if (entry->d_name[0] == '.') continue;
    snprintf(path, sizeof path, "/proc/self/task/%s/comm", entry->d_name);
    file = fopen(path, "r");
    if (!file) continue;
    if (fgets(name, sizeof name, file) && strcmp(name, expected) == 0) found = 1;
    fclose(file);
  }
  closedir(dir);
  return found;
}

static void testEndToEnd(void) {
  Answer created, started;
  kwWorker* worker = kwNew_Worker();
  double deadline;
  int before;
  pthread_t thread;
  Waiter waiter;
  memset(&created, 0, sizeof created);
  memset(&started, 0, sizeof started);
  CHECK(kwWorker_AddExtrinsicDataListener(worker, countPose, NULL));
  CHECK(kwWorker_Start(worker));
  CHECK(kwWorker_IsRunning(worker));
  CHECK(kwWorker_WaitEvents(worker, 0)); /* paused: returns at once */
  CHECK(kwWorker_PushJsonCommand(worker, CREATE_EVENT_TEST_TRACKER, recordAnswer, &created));
  CHECK(kwWorker_PushJsonCommand(worker, "{\"name\":\"runTracking\"}", recordAnswer, &started));
  deadline = kwNow() + 5.0;
  while (poses < 3 && kwNow() < deadline) {
    kwWorker_ProcessCallbacks(worker);
    kwWorker_WaitEvents(worker, 1000);
  }
  kwWorker_ProcessCallbacks(worker);
  CHECK(poses >= 3);
  CHECK(created.calls == 1 && started.calls == 1);
  CHECK_STR(created.answer, "{\"deviceType\":\"\",\"trackerType\":\"EventTestTracker\"}\n");
  CHECK(threadNamed("Korvelle Worker\n"));

  /* While the host holds the lock no frame runs. */
  CHECK(kwWorker_Lock(worker));
  kwWorker_PollEvents(worker);
  {
    struct timespec pause = {0, 150 * 1000 * 1000};
    before = poses;
    nanosleep(&pause, NULL);
    kwWorker_PollEvents(worker); /* at most the one frame made before the lock */
    CHECK(poses <= before + 1);
    before = poses;
    nanosleep(&pause, NULL);
    kwWorker_PollEvents(worker);
    CHECK(poses == before);
  }
  CHECK(kwWorker_Unlock(worker));
  deadline = kwNow() + 5.0;
  while (poses == before && kwNow() < deadline) kwWorker_WaitEvents(worker, 1000);
  CHECK(poses > before);

  /* A stop wakes a host blocked in a long wait. */
  waiter.worker = worker;
  waiter.result = false;
  waiter.returnedAfter = 100;
  kwWorker_PollEvents(worker);
  pthread_create(&thread, NULL, waitLong, &waiter);
  {
    struct timespec pause = {0, 50 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
  CHECK(kwWorker_Stop(worker));
  pthread_join(thread, NULL);
  CHECK(waiter.result);
  CHECK(waiter.returnedAfter < 2.0);
  CHECK(!kwWorker_IsRunning(worker));
  kwDelete_Worker(worker);
  kwClearLines();
}

int main(void) {
  kwStartCapture();
  testCancellation();
  testEndToEnd();
  return kwTestResult();
}
