#pragma once
// An independent check of a baked base-colour atlas: every sampled texel of
// the baked asset's atlas is mapped through the UV triangle that covers its
// centre to its 3-D point, the closest point of the source surface is found
// (Embree's point query), and the source's base-colour texture is sampled
// bilinearly at that point's UVs. The agreement is given as a PSNR over the
// colour channels.
#include <cstddef>

#include "asset/Asset.h"

namespace tsnx::testing {

struct BakeAgreement {
  double psnr = 0.0;       // dB, over the red, green and blue bytes
  std::size_t texels = 0;  // texels compared; 0 when either asset lacks a textured mesh
};

// Compares the first mesh of each asset (UV set 0, base-colour texture of
// its material, RGB8 or RGBA8 pixels). Only texels whose column and row are
// multiples of stride are compared.
BakeAgreement compareBakedBaseColour(Asset& source, Asset& baked, std::size_t stride);

} // namespace tsnx::testing
