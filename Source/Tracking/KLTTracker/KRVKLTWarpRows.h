#pragma once

// One patch row of warped bilinear samples for the samplers whose warped
// patch lies inside the image. Each pixel gets the very value of the
// per-pixel expression of the projective model (KRVKLTProjection.h) or of
// the single-precision affine model; SSE2, where present, computes four
// pixels at a time (the projective positions as two pairs of doubles) with
// the same operations in the same order, and pixels whose position is not
// safely inside the image take the per-pixel path. On processors with AVX2
// the rows are computed by AVX2 kernels (four positions, eight values at a
// time), again with the very operations and order of the per-pixel
// expressions, so the choice never changes a result.

#include <cstdint>

#include "KLTTracker/KRVKLTPatchMoments.h"

namespace KRV::KLTDetail {

struct GreyView {
  const uint8_t* data = nullptr;
  int64_t width = 0;
  int64_t height = 0;
};

/// Columns [x0, x1) of the row at offset dy: the position of column c is the
/// homography H applied to (c − halfLeft, dy), moved into the image (the
/// clamp absorbs rounding at the border), and its value is the bilinear
/// value with neighbours beyond the last column or row left out. Each value
/// is added to `moments` when given, column by column.
void projectiveRowInside(const GreyView& image, const double* H, int halfLeft, double dy, int x0, int x1,
                         float* row, PatchMoments* moments);

/// The single-precision affine warp of a patch row: for column c in
/// [0, width), dx = c − halfLeft, x = cx + a0·dx + a1·dy, y = cy + a2·dx +
/// a3·dy, the bilinear value at (x, y) (all four neighbours read) mapped by
/// value · contrast + brightness, clamped to [0, 255], not-a-number as 0.
/// The caller guarantees that every position of the row and its lower-right
/// neighbour lie inside the image.
struct AffineWarp {
  float a0, a1, a2, a3, cx, cy, brightness, contrast;
};
void affineBIRowInside(const GreyView& image, const AffineWarp& warp, int halfLeft, float dy, int width, float* row);

/// The kernels behind the two rows: AVX2 when the processor has it (chosen
/// at start), otherwise the baseline (SSE2 where compiled for it).
enum class RowKernels { Baseline, AVX2 };
bool rowKernelsSupported(RowKernels kernels);
/// Switches the kernels for every thread, when supported (tests compare
/// the two); returns whether `kernels` is now in use.
bool useRowKernels(RowKernels kernels);
RowKernels rowKernelsInUse();

}  // namespace KRV::KLTDetail
