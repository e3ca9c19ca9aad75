/*
 * kwSDK.h: the C interface of libkwSDK.so. Usable from C (C99 or later) and C++.
 *
 * Conventions that hold for every function below unless its comment says
 * otherwise:
 *
 * - Failure convention. No function lets an exception or error escape. A null
 *   handle is logged at WARNING ("Worker object is falsy\n" for worker
 *   functions, "Wrapper object is falsy\n" for data handles) and the failure
 *   value is returned. Any internal failure is logged at ERROR as
 *   "An exception occurred: <text>\n" and the failure value is returned.
 *   Failure values: NULL for pointers and handles, false for bool, 0 for
 *   unsigned sizes, counts and formats, -1.0 for float and double results,
 *   -1 for the log level.
 * - Handles are opaque pointers. Every handle returned by a kwNew_ function, a
 *   _Clone function, a worker's Sync getter or a calibrated image's getter
 *   belongs to the caller, who frees it once with the kwDelete_ function of
 *   its kind. A handle received in a listener call belongs to the event: it is
 *   valid only during that call and must not be deleted; clone it to keep it.
 * - Buffers the SDK hands out (binary answer blocks, kwWorker_GetDeviceInfo,
 *   kwWorker_GetNodeTrackingStateJsonSync) are released once with
 *   kwReleaseBinaryBuffer. Buffers the host hands in stay the host's.
 * - String out: functions that write text take (buffer, size in bytes). A null
 *   buffer is an ERROR ("buffer pointer not valid\n"); a buffer shorter than
 *   the text plus its terminator is a WARNING ("buffer is too small (%i bytes
 *   required)\n") and leaves the buffer untouched. Both return false.
 * - Array arguments come with an element count (elements, not bytes): a null
 *   array is logged at ERROR, a count below the value's size at WARNING; both
 *   return false and leave the array untouched. Only the value's elements are
 *   read or written; the rest of a longer array is left alone.
 * - Poses are 32-bit floats. Translations x, y, z; quaternions x, y, z, w. A
 *   pose maps world into camera coordinates. 4x4 matrices are 16 floats in
 *   column-major order (element 4 * column + row) for a camera looking along
 *   -z with y up.
 * - Threads. The version, logging and handle functions may be called from any
 *   thread (one handle is used by one thread at a time). Worker functions may
 *   be called from any host thread; answer callbacks and listeners run only
 *   in the thread that pumps them (kwWorker_ProcessCallbacks,
 *   kwWorker_PollEvents, kwWorker_WaitEvents, kwWorker_Stop, kwWorker_Start,
 *   kwDelete_Worker and the Sync command functions), never on the worker's
 *   own thread. Log listeners run on the thread that logs. External-rendering
 *   callbacks are the exception: see kwExternalRendering_RegisterImageProvider.
 * - exit() while workers run (from any thread, a listener or callback
 *   included): before static objects are destroyed, the workers' threads
 *   are stopped and joined (at most 60 s each) and the trackers' background
 *   threads are waited for and joined (at most 30 s in all); the thread that
 *   calls exit() is not waited for.
 * - Listener removal (worker listeners, log listeners, and their Clear
 *   functions). Once a remove returns, the removed listener is not running on
 *   any thread and will not be called again, so the host may free its client
 *   data right away: a remove waits for calls of that listener still running
 *   on other threads. Exception: a remove called from inside a listener call
 *   (of any SDK listener, on the thread delivering it) does not wait; it takes
 *   effect at once for the rest of that dispatch and every later one, while a
 *   call of the removed listener running on another thread may still finish.
 *   Since a remove may wait, do not call it while holding something the
 *   listener it removes may wait for (kwWorker_Lock among them).
 * - Texts are zero-terminated UTF-8. A null node name or output key counts as
 *   the empty string; the empty node name stands for the first node of the
 *   loaded pipeline (trackers in name order, then devices in name order).
 */
#ifndef KW_SDK_H
#define KW_SDK_H

#include <stdbool.h>
#include <stdint.h>

#include "kwErrorCode.h"

#if defined(__GNUC__)
#define KW_API __attribute__((visibility("default")))
#else
#define KW_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
 * Handle and callback types
 * ------------------------------------------------------------------------- */

/** A worker: queues and executes JSON commands, runs the pipeline one step per
 *  frame and turns each frame into events. */
typedef struct kwWorker kwWorker;
/** Data handles. */
typedef struct kwImageWrapper kwImageWrapper;
typedef struct kwExtrinsicDataWrapper kwExtrinsicDataWrapper;
typedef struct kwSimilarityTransformWrapper kwSimilarityTransformWrapper;
typedef struct kwIntrinsicDataWrapper kwIntrinsicDataWrapper;
typedef struct kwCalibratedImageWrapper kwCalibratedImageWrapper;

/** Image formats of image handles and of host pixel buffers. A buffer holds
 *  width * height pixels row after row, each pixel bytesPerPixel bytes. */
typedef enum kwImageFormat {
  KW_IMAGE_FORMAT_GREY = 1,  /* 1 byte per pixel */
  KW_IMAGE_FORMAT_RGB = 2,   /* 3 bytes: red, green, blue */
  KW_IMAGE_FORMAT_RGBA = 3,  /* 4 bytes: red, green, blue, alpha */
  KW_IMAGE_FORMAT_DEPTH = 4  /* one 32-bit float in native byte order */
} kwImageFormat;

/** How the camera image is rotated on the screen (kwIntrinsicDataWrapper_GetProjectionMatrix).
 *  Other values count as KW_RENDER_ROTATION_CCW_0. */
enum {
  KW_RENDER_ROTATION_CCW_0 = 0,
  KW_RENDER_ROTATION_CCW_180 = 1,
  KW_RENDER_ROTATION_CCW_90 = 2,
  KW_RENDER_ROTATION_CCW_270 = 3
};

/** Fitting modes of kwIntrinsicDataWrapper_GetProjectionMatrix. */
enum {
  KW_FIT_MODE_COVER = 0, /* the image covers the whole screen, overhang cut off */
  KW_FIT_MODE_FIT = 1    /* (any non-zero value) the whole image fits inside the screen */
};

/** Receives one log line "LEVEL: message" (zero-terminated, valid during the call). */
typedef void (*kwLogListener)(const char* text, void* clientData);

/** The answer of one JSON command. At most one of error and answer is
 *  non-null; both are null for a successful command whose answer is JSON null.
 *  The texts are one-line JSON ending in "\n" and valid only during the call.
 *  error is {"commandName","errorCode","info","message"}. */
typedef void (*kwJsonCommandCallback)(const char* error, const char* answer, void* clientData);

/** The answer of one JSON-and-binary command. block (may be null) and its size
 *  pass to the host with the call: release the block with kwReleaseBinaryBuffer. */
typedef void (*kwJsonAndBinaryCommandCallback)(const char* error, const char* answer, const char* block,
                                               uint32_t size, void* clientData);

/** Frame event listeners. The payload (which may be null) belongs to the event
 *  and is valid only during the call. */
typedef void (*kwImageListener)(kwImageWrapper* image, void* clientData);
typedef void (*kwExtrinsicDataListener)(kwExtrinsicDataWrapper* extrinsicData, void* clientData);
typedef void (*kwIntrinsicDataListener)(kwIntrinsicDataWrapper* intrinsicData, void* clientData);
typedef void (*kwCalibratedImageListener)(kwCalibratedImageWrapper* calibratedImage, void* clientData);
typedef void (*kwSimilarityTransformListener)(kwSimilarityTransformWrapper* transform, void* clientData);
/** Receives styled (tab-indented) JSON text ending in "\n". */
typedef void (*kwJsonListener)(const char* json, void* clientData);

/** External rendering: the host's bounding-box callback fills box with the
 *  tracked object's minimum x, y, z then maximum x, y, z (model coordinates).
 *  Returns 1 for "no result", any other value for success. */
typedef int32_t (*kwBoundingBoxProviderCallback)(float* box, void* userData);
/** External rendering: the host's depth-image callback renders the tracked
 *  object for a camera. It gets the Laplace, normal and colour edge
 *  thresholds, the depth buffer to fill (width * height floats, row after
 *  row; NULL for an empty image), the 4x4 projection and view matrices (16
 *  floats each, column-major), the size in pixels and its user data. Returns
 *  1 for "no result", any other value for success. */
typedef int32_t (*kwImageProviderCallback)(float laplaceThreshold, float normalThreshold, float colorEdgeThreshold,
                                           float* depth, const float* projection, const float* view,
                                           uint32_t width, uint32_t height, void* userData);

/* ---------------------------------------------------------------------------
 * Versions and identity. Never fail except the string functions; any thread.
 * ------------------------------------------------------------------------- */

KW_API uint32_t kwGetVersionMajor(void);    /* 3 */
KW_API uint32_t kwGetVersionMinor(void);    /* 2 */
KW_API uint32_t kwGetVersionRevision(void); /* 0 */
/** Writes "beta"; size >= 5. */
KW_API bool kwGetVersionPostfix(char* buffer, uint32_t size);
/** Writes "3.2.0-beta"; size >= 11. */
KW_API bool kwGetVersionString(char* buffer, uint32_t size);
/** Writes the 40 lower-case hexadecimal characters of the build hash (also the
 *  plug-in compatibility hash); size >= 41. */
KW_API bool kwGetVersionHashString(char* buffer, uint32_t size);
/** Writes the build time stamp "YYYY-MM-DD hh:mm:ss"; size >= 20. */
KW_API bool kwGetVersionTimestampString(char* buffer, uint32_t size);
/** Writes the host application's bundle identifier; on Linux the empty string (size >= 1). */
KW_API bool kwGetBundleId(char* buffer, uint32_t size);

/* ---------------------------------------------------------------------------
 * Logging. Process-wide; any thread. Without a listener, lines go to stderr.
 * Inside a log listener do not call the functions of this section other than
 * kwAddLogListener, kwRemoveLogListener and kwClearLogListeners, and do not
 * log through the SDK (such lines go to stderr). Removal follows the listener
 * removal convention at the top of this file.
 * ------------------------------------------------------------------------- */

/** Registers (listener, clientData); the same pair may be registered twice and
 *  is then called twice. Null listener: WARNING, false. Unbuffered listeners
 *  run on the logging thread. */
KW_API bool kwAddLogListener(kwLogListener listener, void* clientData);
/** Removes the first equal pair; not found: WARNING "LogListener not found for removal\n", false.
 *  Once it returns, the pair is not running and is not called again (see the
 *  listener removal convention above). */
KW_API bool kwRemoveLogListener(kwLogListener listener, void* clientData);
/** Removes every log listener (true); lines go to stderr again. Waits for
 *  running calls as kwRemoveLogListener does. */
KW_API bool kwClearLogListeners(void);
/** While buffering is on, lines are kept (at most the bound, default 32, the
 *  oldest dropped) until kwFlushLogBuffer delivers them on the caller's thread. */
KW_API void kwEnableLogBuffer(void);
/** Switches buffering off; lines already buffered stay until flushed. */
KW_API void kwDisableLogBuffer(void);
/** Sets the bound; with N >= 1 at most N - 1 buffered lines remain after the
 *  call, with 0 the buffer is emptied and nothing is buffered. */
KW_API void kwSetLogBufferSize(uint32_t maxEntries);
/** Delivers and drops every buffered line, oldest first, in the calling thread. */
KW_API bool kwFlushLogBuffer(void);
/** 0 none, 1 ERROR, 2 WARNING (default), 3 DEBUG; -1 on failure. */
KW_API int32_t kwGetLogLevel(void);
/** Clamps to 0..3. */
KW_API bool kwSetLogLevel(int32_t level);
/** Logs the message verbatim (no format expansion) at level 1..3 (clamped);
 *  level 0 logs nothing. Null message: WARNING "message is falsy\n", false. */
KW_API bool kwLog(const char* message, int32_t level);

/* ---------------------------------------------------------------------------
 * Image handles. Sizes are unsigned 32-bit; width * height * bytesPerPixel
 * must stay below 4 GiB.
 * ------------------------------------------------------------------------- */

/** A new empty (0 x 0) image of the format (1..4); other formats: ERROR, NULL.
 *  Free with kwDelete_ImageWrapper. */
KW_API kwImageWrapper* kwNew_ImageWrapper(uint32_t format);
/** A deep copy (size and pixels) owned by the caller. */
KW_API kwImageWrapper* kwImageWrapper_Clone(kwImageWrapper* image);
/** Frees the handle; pixels another handle or the pipeline shares stay alive
 *  with them. NULL: WARNING. */
KW_API void kwDelete_ImageWrapper(kwImageWrapper* image);
/** The handle's kwImageFormat (1..4); 0 for a NULL handle. */
KW_API uint32_t kwImageWrapper_GetFormat(kwImageWrapper* image);
KW_API uint32_t kwImageWrapper_GetBytesPerPixel(kwImageWrapper* image); /* 1, 3, 4, 4 */
/** The size in pixels; 0 x 0 for an empty image, 0 for a NULL handle. */
KW_API uint32_t kwImageWrapper_GetWidth(kwImageWrapper* image);
KW_API uint32_t kwImageWrapper_GetHeight(kwImageWrapper* image);
/** Copies the pixels (width * height * bytesPerPixel bytes) into buffer, which
 *  holds size bytes; bytes behind the pixels are left untouched. Fails for an
 *  empty image or a buffer that is too small. */
KW_API bool kwImageWrapper_CopyToBuffer(kwImageWrapper* image, void* buffer, uint32_t size);
/** Resizes the image to width x height and copies width * height *
 *  bytesPerPixel bytes from buffer, which must hold that many bytes. width or
 *  height 0 empties the image and reads nothing. */
KW_API bool kwImageWrapper_CopyFromBuffer(kwImageWrapper* image, const void* buffer, uint32_t width,
                                          uint32_t height);
/** As kwImageWrapper_CopyFromBuffer with the buffer's own format given, grey
 *  (1) or RGBA (3); an RGB (2), depth (4) or other buffer format is refused
 *  with a WARNING, the image having been resized to width x height even then.
 *  A buffer of the handle's own format is copied; otherwise the pixels are
 *  converted into the handle's format: into RGBA, grey g becomes
 *  (g, g, g, 0); into RGB, RGBA drops its alpha and grey g becomes (g, g, g);
 *  into grey, RGBA becomes its luma (77 R + 150 G + 29 B + 128) / 256; into
 *  depth, each pixel's luma (for a grey buffer its grey value) is stored as
 *  the float depth value. */
KW_API bool kwImageWrapper_CopyFromBufferWithFormat(kwImageWrapper* image, const void* buffer, uint32_t width,
                                                    uint32_t height, uint32_t format);

/* ---------------------------------------------------------------------------
 * Extrinsic data (camera pose) handles
 * ------------------------------------------------------------------------- */

/** Identity rotation, zero translation, not valid. Free with kwDelete_ExtrinsicDataWrapper. */
KW_API kwExtrinsicDataWrapper* kwNew_ExtrinsicDataWrapper(void);
/** A deep copy (rotation, translation, valid flag) owned by the caller; it does
 *  not follow later changes of the original. */
KW_API kwExtrinsicDataWrapper* kwExtrinsicDataWrapper_Clone(kwExtrinsicDataWrapper* pose);
/** Frees the handle; a pose the pipeline shares stays alive with it. NULL: WARNING. */
KW_API void kwDelete_ExtrinsicDataWrapper(kwExtrinsicDataWrapper* pose);
/** The valid flag (set where the pose holds a result); false also for a NULL handle. */
KW_API bool kwExtrinsicDataWrapper_GetValid(kwExtrinsicDataWrapper* pose);
/** Sets the valid flag; rotation and translation are kept. */
KW_API bool kwExtrinsicDataWrapper_SetValid(kwExtrinsicDataWrapper* pose, bool valid);
/** 16 floats: diag(1, -1, -1, 1) * [R t; 0 1], column-major. */
KW_API bool kwExtrinsicDataWrapper_GetModelViewMatrix(kwExtrinsicDataWrapper* pose, float* matrix, uint32_t count);
/** Writes the translation t (x, y, z) into vector; count >= 3. */
KW_API bool kwExtrinsicDataWrapper_GetT(kwExtrinsicDataWrapper* pose, float* vector, uint32_t count);
/** Reads t (x, y, z) from vector (count >= 3); the rotation is kept. */
KW_API bool kwExtrinsicDataWrapper_SetT(kwExtrinsicDataWrapper* pose, const float* vector, uint32_t count);
/** Writes the rotation as quaternion x, y, z, w; count >= 4. */
KW_API bool kwExtrinsicDataWrapper_GetR(kwExtrinsicDataWrapper* pose, float* quaternion, uint32_t count);
/** Stores x, y, z, w normalised (unchanged when its length is exactly 1). A
 *  quaternion of length 0 or not finite is refused with a WARNING. */
KW_API bool kwExtrinsicDataWrapper_SetR(kwExtrinsicDataWrapper* pose, const float* quaternion, uint32_t count);
/** The camera centre in world coordinates, -R^T * t. */
KW_API bool kwExtrinsicDataWrapper_GetCamPosWorld(kwExtrinsicDataWrapper* pose, float* vector, uint32_t count);
/** Sets t = -R * c for the camera centre c; the rotation is kept. */
KW_API bool kwExtrinsicDataWrapper_SetCamPosWorld(kwExtrinsicDataWrapper* pose, const float* vector,
                                                  uint32_t count);

/* ---------------------------------------------------------------------------
 * Similarity transform handles
 * ------------------------------------------------------------------------- */

/** Identity, scale 1, not valid. Free with kwDelete_SimilarityTransformWrapper. */
KW_API kwSimilarityTransformWrapper* kwNew_SimilarityTransformWrapper(void);
/** A deep copy (rotation, translation, scale, valid flag) owned by the caller. */
KW_API kwSimilarityTransformWrapper* kwSimilarityTransformWrapper_Clone(kwSimilarityTransformWrapper* transform);
/** Frees the handle; a transform the pipeline shares stays alive with it. NULL: WARNING. */
KW_API void kwDelete_SimilarityTransformWrapper(kwSimilarityTransformWrapper* transform);
/** Whether the transform holds a result; false also for a NULL handle. */
KW_API bool kwSimilarityTransformWrapper_GetValid(kwSimilarityTransformWrapper* transform);
/** Sets the valid flag; rotation, translation and scale are kept. */
KW_API bool kwSimilarityTransformWrapper_SetValid(kwSimilarityTransformWrapper* transform, bool valid);
/** Get and set the translation (x, y, z; count >= 3) and the rotation
 *  (quaternion x, y, z, w; count >= 4) as for extrinsic data: SetR stores the
 *  quaternion normalised and refuses one of length 0 or not finite (WARNING).
 *  Each setter keeps the other parts. */
KW_API bool kwSimilarityTransformWrapper_GetT(kwSimilarityTransformWrapper* transform, float* vector, uint32_t count);
KW_API bool kwSimilarityTransformWrapper_SetT(kwSimilarityTransformWrapper* transform, const float* vector,
                                              uint32_t count);
KW_API bool kwSimilarityTransformWrapper_GetR(kwSimilarityTransformWrapper* transform, float* quaternion,
                                              uint32_t count);
KW_API bool kwSimilarityTransformWrapper_SetR(kwSimilarityTransformWrapper* transform, const float* quaternion,
                                              uint32_t count);
/** The scale; -1.0 on failure. */
KW_API float kwSimilarityTransformWrapper_GetS(kwSimilarityTransformWrapper* transform);
/** Sets the scale as given (not checked); the other parts are kept. */
KW_API bool kwSimilarityTransformWrapper_SetS(kwSimilarityTransformWrapper* transform, float scale);

/* ---------------------------------------------------------------------------
 * Intrinsic data handles
 * ------------------------------------------------------------------------- */

/* Pixel convention: image coordinates run from (0, 0), the top-left corner
 * of the top-left pixel, to (width, height); pixel (i, j) covers [i, i + 1] x
 * [j, j + 1], so its centre is (i + 0.5, j + 0.5). The principal point is
 * (cxNorm * width, cyNorm * height) in these coordinates: a principal point
 * in the middle of the image is cxNorm = cyNorm = 0.5. A calibration from a
 * tool that puts pixel centres at integers (OpenCV's, for one) gives a
 * principal point half a pixel smaller in both axes; convert it with
 * cxNorm = (cx + 0.5) / width and cyNorm = (cy + 0.5) / height (the focal
 * lengths and the skew are the same in both conventions). Unconverted, the
 * tracked pose is off by half a pixel at the object's depth. */

/** Calibrated intrinsics of a width x height image with normalised focal
 *  lengths (fx / width, fy / height), principal point and skew. Zero width,
 *  height, fxNorm or fyNorm: ERROR, NULL. Free with kwDelete_IntrinsicDataWrapper. */
KW_API kwIntrinsicDataWrapper* kwNew_IntrinsicDataWrapper(uint32_t width, uint32_t height, double fxNorm,
                                                          double fyNorm, double cxNorm, double cyNorm,
                                                          double skewNorm);
/** A deep copy (size, focal lengths, principal point, skew, distortion,
 *  calibration state) owned by the caller. */
KW_API kwIntrinsicDataWrapper* kwIntrinsicDataWrapper_Clone(kwIntrinsicDataWrapper* intrinsics);
/** Frees the handle; intrinsics the pipeline shares stay alive with it. NULL: WARNING. */
KW_API void kwDelete_IntrinsicDataWrapper(kwIntrinsicDataWrapper* intrinsics);
/** The image size in pixels the intrinsics belong to; 0 for a NULL handle. */
KW_API uint32_t kwIntrinsicDataWrapper_GetWidth(kwIntrinsicDataWrapper* intrinsics);
KW_API uint32_t kwIntrinsicDataWrapper_GetHeight(kwIntrinsicDataWrapper* intrinsics);
/** The normalised focal lengths fx / width and fy / height; -1.0 for a NULL handle. */
KW_API double kwIntrinsicDataWrapper_GetFxNorm(kwIntrinsicDataWrapper* intrinsics);
KW_API double kwIntrinsicDataWrapper_GetFyNorm(kwIntrinsicDataWrapper* intrinsics);
/** -1.0 for a null handle, 0.0 for a handle without object. */
KW_API double kwIntrinsicDataWrapper_GetSkewNorm(kwIntrinsicDataWrapper* intrinsics);
/** The normalised principal point (see the pixel convention above); -1.0 for a NULL handle. */
KW_API double kwIntrinsicDataWrapper_GetCxNorm(kwIntrinsicDataWrapper* intrinsics);
KW_API double kwIntrinsicDataWrapper_GetCyNorm(kwIntrinsicDataWrapper* intrinsics);
/** Whether the intrinsics come from a calibration (true for kwNew_IntrinsicDataWrapper's);
 *  false also for a NULL handle. */
KW_API bool kwIntrinsicDataWrapper_GetCalibrated(kwIntrinsicDataWrapper* intrinsics);
/** DBL_MAX when unknown. */
KW_API double kwIntrinsicDataWrapper_GetCalibrationError(kwIntrinsicDataWrapper* intrinsics);
/** Writes k1, k2, p1, p2, k3 and, when count is exactly 8, also k4, k5, k6. count >= 5. */
KW_API bool kwIntrinsicDataWrapper_GetDistortionParameters(kwIntrinsicDataWrapper* intrinsics, double* values,
                                                           uint32_t count);
/** Deprecated: logs a WARNING, then kwIntrinsicDataWrapper_GetDistortionParameters. */
KW_API bool kwIntrinsicDataWrapper_GetRadialDistortion(kwIntrinsicDataWrapper* intrinsics, double* values,
                                                       uint32_t count);
/** Reads 8 values when count >= 8, else 5 (count >= 5) with k4 = k5 = k6 = 0. */
KW_API bool kwIntrinsicDataWrapper_SetDistortionParameters(kwIntrinsicDataWrapper* intrinsics,
                                                           const double* values, uint32_t count);
/** Deprecated: logs a WARNING, then kwIntrinsicDataWrapper_SetDistortionParameters. */
KW_API bool kwIntrinsicDataWrapper_SetRadialDistortion(kwIntrinsicDataWrapper* intrinsics, const double* values,
                                                       uint32_t count);
/** The 16-float column-major frustum matrix for drawing over the camera image
 *  on a screen of screenWidth x screenHeight, with a render rotation
 *  (KW_RENDER_ROTATION_*) and fitting mode (KW_FIT_MODE_*). A negative near
 *  becomes 0.1, a negative far 10000. Fails for uncalibrated intrinsics and for
 *  a degenerate frustum (zero screen or image side, far == near). */
KW_API bool kwIntrinsicDataWrapper_GetProjectionMatrix(kwIntrinsicDataWrapper* intrinsics, float nearPlane,
                                                       float farPlane, uint32_t screenWidth, uint32_t screenHeight,
                                                       uint32_t renderRotation, uint32_t fitMode, float* matrix,
                                                       uint32_t count);

/* ---------------------------------------------------------------------------
 * Calibrated image handles: an image with its intrinsics and image-from-device
 * transform. Each getter returns a new handle owned by the caller.
 * ------------------------------------------------------------------------- */

/** No image; intrinsics 640 x 480 (fx 1.14, fy 1.52, centred); identity, invalid transform. */
KW_API kwCalibratedImageWrapper* kwNew_CalibratedImageWrapper(void);
/** Copies intrinsics and transform; shares the image. */
KW_API kwCalibratedImageWrapper* kwCalibratedImageWrapper_Clone(kwCalibratedImageWrapper* calibratedImage);
/** Frees the handle; an image shared with other handles stays alive with them. NULL: WARNING. */
KW_API void kwDelete_CalibratedImageWrapper(kwCalibratedImageWrapper* calibratedImage);
/** An image handle sharing the image (writes through it reach the calibrated
 *  image); no image: WARNING "Image not valid\n", NULL. Free with kwDelete_ImageWrapper. */
KW_API kwImageWrapper* kwCalibratedImageWrapper_GetImage(kwCalibratedImageWrapper* calibratedImage);
/** A copy of the intrinsics. Free with kwDelete_IntrinsicDataWrapper. */
KW_API kwIntrinsicDataWrapper* kwCalibratedImageWrapper_GetIntrinsicData(kwCalibratedImageWrapper* calibratedImage);
/** A copy of the transform. Free with kwDelete_ExtrinsicDataWrapper. */
KW_API kwExtrinsicDataWrapper* kwCalibratedImageWrapper_GetImageFromDeviceTransform(
    kwCalibratedImageWrapper* calibratedImage);

/* ---------------------------------------------------------------------------
 * Workers. All workers of a process share one application: a "createTracker",
 * a kwWorker_Start or a kwWorker_Stop of any worker replaces or clears the
 * loaded pipeline for all of them. Any number of workers may run at once:
 * every access to the shared application (loading, clearing, frame steps,
 * commands, node lookups, the Sync functions, calibration database and
 * plug-in changes) is serialised by one process-wide lock, so a long command
 * or frame step of one worker holds back the others. No answer callback or
 * listener is called with that lock held.
 * ------------------------------------------------------------------------- */

/** An asynchronous worker (its own thread "Korvelle Worker Thread" once
 *  started). Free with kwDelete_Worker. */
KW_API kwWorker* kwNew_Worker(void);
/** A synchronous worker: no thread; the host drives it with the Sync functions. */
KW_API kwWorker* kwNew_SyncWorker(void);
/** Stops the worker (see kwWorker_Stop), resets the camera calibration database
 *  and frees it. Not from a thread that holds kwWorker_Lock, nor from a
 *  callback that runs on another thread than the one delivering it (a log
 *  listener). Called from one of this worker's answer callbacks or listeners,
 *  the deletion takes place when the call that delivers the callback returns
 *  (the callbacks that call still delivers, and the cancellations of the
 *  stop, come first); the host must not use the handle after the call. */
KW_API void kwDelete_Worker(kwWorker* worker);
/** Stops the worker first (clearing the loaded pipeline), then starts it;
 *  tracking stays paused until "runTracking". kwWorker_Start, kwWorker_Stop
 *  and kwWorker_IsRunning may be called for one worker from several host
 *  threads at once: starts and stops are serialised, and the worker ends in
 *  the state of the last one. From a callback that the worker's own stop is
 *  delivering, kwWorker_Start fails (ERROR) and kwWorker_Stop returns true at
 *  once, leaving the work to the stop in progress. */
KW_API bool kwWorker_Start(kwWorker* worker);
/** Pauses tracking, wakes waiting hosts, joins the thread, delivers the answers
 *  made, suspends and unloads the pipeline, and answers every command still
 *  queued with error 700 "Command has been canceled". An HTTP transfer the
 *  worker thread is waiting for is aborted (it fails), so a stalled download
 *  does not hold the stop; other workers' transfers go on. A stop that finds
 *  another stop of the worker in progress waits for it and returns its result
 *  (false when it failed). */
KW_API bool kwWorker_Stop(kwWorker* worker);
/** True between a start and the next stop. */
KW_API bool kwWorker_IsRunning(kwWorker* worker);
/** Synchronous worker: executes the queued commands, then one frame step while
 *  tracking runs. The queued commands run only on a started worker, so a
 *  synchronous worker must be started (kwWorker_Start) before queued commands
 *  run: before that they stay queued, and are answered with error 700
 *  "Command has been canceled" by the stop or the deletion. The first call
 *  that finds commands queued on a worker not started logs a WARNING naming
 *  kwWorker_Start (once per worker). */
KW_API bool kwWorker_RunOnceSync(kwWorker* worker);
/** Parses the command in the calling thread and queues it (at most 1000; when
 *  full the oldest is dropped and answered with error 700). Every queued
 *  command's callback (may be null) is called exactly once, from
 *  kwWorker_ProcessCallbacks or kwWorker_Stop. A command that does not parse
 *  gives false and no callback. The command text is
 *  {"name": N, "param": P} or {"nodeName": S, "content": {"name": N, "param": P}}. */
KW_API bool kwWorker_PushJsonCommand(kwWorker* worker, const char* command, kwJsonCommandCallback callback,
                                     void* clientData);
/** As kwWorker_PushJsonCommand with a binary block of size bytes, which the
 *  host keeps valid and unchanged until the callback has been called. */
KW_API bool kwWorker_PushJsonAndBinaryCommand(kwWorker* worker, const char* command, const void* block,
                                              uint32_t size, kwJsonAndBinaryCommandCallback callback,
                                              void* clientData);
/** Synchronous worker: executes the command now and calls the callback before
 *  returning. false for a parse failure and for error 701 (no node supports
 *  the command); true for every other answer or error. */
KW_API bool kwWorker_ProcessJsonCommandSync(kwWorker* worker, const char* command, kwJsonCommandCallback callback,
                                            void* clientData);
/** As kwWorker_ProcessJsonCommandSync with a binary block of size bytes,
 *  read during the call only. The answer's block passes to the callback (see
 *  kwJsonAndBinaryCommandCallback); with a NULL callback the SDK frees it. */
KW_API bool kwWorker_ProcessJsonAndBinaryCommandSync(kwWorker* worker, const char* command, const void* block,
                                                     uint32_t size, kwJsonAndBinaryCommandCallback callback,
                                                     void* clientData);
/** Calls the callbacks of every answer made so far, in the calling thread. */
KW_API bool kwWorker_ProcessCallbacks(kwWorker* worker);
/** One-line JSON {"availableCameras": [...]} plus "\n": the platform's cameras, then those that loaded
 *  plug-ins list (asked on every call). Release with kwReleaseBinaryBuffer. */
KW_API char* kwWorker_GetDeviceInfo(kwWorker* worker);
/** Adds a camera calibration database file (the JSON format "write" of the
 *  camera-calibration node stores) to the list that tracker loads read; null
 *  or "" URI: WARNING, false. true means the URI was appended to the list,
 *  false that it is listed already: the file is not read here. It is read,
 *  after the built-in database, at every later "createTracker" and
 *  "createTrackerFromString", so a device ID it holds overrides the built-in
 *  calibration (the database added last wins). A file that cannot be read
 *  (missing, misspelt, unreadable) logs a WARNING naming the URI and puts the
 *  warning {"code": 10, "info": URI} into the "warnings" of the load's
 *  answer; the load goes on without it. A file that does not parse (malformed
 *  JSON, or an invalid calibration entry) makes every later load fail with
 *  error 11 (JSON) or 12 (calibration) naming the URI in "info", until
 *  kwWorker_ResetCameraCalibrationDB. The list belongs to the application
 *  all workers share; deleting a worker resets it too. */
KW_API bool kwWorker_AddCameraCalibrationDB(kwWorker* worker, const char* uri);
/** Back to the built-in calibration database (process-wide): empties the
 *  list of added databases; the next tracker load reads the built-in one only. */
KW_API bool kwWorker_ResetCameraCalibrationDB(kwWorker* worker);
/** Synchronous worker: the first node's image, shared (not copied); the
 *  handle is the caller's. An asynchronous worker or no loaded pipeline:
 *  WARNING, NULL. */
KW_API kwImageWrapper* kwWorker_GetImageSync(kwWorker* worker);
/** Synchronous worker: a node output, shared with the node (not copied); the
 *  handle is the caller's. Missing node, key or output: ERROR, NULL. */
KW_API kwImageWrapper* kwWorker_GetNodeImageSync(kwWorker* worker, const char* nodeName, const char* key);
/** As kwWorker_GetNodeImageSync, but a missing or empty output gives NULL silently. */
KW_API kwImageWrapper* kwWorker_TryGetNodeImageSync(kwWorker* worker, const char* nodeName, const char* key);
/** Synchronous worker: the node's pose, similarity transform or intrinsics
 *  output under key, shared with the node (not copied) as for
 *  kwWorker_GetNodeImageSync; the handle is the caller's, freed with the
 *  kwDelete_ function of its kind. An asynchronous worker, a missing node or
 *  key, or an output of another kind: ERROR, NULL. */
KW_API kwExtrinsicDataWrapper* kwWorker_GetNodeExtrinsicDataSync(kwWorker* worker, const char* nodeName,
                                                                 const char* key);
KW_API kwSimilarityTransformWrapper* kwWorker_GetNodeSimilarityTransformSync(kwWorker* worker, const char* nodeName,
                                                                             const char* key);
/** Synchronous worker: the first node's output "WorldFrom<anchor>Transform",
 *  as kwWorker_GetNodeSimilarityTransformSync. NULL anchorName: WARNING, NULL. */
KW_API kwSimilarityTransformWrapper* kwWorker_GetWorldFromAnchorTransform(kwWorker* worker, const char* anchorName);
KW_API kwIntrinsicDataWrapper* kwWorker_GetNodeIntrinsicDataSync(kwWorker* worker, const char* nodeName,
                                                                 const char* key);
/** Synchronous worker: sets the input key of the node (empty name: the first
 *  node) to the handle's object, shared from then on: later changes through
 *  the handle reach the node. The handle stays the caller's. A NULL handle
 *  or an asynchronous worker: WARNING, false; a missing node or an input the
 *  node refuses: WARNING, false; an unknown key: ERROR, false. The same holds
 *  for the pose, similarity transform and intrinsics setters below. */
KW_API bool kwWorker_SetNodeImageSync(kwWorker* worker, kwImageWrapper* image, const char* nodeName,
                                      const char* key);
KW_API bool kwWorker_SetNodeExtrinsicDataSync(kwWorker* worker, kwExtrinsicDataWrapper* pose, const char* nodeName,
                                              const char* key);
KW_API bool kwWorker_SetNodeSimilarityTransformSync(kwWorker* worker, kwSimilarityTransformWrapper* transform,
                                                    const char* nodeName, const char* key);
KW_API bool kwWorker_SetNodeIntrinsicDataSync(kwWorker* worker, kwIntrinsicDataWrapper* intrinsics,
                                              const char* nodeName, const char* key);
/** Releases a buffer handed out by the SDK; NULL does nothing. Any thread. */
KW_API void kwReleaseBinaryBuffer(void* buffer);

/* ---------------------------------------------------------------------------
 * Listeners and event pumping. A registration is the pair (listener,
 * clientData); a pair registered twice is called twice; a remove takes away
 * the first equal pair; once it returns, that registration is not running and
 * is not called again (the listener removal convention above), which holds
 * for kwWorker_ClearListeners too. Listeners run inside kwWorker_PollEvents
 * and kwWorker_WaitEvents in the calling thread. Within one frame, node events
 * come first, then image, extrinsic, intrinsic, calibrated image, tracking
 * state and performance info. Only the newest undelivered frame is kept.
 * Every Add returns true once registered and false, without a log line, for
 * a NULL listener; every Remove returns false, without a log line, when the
 * pair is not registered. Any host thread may add and remove.
 * ------------------------------------------------------------------------- */

/** Frame listeners of the first node (trackers in name order, then devices):
 *  each frame its camera image, its pose and its intrinsics, each as a copy
 *  made for that frame; the listener is not called for an output the node
 *  does not have. */
KW_API bool kwWorker_AddImageListener(kwWorker* worker, kwImageListener listener, void* clientData);
KW_API bool kwWorker_RemoveImageListener(kwWorker* worker, kwImageListener listener, void* clientData);
KW_API bool kwWorker_AddExtrinsicDataListener(kwWorker* worker, kwExtrinsicDataListener listener, void* clientData);
KW_API bool kwWorker_RemoveExtrinsicDataListener(kwWorker* worker, kwExtrinsicDataListener listener,
                                                 void* clientData);
KW_API bool kwWorker_AddIntrinsicDataListener(kwWorker* worker, kwIntrinsicDataListener listener, void* clientData);
KW_API bool kwWorker_RemoveIntrinsicDataListener(kwWorker* worker, kwIntrinsicDataListener listener,
                                                 void* clientData);
/** The first depth device's calibrated depth image of each frame, copied for
 *  the frame. Only format 4 (depth) is supported, for adding and removing
 *  alike; others: WARNING, false. */
KW_API bool kwWorker_AddCalibratedImageListener(kwWorker* worker, kwCalibratedImageListener listener,
                                                void* clientData, uint32_t format);
KW_API bool kwWorker_RemoveCalibratedImageListener(kwWorker* worker, kwCalibratedImageListener listener,
                                                   void* clientData, uint32_t format);
/** Receives the pipeline's tracking state each frame it has one: the first
 *  tracker's state, with the devices' states under "inputs". */
KW_API bool kwWorker_AddTrackingStateListener(kwWorker* worker, kwJsonListener listener, void* clientData);
KW_API bool kwWorker_RemoveTrackingStateListener(kwWorker* worker, kwJsonListener listener, void* clientData);
/** Receives {"processingTime": ms} of the worker's previous turn. */
KW_API bool kwWorker_AddPerformanceInfoListener(kwWorker* worker, kwJsonListener listener, void* clientData);
KW_API bool kwWorker_RemovePerformanceInfoListener(kwWorker* worker, kwJsonListener listener, void* clientData);
/** Node output listeners: each frame a copy of the node's output key, made
 *  for that frame. The node (empty: the first node) must have the output key
 *  with data of the listener's kind when registering; otherwise ERROR, false.
 *  A remove needs the same node name and key (a NULL key: false).
 *  Registrations for nodes end with the next "createTracker". */
KW_API bool kwWorker_AddNodeDataImageListener(kwWorker* worker, const char* nodeName, const char* key,
                                              kwImageListener listener, void* clientData);
KW_API bool kwWorker_RemoveNodeDataImageListener(kwWorker* worker, const char* nodeName, const char* key,
                                                 kwImageListener listener, void* clientData);
KW_API bool kwWorker_AddNodeDataExtrinsicDataListener(kwWorker* worker, const char* nodeName, const char* key,
                                                      kwExtrinsicDataListener listener, void* clientData);
KW_API bool kwWorker_RemoveNodeDataExtrinsicDataListener(kwWorker* worker, const char* nodeName, const char* key,
                                                         kwExtrinsicDataListener listener, void* clientData);
KW_API bool kwWorker_AddNodeDataSimilarityTransformListener(kwWorker* worker, const char* nodeName,
                                                            const char* key, kwSimilarityTransformListener listener,
                                                            void* clientData);
KW_API bool kwWorker_RemoveNodeDataSimilarityTransformListener(kwWorker* worker, const char* nodeName,
                                                               const char* key,
                                                               kwSimilarityTransformListener listener,
                                                               void* clientData);
KW_API bool kwWorker_AddNodeDataIntrinsicDataListener(kwWorker* worker, const char* nodeName, const char* key,
                                                      kwIntrinsicDataListener listener, void* clientData);
KW_API bool kwWorker_RemoveNodeDataIntrinsicDataListener(kwWorker* worker, const char* nodeName, const char* key,
                                                         kwIntrinsicDataListener listener, void* clientData);
/** Receives the node's tracking state each frame ("null\n" while the node is
 *  disabled); a node that does not exist when registering: ERROR, false. */
KW_API bool kwWorker_AddNodeTrackingStateListener(kwWorker* worker, const char* nodeName, kwJsonListener listener,
                                                  void* clientData);
KW_API bool kwWorker_RemoveNodeTrackingStateListener(kwWorker* worker, const char* nodeName,
                                                     kwJsonListener listener, void* clientData);
/** The first node's "DebugImage"; false without a log line when it has none. */
KW_API bool kwWorker_AddDebugImageListener(kwWorker* worker, kwImageListener listener, void* clientData);
KW_API bool kwWorker_RemoveDebugImageListener(kwWorker* worker, kwImageListener listener, void* clientData);
/** The first node's "worldFromCameraTransform"; false without a log line when it has none. */
KW_API bool kwWorker_AddWorldFromCameraTransformListener(kwWorker* worker, kwExtrinsicDataListener listener,
                                                         void* clientData);
KW_API bool kwWorker_RemoveWorldFromCameraTransformListener(kwWorker* worker, kwExtrinsicDataListener listener,
                                                            void* clientData);
/** The first node's "WorldFrom<anchor>Transform"; false without a log line when it has none. */
KW_API bool kwWorker_AddWorldFromAnchorTransformListener(kwWorker* worker, const char* anchorName,
                                                         kwSimilarityTransformListener listener, void* clientData);
KW_API bool kwWorker_RemoveWorldFromAnchorTransformListener(kwWorker* worker, const char* anchorName,
                                                            kwSimilarityTransformListener listener,
                                                            void* clientData);
/** Removes every listener of the worker, the node listeners included (true). */
KW_API bool kwWorker_ClearListeners(kwWorker* worker);
/** Delivers the queued frame's events, if any; true also when none was queued. */
KW_API bool kwWorker_PollEvents(kwWorker* worker);
/** Waits up to timeoutMs for a frame and delivers it. Returns at once (true)
 *  while tracking is paused or on a synchronous worker; returns true when the
 *  worker pauses or stops meanwhile; false with a WARNING on time-out.
 *  It does not block while tracking is off: a host that pumps events in a
 *  loop waits by its own means then (a short sleep, or its own condition
 *  until it has started tracking), or the loop spins on a whole core. */
KW_API bool kwWorker_WaitEvents(kwWorker* worker, uint32_t timeoutMs);
/** Holds the worker mutex: this worker's next pipeline step waits until
 *  kwWorker_Unlock from the same thread; other workers' steps are not held
 *  back. While holding it do not call kwWorker_Stop, kwWorker_Start,
 *  kwDelete_Worker, kwWorker_RunOnceSync, kwWorker_LoadPlugin or the
 *  calibration database functions. */
KW_API bool kwWorker_Lock(kwWorker* worker);
/** Releases kwWorker_Lock; only the thread holding the lock may call it, once
 *  per kwWorker_Lock. */
KW_API bool kwWorker_Unlock(kwWorker* worker);
/** Synchronous worker: the node's tracking state as styled JSON, a new buffer
 *  released with kwReleaseBinaryBuffer. An asynchronous worker (WARNING) or a
 *  missing node (ERROR) gives an empty text, which is released the same way;
 *  NULL only for a NULL worker or an internal failure. */
KW_API char* kwWorker_GetNodeTrackingStateJsonSync(kwWorker* worker, const char* nodeName);
/** Loads the plug-in libKQ<name>.so from the SDK's folder when its build hash
 *  matches; its types are available to every later tracker load of any
 *  worker. A plug-in already loaded: true. Names with a path separator or ".."
 *  and plug-ins that cannot be loaded or do not match: ERROR, false. */
KW_API bool kwWorker_LoadPlugin(kwWorker* worker, const char* pluginName);

/* ---------------------------------------------------------------------------
 * Video files of image sources (type "video") are read through the same
 * URIs, in the containers QuickTime/MP4 (mov, mp4, m4a, 3gp, 3g2, mj2),
 * Matroska/WebM and AVI only; names inside a file (playlists, concatenation
 * lists) are never opened.
 *
 * Data by URI. The URIs are those of tracker configurations ("file:",
 * "local-storage-dir:", "cache-dir:", host-registered schemes). Failures are
 * logged and answered with NULL or false; any thread. Writing data, creating
 * folders and registering schemes are done for a trusted host: a host that
 * passes URIs from its own users on (a scripting or JavaScript host) checks
 * them first.
 * ------------------------------------------------------------------------- */

/** The data behind uri with one NUL after it (release with
 *  kwReleaseBinaryBuffer); *size (when size is not NULL) is the length without
 *  the NUL, authoritative for data holding NUL bytes. NULL, without a log
 *  line, when the resource cannot be read. */
KW_API char* kwSDKUtil_get(const char* uri, uint64_t* size);
/** Writes size bytes of data (size 0 writes empty data), creating the parent
 *  folders first. */
KW_API bool kwSDKUtil_set(const char* uri, const char* data, uint64_t size);
/** True for an existing file; false for folders and missing files. */
KW_API bool kwSDKUtil_fileExists(const char* uri);
/** Registers name as a scheme whose paths are resolved against uri for the
 *  rest of the process; the system's schemes ("file", ...) are not replaced. */
KW_API bool kwSDKUtil_registerScheme(const char* name, const char* uri);
/** The file-system path of "cache-dir:/" + name (name NULL: a random name);
 *  no file is created. */
KW_API bool kwSDKUtil_getTempFilename(const char* name, char* buffer, uint32_t size);
/** The path of the resource uri resolves to, whatever its scheme. */
KW_API bool kwSDKUtil_retrievePhysicalPath(const char* uri, char* buffer, uint32_t size);

/* ---------------------------------------------------------------------------
 * Workspace utilities: camera positions and poses of sampling geometries and
 * workspace definitions given as JSON text. Positions are 3 floats each
 * (x, y, z), poses 7 floats each (translation, then quaternion x, y, z, w).
 * *count receives the number of positions or poses. On failure (a message is
 * logged) the result is NULL and *count is left unchanged; a NULL count
 * pointer is refused the same way. Release results with
 * kwReleaseBinaryBuffer (an empty result is an allocation too). Any thread. */
/** The camera positions of a sampling geometry. */
KW_API float* kwSDKUtil_getCameraPositionsFromGeometry(const char* json, uint64_t* count);
/** The camera positions of the definition's origin geometry; a definition
 *  without one fails. */
KW_API float* kwSDKUtil_getCameraPositionsFromWorkspaceDefinition(const char* json, uint64_t* count);
/** The transformation of the definition's origin geometry as one pose; *count = 1. */
KW_API float* kwSDKUtil_getOriginTransformFromSimpleWorkspaceDefinition(const char* json, uint64_t* count);
/** The camera poses the definition describes. */
KW_API float* kwSDKUtil_getCameraTransformsFromWorkspaceDefinition(const char* json, uint64_t* count);

/* ---------------------------------------------------------------------------
 * Model utilities. Models are read and written by URI in the formats of the
 * SDK's model loader and writer (the format follows the file extension). A
 * serialised model is a JSON description whose member "shape" gives the
 * counts and "binaryOffset" of the geometry in a binary block. Failures are
 * logged and answered with NULL or false; any thread. Each call reads the
 * file again (no cache).
 * ------------------------------------------------------------------------- */

/** Loads the model at uri (normals generated where the file has none) and
 *  returns its binary block (a new buffer, also for 0 bytes); *json receives
 *  a new NUL-terminated styled JSON text ending with a line feed: the loader's
 *  "warnings" (when there are any) and "shape". *size receives the block's
 *  size. Release both the block and *json with kwReleaseBinaryBuffer. json
 *  and size must not be NULL; nothing is written through them on failure. */
KW_API char* kwSDKUtil_loadModel(const char* uri, char** json, uint64_t* size);
/** Writes the geometry that the "shape" of json describes in the size bytes
 *  at data to uri, as one mesh under the identity transform. True only when
 *  the file was written. */
KW_API bool kwSDKUtil_writeModel(const char* uri, const char* json, const char* data, uint64_t size);
/** The model file's content hash: the 28-character Base64 text of the SHA-1
 *  of the file's bytes (the buffer needs 29 bytes). A NULL uri reads as "". */
KW_API bool kwSDKUtil_getModelHash(const char* uri, char* buffer, uint32_t size);
/** The name an injected serialised model gets: "model:injected:" followed by
 *  the Base64 SHA-1 of the block's bytes that json's "shape" covers, which
 *  must lie inside the dataSize bytes at data. */
KW_API bool kwSDKUtil_getModelHashFromSerializedModel(const char* json, const char* data, uint32_t dataSize,
                                                      char* buffer, uint32_t bufferSize);
/** The axis-aligned box of the model at uri after its node transform: out[0..2]
 *  the minimum x, y, z, out[3..5] the maximum; count (the elements of out)
 *  must be at least 6, elements past the sixth are not touched. */
KW_API bool kwSDKUtil_getModelBoundingBox(const char* uri, float* out, uint32_t count);
/** How well the image of a data handle suits poster (planar) tracking, from 0
 *  to 1; handle may be a handle of any kind (kwImageWrapper*, ...). -1.0 for a
 *  NULL handle, a handle without an image, or a failure. */
KW_API double kwSDKUtil_getPosterQuality(void* handle);
/** Whether the system offers an external SLAM source: false on this platform
 *  (SLAM poses reach the SDK through the injection inputs or recordings). */
KW_API bool kwSDKUtil_systemHasExternalSLAM(void);

/* ---------------------------------------------------------------------------
 * External rendering: a host that renders the tracked object itself registers
 * its callbacks here and passes the returned handle (8 bytes, native byte
 * order) as the binary part of the model tracker's commands
 * "externalEdgeShader.setBoundingBoxProvider" and
 * "externalEdgeShader.setImageProvider". Commands never carry function
 * addresses: a binary part that is not a registered handle of the command's
 * kind is refused with error 703.
 *
 * The SDK copies the function pointer and the user data; the user data must
 * stay valid while the handle is registered. The callbacks run on the thread
 * that runs the tracker's frame steps (the worker's own thread, or the host's
 * thread inside kwWorker_RunOnceSync) or on a background thread named
 * "Korvelle Task" (line models created in the background), not in the thread
 * that pumps answers and events; calls through one tracker's provider are
 * serialised, and a callback must not send that tracker a provider command
 * synchronously. Any thread may register and unregister.
 * ------------------------------------------------------------------------- */

/** A new non-zero handle for (callback, userData); registering the same pair
 *  again gives another handle. A NULL callback: ERROR, 0. */
KW_API uint64_t kwExternalRendering_RegisterBoundingBoxProvider(kwBoundingBoxProviderCallback callback,
                                                                void* userData);
/** As kwExternalRendering_RegisterBoundingBoxProvider, for a depth-image callback. */
KW_API uint64_t kwExternalRendering_RegisterImageProvider(kwImageProviderCallback callback, void* userData);
/** Removes the registration. It waits until no call of that handle is running
 *  on any thread; once it returns true the callback is not called again (a
 *  tracker holding the handle then fails its renders with "No external
 *  callback function was set.") and the host may free its user data. A handle
 *  that is not registered: ERROR, false. Called from inside a callback of the
 *  same handle it cannot wait for itself: ERROR "kwExternalRendering_Unregister:
 *  called from inside its own callback", false, and the handle stays
 *  registered. Since it may wait, do not call it while holding something a
 *  running callback of the handle may wait for. */
KW_API bool kwExternalRendering_Unregister(uint64_t handle);

#ifdef __cplusplus
}
#endif

#endif
