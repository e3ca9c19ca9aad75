/*
 * The acceptance criteria kwHost checks a tracking run against: the states
 * read from the SDK's tracking-state JSON and the per-frame pose errors, for
 * the bundled box sequence (100 frames: the box in view in 0-49, leaving in
 * 50-59, outside in 60-69, back in view from 70 on), or for any sequence by
 * per-frame limits and a tracked share alone.
 *
 * Plain C11 without the SDK, so that the criteria can be tested on hand-made
 * state and error sequences.
 */
#ifndef KW_HOST_CRITERIA_H
#define KW_HOST_CRITERIA_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum kwHostState { kwHostState_Lost = 0, kwHostState_Tracked = 1, kwHostState_Critical = 2 } kwHostState;

/* One frame of a run. The errors are only read for tracked frames; a tracked
 * frame without a pose has non-finite errors and fails the accuracy limits. */
typedef struct kwHostFrame {
  kwHostState state;
  double translationError; /* mm */
  double rotationError;    /* degrees */
} kwHostFrame;

typedef struct kwHostCriteria {
  int frameCount;             /* frames the run must have; -1: any count, and no phases (the fields below
                                 up to maxReentryDelay are not read): the tracked share is over all frames */
  int inViewEnd;              /* frames [0, inViewEnd) show the whole box */
  int outsideBegin;           /* frames [outsideBegin, outsideEnd) show none of it */
  int outsideEnd;
  int backInView;             /* first frame with the whole box back in view */
  int maxReentryDelay;        /* the first tracked frame after re-entry comes at most this many frames later */
  double minTrackedFraction;  /* over the in-view frames and from the first tracked re-entry frame on */
  double maxMeanTranslation;  /* mm, over the tracked frames */
  double maxMeanRotation;     /* degrees */
  double maxTranslation;      /* mm, any tracked frame */
  double maxRotation;         /* degrees */
} kwHostCriteria;

typedef struct kwHostSummary {
  int frames, tracked, critical, lost;
  double meanTranslation, meanRotation; /* over tracked frames; 0 without any */
  int firstReentryTracked;              /* -1 when no frame from backInView on is tracked */
  int passed;
  char failure[256]; /* the first criterion that failed, empty when passed */
} kwHostSummary;

/* The bundled box sequence: 100 frames, 90 % tracked, mean error below 2 mm
 * (2 % of the box's 100 mm) and 2 degrees, no tracked frame beyond 5 mm or 5
 * degrees, none tracked while the box is outside, re-found within 10 frames. */
kwHostCriteria kwHostBoxSequenceCriteria(void);

/* Any sequence: at least `minTrackedFraction` of all frames tracked, no
 * tracked frame beyond `maxTranslation` (mm) or `maxRotation` (degrees), and
 * the mean errors over the tracked frames within the same limits. */
kwHostCriteria kwHostSequenceCriteria(double maxTranslation, double maxRotation, double minTrackedFraction);

void kwHostEvaluate(const kwHostCriteria* criteria, const kwHostFrame* frames, int count, kwHostSummary* summary);

/* "100 frames: tracked 93, critical 2, lost 5; mean error 0.84 mm, 0.61 deg over tracked frames" */
void kwHostFormatSummary(const kwHostSummary* summary, char* text, size_t size);

/* The value of the first "state" member of a tracking-state JSON text:
 * "tracked", "critical", anything else (or none) is lost. */
kwHostState kwHostStateFromJson(const char* json);
const char* kwHostStateName(kwHostState state);

#ifdef __cplusplus
}
#endif

#endif
