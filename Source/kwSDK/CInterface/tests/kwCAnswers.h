/* Answer recording for the worker scenarios. */
#ifndef KW_C_ANSWERS_H
#define KW_C_ANSWERS_H

#include <unistd.h>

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

/* Runs "createTrackerFromString" with `config` (plain JSON text, escaped here
 * into the command's "str"). */
static inline Answer* createTracker(kwWorker* worker, const char* config) {
  static char command[16384];
  size_t n = 0;
  const char* c;
  n += (size_t)snprintf(command, sizeof command, "{\"name\":\"createTrackerFromString\",\"param\":{\"str\":\"");
  for (c = config; *c && n + 8 < sizeof command; ++c) {
    if (*c == '"' || *c == '\\') command[n++] = '\\';
    command[n++] = *c;
  }
  snprintf(command + n, sizeof command - n, "\"}}");
  return runSync(worker, command, NULL);
}

/* Creates the event test tracker fed by the one image source `input` (JSON
 * text of an "inputs" entry). */
static inline Answer* createTrackerWithInput(kwWorker* worker, const char* input) {
  static char config[8192];
  snprintf(config, sizeof config,
           "{\"type\":\"KorvelleTrackerConfig\",\"version\":1,\"tracker\":{\"type\":\"eventTestTracker\","
           "\"version\":1},\"inputs\":[%s]}",
           input);
  return createTracker(worker, config);
}

/* The absolute path of the bundled data folder "data/<name>" (the tests run in
 * their source folder). */
static inline const char* dataFolder(const char* name) {
  static char path[4096];
  char cwd[3000];
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  snprintf(path, sizeof path, "%s/data/%s", cwd, name);
  return path;
}

#define EVENT_TEST_CONFIG                                                                    \
  "{\\\"type\\\":\\\"KorvelleTrackerConfig\\\",\\\"version\\\":1,\\\"tracker\\\":{\\\"type\\\":" \
  "\\\"eventTestTracker\\\",\\\"version\\\":1},\\\"inputs\\\":[]}"
#define CREATE_EVENT_TEST_TRACKER \
  "{\"name\":\"createTrackerFromString\",\"param\":{\"str\":\"" EVENT_TEST_CONFIG "\"}}"

#endif
