/* Data by URI through the C interface: reading, writing with parent folders,
 * file tests, host schemes, temporary names and physical paths. */
#include <sys/stat.h>
#include <unistd.h>

#include "kwCTest.h"

/* Exercises the URI utilities against real files in one scratch folder, comparing both the results
   and the log lines they leave. main fills `folder` first, since path, fileUri and the scheme's
   base are built from it. The tests share files and must run in order: testSchemes reads a/b/c.txt
   written by testSetAndExists, and testBufferProtocol resolves the five.txt of testGet. A check
   for one line also consumes it, so the next check sees only what was logged since. */
static char folder[256];

static void path(char* out, size_t size, const char* name) { snprintf(out, size, "%s/%s", folder, name); }
static void fileUri(char* out, size_t size, const char* name) { snprintf(out, size, "file:%s/%s", folder, name); }

static void writeFile(const char* name, const char* bytes, size_t n) {
  char p[512];
  FILE* f;
  path(p, sizeof p, name);
  f = fopen(p, "wb");
  fwrite(bytes, 1, n, f);
  fclose(f);
}

static void testGet(void) {
  char uri[512];
  /* A start value other than 5 shows that the call really writes the size. */
  uint64_t size = 99;
  char* data;
  writeFile("five.txt", "ab\0de", 5);
  fileUri(uri, sizeof uri, "five.txt");
  data = kwSDKUtil_get(uri, &size);
  CHECK(data != NULL);
  CHECK(size == 5);
  if (data) {
    CHECK(memcmp(data, "ab\0de", 5) == 0);
    /* A terminating zero follows the data and is not counted in the size. */
    CHECK(data[5] == '\0');
  }
  kwReleaseBinaryBuffer(data);
  data = kwSDKUtil_get(uri, NULL);
  CHECK(data != NULL);
  kwReleaseBinaryBuffer(data);
  CHECK_NO_LINE();

  /* A missing file is an ordinary outcome: NULL and no log line. An empty or null URI is a
     caller's mistake and logs an error as well. */
  fileUri(uri, sizeof uri, "missing.txt");
  CHECK(kwSDKUtil_get(uri, &size) == NULL);
  CHECK_NO_LINE();
  CHECK(kwSDKUtil_get("", &size) == NULL);
  CHECK_ONE_LINE("ERROR: kwSDKUtil_get cannot be called with uri \"nullptr\" or empty string\n");
  CHECK(kwSDKUtil_get(NULL, NULL) == NULL);
  CHECK_ONE_LINE("ERROR: kwSDKUtil_get cannot be called with uri \"nullptr\" or empty string\n");
}

static void testSetAndExists(void) {
  char uri[512], p[512];
  struct stat info;
  uint64_t size = 0;
  char* data;
  fileUri(uri, sizeof uri, "a/b/c.txt");
  /* Neither a nor a/b exists yet; the write has to make both. */
  CHECK(kwSDKUtil_set(uri, "hello", 5));
  path(p, sizeof p, "a/b");
  CHECK(stat(p, &info) == 0 && S_ISDIR(info.st_mode));
  data = kwSDKUtil_get(uri, &size);
  CHECK(size == 5 && data && memcmp(data, "hello", 5) == 0);
  kwReleaseBinaryBuffer(data);
  CHECK(kwSDKUtil_fileExists(uri));
  fileUri(uri, sizeof uri, "a");
  CHECK(!kwSDKUtil_fileExists(uri));
  fileUri(uri, sizeof uri, "a/none.txt");
  CHECK(!kwSDKUtil_fileExists(uri));
  CHECK_NO_LINE();

  fileUri(uri, sizeof uri, "empty.txt");
  CHECK(kwSDKUtil_set(uri, "", 0));
  CHECK(kwSDKUtil_fileExists(uri));
  /* Writing zero bytes is allowed, but the data pointer must be non-null even then. */
  CHECK(!kwSDKUtil_set(uri, NULL, 0));
  CHECK_ONE_LINE("ERROR: kwSDKUtil_set cannot be called with data \"nullptr\"\n");
  CHECK(!kwSDKUtil_set("", "x", 1));
  CHECK_ONE_LINE("ERROR: kwSDKUtil_set cannot be called with uri \"nullptr\" or empty string\n");
  CHECK(!kwSDKUtil_fileExists(NULL));
  CHECK_ONE_LINE("ERROR: kwSDKUtil_fileExists cannot be called with uri \"nullptr\" or empty string\n");
}

static void testSchemes(void) {
  char base[512];
  uint64_t size = 0;
  char* data;
  CHECK(!kwSDKUtil_registerScheme("file", "file:/tmp"));
  CHECK_ONE_LINE("ERROR: An exception occurred: Cannot overwrite system defined scheme 'file'\n");
  CHECK(!kwSDKUtil_registerScheme(NULL, "file:/tmp"));
  CHECK_ONE_LINE("ERROR: kwSDKUtil_registerScheme cannot be called with name \"nullptr\" or empty string\n");
  CHECK(!kwSDKUtil_registerScheme("mine", ""));
  CHECK_ONE_LINE("ERROR: kwSDKUtil_registerScheme cannot be called with uri \"nullptr\" or empty string\n");
  /* The base is itself a URI ending in a slash. "mine:b/c.txt" then stands for a/b/c.txt in the
     test folder, the file in which testSetAndExists wrote "hello". */
  snprintf(base, sizeof base, "file:%s/a/", folder);
  CHECK(kwSDKUtil_registerScheme("mine", base));
  data = kwSDKUtil_get("mine:b/c.txt", &size);
  CHECK(data && size == 5 && memcmp(data, "hello", 5) == 0);
  kwReleaseBinaryBuffer(data);
  CHECK_NO_LINE();
}

static void testBufferProtocol(void) {
  char expected[1024], buffer[1024], uri[512];
  size_t n;
  CHECK(kwSDKUtil_getTempFilename("kw-name.bin", buffer, sizeof buffer));
  strcpy(expected, buffer);
  n = strlen(expected);
  CHECK(n > strlen("kw-name.bin") && strcmp(expected + n - strlen("kw-name.bin"), "kw-name.bin") == 0);
  /* The same name gives the same path on a second call, whereas NULL below gives a new one each
     time. n + 1 bytes, the text plus its terminator, is the smallest size accepted; n is refused. */
  CHECK(kwSDKUtil_getTempFilename("kw-name.bin", buffer, (uint32_t)(n + 1)));
  CHECK_STR(buffer, expected);
  CHECK(!kwSDKUtil_getTempFilename("kw-name.bin", buffer, (uint32_t)n));
  /* The byte count in the message varies with the length of the path, so only the beginning is
     compared: strstr returning the line itself means the match is at its start. */
  CHECK(kwLineCount == 1 && strstr(kwLines[0], "WARNING: buffer is too small (") == kwLines[0]);
  kwClearLines();
  CHECK(!kwSDKUtil_getTempFilename("kw-name.bin", NULL, 100));
  CHECK_ONE_LINE("ERROR: buffer pointer not valid\n");
  {
    char first[1024], second[1024];
    CHECK(kwSDKUtil_getTempFilename(NULL, first, sizeof first));
    CHECK(kwSDKUtil_getTempFilename(NULL, second, sizeof second));
    CHECK(strcmp(first, second) != 0);
  }

  fileUri(uri, sizeof uri, "five.txt");
  path(expected, sizeof expected, "five.txt");
  n = strlen(expected);
  /* The physical path is the URI without "file:", and the size rule is the same as for temporary
     names. */
  CHECK(kwSDKUtil_retrievePhysicalPath(uri, buffer, (uint32_t)(n + 1)));
  CHECK_STR(buffer, expected);
  CHECK(!kwSDKUtil_retrievePhysicalPath(uri, buffer, (uint32_t)n));
  CHECK_ONE_LINE_PREFIX("WARNING: buffer is too small (");
  CHECK(!kwSDKUtil_retrievePhysicalPath("nosuchscheme:x", buffer, sizeof buffer));
  CHECK_ONE_LINE_PREFIX("ERROR: kwSDKUtil_retrievePhysicalPath: ");
  CHECK_NO_LINE();
}

int main(void) {
  char command[600];
  /* The process id keeps runs at the same time out of each other's folder. */
  snprintf(folder, sizeof folder, "/tmp/kw_uri_utils_%d", (int)getpid());
  mkdir(folder, 0700);
  kwStartCapture();
  testGet();
  testSetAndExists();
  testSchemes();
  testBufferProtocol();
  snprintf(command, sizeof command, "rm -rf '%s'", folder);
  if (system(command) != 0) fprintf(stderr, "could not remove %s\n", folder);
  return kwTestResult();
}
