#pragma once
// The portable anymap family (PBM, PGM, PPM, PAM, PFM) states its picture size
// in a short text header and stores the samples plainly after it, so the
// number of bytes a picture needs is known before any decoding. OpenCV's
// decoders allocate the picture the header declares before they read a pixel;
// this check lets the codec refuse a header whose picture cannot be in the
// bytes that follow it.

#include <cstddef>

namespace KRV {

/// True when data starts like an anymap ("P1"…"P7", "PF", "Pf") whose header
/// can be read and whose samples need more bytes than follow the header.
/// Any other input, an unreadable header included, gives false: the decoder
/// then judges it as before.
bool anymapNeedsMoreBytesThanGiven(const unsigned char* data, std::size_t size);

}  // namespace KRV
