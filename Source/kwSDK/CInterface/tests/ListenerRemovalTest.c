/* KW_TEST_LABEL_THREADED
 * A host that frees a listener's client data right after removing it, while
 * another thread delivers to that listener: worker listeners pumped by a host
 * thread, and log listeners called on a logging thread. Once a remove returns
 * the listener must not be running (checked by the listener's own in-call
 * flag) nor called again (AddressSanitizer reports a use of the freed data).
 * Churns for KW_CHURN_SECONDS seconds (default 1) per scenario. */
#include "kwCChurn.h"

typedef struct ClientData {
  atomic_int inside;
  atomic_int calls;
} ClientData;

static atomic_int churning = 1;
static atomic_int stillRunningAfterRemove = 0;

/* Stays in the call a little, so that removes meet running calls. */
static void enterAndLeave(ClientData* data) {
  atomic_store(&data->inside, 1);
  atomic_fetch_add(&data->calls, 1);
  kwSleepMs(1);
  atomic_store(&data->inside, 0);
}
static void trackingStateListener(const char* json, void* clientData) {
  (void)json;
  enterAndLeave((ClientData*)clientData);
}
static void imageListener(kwImageWrapper* image, void* clientData) {
  (void)image;
  enterAndLeave((ClientData*)clientData);
}
static void logListener(const char* text, void* clientData) {
  (void)text;
  enterAndLeave((ClientData*)clientData);
}

static ClientData* newClientData(void) {
  ClientData* data = (ClientData*)malloc(sizeof(ClientData));
  atomic_init(&data->inside, 0);
  atomic_init(&data->calls, 0);
  return data;
}

/* After a remove: the call must have ended; then the data goes. */
static void release(ClientData* data) {
  if (atomic_load(&data->inside)) atomic_fetch_add(&stillRunningAfterRemove, 1);
  free(data);
}

static void* logLines(void* argument) {
  (void)argument;
  while (atomic_load(&churning)) kwLog("listener removal line\n", 1);
  return NULL;
}

static void testWorkerListeners(void) {
  kwWorker* worker = kwNew_Worker();
  pthread_t pumpThread;
  kwPump pump;
  const double until = kwNow() + kwChurnSeconds(1.0);
  int removals = 0, delivered = 0;
  CHECK(kwWorker_Start(worker));
  CHECK(kwWorker_PushJsonCommand(worker, CREATE_EVENT_TEST_TRACKER, NULL, NULL));
  CHECK(kwWorker_PushJsonCommand(worker, "{\"name\":\"setTargetFPS\",\"param\":{\"targetFPS\":500}}", NULL, NULL));
  CHECK(kwWorker_PushJsonCommand(worker, "{\"name\":\"runTracking\"}", NULL, NULL));
  atomic_store(&churning, 1);
  pump.worker = worker;
  pump.running = &churning;
  pump.waitMs = 50;
  pthread_create(&pumpThread, NULL, kwPumpWorker, &pump);
  while (kwNow() < until) {
    ClientData* state = newClientData();
    ClientData* image = newClientData();
    CHECK(kwWorker_AddTrackingStateListener(worker, trackingStateListener, state));
    if (!kwWorker_AddNodeDataImageListener(worker, "", "image", imageListener, image)) {
      free(image); /* the tracker is not loaded yet */
      image = NULL;
    }
    kwSleepMs(2);
    CHECK(kwWorker_RemoveTrackingStateListener(worker, trackingStateListener, state));
    delivered += atomic_load(&state->calls);
    release(state);
    if (image) {
      CHECK(kwWorker_RemoveNodeDataImageListener(worker, "", "image", imageListener, image));
      release(image);
    }
    ++removals;
  }
  atomic_store(&churning, 0);
  pthread_join(pumpThread, NULL);
  CHECK(kwWorker_Stop(worker));
  kwDelete_Worker(worker);
  CHECK(removals > 0 && delivered > 0);
  printf("worker listeners: %d removals, %d deliveries\n", removals, delivered);
}

static void testLogListeners(void) {
  pthread_t logger;
  const double until = kwNow() + kwChurnSeconds(1.0);
  int removals = 0, delivered = 0;
  atomic_store(&churning, 1);
  pthread_create(&logger, NULL, logLines, NULL);
  while (kwNow() < until) {
    ClientData* data = newClientData();
    CHECK(kwAddLogListener(logListener, data));
    kwSleepMs(2);
    CHECK(kwRemoveLogListener(logListener, data));
    delivered += atomic_load(&data->calls);
    release(data);
    ++removals;
  }
  atomic_store(&churning, 0);
  pthread_join(logger, NULL);
  CHECK(removals > 0 && delivered > 0);
  printf("log listeners: %d removals, %d deliveries\n", removals, delivered);
}

int main(void) {
  /* Stays registered all along, so stderr stays quiet. */
  kwAddLogListener(kwQuietLog, NULL);
  testWorkerListeners();
  testLogListeners();
  CHECK(atomic_load(&stillRunningAfterRemove) == 0);
  CHECK(kwRemoveLogListener(kwQuietLog, NULL));
  return kwTestFailures ? 1 : 0;
}
