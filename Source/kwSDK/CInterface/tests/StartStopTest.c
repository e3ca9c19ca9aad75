/* KW_TEST_LABEL_THREADED
 * One worker started, stopped, queried and fed commands from several host
 * threads at once while tracking the event test tracker: no thread is joined
 * twice or overwritten, every call succeeds, and every command is answered
 * exactly once. Churns for KW_CHURN_SECONDS seconds (default 2). */
#include "kwCChurn.h"

enum { kHosts = 4 };

static atomic_int answers = 0;
static atomic_int pushed = 0;
static atomic_int failedCalls = 0;


typedef struct Host {
  kwWorker* worker;
  int index;
  double until;
} Host;

static void* churn(void* argument) {
  Host* host = (Host*)argument;
  int turn = host->index;
  while (kwNow() < host->until) {
    bool ok = true;
    switch (turn++ % 5) {
      case 0: ok = kwWorker_Start(host->worker); break;
      case 1: ok = kwWorker_Stop(host->worker); break;
      case 2: (void)kwWorker_IsRunning(host->worker); break;
      case 3:
        ok = kwWorker_PushJsonCommand(host->worker, CREATE_EVENT_TEST_TRACKER, kwCountAnswer, &answers) &&
             kwWorker_PushJsonCommand(host->worker, "{\"name\":\"runTracking\"}", kwCountAnswer, &answers);
        if (ok) atomic_fetch_add(&pushed, 2);
        break;
      default:
        ok = kwWorker_ProcessCallbacks(host->worker) && kwWorker_PollEvents(host->worker);
    }
    if (!ok) atomic_fetch_add(&failedCalls, 1);
  }
  return NULL;
}

int main(void) {
  kwWorker* worker = kwNew_Worker();
  pthread_t threads[kHosts];
  Host hosts[kHosts];
  const double until = kwNow() + kwChurnSeconds(2.0);
  int i;

  kwAddLogListener(kwQuietLog, NULL);
  for (i = 0; i < kHosts; ++i) {
    hosts[i].worker = worker;
    hosts[i].index = i;
    hosts[i].until = until;
    pthread_create(&threads[i], NULL, churn, &hosts[i]);
  }
  for (i = 0; i < kHosts; ++i) pthread_join(threads[i], NULL);

  CHECK(atomic_load(&failedCalls) == 0);
  CHECK(kwWorker_Start(worker));
  CHECK(kwWorker_IsRunning(worker));
  CHECK(kwWorker_Stop(worker));
  CHECK(!kwWorker_IsRunning(worker));
  CHECK(atomic_load(&pushed) > 0);
  CHECK(atomic_load(&answers) == atomic_load(&pushed));
  printf("%d commands pushed and answered once\n", atomic_load(&pushed));
  kwDelete_Worker(worker);
  CHECK(kwRemoveLogListener(kwQuietLog, NULL));
  return kwTestFailures ? 1 : 0;
}
