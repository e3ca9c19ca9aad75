/* Files of the C scenarios that run the rendered box demo: whole files read
 * into memory, texts with every occurrence of a string replaced, a scratch
 * folder of their own that is removed at the end, and links into the demo
 * folder. */
#ifndef KW_C_SCENARIO_FILES_H
#define KW_C_SCENARIO_FILES_H

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* The whole file with a 0 byte after it (free it), or NULL. */
static inline char* kwReadWholeFile(const char* path, long* size) {
  FILE* file = fopen(path, "rb");
  char* text = NULL;
  long length;
  if (!file) return NULL;
  if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
    text = (char*)malloc((size_t)length + 1);
    if (text && fread(text, 1, (size_t)length, file) != (size_t)length) {
      free(text);
      text = NULL;
    }
    if (text) {
      text[length] = 0;
      if (size) *size = length;
    }
  }
  fclose(file);
  return text;
}

static inline int kwWriteWholeFile(const char* path, const char* text) {
  FILE* file = fopen(path, "wb");
  int ok;
  if (!file) return 0;
  ok = fputs(text, file) >= 0;
  return fclose(file) == 0 && ok;
}

/* `text` with every occurrence of `from` replaced by `to` (free it); the
 * count of replacements in *count. */
static inline char* kwReplaceAll(const char* text, const char* from, const char* to, int* count) {
  const size_t fromLength = strlen(from), toLength = strlen(to);
  const char* p;
  size_t n = 0;
  char *result, *out;
  for (p = strstr(text, from); p; p = strstr(p + fromLength, from)) ++n;
  result = (char*)malloc(strlen(text) + n * toLength + 1);
  if (!result) return NULL;
  out = result;
  for (p = text;;) {
    const char* hit = strstr(p, from);
    if (!hit) break;
    memcpy(out, p, (size_t)(hit - p));
    out += hit - p;
    memcpy(out, to, toLength);
    out += toLength;
    p = hit + fromLength;
  }
  strcpy(out, p);
  if (count) *count = (int)n;
  return result;
}

static inline long kwFileSize(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 ? (long)info.st_size : -1;
}

/* A new folder under TMPDIR (or /tmp), its path in `folder`. */
static inline int kwMakeScratchFolder(const char* prefix, char* folder, size_t size) {
  const char* base = getenv("TMPDIR");
  snprintf(folder, size, "%s/%s-XXXXXX", base && *base ? base : "/tmp", prefix);
  return mkdtemp(folder) != NULL;
}

static int kwRemoveEntry(const char* path, const struct stat* info, int flag, struct FTW* ftw) {
  (void)info;
  (void)flag;
  (void)ftw;
  return remove(path);
}

static inline void kwRemoveTree(const char* folder) { nftw(folder, kwRemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

/* Links `folder`/`name` to `target`/`name`. */
static inline int kwLinkInto(const char* folder, const char* target, const char* name) {
  char from[4096], to[4096];
  snprintf(from, sizeof from, "%s/%s", target, name);
  snprintf(to, sizeof to, "%s/%s", folder, name);
  return symlink(from, to) == 0;
}

#endif
