/* kwHost's acceptance criteria on hand-made runs of the box sequence (a
 * passing run, then one broken criterion at a time), the state read from
 * tracking-state texts, pose errors and the pose-file reader. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "kwHostCriteria.h"
#include "kwHostPoses.h"

/* Tally of failed checks across all tests. Both CHECK and the table loops add to it, and main
   derives the exit status from it. */
static int failures = 0;

/* A failed condition is printed and counted, but the test carries on, so one run can report
   several failures. The do/while(0) wrapper makes the macro a single statement, usable in an
   unbraced if/else. */
#define CHECK(condition)                                                              \
  do {                                                                                \
    if (!(condition)) {                                                               \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);   \
      ++failures;                                                                     \
    }                                                                                 \
  } while (0)

/* An enumerator is a constant expression in C, so it can size the frame arrays below; a const int
   could not do so portably. */
enum { kFrames = 100 };

/* Tracked with 1 mm / 1 deg in view (frame 51 critical), lost outside, re-found at frame 72. */
static void passingRun(kwHostFrame* frames) {
  int i;
  for (i = 0; i < kFrames; ++i) {
    /* Frames 0-51 and 72-99 count as in view, 80 in all; with frame 51 made critical below, 79
       stay tracked and 20 are lost. */
    const int inView = i < 52 || i >= 72;
    frames[i].state = inView ? kwHostState_Tracked : kwHostState_Lost;
    frames[i].translationError = 1.0;
    frames[i].rotationError = 1.0;
  }
  /* Has to follow the loop, which has just set this frame to tracked. */
  frames[51].state = kwHostState_Critical;
}

/* Edits a freshly filled passing run so that one criterion breaks; the table in testCriteria pairs
   it with the failure text expected for that criterion. */
typedef void (*Breaker)(kwHostFrame* frames);

static void fewTrackedInView(kwHostFrame* f) {
  int i;
  /* Six frames, 10 to 15, stop being tracked: 44 of 50 is 88 %. */
  for (i = 10; i < 16; ++i) f[i].state = kwHostState_Critical; /* 44 of 50 */
}
static void trackedOutside(kwHostFrame* f) { f[65].state = kwHostState_Tracked; }
static void neverRefound(kwHostFrame* f) {
  int i;
  for (i = 70; i < kFrames; ++i) f[i].state = kwHostState_Lost;
}
static void refoundLate(kwHostFrame* f) {
  int i;
  /* Frames 70 to 80 are lost, so tracking returns at 81, which is 11 frames after 70 and one more
     than allowed. */
  for (i = 70; i < 81; ++i) f[i].state = kwHostState_Lost;
}
static void fewTrackedAfterReentry(kwHostFrame* f) {
  int i;
  /* Frame 72 stays tracked, so the re-entry delay still holds; 24 of 28 is about 86 %, which
     breaks the share alone. */
  for (i = 80; i < 84; ++i) f[i].state = kwHostState_Lost; /* 24 of 28 */
}
static void meanTranslationTooLarge(kwHostFrame* f) {
  int i;
  /* Each frame stays far below the 5 mm single-frame limit, so the mean is what fails. The table
     expects a mean of exactly 2.0 mm to be refused. */
  for (i = 0; i < kFrames; ++i) f[i].translationError = 2.0;
}
static void meanRotationTooLarge(kwHostFrame* f) {
  int i;
  for (i = 0; i < kFrames; ++i) f[i].rotationError = 2.1;
}
/* One bad frame among 79 tracked ones lifts the mean to only about 1.06 mm, so the single-frame
   limit is what reports it. */
static void oneFrameTooFarOff(kwHostFrame* f) { f[30].translationError = 5.5; }
static void oneFrameTurnedTooFar(kwHostFrame* f) { f[90].rotationError = 5.5; }
/* Comparisons with NaN are false, so a plain "error > limit" test would let this frame through;
   the expected text requires that it is refused. */
static void trackedWithoutPose(kwHostFrame* f) { f[20].rotationError = NAN; }

static void testCriteria(void) {
  static const struct {
    Breaker breaker;
    const char* failure;
  } cases[] = {
      {fewTrackedInView, "44 of frames 0-49 tracked, fewer than 90 %"},
      {trackedOutside, "frame 65 is tracked while the object is outside the image"},
      {neverRefound, "no frame tracked after the object is back in view at frame 70"},
      {refoundLate, "the first tracked frame after re-entry is 81, more than 10 frames after 70"},
      {fewTrackedAfterReentry, "24 of frames 72-99 tracked, fewer than 90 %"},
      {meanTranslationTooLarge, "mean error 2.00 mm, 1.00 deg over tracked frames (limits 2.0 mm, 2.0 deg)"},
      {meanRotationTooLarge, "mean error 1.00 mm, 2.10 deg over tracked frames (limits 2.0 mm, 2.0 deg)"},
      {oneFrameTooFarOff, "frame 30 is tracked with an error of 5.50 mm, 1.00 deg (limits 5.0 mm, 5.0 deg)"},
      {oneFrameTurnedTooFar, "frame 90 is tracked with an error of 1.00 mm, 5.50 deg (limits 5.0 mm, 5.0 deg)"},
      {trackedWithoutPose, "frame 20 is tracked with an error of 1.00 mm, nan deg (limits 5.0 mm, 5.0 deg)"},
  };
  const kwHostCriteria criteria = kwHostBoxSequenceCriteria();
  kwHostFrame frames[kFrames];
  kwHostSummary summary;
  char text[256];
  size_t k;

  passingRun(frames);
  kwHostEvaluate(&criteria, frames, kFrames, &summary);
  CHECK(summary.passed);
  CHECK(summary.failure[0] == 0);
  /* The object is back in view at 70, but the run is lost until 72; that delay of two frames is
     within the limit. */
  CHECK(summary.firstReentryTracked == 72);
  kwHostFormatSummary(&summary, text, sizeof text);
  CHECK(strcmp(text, "100 frames: tracked 79, critical 1, lost 20; mean error 1.00 mm, 1.00 deg over tracked frames") == 0);

  /* Exactly at the limits: 45 of 50 frames and 5 mm / 5 deg pass. */
  passingRun(frames);
  fewTrackedInView(frames);
  /* The breaker left 44 tracked frames; giving back frame 10 makes 45 of 50, exactly 90 %. */
  frames[10].state = kwHostState_Tracked;
  frames[12].translationError = 5.0;
  frames[13].rotationError = 5.0;
  kwHostEvaluate(&criteria, frames, kFrames, &summary);
  CHECK(summary.passed);

  for (k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
    /* Refilled for each case, as the previous breaker's edits would otherwise carry over and could
       fail first. */
    passingRun(frames);
    cases[k].breaker(frames);
    kwHostEvaluate(&criteria, frames, kFrames, &summary);
    CHECK(!summary.passed);
    if (strcmp(summary.failure, cases[k].failure) != 0) {
      fprintf(stderr, "case %u: expected \"%s\", got \"%s\"\n", (unsigned)k, cases[k].failure, summary.failure);
      ++failures;
    }
  }

  /* A run that stopped early fails, and its summary counts what it had. */
  passingRun(frames);
  /* Of the first 60 frames, 0-50 are tracked, 51 is critical and 52-59 are lost, hence the 51
     below. */
  kwHostEvaluate(&criteria, frames, 60, &summary);
  CHECK(!summary.passed && strcmp(summary.failure, "60 frames instead of 100") == 0);
  CHECK(summary.frames == 60 && summary.tracked == 51);

  /* Nothing tracked at all. */
  memset(frames, 0, sizeof frames);
  /* The zeroed states are expected to count as lost. With no tracked frame there is nothing to
     average, so the summary prints n/a. */
  kwHostEvaluate(&criteria, frames, kFrames, &summary);
  CHECK(!summary.passed);
  kwHostFormatSummary(&summary, text, sizeof text);
  CHECK(strcmp(text, "100 frames: tracked 0, critical 0, lost 100; mean error n/a mm, n/a deg over tracked frames") == 0);
}

/* Any sequence by its limits alone: the box sequence's run passes with its
 * own limits whatever its length and phases; each limit fails on its own. */
static void testSequenceCriteria(void) {
  const kwHostCriteria criteria = kwHostSequenceCriteria(5.0, 5.0, 0.75);
  kwHostFrame frames[kFrames];
  kwHostSummary summary;
  static const struct {
    /* Number of frames handed to the evaluation; the buffer is filled to kFrames regardless, so
       entries past this count must not influence the result. */
    int count;
    int lostFrom; /* frames from here on are lost */
    int offFrame; /* this tracked frame is 6 mm off; -1 none */
    double meanTranslation;
    const char* failure; /* NULL: passes */
  } cases[] = {
      {100, 79, -1, 1.0, NULL},       /* the box run: 79 % tracked */
      {37, 37, -1, 1.0, NULL},        /* another length, all tracked */
      {100, 75, -1, 5.0, NULL},       /* exactly at the share and the mean limit */
      {100, 74, -1, 1.0, "74 of 100 frames tracked, fewer than 75 %"},
      {100, 100, 12, 1.0, "frame 12 is tracked with an error of 6.00 mm, 1.00 deg (limits 5.0 mm, 5.0 deg)"},
      {100, 100, -1, 5.5, "frame 0 is tracked with an error of 5.50 mm, 1.00 deg (limits 5.0 mm, 5.0 deg)"},
      {0, 0, -1, 1.0, "no frames"},
  };
  size_t k;
  int i;
  for (k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
    for (i = 0; i < kFrames; ++i) {
      frames[i].state = i < cases[k].lostFrom ? kwHostState_Tracked : kwHostState_Lost;
      frames[i].translationError = cases[k].meanTranslation;
      frames[i].rotationError = 1.0;
    }
    if (cases[k].offFrame >= 0) frames[cases[k].offFrame].translationError = 6.0;
    kwHostEvaluate(&criteria, frames, cases[k].count, &summary);
    /* True when the outcome is wrong: an expected failure needs both a refusal and the exact text,
       while NULL needs a pass. The conditional keeps NULL away from strcmp. */
    if (cases[k].failure ? summary.passed || strcmp(summary.failure, cases[k].failure) != 0 : !summary.passed) {
      fprintf(stderr, "sequence case %u: expected \"%s\", got \"%s\"\n", (unsigned)k,
              cases[k].failure ? cases[k].failure : "", summary.failure);
      ++failures;
    }
  }
}

static void testStateFromJson(void) {
  CHECK(kwHostStateFromJson("{\"objects\":[{\"name\":\"TrackedObject\",\"state\":\"tracked\"}]}") == kwHostState_Tracked);
  /* White space and line breaks around the key and colon must not matter. */
  CHECK(kwHostStateFromJson("{\n  \"objects\" : [ { \"state\" : \"critical\" } ]\n}") == kwHostState_Critical);
  CHECK(kwHostStateFromJson("{\"objects\":[{\"state\":\"lost\"}]}") == kwHostState_Lost);
  /* A value "state" and the auto-init key are no state member. */
  CHECK(kwHostStateFromJson("{\"name\":\"state\",\"_AutoInitSetupState\":\"READY\",\"state\":\"tracked\"}") ==
        kwHostState_Tracked);
  CHECK(kwHostStateFromJson("{\"objects\":[]}") == kwHostState_Lost);
  /* The value has to match as a whole; a known state as a mere prefix reads as lost. */
  CHECK(kwHostStateFromJson("{\"state\":\"trackedX\"}") == kwHostState_Lost);
  /* Text cut off before the value, empty text and a null pointer all fall back to lost. */
  CHECK(kwHostStateFromJson("{\"state\":") == kwHostState_Lost);
  CHECK(kwHostStateFromJson("") == kwHostState_Lost);
  CHECK(kwHostStateFromJson(NULL) == kwHostState_Lost);
}

static void testPoseError(void) {
  /* 10 degrees about z, and the same rotation as -q. */
  const double h = 5.0 * 3.14159265358979323846 / 180.0;
  /* Quaternions are stored x, y, z, w, so this is the identity. A turn by 10 degrees uses the sine
     and cosine of the half angle h, 5 degrees. */
  const kwHostPose truth = {{0, 0, 0, 1}, {0, 0, 450}};
  /* The offset (3, 4, 0) from the truth has length 5, the expected translation error. */
  const kwHostPose turned = {{0, 0, sin(h), cos(h)}, {3, 4, 450}};
  const kwHostPose negated = {{0, 0, -sin(h), -cos(h)}, {0, 0, 450}};
  double t, r;
  kwHostPoseError(&turned, &truth, &t, &r);
  CHECK(fabs(t - 5.0) < 1e-12 && fabs(r - 10.0) < 1e-9);
  /* q and -q describe the same rotation, so the angle must come out near 0 although all components
     differ in sign. */
  kwHostPoseError(&negated, &turned, &t, &r);
  CHECK(fabs(t - 5.0) < 1e-12 && r < 1e-6);
}

static void testPoseFile(void) {
  static const struct {
    const char* text;
    /* Poses read, or -1 on an error; the error text must be empty on success. The first case shows
       that comment lines, blank lines and CRLF endings are accepted and not counted. */
    int count;
    const char* error;
  } cases[] = {
      {"# frame qx qy qz qw tx ty tz\n0 0 0 0 1 1 2 450\n\n1 0 0 0.6 0.8 -1.5 2 460\r\n", 2, ""},
      {"0 0 0 0 1 1 2 450", 1, ""},
      {"", 0, ""},
      {"1 0 0 0 1 1 2 450\n", -1, "line 1: frame index out of order"},
      {"0 0 0 0 1 1 2 450\n0 0 0 0 1 1 2 450\n", -1, "line 2: frame index out of order"},
      {"0 0 0 0 1 1 2\n", -1, "line 1: expected index, quaternion x y z w and translation x y z"},
      {"0 0 0 0 1 1 2 450 7\n", -1, "line 1: unexpected text after the translation"},
      {"0 0 0 0 2 1 2 450\n", -1, "line 1: the quaternion is not of unit length"},
      {"0 0 0 0 1 nan 2 450\n", -1, "line 1: expected index, quaternion x y z w and translation x y z"},
      {"0 0 0 0 1 1e999 2 450\n", -1, "line 1: expected index, quaternion x y z w and translation x y z"},
      {"0 0 0 0 1 1 2 450\n1 0 0 0 1 1 2 450\n2 0 0 0 1 1 2 450\n3 0 0 0 1 1 2 450\n", -1,
       "line 4: more poses than frames expected"},
  };
  /* Room for three poses, which makes the fourth line of the last case one too many. */
  kwHostPose poses[3];
  char error[128];
  size_t k;
  for (k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
    const int count = kwHostParsePoses(cases[k].text, strlen(cases[k].text), poses, 3, error, sizeof error);
    if (count != cases[k].count || strcmp(error, cases[k].error) != 0) {
      fprintf(stderr, "pose file case %u: got %d \"%s\"\n", (unsigned)k, count, error);
      ++failures;
    }
  }
  /* The length, 19, covers the whole text, which has no final newline. Exact comparison below
     works because these decimals should parse to the same doubles as the literals. */
  CHECK(kwHostParsePoses("0 0 0 0.6 0.8 1 2 3", 19, poses, 3, error, sizeof error) == 1);
  CHECK(poses[0].q[2] == 0.6 && poses[0].q[3] == 0.8 && poses[0].t[0] == 1 && poses[0].t[2] == 3);
  /* A zero byte inside a line and a missing file are errors, not crashes. */
  {
    static const char zero[] = "0 0 0\0 0 1 1 2 450";
    /* sizeof minus the terminator keeps the embedded zero in range; strlen would stop after five
       characters and hide it. */
    CHECK(kwHostParsePoses(zero, sizeof zero - 1, poses, 3, error, sizeof error) == -1);
  }
  /* Checks the text left by the call above, so it must come before the next call reuses the
     buffer. */
  CHECK(strcmp(error, "line 1: contains a zero byte") == 0);
  CHECK(kwHostReadPoseFile("/nonexistent/kwHost/poses.txt", poses, 3, error, sizeof error) == -1);
  /* Equality with the buffer's start means the message begins with this text; what follows it is
     left open. */
  CHECK(strstr(error, "cannot open /nonexistent/kwHost/poses.txt") == error);
}

int main(void) {
  testCriteria();
  testSequenceCriteria();
  testStateFromJson();
  testPoseError();
  testPoseFile();
  if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
  /* Reduced to 0 or 1 because POSIX systems keep just the low eight bits of an exit status: 256
     failures would otherwise look like success. */
  return failures ? 1 : 0;
}
