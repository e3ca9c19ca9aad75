/* Answer recording for the worker scenarios. */
#ifndef KW_C_ANSWERS_H
#define KW_C_ANSWERS_H

#include "kwCTest.h"

typedef struct Answer {
  int calls;
  char error[1024];
  char answer[1024];
  int errorNull;
  int answerNull;
} Answer;

static inline void recordAnswer(const char* error, const char* answer, void* clientData) {
  Answer* a = (Answer*)clientData;
  ++a->calls;
  a->errorNull = error == NULL;
  a->answerNull = answer == NULL;
  snprintf(a->error, sizeof a->error, "%s", error ? error : "");
  snprintf(a->answer, sizeof a->answer, "%s", answer ? answer : "");
}

static Answer kwLastAnswer;

/* Runs one command synchronously and returns the recorded answer. */
static inline Answer* runSync(kwWorker* worker, const char* command, bool* result) {
  bool r;
  memset(&kwLastAnswer, 0, sizeof kwLastAnswer);
  r = kwWorker_ProcessJsonCommandSync(worker, command, recordAnswer, &kwLastAnswer);
  if (result) *result = r;
  return &kwLastAnswer;
}

#define EVENT_TEST_CONFIG                                                                    \
  "{\\\"type\\\":\\\"KorvelleTrackerConfig\\\",\\\"version\\\":1,\\\"tracker\\\":{\\\"type\\\":" \
  "\\\"eventTestTracker\\\",\\\"version\\\":1},\\\"inputs\\\":[]}"
#define CREATE_EVENT_TEST_TRACKER \
  "{\"name\":\"createTrackerFromString\",\"param\":{\"str\":\"" EVENT_TEST_CONFIG "\"}}"

#endif
