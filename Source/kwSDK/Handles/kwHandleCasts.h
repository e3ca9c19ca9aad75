#pragma once

// The C interface's opaque handle types are the SDK's handle interfaces seen
// through a pointer of another name. Conversions go through exactly one
// interface type per C type, in both directions.

#include "kwSDK.h"
#include "Handles/kwWrapperInterfaces.h"

namespace KRV {
namespace kwSDK {

class Worker;

inline Worker* fromC(kwWorker* worker) { return reinterpret_cast<Worker*>(worker); }
inline kwWorker* toC(Worker* worker) { return reinterpret_cast<kwWorker*>(worker); }

inline ImageWrapperInterface* fromC(kwImageWrapper* handle) { return reinterpret_cast<ImageWrapperInterface*>(handle); }
inline kwImageWrapper* toC(ImageWrapperInterface* handle) { return reinterpret_cast<kwImageWrapper*>(handle); }

inline ExtrinsicDataWrapperInterface* fromC(kwExtrinsicDataWrapper* handle) {
  return reinterpret_cast<ExtrinsicDataWrapperInterface*>(handle);
}
inline kwExtrinsicDataWrapper* toC(ExtrinsicDataWrapperInterface* handle) {
  return reinterpret_cast<kwExtrinsicDataWrapper*>(handle);
}

inline SimilarityTransformWrapperInterface* fromC(kwSimilarityTransformWrapper* handle) {
  return reinterpret_cast<SimilarityTransformWrapperInterface*>(handle);
}
inline kwSimilarityTransformWrapper* toC(SimilarityTransformWrapperInterface* handle) {
  return reinterpret_cast<kwSimilarityTransformWrapper*>(handle);
}

inline IntrinsicDataWrapperInterface* fromC(kwIntrinsicDataWrapper* handle) {
  return reinterpret_cast<IntrinsicDataWrapperInterface*>(handle);
}
inline kwIntrinsicDataWrapper* toC(IntrinsicDataWrapperInterface* handle) {
  return reinterpret_cast<kwIntrinsicDataWrapper*>(handle);
}

inline CalibratedImageWrapperInterface* fromC(kwCalibratedImageWrapper* handle) {
  return reinterpret_cast<CalibratedImageWrapperInterface*>(handle);
}
inline kwCalibratedImageWrapper* toC(CalibratedImageWrapperInterface* handle) {
  return reinterpret_cast<kwCalibratedImageWrapper*>(handle);
}

}  // namespace kwSDK
}  // namespace KRV
