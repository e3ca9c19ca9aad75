/* The logging interface: listeners, standard error, buffer, levels and kwLog. */
#include <unistd.h>

#include "kwCTest.h"

/* Checks where a log message ends up: on standard error when no listener is registered, otherwise
   at the listeners, at once or after a buffer flush, and only if its level passes. Each test
   starts and stops the line capture itself, because a capture left running would keep text off
   standard error. The listeners count calls through their client data, which therefore must point
   to a live int. */
static void countingListener(const char* text, void* clientData) {
  (void)text;
  ++*(int*)clientData;
}

/* Runs `body` with standard error redirected into a file and returns what was written. */
static char stderrText[4096];
/* Redirects descriptor 2 itself, so output is caught however the library writes it. Each call
   overwrites stderrText, and longer output is cut at 4095 bytes. */
static void captureStderr(void (*body)(void)) {
  FILE* file = tmpfile();
  int saved = dup(2);
  size_t n;
  fflush(stderr);
  dup2(fileno(file), 2);
  body();
  /* Flushed before descriptor 2 is restored, or text still buffered would miss the file. */
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  rewind(file);
  n = fread(stderrText, 1, sizeof stderrText - 1, file);
  stderrText[n] = '\0';
  fclose(file);
}

static void logOneError(void) { kwLog("to stderr\n", 1); }

static void testStandardErrorRouting(void) {
  captureStderr(logOneError);
  CHECK_STR(stderrText, "ERROR: to stderr\n");
  kwStartCapture();
  captureStderr(logOneError);
  CHECK_STR(stderrText, "");
  CHECK_ONE_LINE("ERROR: to stderr\n");
  kwStopCapture();
  captureStderr(logOneError);
  CHECK_STR(stderrText, "ERROR: to stderr\n");
  /* Buffering without listener: stderr, nothing buffered. */
  kwEnableLogBuffer();
  captureStderr(logOneError);
  CHECK_STR(stderrText, "ERROR: to stderr\n");
  kwDisableLogBuffer();
  kwStartCapture();
  /* The flush has a listener now, so a message wrongly buffered above would show up here. */
  CHECK(kwFlushLogBuffer());
  CHECK_NO_LINE();
  kwStopCapture();
}

static void testListenerPairs(void) {
  int a = 0, b = 0;
  kwStartCapture();
  CHECK(!kwAddLogListener(NULL, NULL));
  CHECK_ONE_LINE("WARNING: Listener callback function is falsy\n");
  CHECK(kwAddLogListener(countingListener, &a));
  CHECK(kwAddLogListener(countingListener, &a));
  kwLog("twice", 2);
  CHECK(a == 2);
  kwClearLines();
  /* &b was never registered: the function alone does not match, and both &a entries stay. */
  CHECK(!kwRemoveLogListener(countingListener, &b));
  CHECK(kwLineCount == 1 && strcmp(kwLines[0], "WARNING: LogListener not found for removal\n") == 0);
  kwClearLines();
  CHECK(kwRemoveLogListener(countingListener, &a));
  a = 0;
  kwLog("once", 2);
  CHECK(a == 1);
  CHECK(kwRemoveLogListener(countingListener, &a));
  kwLog("none", 2);
  CHECK(a == 1);
  kwClearLines();
  kwStopCapture();
}

static void testBuffer(void) {
  char text[32];
  int i;
  kwStartCapture();
  kwEnableLogBuffer();
  for (i = 1; i <= 40; ++i) {
    /* The array is reused for each message, so the distinct lines checked below show that the
       buffer keeps copies. */
    sprintf(text, "m%d\n", i);
    kwLog(text, 1);
  }
  CHECK_NO_LINE();
  CHECK(kwFlushLogBuffer());
  CHECK(kwLineCount == 32);
  /* Of 40 messages the buffer holds the last 32, so m1 to m8 are gone and m9 comes first. */
  CHECK(kwLineCount == 32 && strcmp(kwLines[0], "ERROR: m9\n") == 0 && strcmp(kwLines[31], "ERROR: m40\n") == 0);
  kwClearLines();
  CHECK(kwFlushLogBuffer());
  CHECK_NO_LINE();

  for (i = 1; i <= 20; ++i) kwLog("x\n", 1);
  /* Shrinking to 10 keeps 9 of the 20 messages, one less than the new size. */
  kwSetLogBufferSize(10); /* leaves the newest 9 */
  CHECK(kwFlushLogBuffer());
  CHECK(kwLineCount == 9);
  kwClearLines();

  kwSetLogBufferSize(0);
  kwLog("dropped\n", 1);
  CHECK(kwFlushLogBuffer());
  CHECK_NO_LINE();

  /* Disabling keeps what was buffered. */
  kwSetLogBufferSize(32);
  kwLog("kept\n", 1);
  kwDisableLogBuffer();
  CHECK_NO_LINE();
  CHECK(kwFlushLogBuffer());
  CHECK_ONE_LINE("ERROR: kept\n");
  kwStopCapture();
}

/* Levels are clamped to 0..3, so 7 becomes 3 and -2 becomes 0. A message that is filtered out
   still makes kwLog return true; only the null message returns false. */
static void testLevels(void) {
  kwStartCapture();
  CHECK(kwSetLogLevel(7));
  CHECK(kwGetLogLevel() == 3);
  CHECK(kwSetLogLevel(-2));
  CHECK(kwGetLogLevel() == 0);
  CHECK(kwLog("silent\n", 1));
  CHECK_NO_LINE();
  CHECK(kwSetLogLevel(2));
  CHECK(kwLog("%s", 3));
  CHECK_NO_LINE();
  /* The text is no format string: "%s" comes out unchanged. */
  CHECK(kwLog("a%sb", 1));
  CHECK_ONE_LINE("ERROR: a%sb");
  CHECK(kwLog("nothing", 0));
  CHECK_NO_LINE();
  CHECK(kwLog("clamped\n", 9) && kwGetLogLevel() == 2);
  CHECK_NO_LINE(); /* level 9 is DEBUG, above the level */
  CHECK(!kwLog(NULL, 1));
  CHECK_ONE_LINE("WARNING: message is falsy\n");
  kwStopCapture();
}

/* A listener that removes itself while it runs does not deadlock. */
static void selfRemovingListener(const char* text, void* clientData) {
  (void)text;
  ++*(int*)clientData;
  /* Must pass the same client data, since removal matches the pair. */
  kwRemoveLogListener(selfRemovingListener, clientData);
}

static void testSelfRemoval(void) {
  int calls = 0;
  kwStartCapture();
  CHECK(kwAddLogListener(selfRemovingListener, &calls));
  kwLog("first\n", 1);
  kwLog("second\n", 1);
  /* "first" runs the listener, which removes itself, so "second" no longer reaches it. */
  CHECK(calls == 1);
  kwClearLines();
  kwStopCapture();
}

int main(void) {
  testStandardErrorRouting();
  testListenerPairs();
  testBuffer();
  testLevels();
  testSelfRemoval();
  return kwTestResult();
}
