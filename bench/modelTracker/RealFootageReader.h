#pragma once

// Reads a real camera sequence as the shared real-footage folders hold it:
// "images/imageNNNN.png" (8-bit grey, the index with 4 digits, from 0),
// "init.txt" (the start pose of frame 0), "visp-edge-klt-poses.txt" (the
// open-source peer's pose of each frame where it holds one; the frames it
// leaves out are judged by nothing) and the camera in the peer's settings
// "visp-tracker-settings.xml" (<px>, <py>, <u0>, <v0>, pixel centres at
// integers). Pose files hold lines of "index r00 r01 r02 t0 r10 ... t2",
// camera-from-model in metres.

#include <filesystem>
#include <string>

#include "SequenceReader.h"

namespace KRV::Bench {

/// At most `maxFrames` frames from the first, with the camera in the SDK's
/// pixel convention (cx + 0.5, cy + 0.5) and the start from "init.txt".
/// Frames the peer gives no pose for carry `judged` false. Throws
/// std::runtime_error naming the file for a missing or unreadable image,
/// pose or settings file, a malformed pose line, a camera value missing
/// from the settings, images of another size than the first, or no image.
Sequence readRealFootage(const std::filesystem::path& folder, unsigned maxFrames);

/// The camera of a peer's settings text, in the SDK's pixel convention, for
/// images of `width` x `height`. Throws std::runtime_error naming `name`
/// when a value is missing, not a number or not positive.
IntrinsicData realFootageCamera(const std::string& settings, unsigned width, unsigned height,
                                const std::string& name);

}  // namespace KRV::Bench
