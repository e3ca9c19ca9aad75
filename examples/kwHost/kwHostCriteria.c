/*
 * Judges a tracking run from its per-frame states and errors, and reads those states from JSON
 * text. A criteria function fills the limits, kwHostEvaluate makes one pass over the frames to
 * count states and sum errors, then applies the share and mean checks, and kwHostFormatSummary
 * prints the result. A negative frameCount in the criteria selects the check without phases.
 * Failures go through failWith, so the order of the checks decides which message is kept. No state
 * is held between calls.
 */
#include "kwHostCriteria.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

/* Ranges are half-open: 0-49 in view, 60-69 outside, 70-99 back. Frames 50-59 belong to neither
   tracked share, but a tracked frame there still has to meet the accuracy limits. */
kwHostCriteria kwHostBoxSequenceCriteria(void) {
  kwHostCriteria c;
  c.frameCount = 100;
  c.inViewEnd = 50;
  c.outsideBegin = 60;
  c.outsideEnd = 70;
  c.backInView = 70;
  c.maxReentryDelay = 10;
  c.minTrackedFraction = 0.9;
  c.maxMeanTranslation = 2.0;
  c.maxMeanRotation = 2.0;
  c.maxTranslation = 5.0;
  c.maxRotation = 5.0;
  return c;
}

/* The -1 phase bounds leave the range [outsideBegin, outsideEnd) empty, so no frame counts as
   outside. With backInView at -1, firstReentryTracked becomes the first tracked frame of the whole
   run. */
kwHostCriteria kwHostSequenceCriteria(double maxTranslation, double maxRotation, double minTrackedFraction) {
  kwHostCriteria c;
  memset(&c, 0, sizeof c);
  c.frameCount = -1;
  c.inViewEnd = c.outsideBegin = c.outsideEnd = c.backInView = -1;
  c.minTrackedFraction = minTrackedFraction;
  c.maxMeanTranslation = c.maxTranslation = maxTranslation;
  c.maxMeanRotation = c.maxRotation = maxRotation;
  return c;
}

static int countTracked(const kwHostFrame* frames, int begin, int end) {
  int i, n = 0;
  for (i = begin; i < end; ++i) n += frames[i].state == kwHostState_Tracked;
  return n;
}

/* Keeps the first failure only. */
static void failWith(kwHostSummary* s, const char* text) {
  /* The text must be stored before `passed` is cleared, as that flag is what tells the first
     failure from later ones. */
  if (s->passed) snprintf(s->failure, sizeof s->failure, "%s", text);
  s->passed = 0;
}

void kwHostEvaluate(const kwHostCriteria* c, const kwHostFrame* frames, int count, kwHostSummary* s) {
  char text[256];
  double sumT = 0.0, sumR = 0.0;
  int i;
  /* The summary may come in uninitialized. `passed` has to be 1 before the first check, or
     failWith would drop its message. */
  memset(s, 0, sizeof *s);
  s->passed = 1;
  s->frames = count;
  s->firstReentryTracked = -1;
  for (i = 0; i < count; ++i) {
    const kwHostFrame* f = &frames[i];
    /* Errors of frames in other states are not read, so they may be NaN without spoiling the sums. */
    if (f->state == kwHostState_Tracked) {
      ++s->tracked;
      sumT += f->translationError;
      sumR += f->rotationError;
      /* Written as "not within" so that NaN errors fail too. */
      if (!(f->translationError <= c->maxTranslation) || !(f->rotationError <= c->maxRotation)) {
        snprintf(text, sizeof text, "frame %d is tracked with an error of %.2f mm, %.2f deg (limits %.1f mm, %.1f deg)",
                 i, f->translationError, f->rotationError, c->maxTranslation, c->maxRotation);
        failWith(s, text);
      }
      if (i >= c->outsideBegin && i < c->outsideEnd) {
        snprintf(text, sizeof text, "frame %d is tracked while the object is outside the image", i);
        failWith(s, text);
      }
      if (i >= c->backInView && s->firstReentryTracked < 0) s->firstReentryTracked = i;
    } else if (f->state == kwHostState_Critical) {
      ++s->critical;
    } else {
      ++s->lost;
    }
  }
  /* Without tracked frames the means stay at 0 from the memset, which avoids a division by zero. */
  if (s->tracked) {
    s->meanTranslation = sumT / s->tracked;
    s->meanRotation = sumR / s->tracked;
  }
  /* Here the share is taken over all frames: with 0.9 and 7 frames the bound is 6.3, so 6 tracked
     frames fail and 7 pass. */
  if (c->frameCount < 0) {
    if (count == 0) {
      failWith(s, "no frames");
    } else if (s->tracked < c->minTrackedFraction * count) {
      snprintf(text, sizeof text, "%d of %d frames tracked, fewer than %.0f %%", s->tracked, count,
               100.0 * c->minTrackedFraction);
      failWith(s, text);
    }
    if (s->tracked && !(s->meanTranslation <= c->maxMeanTranslation && s->meanRotation <= c->maxMeanRotation)) {
      snprintf(text, sizeof text, "mean error %.2f mm, %.2f deg over tracked frames (limits %.1f mm, %.1f deg)",
               s->meanTranslation, s->meanRotation, c->maxMeanTranslation, c->maxMeanRotation);
      failWith(s, text);
    }
    return;
  }
  /* Must return, because the phase checks below index frames up to inViewEnd and rely on the run
     having the expected length. */
  if (count != c->frameCount) {
    snprintf(text, sizeof text, "%d frames instead of %d", count, c->frameCount);
    failWith(s, text);
    return;
  }
  /* For the box sequence the bound is 0.9 * 50 = 45, so 45 tracked frames pass and 44 fail. */
  if (countTracked(frames, 0, c->inViewEnd) < c->minTrackedFraction * c->inViewEnd) {
    snprintf(text, sizeof text, "%d of frames 0-%d tracked, fewer than %.0f %%", countTracked(frames, 0, c->inViewEnd),
             c->inViewEnd - 1, 100.0 * c->minTrackedFraction);
    failWith(s, text);
  }
  if (s->firstReentryTracked < 0) {
    snprintf(text, sizeof text, "no frame tracked after the object is back in view at frame %d", c->backInView);
    failWith(s, text);
  } else {
    const int n = count - s->firstReentryTracked;
    /* With backInView 70 and a delay of 10, a first tracked frame at 80 passes and one at 81
       fails. The share below starts at that first frame: from 75 on, n is 25 and 23 tracked frames
       are needed. */
    if (s->firstReentryTracked - c->backInView > c->maxReentryDelay) {
      snprintf(text, sizeof text, "the first tracked frame after re-entry is %d, more than %d frames after %d",
               s->firstReentryTracked, c->maxReentryDelay, c->backInView);
      failWith(s, text);
    }
    if (countTracked(frames, s->firstReentryTracked, count) < c->minTrackedFraction * n) {
      snprintf(text, sizeof text, "%d of frames %d-%d tracked, fewer than %.0f %%",
               countTracked(frames, s->firstReentryTracked, count), s->firstReentryTracked, count - 1,
               100.0 * c->minTrackedFraction);
      failWith(s, text);
    }
  }
  /* A mean equal to its limit fails here, whereas the check without phases accepts it. The negated
     form also makes a NaN mean fail. */
  if (s->tracked && !(s->meanTranslation < c->maxMeanTranslation && s->meanRotation < c->maxMeanRotation)) {
    snprintf(text, sizeof text, "mean error %.2f mm, %.2f deg over tracked frames (limits %.1f mm, %.1f deg)",
             s->meanTranslation, s->meanRotation, c->maxMeanTranslation, c->maxMeanRotation);
    failWith(s, text);
  }
}

/* The means are 0 when nothing was tracked, which would read as a perfect result, so "n/a" is
   printed instead. */
void kwHostFormatSummary(const kwHostSummary* s, char* text, size_t size) {
  if (s->tracked)
    snprintf(text, size, "%d frames: tracked %d, critical %d, lost %d; mean error %.2f mm, %.2f deg over tracked frames",
             s->frames, s->tracked, s->critical, s->lost, s->meanTranslation, s->meanRotation);
  else
    snprintf(text, size, "%d frames: tracked 0, critical %d, lost %d; mean error n/a mm, n/a deg over tracked frames",
             s->frames, s->critical, s->lost);
}

static const char* skipSpace(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  return p;
}

kwHostState kwHostStateFromJson(const char* json) {
  const char* p = json;
  if (!json) return kwHostState_Lost;
  /* The key "state" is a member name only when a ':' follows it. */
  while ((p = strstr(p, "\"state\"")) != NULL) {
    /* 7 is the length of the key with both quotes. `p` moves past it before the ':' test, so that
       "continue" searches on instead of finding the same place again. */
    const char* value = skipSpace(p + 7);
    p += 7;
    if (*value != ':') continue;
    value = skipSpace(value + 1);
    /* The lengths 9 and 10 include the closing quote, so a longer word that merely begins with
       "tracked" does not match. */
    if (strncmp(value, "\"tracked\"", 9) == 0) return kwHostState_Tracked;
    if (strncmp(value, "\"critical\"", 10) == 0) return kwHostState_Critical;
    return kwHostState_Lost;
  }
  return kwHostState_Lost;
}

const char* kwHostStateName(kwHostState state) {
  switch (state) {
    case kwHostState_Tracked:
      return "tracked";
    case kwHostState_Critical:
      return "critical";
    default:
      return "lost";
  }
}
