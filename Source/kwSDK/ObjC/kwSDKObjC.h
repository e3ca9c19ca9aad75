/*
 * kwSDKObjC.h: the Objective-C interface of the Korvelle SDK (deprecated).
 *
 * One kwSDK object loads one tracker from a tracker URI, runs it on its own
 * worker of libkwSDK.so and reports everything to a delegate object. The
 * binding uses the C interface (kwSDK.h) only; it lives in libkwSDKObjC.so so
 * that C and C++ hosts of libkwSDK.so do not load the Objective-C runtime.
 *
 * Memory: the binding uses manual retain/release. The kwSDK object retains its
 * delegate until it is deallocated. Every object and every pointer handed to a
 * delegate method is valid during the call only: the receiver retains an
 * object it keeps (the raw image data objects are reused by the next frame),
 * and copies pointed-to floats. Matrices are 16 floats in column-major order
 * (element index = column * 4 + row; elements 12, 13 and 14 are the
 * translation) for a camera looking along -z with y up. The delegate may
 * release the kwSDK object inside one of its callbacks: the answers that the
 * same delivery still carries reach the delegate, and the worker is stopped
 * and freed (its cancelled commands answered) when that delivery returns.
 *
 * Threads: answers and frame events reach the delegate only inside -process,
 * -step, -stop and -dealloc, on the thread calling them. -onLog: is called on
 * whatever thread logs (often the worker thread) while the SDK's logger lock is
 * held: it must not log through the SDK.
 */
#ifndef KW_SDK_OBJC_H
#define KW_SDK_OBJC_H

#import <Foundation/Foundation.h>

#ifdef __cplusplus
class Worker;
class LogListener;
class FrameEventHandler;
#define KW_OBJC_BRIDGE(name) name*
#else
#define KW_OBJC_BRIDGE(name) struct name*
#endif

/* ---------------------------------------------------------------------------
 * Value objects handed to the delegate. They have public instance variables
 * only; a new object has nil, 0 and NO everywhere.
 * ------------------------------------------------------------------------- */

/** One tracked object of a tracking state. Members a tracker does not report
 *  are nil or 0. */
@interface kwTrackingObjectState : NSObject {
 @public
  NSString* name;
  NSString* state; /* "tracked", "critical" or "lost" */
  float quality;
  float _InitInlierRatio;
  int _InitNumOfCorresp;
  float _TrackingInlierRatio;
  int _TrackingNumOfCorresp;
  float _SFHFrameDist;
  int _NumberOfPatternRecognitions;
  int _NumberOfTemplates;
  int _NumberOfTemplatesDynamic;
  int _NumberOfTemplatesStatic;
  int _NumberOfLineModels;
  float _AutoInitSetupProgress;
  int _TrackingImageWidth;
  int _TrackingImageHeight;
  double timeStamp;
}
@end

/** One input device of a tracking state. */
@interface kwTrackingDeviceState : NSObject {
 @public
  NSString* name;
  NSString* _WorldMappingStatus;
}
@end

/** The tracking state of one frame. */
@interface kwTrackingState : NSObject {
 @public
  NSArray* objects; /* of kwTrackingObjectState; nil without an "objects" array */
  NSArray* inputs;  /* of kwTrackingDeviceState; nil without an "inputs" array */
}
@end

/** The properties of one loaded model. */
@interface kwModelProperties : NSObject {
 @public
  BOOL enabled;
  NSString* modelHash;
  NSString* name;
  NSString* uri;
  BOOL occluder;
  int subMeshCount;
  int triangleCount;
}
/** A new (autoreleased) description, one member per line. */
- (NSString*)toString;
@end

/** One warning or error of a command. */
@interface KWIssue : NSObject {
 @public
  NSString* info;
  int code;
  NSString* message;
}
@end

/** A list of issues, in the order of their source. */
@interface KWIssues : NSObject {
 @public
  NSArray* issues; /* of KWIssue */
}
/** YES when one of the issues has this code. */
- (BOOL)hasCode:(int)code;
@end

/* ---------------------------------------------------------------------------
 * The delegate protocol. It is informal: every method is optional, and the
 * binding sends a method only to a delegate that responds to it.
 * ------------------------------------------------------------------------- */
@interface NSObject (kwSDKDelegate)

/** Camera image: the binding asks for the data object to copy the pixels into
 *  (width * height * bytesPerPixel bytes; a shorter or nil object is grown or
 *  replaced first). Without this method the binding reuses one data object of
 *  its own. */
- (NSMutableData*)onGetImageBufferWithWidth:(uint32_t)width
                                  andHeight:(uint32_t)height
                           andBytesPerPixel:(uint32_t)bytesPerPixel;
/** Camera image: the pixels (rows top to bottom), every frame. */
- (void)onRawImageBuffer:(NSMutableData*)data
               withWidth:(uint32_t)width
               andHeight:(uint32_t)height
        andBytesPerPixel:(uint32_t)bytesPerPixel;
/** Debug image: as the camera image, while the debug image is enabled. */
- (NSMutableData*)onGetDebugImageBufferWithWidth:(uint32_t)width
                                       andHeight:(uint32_t)height
                                andBytesPerPixel:(uint32_t)bytesPerPixel;
- (void)onRawDebugImageBuffer:(NSMutableData*)data
                    withWidth:(uint32_t)width
                    andHeight:(uint32_t)height
             andBytesPerPixel:(uint32_t)bytesPerPixel;
/** Every pose event: the pose matrix (inverted unless
 *  configureExtrinsicCameraInverted: NO) times the display rotation. */
- (void)onExtrinsicData:(float*)matrix isValid:(BOOL)valid;
/** Every intrinsic event: the image size and the normalised principal point
 *  and focal lengths. */
- (void)onIntrinsicDataWithWidth:(float)width
                          height:(float)height
                              cx:(float)cx
                              cy:(float)cy
                              fx:(float)fx
                              fy:(float)fy;
/** Every intrinsic event whose projection matrix for the view could be made. */
- (void)onIntrinsicData:(float*)projectionMatrix;
/** Every tracking state that is a JSON object (nil for other JSON values the
 *  binding cannot read). */
- (void)onTrackingInformation:(kwTrackingState*)state;
/** Every log line of the SDK (see the thread note above). */
- (void)onLog:(NSString*)line;
/** The tracker was created: its warnings (or nil) and errors (or nil); not
 *  sent when both are nil. */
- (void)onIssuesTriggered:(KWIssues*)warnings andErrors:(KWIssues*)errors;
/** After onIssuesTriggered:andErrors:; YES when the tracker was created. */
- (void)onTrackerInitialized:(BOOL)success;
/** An init pose (setInitPose answered, or getInitPose answered). */
- (void)onInitPoseMatrix:(float*)matrix;
/** Right after onInitPoseMatrix:: its translation (3 floats) and rotation
 *  quaternion (x, y, z, w). */
- (void)onInitPose:(float*)t andQ:(float*)q;
/** getAttributeRequest: answered. */
- (void)onGetAttribute:(NSString*)attribute withValue:(NSString*)value;
/** A calibration command answered with a "calibration" object (compact JSON
 *  text ending in a line feed). */
- (void)onCalibrationResults:(NSString*)calibration;
/** requestModelProperties (or pushJsonCommand:) answered with models. */
- (void)onModelProperties:(NSMutableArray*)properties;
/** removeModel: answered: the answer text or nil, the error text or nil. */
- (void)onModelRemoved:(NSString*)answer withError:(NSString*)error;
/** addRawModelWithStruct:andData: answered: the "addedModels" JSON text or
 *  nil, the error text or nil ("internalError" for an unreadable answer). */
- (void)onRawModelAdded:(NSString*)models withError:(NSString*)error;
/** resetSoft (NO) or resetHard (YES) answered, whatever the outcome. */
- (void)onResetTracking:(BOOL)hard;
/** A frame requested by -step was run. */
- (void)onSteppedFrame;
@end

/* ---------------------------------------------------------------------------
 * The SDK object.
 * ------------------------------------------------------------------------- */
@interface kwSDK : NSObject {
 @private
  KW_OBJC_BRIDGE(Worker) worker;
  KW_OBJC_BRIDGE(FrameEventHandler) frameEventHandler;
  KW_OBJC_BRIDGE(LogListener) logListener;
  id _delegate;
  BOOL _paused;
}

/** Starts a worker and requests the tracker of the URI; tracking is paused.
 *  Options: "targetFPS" (number, default 60), "cameraDatabaseURI" (string). */
- (id)initTrackerWithURI:(NSString*)uri andDelegate:(id)delegate;
- (id)initTrackerWithURI:(NSString*)uri andDelegate:(id)delegate withOptions:(NSDictionary*)options;

/** Delivers the pending answers, then the pending frame events. */
- (void)process;
/** While paused: runs one frame and waits up to a second for its events. */
- (void)step;
- (void)resetSoft;
- (void)resetHard;
- (void)getInitPose;
- (BOOL)isPaused;
- (void)pause:(BOOL)paused;
- (void)run;
- (void)start;
- (void)stop;
/** Sets the view size (orientation 0) the display and projection matrices are made for. */
- (void)windowResized:(NSSize)size;
- (void)setFPS:(uint32_t)fps;
- (void)setLogLevel:(int32_t)level;
- (void)setNearPlane:(float)nearPlane andFarPlane:(float)farPlane;
/** YES (the default): poses are handed over and taken inverted. */
- (void)configureExtrinsicCameraInverted:(BOOL)inverted;
/** The last pose as onExtrinsicData:isValid: had it; NO (and nothing written)
 *  before the first pose event, else its valid flag. */
- (BOOL)getLastExtrinsic:(float*)matrix;
- (void)setInitPose:(float*)t andQ:(float*)q;
- (void)setInitPoseFromMatrix:(float*)matrix;
- (BOOL)enableDebugImage;
- (BOOL)disableDebugImage;
- (void)setAttributeCommand:(NSString*)name withFloatValue:(float)value;
- (void)setAttributeCommand:(NSString*)name withStringValue:(NSString*)value;
- (void)getAttributeRequest:(NSString*)name;
- (void)setCalibrationCommand:(NSString*)command;
- (void)writeCalibrationDB:(NSString*)uri;
/** Empty until the tracker has been created. */
- (NSString*)getTrackerType;
- (NSString*)getDeviceType;
/** nil URIs mean "local-storage-dir:/Korvelle/initData.binz". */
- (void)writeInitData:(NSString*)uri;
- (void)readInitData:(NSString*)uri;
- (void)writeLineModelData:(NSString*)uri;
- (void)readLineModelData:(NSString*)uri;
- (void)resetInitData;
- (void)setModel:(NSString*)model property:(NSString*)property state:(BOOL)state;
- (void)requestModelProperties;
- (void)requestModelData:(NSString*)model withOptions:(NSString*)options;
- (void)removeModel:(NSString*)model;
/** NO (nothing sent) when the description is not JSON. The data is retained
 *  until the command has been answered. */
- (BOOL)addRawModelWithStruct:(NSString*)description andData:(NSData*)data;
- (void)pushJsonAndBinaryCommand:(NSString*)command andData:(NSData*)data;
- (void)pushJsonCommand:(NSString*)command;
@end

#endif
