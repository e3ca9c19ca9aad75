#pragma once

// The device layer's backend over the depth camera vendor's C library,
// opened at run time (no link dependency): the library named by
// KW_DEPTH_CAMERA_VENDOR_LIBRARY, else its usual file name looked up by the
// dynamic linker. Built only when KW_DEPTH_CAMERA_VENDOR_SDK_DIR names the
// folder of the vendor's C header, which gives the types of its records and
// functions.

#include <memory>

#include "KQDepthCameraDevice.h"

namespace KQ::DepthCamera {

/// The vendor backend; with the library or one of its functions missing it
/// logs one ERROR naming it and offers no device.
std::unique_ptr<Backend> makeVendorBackend();

}  // namespace KQ::DepthCamera
