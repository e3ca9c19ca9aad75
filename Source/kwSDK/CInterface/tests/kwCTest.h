/*
 * A small test harness for the C acceptance tests: checks that report file and
 * line, and one capturing log listener that keeps every line the SDK logs so a
 * test can assert "exactly one WARNING line X".
 */
#ifndef KW_C_TEST_H
#define KW_C_TEST_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "kwSDK.h"

/* A failed check prints to stderr and adds to this counter instead of stopping the test, and
   kwTestResult turns the count into the exit code. Log checks read the lines that kwCaptureLine
   stores while the listener is registered, then empty the store so that the next check starts
   afresh. The counter and the store are static, so each source file including this header has its
   own. */
static int kwTestFailures = 0;

/* The condition is evaluated once in every build, unlike assert under NDEBUG, so it may hold a
   call the test depends on. Execution continues after a failure, so later code can still meet the
   bad value. */
#define CHECK(condition)                                                    \
  do {                                                                      \
    if (!(condition)) {                                                     \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++kwTestFailures;                                                     \
    }                                                                       \
  } while (0)

/* Both arguments are evaluated once, into locals. A null actual string counts as a failure, while
   the expected one must not be null. */
#define CHECK_STR(actual, expected)                                                             \
  do {                                                                                          \
    const char* kwActual_ = (actual);                                                           \
    const char* kwExpected_ = (expected);                                                       \
    if (kwActual_ == NULL || strcmp(kwActual_, kwExpected_) != 0) {                             \
      fprintf(stderr, "%s:%d: expected \"%s\", got \"%s\"\n", __FILE__, __LINE__, kwExpected_, \
              kwActual_ ? kwActual_ : "(null)");                                                \
      ++kwTestFailures;                                                                         \
    }                                                                                           \
  } while (0)

/* The bounds are inclusive: 1.5 against 1.0 passes with tolerance 0.5. The negated test makes a
   NaN fail, since comparisons with NaN are false. */
#define CHECK_NEAR(actual, expected, tolerance)                                                      \
  do {                                                                                               \
    double kwA_ = (double)(actual), kwE_ = (double)(expected);                                      \
    if (!(kwA_ - kwE_ <= (tolerance) && kwE_ - kwA_ <= (tolerance))) {                               \
      fprintf(stderr, "%s:%d: %s = %.9g, expected %.9g\n", __FILE__, __LINE__, #actual, kwA_, kwE_); \
      ++kwTestFailures;                                                                              \
    }                                                                                                \
  } while (0)

/* Seconds on the monotonic clock. */
static inline double kwNow(void) {
  struct timespec t;
  /* Setting the system time does not move this clock, so the difference of two readings is a
     usable duration; a single reading is no date. */
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* How long a threaded scenario churns: KW_CHURN_SECONDS when set (a longer run
 * by hand), else `fallback`. */
static inline double kwChurnSeconds(double fallback) {
  const char* text = getenv("KW_CHURN_SECONDS");
  /* atof gives 0 for text without a leading number, so "abc", "0" and "-5" all end in the
     fallback, while "2.5" gives 2.5. */
  double seconds = text ? atof(text) : 0.0;
  return seconds > 0.0 ? seconds : fallback;
}

static inline void kwSleepMs(long ms) {
  struct timespec pause;
  pause.tv_sec = ms / 1000;
  /* nanosleep requires tv_nsec below one billion, hence the split: 1500 ms becomes 1 s and
     500000000 ns. */
  pause.tv_nsec = (ms % 1000) * 1000000L;
  nanosleep(&pause, NULL);
}

/* Captured log lines. */
#define KW_MAX_LINES 4096
/* The first kwLineCount entries are heap copies owned by this array; kwClearLines frees them. */
static char* kwLines[KW_MAX_LINES];
static int kwLineCount = 0;

static inline void kwCaptureLine(const char* text, void* clientData) {
  (void)clientData;
  /* Once the array is full, further lines are dropped and the count stays at 4096. */
  if (kwLineCount < KW_MAX_LINES) {
    size_t n = strlen(text);
    /* The copy outlives the caller's text, and the extra byte holds the terminating 0. */
    char* copy = (char*)malloc(n + 1);
    memcpy(copy, text, n + 1);
    kwLines[kwLineCount++] = copy;
  }
}

static inline void kwClearLines(void) {
  int i;
  for (i = 0; i < kwLineCount; ++i) free(kwLines[i]);
  kwLineCount = 0;
}

static inline void kwStartCapture(void) {
  /* Clearing first keeps lines of an earlier capture out of the next check. */
  kwClearLines();
  kwAddLogListener(kwCaptureLine, NULL);
}

/* Removal passes the same function and client data as registration. Lines already stored stay
   readable. */
static inline void kwStopCapture(void) { kwRemoveLogListener(kwCaptureLine, NULL); }

/* Exactly one line was logged and it equals `expected`. */
#define CHECK_ONE_LINE(expected)                                                             \
  do {                                                                                       \
    if (kwLineCount != 1 || strcmp(kwLines[0], (expected)) != 0) {                           \
      fprintf(stderr, "%s:%d: expected one line \"%s\", got %d line(s)%s%s\n", __FILE__, __LINE__, \
              (expected), kwLineCount, kwLineCount ? ", first: " : "", kwLineCount ? kwLines[0] : ""); \
      ++kwTestFailures;                                                                      \
    }                                                                                        \
    kwClearLines();                                                                          \
  } while (0)

/* The store is emptied on failure too, so one unexpected line does not fail the following log
   checks. */
#define CHECK_NO_LINE()                                                                       \
  do {                                                                                       \
    if (kwLineCount != 0) {                                                                  \
      fprintf(stderr, "%s:%d: expected no log line, got \"%s\"\n", __FILE__, __LINE__, kwLines[0]); \
      ++kwTestFailures;                                                                      \
    }                                                                                        \
    kwClearLines();                                                                          \
  } while (0)

/* The only line logged starts with `prefix`. */
#define CHECK_ONE_LINE_PREFIX(prefix)                                                          \
  do {                                                                                         \
    if (kwLineCount != 1 || strncmp(kwLines[0], (prefix), strlen(prefix)) != 0) {              \
      fprintf(stderr, "%s:%d: expected one line starting \"%s\", got %d line(s)%s%s\n", __FILE__, \
              __LINE__, (prefix), kwLineCount, kwLineCount ? ", first: " : "",                 \
              kwLineCount ? kwLines[0] : "");                                                  \
      ++kwTestFailures;                                                                        \
    }                                                                                          \
    kwClearLines();                                                                            \
  } while (0)

static inline int kwTestResult(void) {
  /* The listener goes before the lines are freed, so later logging cannot refill the store. */
  kwStopCapture();
  kwClearLines();
  if (kwTestFailures) fprintf(stderr, "%d check(s) failed\n", kwTestFailures);
  /* The result is 0 or 1, not the count: an exit status commonly keeps 8 bits, so 256 failures
     would read as success. */
  return kwTestFailures ? 1 : 0;
}

#endif
