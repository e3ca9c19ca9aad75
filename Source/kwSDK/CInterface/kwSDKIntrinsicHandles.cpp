// The exported functions of the intrinsics and calibrated-image handles.
#include <memory>

#include "Handles/kwHandleCasts.h"
#include "kwSDK.h"
#include "Handles/kwSDKMacros.h"
#include "Handles/kwCalibratedImageWrapper.h"
#include "Handles/kwIntrinsicDataWrapper.h"

using namespace KRV::kwSDK;

extern "C" {

// --- Intrinsic data --------------------------------------------------------

kwIntrinsicDataWrapper* kwNew_IntrinsicDataWrapper(uint32_t width, uint32_t height, double fxNorm, double fyNorm,
                                                   double cxNorm, double cyNorm, double skewNorm) {
  // An exception while the objects are built must not cross the C interface: guarded turns it into
  // the null handle given as its first argument.
  return guarded<kwIntrinsicDataWrapper*>(nullptr, [&] {
    // The seven values are handed over in the order of the parameters, with no test here. Five of
    // them are neighbouring doubles, so a swapped pair would still compile.
    auto intrinsics =
        std::make_shared<KRV::IntrinsicDataPerspective>(width, height, fxNorm, fyNorm, cxNorm, cyNorm, skewNorm);
    // The cast to the interface comes before toC, so the handle is made from the interface pointer
    // and not from the concrete template class.
    return toC(static_cast<IntrinsicDataWrapperInterface*>(new IntrinsicDataWrapper<SharedPtrWrapping>(intrinsics)));
  });
}
kwIntrinsicDataWrapper* kwIntrinsicDataWrapper_Clone(kwIntrinsicDataWrapper* i) {
  KW_HANDLE_CALL(i, static_cast<kwIntrinsicDataWrapper*>(nullptr), toC(fromC(i)->clone()));
}
void kwDelete_IntrinsicDataWrapper(kwIntrinsicDataWrapper* i) { KW_HANDLE_DELETE(i); }
// The fallbacks differ by kind in this group: 0 for the sizes, -1.0 for the doubles and false for
// the flag and the array functions.
uint32_t kwIntrinsicDataWrapper_GetWidth(kwIntrinsicDataWrapper* i) { KW_HANDLE_CALL(i, 0u, fromC(i)->getWidth()); }
uint32_t kwIntrinsicDataWrapper_GetHeight(kwIntrinsicDataWrapper* i) { KW_HANDLE_CALL(i, 0u, fromC(i)->getHeight()); }
double kwIntrinsicDataWrapper_GetFxNorm(kwIntrinsicDataWrapper* i) { KW_HANDLE_CALL(i, -1.0, fromC(i)->getFxNorm()); }
double kwIntrinsicDataWrapper_GetFyNorm(kwIntrinsicDataWrapper* i) { KW_HANDLE_CALL(i, -1.0, fromC(i)->getFyNorm()); }
double kwIntrinsicDataWrapper_GetSkewNorm(kwIntrinsicDataWrapper* i) { KW_HANDLE_CALL(i, -1.0, fromC(i)->getSkewNorm()); }
double kwIntrinsicDataWrapper_GetCxNorm(kwIntrinsicDataWrapper* i) { KW_HANDLE_CALL(i, -1.0, fromC(i)->getCxNorm()); }
double kwIntrinsicDataWrapper_GetCyNorm(kwIntrinsicDataWrapper* i) { KW_HANDLE_CALL(i, -1.0, fromC(i)->getCyNorm()); }
// False has two meanings here: the data are not calibrated, or the call had no usable result.
bool kwIntrinsicDataWrapper_GetCalibrated(kwIntrinsicDataWrapper* i) { KW_HANDLE_CALL(i, false, fromC(i)->getCalibrated()); }
double kwIntrinsicDataWrapper_GetCalibrationError(kwIntrinsicDataWrapper* i) {
  KW_HANDLE_CALL(i, -1.0, fromC(i)->getCalibrationError());
}
// The values go into the host's array, and the count travels with it so that the wrapper knows its
// length. The bool has to be tested before the array is read.
bool kwIntrinsicDataWrapper_GetDistortionParameters(kwIntrinsicDataWrapper* i, double* values, uint32_t count) {
  KW_HANDLE_CALL(i, false, fromC(i)->getDistortionParameters(values, count));
}
// Kept as an alias for hosts that still call the old name: same arguments, same answer, plus a
// warning.
bool kwIntrinsicDataWrapper_GetRadialDistortion(kwIntrinsicDataWrapper* i, double* values, uint32_t count) {
  // Logged on each call and before the handle is looked at, so the warning appears even when the
  // call then fails. The no-throw form is used because this line runs outside any guard.
  logNoThrow(KRV::LOG_WARNING, kCInterfaceSource,
             "The kwIntrinsicDataWrapper_GetRadialDistortion() is deprecated, use "
             "kwIntrinsicDataWrapper_GetDistortionParameters() instead.\n");
  // The handle is passed on untested; the test is left to the function called here.
  return kwIntrinsicDataWrapper_GetDistortionParameters(i, values, count);
}
bool kwIntrinsicDataWrapper_SetDistortionParameters(kwIntrinsicDataWrapper* i, const double* values, uint32_t count) {
  KW_HANDLE_CALL(i, false, fromC(i)->setDistortionParameters(values, count));
}
bool kwIntrinsicDataWrapper_SetRadialDistortion(kwIntrinsicDataWrapper* i, const double* values, uint32_t count) {
  // The same pattern as the deprecated getter: warn first, then forward all arguments unchanged.
  logNoThrow(KRV::LOG_WARNING, kCInterfaceSource,
             "The kwIntrinsicDataWrapper_SetRadialDistortion() is deprecated, use "
             "kwIntrinsicDataWrapper_SetDistortionParameters() instead.\n");
  return kwIntrinsicDataWrapper_SetDistortionParameters(i, values, count);
}
bool kwIntrinsicDataWrapper_GetProjectionMatrix(kwIntrinsicDataWrapper* i, float nearPlane, float farPlane,
                                                uint32_t screenWidth, uint32_t screenHeight, uint32_t renderRotation,
                                                uint32_t fitMode, float* matrix, uint32_t count) {
  // The rotation and the fit mode arrive as plain numbers and are passed on as they are, as are
  // the planes and the screen size. This function rejects none of them itself; the answer comes
  // from the wrapper.
  KW_HANDLE_CALL(i, false,
                 fromC(i)->getProjectionMatrix(nearPlane, farPlane, screenWidth, screenHeight, renderRotation,
                                               fitMode, matrix, count));
}

// --- Calibrated images -----------------------------------------------------

kwCalibratedImageWrapper* kwNew_CalibratedImageWrapper(void) {
  // Nothing is captured, as the new handle starts from a default-constructed calibrated image and
  // takes no input from the host.
  return guarded<kwCalibratedImageWrapper*>(nullptr, [] {
    return toC(static_cast<CalibratedImageWrapperInterface*>(
        new CalibratedImageWrapper<SharedPtrWrapping>(std::make_shared<KRV::CalibratedImage>())));
  });
}
kwCalibratedImageWrapper* kwCalibratedImageWrapper_Clone(kwCalibratedImageWrapper* c) {
  KW_HANDLE_CALL(c, static_cast<kwCalibratedImageWrapper*>(nullptr), toC(fromC(c)->clone()));
}
void kwDelete_CalibratedImageWrapper(kwCalibratedImageWrapper* c) { KW_HANDLE_DELETE(c); }
kwImageWrapper* kwCalibratedImageWrapper_GetImage(kwCalibratedImageWrapper* c) {
  // The three getters below the delete function return handles of other kinds. This one goes to
  // the kwImageWrapper functions, and passing it to a kwCalibratedImageWrapper function would be a
  // type error.
  KW_HANDLE_CALL(c, static_cast<kwImageWrapper*>(nullptr), toC(fromC(c)->getImage()));
}
kwIntrinsicDataWrapper* kwCalibratedImageWrapper_GetIntrinsicData(kwCalibratedImageWrapper* c) {
  KW_HANDLE_CALL(c, static_cast<kwIntrinsicDataWrapper*>(nullptr), toC(fromC(c)->getIntrinsicData()));
}
kwExtrinsicDataWrapper* kwCalibratedImageWrapper_GetImageFromDeviceTransform(kwCalibratedImageWrapper* c) {
  // The transform comes back as a pose handle, to be read with functions such as
  // kwExtrinsicDataWrapper_GetT and kwExtrinsicDataWrapper_GetR.
  KW_HANDLE_CALL(c, static_cast<kwExtrinsicDataWrapper*>(nullptr), toC(fromC(c)->getImageFromDeviceTransform()));
}


}  // extern "C"
