/*
 * Turns a kernel type and a size into coefficients, held either as one matrix or as a horizontal
 * and a vertical vector. setFilter adjusts the size, lets allocateMasks choose the shape and
 * fillMasks write the values, and normalises last if asked. That order matters, because filling
 * and normalising read the nature, sizes and halves that allocation left behind. The setMask
 * overloads bypass this path: they install a caller's values and mark the type CUSTOM.
 */
#include "ImageProcessing/KRVFilterKernel.h"

#include <cmath>
#include <iostream>
#include <numeric>
#include <stdexcept>

#include "Base/KRVLog.h"

namespace KRV {

namespace {

constexpr const char* kLogSource = "Source/ImageProcessing/KRVFilterKernel";
constexpr double kSqrtTwoPi = 2.506628274631001;
constexpr double kEightSqrtTwo = 11.313708498984761;
constexpr double kPi = 3.14159265358979323846;

// Binomial coefficients C(n, 0) … C(n, n).
std::vector<double> binomialRow(int n) {
  std::vector<double> row(static_cast<std::size_t>(n) + 1, 1.0);
  // Each coefficient follows from the one before, without factorials: for n = 4 the row becomes 1,
  // 1·4/1 = 4, 4·3/2 = 6, 6·2/3 = 4, and the last entry keeps its initial 1.
  for (int k = 1; k < n; ++k) row[static_cast<std::size_t>(k)] = row[static_cast<std::size_t>(k) - 1] * (n - k + 1) / k;
  return row;
}

void divideBySum(double* values, std::size_t count) {
  const double sum = std::accumulate(values, values + count, 0.0);
  // Derivative and detector kernels sum to zero, or to a tiny rounding residue that would blow the
  // values up as a divisor. They stay unchanged, as does a mask with a negative sum.
  if (sum <= 1e-15) return;
  for (std::size_t i = 0; i < count; ++i) values[i] /= sum;
}

void printValues(const double* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) std::cout << values[i] << "\t";
}

}  // namespace

std::string filterTypeName(FilterType type) {
  // Indexed by the enumerator's value, so the order must follow FilterType.
  static const char* const names[] = {"SOBEL_WE",
                                      "SOBEL_NS",
                                      "PREWITT_WE",
                                      "PREWITT_NS",
                                      "GRADIENT_Y_3_3",
                                      "GRADIENT_X_3_3",
                                      "ROBERTS_WE",
                                      "ROBERTS_NS",
                                      "BASIC_POINT_DETECTOR",
                                      "BASIC_WE_LINE_DETECTOR",
                                      "BASIC_NS_LINE_DETECTOR",
                                      "BASIC_NW_SE_LINE_DETECTOR",
                                      "MEAN_DECOMPOSED",
                                      "GAUSS_DECOMPOSED",
                                      "Derivative of Gaussian DECOMPOSED",
                                      "GRADIENT_WE_DECOMPOSED",
                                      "GRADIENT_NS_DECOMPOSED",
                                      "MEDIAN",
                                      "MEAN",
                                      "LAPLACE",
                                      "GAUSS_HW",
                                      "GAUSS_FV",
                                      "Derivative of Gaussian (DoG)"};
  // CUSTOM is 24, past the end of the table, so it is answered before the range check. The gap at
  // 23 yields the empty string.
  if (type == CUSTOM) return "CUSTOM";
  if (type < 0 || type > DOG) return "";
  return names[type];
}

FilterKernel::FilterKernel() { setFilter(GAUSS_DECOMPOSED, 5, false); }
FilterKernel::~FilterKernel() = default;

void FilterKernel::setFilter(FilterType newType, int16_t size, bool normalizeMasks) {
  if (newType == CUSTOM) {
    KRV_LOG(LOG_DEBUG, kLogSource, "Cannot guess mask values to update. Please use setMask2DValues\n");
    return;
  }
  const uint16_t n = checkSize(size);
  allocateMasks(newType, n);
  fillMasks(newType, n);
  type = newType;
  if (normalizeMasks) normalize();
}

void FilterKernel::makeMasks(FilterType newType, uint16_t size) {
  allocateMasks(newType, size);
  fillMasks(newType, size);
}

uint16_t FilterKernel::checkSize(int16_t size) {
  // Setting the lowest bit turns 4 into 5 and leaves 5 alone, so the kernel has a middle element.
  if (size > 2) return static_cast<uint16_t>(size | 1);
  KRV_LOG(LOG_WARNING, kLogSource,
          "FilterKernel::checkSize size must be >= 3 for this type of        filter. Forcing 3x3size\n");
  return 3;
}

void FilterKernel::setShape2D(uint16_t side) {
  // A fresh zero-filled mask, so that a type without values (23) reads as zeros.
  mask2D = DynamicMatrix(side, side);
  // Only the masks that belong to the current nature keep values; the 1-D ones of an earlier
  // kernel must not linger.
  maskX.clear();
  maskY.clear();
  nature = NATURE_2D;
  sizeX = sizeY = side;
  halfX = halfY = static_cast<uint16_t>(side / 2);
}

void FilterKernel::allocateMasks(FilterType newType, uint16_t size) {
  // 23 has no enumerator but is accepted and ends in the last branch as a zero mask. A rejected
  // type leaves the previous masks and sizes in place.
  if (newType < 0 || newType > 23) {
    KRV_LOG(LOG_DEBUG, kLogSource,
            "FilterKernel::allocateMasks -> unknown input filter template type.            To set your own filter, "
            "please use setMask.\n");
    return;
  }
  // The branches rely on the numeric order of FilterType: 0 to 5 are 3 x 3 and 6 to 7 are 2 x 2
  // whatever size was asked for, 12 to 16 are separable, and the rest are squares of the given
  // size.
  if (newType <= GRADIENT_X_3_3) {
    setShape2D(3);
  } else if (newType <= ROBERTS_NS) {
    setShape2D(2);
    halfX = halfY = 0;  // the 2 x 2 kernels are anchored at their first element
  } else if (newType >= MEAN_DECOMPOSED && newType <= GRADIENT_NS_DECOMPOSED) {
    nature = NATURE_2D_DECOMPOSED;
    maskX.assign(size, 0.0);
    maskY.assign(size, 0.0);
    mask2D = DynamicMatrix();
    sizeX = sizeY = size;
    halfX = halfY = static_cast<uint16_t>(size / 2);
  } else {
    setShape2D(size);
  }
  type = newType;
}

void FilterKernel::fillDecomposed(FilterType kind, uint16_t size) {
  // The width grows with the size so that 2·sigma² equals size²/64. For size 5 that is 0.390625,
  // and the Gaussian factor falls from 1 at the middle to exp(-2.56), about 0.077, one step away.
  const double sigma = size / kEightSqrtTwo;
  const int half = size / 2;
  for (int i = 0; i < size; ++i) {
    const double t = i - half;
    const double e = std::exp(-t * t / (2.0 * sigma * sigma));
    double& x = maskX[static_cast<std::size_t>(i)];
    double& y = maskY[static_cast<std::size_t>(i)];
    switch (kind) {
      case MEAN_DECOMPOSED: x = y = 1.0; break;
      case GAUSS_DECOMPOSED: x = y = e / (sigma * kSqrtTwoPi); break;
      // The factor -t makes the values positive before the middle and negative after it. For odd
      // sizes they cancel, so normalize leaves this mask alone.
      case DOG_DECOMPOSED: x = y = -t * e / (sigma * sigma * sigma * kSqrtTwoPi); break;
      case GRADIENT_WE_DECOMPOSED: x = -t * e; y = e; break;
      case GRADIENT_NS_DECOMPOSED: x = e; y = -t * e; break;
      default: break;
    }
  }
  // The mean is scaled to sum 1 even when the caller asked for no normalisation.
  if (kind == MEAN_DECOMPOSED) normalize();
}

void FilterKernel::fill2D(FilterType kind, uint16_t size) {
  static const double fixed[][9] = {
      {-1, 0, 1, -2, 0, 2, -1, 0, 1},     // SOBEL_WE
      {-1, -2, -1, 0, 0, 0, 1, 2, 1},     // SOBEL_NS
      {1, 0, -1, 1, 0, -1, 1, 0, -1},     // PREWITT_WE
      {-1, -1, -1, 0, 0, 0, 1, 1, 1},     // PREWITT_NS
      {-1, -1, -1, 0, 0, 0, 1, 1, 1},     // GRADIENT_Y_3_3
      {-1, 0, 1, -1, 0, 1, -1, 0, 1},     // GRADIENT_X_3_3
      {0, 1, -1, 0},                      // ROBERTS_WE
      {1, 0, 0, -1},                      // ROBERTS_NS
  };
  if (kind <= ROBERTS_NS) {
    // The row is picked by the enumerator's value and copied in row-major order. The mask's own
    // size bounds the loop: nine values, or four for the 2 x 2 kernels, whose table rows are
    // padded with zeros.
    for (std::size_t i = 0; i < mask2D.size(); ++i) mask2D[i] = fixed[kind][i];
    return;
  }
  const int n = size;
  const double sigma = n / kEightSqrtTwo;
  // Row n - 1 has exactly n coefficients, for example 1 4 6 4 1 for n = 5. The guard keeps a size
  // of 0, which makeMasks lets through, from asking for row -1.
  const std::vector<double> binomial = n > 0 ? binomialRow(n - 1) : std::vector<double>();
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const double x = c - halfX, y = r - halfY;
      const double e = std::exp(-(x * x + y * y) / (2.0 * sigma * sigma));
      double& v = mask2D(r, c);
      switch (kind) {
        // The detectors balance to a zero response on flat areas: for n = 3 the centre is 8
        // against eight values of -1, and each line kernel has three 2s against six -1s.
        case BASIC_POINT_DETECTOR: v = (r == halfY && c == halfX) ? n * n - 1.0 : -1.0; break;
        case BASIC_WE_LINE_DETECTOR: v = c == halfX ? n - 1.0 : -1.0; break;
        case BASIC_NS_LINE_DETECTOR: v = r == halfY ? n - 1.0 : -1.0; break;
        case BASIC_NW_SE_LINE_DETECTOR: v = r == c ? n - 1.0 : -1.0; break;
        case MEDIAN: v = -1.0; break;
        case MEAN: v = 1.0; break;
        case LAPLACE:
        case GAUSS_HW: v = binomial[static_cast<std::size_t>(r)] * binomial[static_cast<std::size_t>(c)]; break;
        case GAUSS_FV: v = e / (2.0 * kPi * sigma * sigma); break;
        case DOG: v = -(x + y) * e / (sigma * sigma * sigma * kSqrtTwoPi); break;
        default: break;
      }
    }
  }
  if (kind == MEAN) normalize();
  if (kind == LAPLACE) {
    // Scaling to sum 1 must come first, so that subtracting 1 at the centre brings the total to 0.
    // For n = 3 the centre goes from 4/16 to -0.75, against 0.75 in the other eight elements.
    normalize();
    mask2D(halfY, halfX) -= 1.0;
  }
}

void FilterKernel::fillMasks(FilterType kind, uint16_t size) {
  // Stricter than allocateMasks: 23 stops here, after its zero mask has been made.
  if (kind < 0 || kind > DOG) {
    KRV_LOG(LOG_ERROR, kLogSource, "FilterKernel::fillMasks unknown filter type!\n");
    return;
  }
  if (kind >= MEAN_DECOMPOSED && kind <= GRADIENT_NS_DECOMPOSED) {
    fillDecomposed(kind, size);
  } else {
    fill2D(kind, size);
  }
}

void FilterKernel::normalize() {
  if (nature == NATURE_1D || nature == NATURE_2D_DECOMPOSED) {
    if (!maskX.empty()) divideBySum(maskX.data(), maskX.size());
    if (!maskY.empty()) divideBySum(maskY.data(), maskY.size());
  } else if (nature == NATURE_2D) {
    // The element count comes from the stored sizes, so they must match the matrix dimensions.
    divideBySum(mask2D.data(), static_cast<std::size_t>(sizeY) * sizeX);
  }
}

void FilterKernel::setMask(const std::vector<double>& values) {
  type = CUSTOM;
  nature = NATURE_1D;
  mask2D = DynamicMatrix();
  maskX = values;
  maskY = values;
  sizeX = sizeY = static_cast<uint16_t>(values.size());
  halfX = halfY = static_cast<uint16_t>(sizeX / 2);
}

void FilterKernel::setMask(const DynamicMatrix& mask) {
  type = CUSTOM;
  nature = NATURE_2D;
  mask2D = mask;
  maskX.clear();
  maskY.clear();
  // The matrix need not be square: 3 rows by 5 columns give sizeX 5, halfX 2, sizeY 3 and halfY 1.
  sizeX = static_cast<uint16_t>(mask.cols);
  sizeY = static_cast<uint16_t>(mask.rows);
  halfX = static_cast<uint16_t>(sizeX / 2);
  halfY = static_cast<uint16_t>(sizeY / 2);
}

void FilterKernel::setMask2DValues(int row, int column, double value) {
  if (row < 0 || column < 0 || row >= mask2D.rows || column >= mask2D.cols)
    throw std::out_of_range("FilterKernel::setMask2DValues: (" + std::to_string(row) + ", " + std::to_string(column) +
                            ") is outside the " + std::to_string(mask2D.rows) + "x" + std::to_string(mask2D.cols) +
                            " mask");
  // The type is kept, so getType still reports the predefined kernel after an edit.
  mask2D(row, column) = value;
}

void FilterKernel::display() const {
  switch (nature) {
    case NATURE_2D_DECOMPOSED:
      std::cout << "Decomposed 2D filtre values :" << std::endl << "x: ";
      printValues(maskX.data(), maskX.size());
      std::cout << std::endl << "y: ";
      printValues(maskY.data(), maskY.size());
      std::cout << std::endl;
      break;
    case NATURE_2D:
      std::cout << "2D filtre values:" << std::endl;
      for (int r = 0; r < sizeY; ++r) {
        printValues(mask2D.data() + static_cast<std::size_t>(r) * sizeX, sizeX);
        std::cout << std::endl;
      }
      break;
    case NATURE_1D:
      std::cout << "1D filtre values : " << std::endl;
      // Both vectors hold the same values in this nature, so printing one is enough.
      if (maskX.empty()) {
        std::cout << "y: ";
        printValues(maskY.data(), maskY.size());
      } else {
        std::cout << "x: ";
        printValues(maskX.data(), maskX.size());
      }
      std::cout << std::endl;
      break;
    default:
      KRV_LOG(LOG_ERROR, kLogSource, "FilterKernel::display : unknown FilterNature\n");
  }
}

}  // namespace KRV
