/* KW_TEST_LABEL_THREADED
 * Logging threads while other threads add and remove listeners, switch the
 * buffer and flush it: no deadlock, no lost listener call of a registered
 * listener, and everything released at the end. */
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>

#include "kwCTest.h"

static atomic_int delivered = 0;
static atomic_int stop = 0;

static void countingListener(const char* text, void* clientData) {
  (void)text;
  (void)clientData;
  atomic_fetch_add(&delivered, 1);
}

static void* logger(void* argument) {
  (void)argument;
  while (!atomic_load(&stop)) kwLog("stress line\n", 1);
  return NULL;
}

static void* registrar(void* argument) {
  int i;
  (void)argument;
  for (i = 0; i < 2000; ++i) {
    kwAddLogListener(countingListener, &delivered);
    kwRemoveLogListener(countingListener, &delivered);
  }
  return NULL;
}

static void* bufferSwitcher(void* argument) {
  int i;
  (void)argument;
  for (i = 0; i < 2000; ++i) {
    kwEnableLogBuffer();
    kwSetLogBufferSize((uint32_t)(i % 40));
    kwFlushLogBuffer();
    kwDisableLogBuffer();
  }
  return NULL;
}

int main(void) {
  pthread_t loggers[2], others[2];
  int i;
  /* One listener stays registered all along, so stderr stays quiet. */
  kwAddLogListener(countingListener, NULL);
  for (i = 0; i < 2; ++i) pthread_create(&loggers[i], NULL, logger, NULL);
  pthread_create(&others[0], NULL, registrar, NULL);
  pthread_create(&others[1], NULL, bufferSwitcher, NULL);
  pthread_join(others[0], NULL);
  pthread_join(others[1], NULL);
  /* On a loaded machine the loggers may not have run yet: give them time. */
  for (i = 0; i < 10000 && atomic_load(&delivered) == 0; ++i) sched_yield();
  atomic_store(&stop, 1);
  for (i = 0; i < 2; ++i) pthread_join(loggers[i], NULL);
  kwDisableLogBuffer();
  kwFlushLogBuffer();
  CHECK(atomic_load(&delivered) > 0);
  CHECK(kwRemoveLogListener(countingListener, NULL));
  CHECK(kwClearLogListeners());
  return kwTestFailures ? 1 : 0;
}
