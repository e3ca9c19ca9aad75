#pragma once

// The catalogue of convolution kernels: a caller names a kernel type and a
// size, the kernel builds its coefficients, normalises them on request and
// prints them. Callers may also install coefficients of their own. The
// kernel only holds coefficients; applying them is up to the caller.

#include <cstdint>
#include <string>
#include <vector>

#include "Base/KRVExport.h"
#include "Math/KRVDynamicMatrix.h"

namespace KRV {

enum FilterType : int32_t {
  SOBEL_WE = 0,
  SOBEL_NS = 1,
  PREWITT_WE = 2,
  PREWITT_NS = 3,
  GRADIENT_Y_3_3 = 4,
  GRADIENT_X_3_3 = 5,
  ROBERTS_WE = 6,
  ROBERTS_NS = 7,
  BASIC_POINT_DETECTOR = 8,
  BASIC_WE_LINE_DETECTOR = 9,
  BASIC_NS_LINE_DETECTOR = 10,
  BASIC_NW_SE_LINE_DETECTOR = 11,
  MEAN_DECOMPOSED = 12,
  GAUSS_DECOMPOSED = 13,
  DOG_DECOMPOSED = 14,
  GRADIENT_WE_DECOMPOSED = 15,
  GRADIENT_NS_DECOMPOSED = 16,
  MEDIAN = 17,
  MEAN = 18,
  LAPLACE = 19,
  GAUSS_HW = 20,
  GAUSS_FV = 21,
  DOG = 22,
  CUSTOM = 24,
};

enum FilterNature : int32_t {
  NATURE_1D = 0,             // maskX and maskY hold the same values
  NATURE_2D = 1,             // mask2D
  NATURE_2D_DECOMPOSED = 2,  // maskX horizontal, maskY vertical
};

/// The type's name ("Derivative of Gaussian DECOMPOSED" and "Derivative of
/// Gaussian (DoG)" for the two derivative types); empty for an unnamed value.
KW_EXPORT std::string filterTypeName(FilterType type);

class KW_EXPORT FilterKernel {
 public:
  /// GAUSS_DECOMPOSED of size 5, not normalised.
  FilterKernel();
  virtual ~FilterKernel();
  FilterKernel(const FilterKernel&) = default;
  FilterKernel& operator=(const FilterKernel&) = default;

  /// Builds a predefined kernel of checkSize(size); CUSTOM changes nothing.
  void setFilter(FilterType type, int16_t size, bool normalize);
  /// allocateMasks and fillMasks with the size as given: no size rule, no normalisation.
  void makeMasks(FilterType type, uint16_t size);
  /// Sizes above 2 made odd; 2 and less give 3 (with a warning).
  uint16_t checkSize(int16_t size);
  void allocateMasks(FilterType type, uint16_t size);
  void fillMasks(FilterType type, uint16_t size);
  /// Divides each mask (both 1-D masks separately) by its sum when that is above 1e-15.
  void normalize();
  /// A symmetric separable kernel of the values.
  void setMask(const std::vector<double>& values);
  /// A 2-D kernel of the matrix.
  void setMask(const DynamicMatrix& mask);
  /// Writes one element of the 2-D mask; throws std::out_of_range outside it.
  void setMask2DValues(int row, int column, double value);
  /// Prints the coefficients to standard output.
  void display() const;

  const DynamicMatrix& getMask2D() const { return mask2D; }
  const std::vector<double>& getMaskX() const { return maskX; }
  const std::vector<double>& getMaskY() const { return maskY; }
  FilterType getType() const { return type; }
  FilterNature getNature() const { return nature; }
  uint16_t getSizeX() const { return sizeX; }
  uint16_t getSizeY() const { return sizeY; }
  uint16_t getHalfX() const { return halfX; }
  uint16_t getHalfY() const { return halfY; }

 private:
  void setShape2D(uint16_t side);
  void fill2D(FilterType type, uint16_t size);
  void fillDecomposed(FilterType type, uint16_t size);

  DynamicMatrix mask2D;
  std::vector<double> maskX;
  std::vector<double> maskY;
  FilterType type = GAUSS_DECOMPOSED;
  FilterNature nature = NATURE_2D_DECOMPOSED;
  uint16_t sizeX = 0;
  uint16_t sizeY = 0;
  uint16_t halfX = 0;
  uint16_t halfY = 0;
};

}  // namespace KRV
