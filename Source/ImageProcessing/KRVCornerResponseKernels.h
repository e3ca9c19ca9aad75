#pragma once

// Inner loops of the Shi-Tomasi corner detector. Each gives the same bits as
// the plain per-pixel formulas it replaces (same single-precision operations
// in the same order per value); only the order in which independent values
// are computed differs.

#include <cstdint>
#include <vector>

namespace KRV {

/// Inclusive summed-area tables of gx², gx·gy and gy² (unnormalised 3×3
/// Sobel derivatives of an 8-bit image, W × H, W > 2 and H > 2) over rows
/// 1..H−2 and columns 1..W−2: S(r,c) = p + S(r−1,c) + S(r,c−1) − S(r−1,c−1),
/// evaluated left to right in single precision. Row 0 and column 0 of the
/// tables must hold zeros; row H−1 and column W−1 are not written.
void accumulateStructureTables(const uint8_t* image, int W, int H, float* sxx, float* sxy, float* syy);

/// The scaled smaller eigenvalue of the window sums for columns c0..c1 of one
/// row: A = xxLower[c+k] − xxUpper[c+k] − xxLower[c−k−1] + xxUpper[c−k−1]
/// (B and C alike), response = ((A + C) − sqrt((A + C)² − 4(AC − B²))) · 0.5 · scale.
/// `lower` rows are the table rows r+k, `upper` rows r−k−1.
void minimumEigenvalueRow(const float* xxLower, const float* xxUpper, const float* xyLower, const float* xyUpper,
                          const float* yyLower, const float* yyUpper, int k, int c0, int c1, float scale,
                          float* response);

/// Appends to `columns`, in increasing order, every column c in 1..W−2 of the
/// row `middle` whose value is greater than `threshold` and which has no
/// 8-neighbour (in `above`, `middle`, `below`) greater than it. NaN values are
/// never candidates and never block one.
void localMaximaOfRow(const float* above, const float* middle, const float* below, int W, float threshold,
                      std::vector<int>& columns);

}  // namespace KRV
