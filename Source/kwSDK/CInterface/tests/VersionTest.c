/* Versions, string-out buffers and the failure frame for null handles. */
#include "kwCTest.h"

/* Pins the library's version, hash, time stamp and bundle id, and the rule by which strings are
   written into a caller's buffer. The size passed counts the terminator, and a buffer that is too
   small fails with one warning naming the bytes required. A new version, postfix or time stamp has
   to be entered here, and a string of another length also moves the sizes tested. */
static void testVersionNumbers(void) {
  CHECK(kwGetVersionMajor() == 3);
  CHECK(kwGetVersionMinor() == 2);
  CHECK(kwGetVersionRevision() == 0);
  CHECK_NO_LINE();
}

/* "3.2.0-beta" has 10 characters and a terminator, so 11 is the smallest size that works and 10
   the largest that fails. */
static void testVersionStringBuffers(void) {
  struct Case {
    uint32_t size;
    int nullBuffer;
    bool result;
    const char* line; /* NULL: no line */
  } cases[] = {
      {11, 0, true, NULL},
      {100, 0, true, NULL},
      {10, 0, false, "WARNING: buffer is too small (11 bytes required)\n"},
      {0, 0, false, "WARNING: buffer is too small (11 bytes required)\n"},
      {100, 1, false, "ERROR: buffer pointer not valid\n"},
  };
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    char buffer[128];
    memset(buffer, 'x', sizeof buffer);
    CHECK(kwGetVersionString(cases[i].nullBuffer ? NULL : buffer, cases[i].size) == cases[i].result);
    if (cases[i].line) {
      CHECK_ONE_LINE(cases[i].line);
      CHECK(buffer[0] == 'x'); /* untouched */
    } else {
      CHECK_NO_LINE();
      CHECK_STR(buffer, "3.2.0-beta");
      CHECK(buffer[11] == 'x'); /* bytes behind the terminator stay */
    }
  }
}

static void testOtherStrings(void) {
  char buffer[64];
  int i;
  CHECK(kwGetVersionPostfix(buffer, 5));
  CHECK_STR(buffer, "beta");
  CHECK(!kwGetVersionPostfix(buffer, 4));
  CHECK_ONE_LINE("WARNING: buffer is too small (5 bytes required)\n");

  /* Only the form of the hash is checked: 40 lower-case hexadecimal digits, 41 bytes with the
     terminator. */
  CHECK(kwGetVersionHashString(buffer, 41));
  CHECK(strlen(buffer) == 40);
  for (i = 0; i < 40; ++i) CHECK((buffer[i] >= '0' && buffer[i] <= '9') || (buffer[i] >= 'a' && buffer[i] <= 'f'));
  CHECK(!kwGetVersionHashString(buffer, 40));
  CHECK_ONE_LINE("WARNING: buffer is too small (41 bytes required)\n");

  CHECK(kwGetVersionTimestampString(buffer, 20));
  CHECK_STR(buffer, "2024-04-05 17:53:53");

  /* An empty string still needs one byte for its terminator, so size 0 is refused. */
  CHECK(kwGetBundleId(buffer, 1));
  CHECK_STR(buffer, "");
  CHECK(!kwGetBundleId(buffer, 0));
  CHECK_ONE_LINE("WARNING: buffer is too small (1 bytes required)\n");
  CHECK_NO_LINE();
}

int main(void) {
  kwStartCapture();
  testVersionNumbers();
  testVersionStringBuffers();
  testOtherStrings();
  return kwTestResult();
}
