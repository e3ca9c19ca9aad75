// The exported worker functions: create, start, stop, commands, answers,
// synchronous operations, listeners, event pumping and the worker lock. Each
// checks the worker handle, forwards to the worker inside the exception
// barrier and returns the worker's result.
#include <cstring>
#include <string>

#include "Base/KRVException.h"
#include "Base/KRVStringUtils.h"
#include "Handles/kwHandleCasts.h"
#include "kwSDK.h"
#include "Handles/kwSDKMacros.h"
#include "Worker/kwWorker.h"
#include "kwWorkerCallScope.h"

using namespace KRV::kwSDK;

// Every call holds a WorkerCallScope, so that a kwDelete_Worker from one of
// the host callbacks it delivers waits until it returns.
#define KW_WORKER_CALL(worker, failure, expression)  \
  KW_CHECK_HANDLE(worker, kWorkerFalsy, failure);    \
  const WorkerCallScope kwCallScope_(worker);        \
  return guarded(failure, [&] { return (expression); })

// For worker methods whose result is not passed on: true means that the statement ran without an
// exception, nothing more. Like KW_WORKER_CALL it expands to several statements ending in a
// return, so it has to be the last thing in a function body. The handle check comes first so that
// no scope is opened for a null worker. The scope lies outside guarded(), so a postponed deletion
// runs after the worker's method has finished and the result is known.
#define KW_WORKER_DO(worker, statement)          \
  KW_CHECK_HANDLE(worker, kWorkerFalsy, false);  \
  const WorkerCallScope kwCallScope_(worker);    \
  return guarded(false, [&] {                    \
    statement;                                   \
    return true;                                 \
  })

namespace {

// The node getters that may be polled before the output exists return null
// without a log line for a missing or empty output.
template <typename F>
auto quietOnMissingOutput(F&& f) -> decltype(f()) {
  // Just these two exceptions are swallowed, and control then falls through to the null below.
  // Others pass on to the guarded() around the call. The callable's result type must accept
  // nullptr, since it is also the return type here.
  try {
    return f();
  } catch (const KRV::GraphExceptions::OutputEmptyException&) {
  } catch (const KRV::GraphExceptions::OutputNotFoundException&) {
  }
  return nullptr;
}

// The counterpart for adding listeners: a missing or empty output becomes a plain false, so a host
// can try again once the output exists.
template <typename F>
bool quietFalseOnMissingOutput(F&& f) {
  try {
    return f();
  } catch (const KRV::GraphExceptions::OutputEmptyException&) {
  } catch (const KRV::GraphExceptions::OutputNotFoundException&) {
  }
  return false;
}

// Builds the output key of an anchor: "Marker1" gives "WorldFromMarker1Transform". The name must
// not be null, because appending a null pointer to a std::string is undefined; the exported
// callers check it beforehand.
std::string worldFromAnchorKey(const char* anchorName) { return std::string("WorldFrom") + anchorName + "Transform"; }

}  // namespace

extern "C" {

// The host owns the returned worker and gives it back through kwDelete_Worker. If the constructor
// throws, the barrier turns that into null.
kwWorker* kwNew_Worker(void) {
  return guarded<kwWorker*>(nullptr, [] { return toC(new Worker(false)); });
}
// Creates the same class as kwNew_Worker and differs only in the constructor flag, so the handle
// works with the same functions and the same deletion.
kwWorker* kwNew_SyncWorker(void) {
  return guarded<kwWorker*>(nullptr, [] { return toC(new Worker(true)); });
}
// Opens no scope of its own, because deleteWorker searches this thread's running calls. With none
// on this worker it deletes at once; otherwise it marks the outermost one, and asking twice merely
// sets the same mark again. The list is per thread, so calls running in other threads are not
// waited for: the host must have finished them before deleting. The empty macro argument makes the
// null check a plain return.
void kwDelete_Worker(kwWorker* worker) {
  KW_CHECK_HANDLE(worker, kWorkerFalsy, );
  WorkerCallScope::deleteWorker(worker);
}
// True reports that start() returned without an exception; kwWorker_IsRunning asks for the state
// itself.
bool kwWorker_Start(kwWorker* worker) { KW_WORKER_DO(worker, fromC(worker)->start()); }
bool kwWorker_Stop(kwWorker* worker) { KW_WORKER_DO(worker, fromC(worker)->stop()); }
// False can also mean a null worker or an exception, not just a worker that is not running.
bool kwWorker_IsRunning(kwWorker* worker) { KW_WORKER_CALL(worker, false, fromC(worker)->isRunning()); }
bool kwWorker_RunOnceSync(kwWorker* worker) { KW_WORKER_CALL(worker, false, fromC(worker)->runOnceSync()); }

// A callback given here runs inside a later exported call that delivers answers, such as
// kwWorker_ProcessCallbacks, so whatever clientData points to must remain valid until then.
bool kwWorker_PushJsonCommand(kwWorker* worker, const char* command, kwJsonCommandCallback callback,
                              void* clientData) {
  KW_WORKER_CALL(worker, false, fromC(worker)->pushJsonCommand(command, callback, clientData));
}
bool kwWorker_PushJsonAndBinaryCommand(kwWorker* worker, const char* command, const void* block, uint32_t size,
                                       kwJsonAndBinaryCommandCallback callback, void* clientData) {
  KW_WORKER_CALL(worker, false, fromC(worker)->pushJsonAndBinaryCommand(command, block, size, callback, clientData));
}
// Here the answer is delivered inside this call. The callback may ask for the worker's deletion,
// which then waits until this function returns, unless an outer call on the same worker is still
// running in the thread.
bool kwWorker_ProcessJsonCommandSync(kwWorker* worker, const char* command, kwJsonCommandCallback callback,
                                     void* clientData) {
  KW_WORKER_CALL(worker, false, fromC(worker)->processJsonCommandSync(command, callback, clientData));
}
bool kwWorker_ProcessJsonAndBinaryCommandSync(kwWorker* worker, const char* command, const void* block,
                                              uint32_t size, kwJsonAndBinaryCommandCallback callback,
                                              void* clientData) {
  KW_WORKER_CALL(worker, false,
                 fromC(worker)->processJsonAndBinaryCommandSync(command, block, size, callback, clientData));
}
bool kwWorker_ProcessCallbacks(kwWorker* worker) {
  // JSON answers are delivered before binary ones. A JSON callback may call kwDelete_Worker: the
  // scope keeps the worker alive for the second step. If the first step throws, the second is
  // skipped and the result is false.
  KW_WORKER_DO(worker, {
    fromC(worker)->processCallbacks();
    fromC(worker)->processBinaryCallbacks();
  });
}

char* kwWorker_GetDeviceInfo(kwWorker* worker) {
  // The cast gives the barrier the real result type; a bare nullptr has the type std::nullptr_t,
  // which cannot hold the returned pointer. The other pointer getters do the same.
  KW_WORKER_CALL(worker, static_cast<char*>(nullptr), KRV::copyToNewCharArray(fromC(worker)->getDeviceInfo()));
}
bool kwWorker_AddCameraCalibrationDB(kwWorker* worker, const char* uri) {
  KW_WORKER_CALL(worker, false, fromC(worker)->addCameraCalibrationDB(uri));
}
bool kwWorker_ResetCameraCalibrationDB(kwWorker* worker) {
  KW_WORKER_CALL(worker, false, fromC(worker)->resetCameraCalibrationDB());
}

kwImageWrapper* kwWorker_GetImageSync(kwWorker* worker) {
  KW_WORKER_CALL(worker, static_cast<kwImageWrapper*>(nullptr), toC(fromC(worker)->getImageSync()));
}
// A missing output raises an exception that reaches guarded() and ends as null. For polling before
// the output exists, use kwWorker_TryGetNodeImageSync, which handles that case before the barrier
// sees it.
kwImageWrapper* kwWorker_GetNodeImageSync(kwWorker* worker, const char* nodeName, const char* key) {
  KW_WORKER_CALL(worker, static_cast<kwImageWrapper*>(nullptr), toC(fromC(worker)->getNodeImageSync(nodeName, key)));
}
kwImageWrapper* kwWorker_TryGetNodeImageSync(kwWorker* worker, const char* nodeName, const char* key) {
  // The lambda states its return type because quietOnMissingOutput takes its own from it. Errors
  // other than a missing or empty output still go through guarded().
  KW_WORKER_CALL(worker, static_cast<kwImageWrapper*>(nullptr), quietOnMissingOutput([&]() -> kwImageWrapper* {
                   return toC(fromC(worker)->getNodeImageSync(nodeName, key));
                 }));
}
kwExtrinsicDataWrapper* kwWorker_GetNodeExtrinsicDataSync(kwWorker* worker, const char* nodeName, const char* key) {
  KW_WORKER_CALL(worker, static_cast<kwExtrinsicDataWrapper*>(nullptr),
                 toC(fromC(worker)->getNodeExtrinsicDataSync(nodeName, key)));
}
kwSimilarityTransformWrapper* kwWorker_GetNodeSimilarityTransformSync(kwWorker* worker, const char* nodeName,
                                                                      const char* key) {
  KW_WORKER_CALL(worker, static_cast<kwSimilarityTransformWrapper*>(nullptr),
                 toC(fromC(worker)->getNodeSimilarityTransformSync(nodeName, key)));
}
// Looks the transform up by key alone, with a null node name. The anchor name is checked before
// the worker, so when both are null the message is about the anchor.
kwSimilarityTransformWrapper* kwWorker_GetWorldFromAnchorTransform(kwWorker* worker, const char* anchorName) {
  KW_CHECK_HANDLE(anchorName, "Anchor name is nullptr\n", nullptr);
  // The temporary key lives until the end of the full expression, so its c_str() stays valid
  // during the worker's call.
  KW_WORKER_CALL(worker, static_cast<kwSimilarityTransformWrapper*>(nullptr),
                 toC(fromC(worker)->getNodeSimilarityTransformSync(nullptr, worldFromAnchorKey(anchorName).c_str())));
}
kwIntrinsicDataWrapper* kwWorker_GetNodeIntrinsicDataSync(kwWorker* worker, const char* nodeName, const char* key) {
  KW_WORKER_CALL(worker, static_cast<kwIntrinsicDataWrapper*>(nullptr),
                 toC(fromC(worker)->getNodeIntrinsicDataSync(nodeName, key)));
}

// Written out without KW_WORKER_CALL because a second handle has to be checked before fromC() is
// applied to it. The type of the wrapper selects the setNodeInputSync overload, and the setters
// for poses, transforms and intrinsics follow the same pattern.
bool kwWorker_SetNodeImageSync(kwWorker* worker, kwImageWrapper* image, const char* nodeName, const char* key) {
  KW_CHECK_HANDLE(worker, kWorkerFalsy, false);
  const WorkerCallScope callScope(worker);
  // Returning early from here is fine for the scope: its destructor removes the entry again, as on
  // every other path.
  KW_CHECK_HANDLE(image, "ImageWrapper object is nullptr.\n", false);
  return guarded(false, [&] { return fromC(worker)->setNodeInputSync(fromC(image), nodeName, key); });
}
bool kwWorker_SetNodeExtrinsicDataSync(kwWorker* worker, kwExtrinsicDataWrapper* pose, const char* nodeName,
                                       const char* key) {
  KW_CHECK_HANDLE(worker, kWorkerFalsy, false);
  const WorkerCallScope callScope(worker);
  KW_CHECK_HANDLE(pose, "ExtrinsicData object is nullptr.\n", false);
  return guarded(false, [&] { return fromC(worker)->setNodeInputSync(fromC(pose), nodeName, key); });
}
bool kwWorker_SetNodeSimilarityTransformSync(kwWorker* worker, kwSimilarityTransformWrapper* transform,
                                             const char* nodeName, const char* key) {
  KW_CHECK_HANDLE(worker, kWorkerFalsy, false);
  const WorkerCallScope callScope(worker);
  KW_CHECK_HANDLE(transform, "SimilarityTransform object is nullptr.\n", false);
  return guarded(false, [&] { return fromC(worker)->setNodeInputSync(fromC(transform), nodeName, key); });
}
bool kwWorker_SetNodeIntrinsicDataSync(kwWorker* worker, kwIntrinsicDataWrapper* intrinsics, const char* nodeName,
                                       const char* key) {
  KW_CHECK_HANDLE(worker, kWorkerFalsy, false);
  const WorkerCallScope callScope(worker);
  KW_CHECK_HANDLE(intrinsics, "IntrinsicData object is nullptr.\n", false);
  return guarded(false, [&] { return fromC(worker)->setNodeInputSync(fromC(intrinsics), nodeName, key); });
}

// The cast must stay, since delete[] needs the type used for the allocation and is undefined on a
// void pointer. It therefore takes only blocks made with new char[], such as those from
// kwSDKUtil_get and the float arrays of the workspace utilities, and never a wrapper or a worker.
// Null has no effect.
void kwReleaseBinaryBuffer(void* buffer) { delete[] static_cast<char*>(buffer); }

// --- Listeners --------------------------------------------------------------------

#define KW_LISTENER_PAIR(Kind, Callback)                                                        \
  bool kwWorker_Add##Kind##Listener(kwWorker* worker, Callback listener, void* clientData) {    \
    KW_WORKER_CALL(worker, false, fromC(worker)->add##Kind##Listener(listener, clientData));    \
  }                                                                                             \
  bool kwWorker_Remove##Kind##Listener(kwWorker* worker, Callback listener, void* clientData) { \
    KW_WORKER_CALL(worker, false, fromC(worker)->remove##Kind##Listener(listener, clientData)); \
  }

// Each line defines two exported functions by token pasting: this one yields
// kwWorker_AddImageListener and kwWorker_RemoveImageListener, so a text search for the full names
// does not find the definitions. Kind also forms the name of the worker's method, so renaming
// either side needs the other changed too.
KW_LISTENER_PAIR(Image, kwImageListener)
KW_LISTENER_PAIR(ExtrinsicData, kwExtrinsicDataListener)
KW_LISTENER_PAIR(IntrinsicData, kwIntrinsicDataListener)
KW_LISTENER_PAIR(TrackingState, kwJsonListener)
KW_LISTENER_PAIR(PerformanceInfo, kwJsonListener)
#undef KW_LISTENER_PAIR

bool kwWorker_AddCalibratedImageListener(kwWorker* worker, kwCalibratedImageListener listener, void* clientData,
                                         uint32_t format) {
  KW_WORKER_CALL(worker, false, fromC(worker)->addCalibratedImageListener(listener, clientData, format));
}
bool kwWorker_RemoveCalibratedImageListener(kwWorker* worker, kwCalibratedImageListener listener, void* clientData,
                                            uint32_t format) {
  // Removal forwards the format along with the listener and its client data, so the host should
  // keep the values it used when adding.
  KW_WORKER_CALL(worker, false, fromC(worker)->removeCalibratedImageListener(listener, clientData, format));
}

// The per-output variant: node name and key come first and are forwarded on removal as well, since
// the same listener may be attached to several outputs.
#define KW_NODE_LISTENER_PAIR(Kind, Callback)                                                                      \
  bool kwWorker_AddNodeData##Kind##Listener(kwWorker* worker, const char* nodeName, const char* key,               \
                                            Callback listener, void* clientData) {                                 \
    KW_WORKER_CALL(worker, false, fromC(worker)->addNodeData##Kind##Listener(nodeName, key, listener, clientData)); \
  }                                                                                                                \
  bool kwWorker_RemoveNodeData##Kind##Listener(kwWorker* worker, const char* nodeName, const char* key,            \
                                               Callback listener, void* clientData) {                              \
    KW_WORKER_CALL(worker, false,                                                                                  \
                   fromC(worker)->removeNodeData##Kind##Listener(nodeName, key, listener, clientData));            \
  }

// Yields kwWorker_AddNodeDataImageListener and kwWorker_RemoveNodeDataImageListener. The removal
// functions for the debug image and for the camera and anchor transforms below call functions
// generated here.
KW_NODE_LISTENER_PAIR(Image, kwImageListener)
KW_NODE_LISTENER_PAIR(ExtrinsicData, kwExtrinsicDataListener)
KW_NODE_LISTENER_PAIR(SimilarityTransform, kwSimilarityTransformListener)
KW_NODE_LISTENER_PAIR(IntrinsicData, kwIntrinsicDataListener)
#undef KW_NODE_LISTENER_PAIR

bool kwWorker_AddNodeTrackingStateListener(kwWorker* worker, const char* nodeName, kwJsonListener listener,
                                           void* clientData) {
  // Takes no key, unlike the node data listeners: the node name alone selects the source.
  KW_WORKER_CALL(worker, false, fromC(worker)->addNodeTrackingStateListener(nodeName, listener, clientData));
}
bool kwWorker_RemoveNodeTrackingStateListener(kwWorker* worker, const char* nodeName, kwJsonListener listener,
                                              void* clientData) {
  KW_WORKER_CALL(worker, false, fromC(worker)->removeNodeTrackingStateListener(nodeName, listener, clientData));
}

bool kwWorker_AddDebugImageListener(kwWorker* worker, kwImageListener listener, void* clientData) {
  // Calls the worker directly instead of the generated kwWorker_AddNodeDataImageListener. That
  // function has its own barrier, which would catch the missing-output exception before
  // quietFalseOnMissingOutput could.
  KW_WORKER_CALL(worker, false, quietFalseOnMissingOutput([&] {
                   return fromC(worker)->addNodeDataImageListener(nullptr, "DebugImage", listener, clientData);
                 }));
}
// Delegates to an exported function that checks the handle and opens the scope itself. The null
// node name and the key must equal those used for adding.
bool kwWorker_RemoveDebugImageListener(kwWorker* worker, kwImageListener listener, void* clientData) {
  return kwWorker_RemoveNodeDataImageListener(worker, nullptr, "DebugImage", listener, clientData);
}
bool kwWorker_AddWorldFromCameraTransformListener(kwWorker* worker, kwExtrinsicDataListener listener,
                                                  void* clientData) {
  KW_WORKER_CALL(worker, false, quietFalseOnMissingOutput([&] {
                   // This key starts with a lower-case letter, whereas worldFromAnchorKey builds
                   // keys starting with "WorldFrom". Keep both spellings as they are.
                   return fromC(worker)->addNodeDataExtrinsicDataListener(nullptr, "worldFromCameraTransform",
                                                                          listener, clientData);
                 }));
}
bool kwWorker_RemoveWorldFromCameraTransformListener(kwWorker* worker, kwExtrinsicDataListener listener,
                                                     void* clientData) {
  return kwWorker_RemoveNodeDataExtrinsicDataListener(worker, nullptr, "worldFromCameraTransform", listener,
                                                      clientData);
}
bool kwWorker_AddWorldFromAnchorTransformListener(kwWorker* worker, const char* anchorName,
                                                  kwSimilarityTransformListener listener, void* clientData) {
  KW_CHECK_HANDLE(anchorName, "Anchor name is nullptr\n", false);
  const std::string key = worldFromAnchorKey(anchorName);
  // For the anchor "Marker1" the listener is attached to "WorldFromMarker1Transform". The lambda
  // refers to the local key, which outlives the call.
  KW_WORKER_CALL(worker, false, quietFalseOnMissingOutput([&] {
                   return fromC(worker)->addNodeDataSimilarityTransformListener(nullptr, key.c_str(), listener,
                                                                                clientData);
                 }));
}
bool kwWorker_RemoveWorldFromAnchorTransformListener(kwWorker* worker, const char* anchorName,
                                                     kwSimilarityTransformListener listener, void* clientData) {
  KW_CHECK_HANDLE(anchorName, "Anchor name is nullptr\n", false);
  // Removal rebuilds the key from the anchor name, so it needs the same name as the adding call.
  return kwWorker_RemoveNodeDataSimilarityTransformListener(worker, nullptr, worldFromAnchorKey(anchorName).c_str(),
                                                           listener, clientData);
}
bool kwWorker_ClearListeners(kwWorker* worker) { KW_WORKER_DO(worker, fromC(worker)->clearListeners()); }

// True says that polling raised no exception, not that an event was delivered. Listeners run
// inside this call.
bool kwWorker_PollEvents(kwWorker* worker) { KW_WORKER_DO(worker, fromC(worker)->pollEvents()); }
// Unlike polling, this passes on the worker's own result, so false may come from waitEvents
// itself, from a null worker or from an exception.
bool kwWorker_WaitEvents(kwWorker* worker, uint32_t timeoutMs) {
  KW_WORKER_CALL(worker, false, fromC(worker)->waitEvents(timeoutMs));
}
// The call scope ends when this function returns, while the lock is meant to last until
// kwWorker_Unlock. Holding the lock thus does not postpone a kwDelete_Worker; unlock before
// deleting.
bool kwWorker_Lock(kwWorker* worker) { KW_WORKER_DO(worker, fromC(worker)->lock()); }
bool kwWorker_Unlock(kwWorker* worker) { KW_WORKER_DO(worker, fromC(worker)->unlock()); }

char* kwWorker_GetNodeTrackingStateJsonSync(kwWorker* worker, const char* nodeName) {
  KW_WORKER_CALL(worker, static_cast<char*>(nullptr),
                 KRV::copyToNewCharArray(fromC(worker)->getNodeTrackingStateJsonSync(nodeName)));
}
bool kwWorker_LoadPlugin(kwWorker* worker, const char* pluginName) {
  KW_WORKER_CALL(worker, false, fromC(worker)->loadPlugin(pluginName));
}

}  // extern "C"
