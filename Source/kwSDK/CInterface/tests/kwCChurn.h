/* Helpers of the threaded churn scenarios: a log listener that keeps stderr
 * quiet, an answer callback that counts, and a thread body that pumps one
 * worker's answers and events while a flag stays set. */
#ifndef KW_C_CHURN_H
#define KW_C_CHURN_H

#include <pthread.h>
#include <stdatomic.h>

#include "kwCAnswers.h"

/* Counts the line into the atomic_int given as client data, if any. */
static inline void kwQuietLog(const char* text, void* clientData) {
  (void)text;
  if (clientData) atomic_fetch_add((atomic_int*)clientData, 1);
}

/* Counts the answer into the atomic_int given as client data. */
static inline void kwCountAnswer(const char* error, const char* answer, void* clientData) {
  (void)error;
  (void)answer;
  atomic_fetch_add((atomic_int*)clientData, 1);
}

typedef struct kwPump {
  kwWorker* worker;
  atomic_int* running; /* the pump ends once it is 0 */
  uint32_t waitMs;     /* how long one kwWorker_WaitEvents may wait */
} kwPump;

/* pthread body: delivers answers and events until *running is 0. */
static inline void* kwPumpWorker(void* argument) {
  const kwPump* pump = (const kwPump*)argument;
  while (atomic_load(pump->running)) {
    kwWorker_ProcessCallbacks(pump->worker);
    kwWorker_WaitEvents(pump->worker, pump->waitMs);
  }
  return NULL;
}

#endif
