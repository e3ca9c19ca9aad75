// The exported functions of the pose and similarity-transform handles.
#include <memory>

#include "Handles/kwHandleCasts.h"
#include "kwSDK.h"
#include "Handles/kwSDKMacros.h"
#include "Handles/kwExtrinsicDataWrapper.h"
#include "Handles/kwSimilarityTransformWrapper.h"

using namespace KRV::kwSDK;

extern "C" {

// --- Extrinsic data --------------------------------------------------------

kwExtrinsicDataWrapper* kwNew_ExtrinsicDataWrapper(void) {
  // With the explicit type, the null fallback and the new handle share one return type; a failed
  // allocation ends as a null handle, not as an exception in the host.
  return guarded<kwExtrinsicDataWrapper*>(nullptr, [] {
    // The pose is default-constructed, and the host fills it through the setters below. The cast
    // picks the interface pointer as the source of the handle.
    return toC(static_cast<ExtrinsicDataWrapperInterface*>(
        new ExtrinsicDataWrapper<SharedPtrWrapping>(std::make_shared<KRV::ExtrinsicData>())));
  });
}
kwExtrinsicDataWrapper* kwExtrinsicDataWrapper_Clone(kwExtrinsicDataWrapper* pose) {
  KW_HANDLE_CALL(pose, static_cast<kwExtrinsicDataWrapper*>(nullptr), toC(fromC(pose)->clone()));
}
void kwDelete_ExtrinsicDataWrapper(kwExtrinsicDataWrapper* pose) { KW_HANDLE_DELETE(pose); }
// False can mean a pose marked as not valid or a call without a result, so it does not prove that
// the handle was usable.
bool kwExtrinsicDataWrapper_GetValid(kwExtrinsicDataWrapper* pose) { KW_HANDLE_CALL(pose, false, fromC(pose)->getValid()); }
bool kwExtrinsicDataWrapper_SetValid(kwExtrinsicDataWrapper* pose, bool valid) {
  // The answer reports on the call, not on the flag: it is not the value just set.
  KW_HANDLE_CALL(pose, false, fromC(pose)->setValid(valid));
}
// The matrix is written to memory the host owns. The count is passed along unchanged, and a false
// answer means that the array must not be used.
bool kwExtrinsicDataWrapper_GetModelViewMatrix(kwExtrinsicDataWrapper* pose, float* matrix, uint32_t count) {
  KW_HANDLE_CALL(pose, false, fromC(pose)->getModelViewMatrix(matrix, count));
}
bool kwExtrinsicDataWrapper_GetT(kwExtrinsicDataWrapper* pose, float* vector, uint32_t count) {
  KW_HANDLE_CALL(pose, false, fromC(pose)->getT(vector, count));
}
bool kwExtrinsicDataWrapper_SetT(kwExtrinsicDataWrapper* pose, const float* vector, uint32_t count) {
  KW_HANDLE_CALL(pose, false, fromC(pose)->setT(vector, count));
}
// The rotation is exchanged as a quaternion in a float array, for reading and for writing alike;
// the order of its elements is settled in the wrapper, not here.
bool kwExtrinsicDataWrapper_GetR(kwExtrinsicDataWrapper* pose, float* quaternion, uint32_t count) {
  KW_HANDLE_CALL(pose, false, fromC(pose)->getR(quaternion, count));
}
bool kwExtrinsicDataWrapper_SetR(kwExtrinsicDataWrapper* pose, const float* quaternion, uint32_t count) {
  KW_HANDLE_CALL(pose, false, fromC(pose)->setR(quaternion, count));
}
bool kwExtrinsicDataWrapper_GetCamPosWorld(kwExtrinsicDataWrapper* pose, float* vector, uint32_t count) {
  KW_HANDLE_CALL(pose, false, fromC(pose)->getCamPosWorld(vector, count));
}
// A second way to place the camera beside SetT. The two are separate calls on the wrapper, so a
// host must not take one for the other.
bool kwExtrinsicDataWrapper_SetCamPosWorld(kwExtrinsicDataWrapper* pose, const float* vector, uint32_t count) {
  KW_HANDLE_CALL(pose, false, fromC(pose)->setCamPosWorld(vector, count));
}

// --- Similarity transforms -------------------------------------------------

kwSimilarityTransformWrapper* kwNew_SimilarityTransformWrapper(void) {
  // Built like the pose handle above, with the same null answer on an exception.
  return guarded<kwSimilarityTransformWrapper*>(nullptr, [] {
    // Two layers are created: the shared data object inside, and around it the wrapper that the
    // handle stands for. The similar names are easy to mix up when editing.
    return toC(static_cast<SimilarityTransformWrapperInterface*>(new SimilarityTransformWrapper<SharedPtrWrapping>(
        std::make_shared<KRV::SimilarityTransformDatabaseWrapper>())));
  });
}
kwSimilarityTransformWrapper* kwSimilarityTransformWrapper_Clone(kwSimilarityTransformWrapper* t) {
  KW_HANDLE_CALL(t, static_cast<kwSimilarityTransformWrapper*>(nullptr), toC(fromC(t)->clone()));
}
void kwDelete_SimilarityTransformWrapper(kwSimilarityTransformWrapper* t) { KW_HANDLE_DELETE(t); }
bool kwSimilarityTransformWrapper_GetValid(kwSimilarityTransformWrapper* t) { KW_HANDLE_CALL(t, false, fromC(t)->getValid()); }
bool kwSimilarityTransformWrapper_SetValid(kwSimilarityTransformWrapper* t, bool valid) {
  KW_HANDLE_CALL(t, false, fromC(t)->setValid(valid));
}
// The translation and rotation functions have the same signatures as those of the pose handle, but
// the handle types differ and cannot be exchanged.
bool kwSimilarityTransformWrapper_GetT(kwSimilarityTransformWrapper* t, float* vector, uint32_t count) {
  KW_HANDLE_CALL(t, false, fromC(t)->getT(vector, count));
}
bool kwSimilarityTransformWrapper_SetT(kwSimilarityTransformWrapper* t, const float* vector, uint32_t count) {
  KW_HANDLE_CALL(t, false, fromC(t)->setT(vector, count));
}
bool kwSimilarityTransformWrapper_GetR(kwSimilarityTransformWrapper* t, float* quaternion, uint32_t count) {
  KW_HANDLE_CALL(t, false, fromC(t)->getR(quaternion, count));
}
bool kwSimilarityTransformWrapper_SetR(kwSimilarityTransformWrapper* t, const float* quaternion, uint32_t count) {
  KW_HANDLE_CALL(t, false, fromC(t)->setR(quaternion, count));
}
// The scale is a single number and is returned directly, so failure needs a value of its own:
// -1.0f, where the array getters answer false.
float kwSimilarityTransformWrapper_GetS(kwSimilarityTransformWrapper* t) { KW_HANDLE_CALL(t, -1.0f, fromC(t)->getS()); }
bool kwSimilarityTransformWrapper_SetS(kwSimilarityTransformWrapper* t, float scale) {
  // The scale is passed on without a test for zero or negative numbers here; the host learns from
  // the bool whether it was taken.
  KW_HANDLE_CALL(t, false, fromC(t)->setS(scale));
}

}  // extern "C"
