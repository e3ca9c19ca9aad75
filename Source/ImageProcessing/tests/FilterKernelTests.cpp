/*
 * Checks FilterKernel through its public calls: each test sets a filter type or a custom mask,
 * then compares the type, nature, sizes and mask values with figures worked out by hand.
 * Two-dimensional masks are flattened by values2D and compared element by element by expectNear,
 * while the decomposed and 1-D masks come straight from the X and Y getters. Log text, printed
 * output and exceptions are checked too, so the log capture objects are created before the calls
 * whose messages they must hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <stdexcept>

#include "ImageProcessing/KRVFilterKernel.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

// Copies the mask in the matrix's storage order, so the expected lists below have to follow that
// order as well.
std::vector<double> values2D(const FilterKernel& kernel) {
  const DynamicMatrix& m = kernel.getMask2D();
  return std::vector<double>(m.data(), m.data() + m.size());
}

// The size check comes first because the loop indexes both vectors by the length of actual. A
// failed ASSERT leaves only this helper; the calling test goes on.
void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

}  // namespace

TEST(FilterKernel, DefaultIsTheUnnormalisedGaussOfSizeFive) {
  FilterKernel kernel;
  EXPECT_EQ(kernel.getType(), GAUSS_DECOMPOSED);
  EXPECT_EQ(kernel.getNature(), NATURE_2D_DECOMPOSED);
  EXPECT_EQ(kernel.getSizeX(), 5);
  EXPECT_EQ(kernel.getHalfY(), 2);
  EXPECT_EQ(kernel.getMask2D().size(), 0u);
  const std::vector<double> expected{3.2e-05, 0.069783, 0.902703, 0.069783, 3.2e-05};
  expectNear(kernel.getMaskX(), expected, 5e-7);
  expectNear(kernel.getMaskY(), expected, 5e-7);
  // The taps add up to more than 1, which shows the default mask is not normalised. Dividing by
  // that sum gives the centre value checked next: 0.902703 / 1.042334 = 0.866040.
  EXPECT_NEAR(std::accumulate(kernel.getMaskX().begin(), kernel.getMaskX().end(), 0.0), 1.042334, 5e-7);
  kernel.normalize();
  EXPECT_NEAR(kernel.getMaskX()[2], 0.866040, 5e-7);
  EXPECT_NEAR(kernel.getMaskY()[2], 0.866040, 5e-7);
}

// An even size is raised to the next odd one without a log line (4 becomes 5); a size below 3,
// negative ones included, becomes 3 and is logged.
TEST(FilterKernel, SizeRule) {
  Testing::CapturedLog log;
  FilterKernel kernel;
  EXPECT_EQ(kernel.checkSize(3), 3);
  EXPECT_EQ(kernel.checkSize(4), 5);
  EXPECT_EQ(kernel.checkSize(5), 5);
  EXPECT_TRUE(log.lines.empty()) << log.lines;
  kernel.setFilter(GAUSS_DECOMPOSED, 4, false);
  EXPECT_EQ(kernel.getSizeX(), 5);
  EXPECT_TRUE(log.lines.empty()) << log.lines;
  for (int16_t small : {int16_t(1), int16_t(2), int16_t(-7)}) EXPECT_EQ(kernel.checkSize(small), 3);
  // The run of spaces inside the message is part of the text searched for.
  EXPECT_NE(log.lines.find("FilterKernel::checkSize size must be >= 3 for this type of        filter. Forcing 3x3size\n"),
            std::string::npos)
      << log.lines;
  kernel.setFilter(SOBEL_WE, 1, false);
  expectNear(values2D(kernel), {-1, 0, 1, -2, 0, 2, -1, 0, 1}, 0);
}

// Roberts masks stay 2x2 whatever size is asked for, here 9. Normalising leaves zero-sum masks
// alone, as with LAPLACE: 4/16 + 4/8 - 3/4 = 0. GAUSS_HW sums to 16 and is divided by it, while
// MEAN holds 1/25 = 0.04 even without the flag.
TEST(FilterKernel, PredefinedMasks) {
  struct Case {
    FilterType type;
    int16_t size;
    bool normalize;
    std::vector<double> mask;
  };
  const Case cases[] = {
      {ROBERTS_NS, 9, true, {1, 0, 0, -1}},
      {ROBERTS_WE, 3, false, {0, 1, -1, 0}},
      {PREWITT_WE, 3, false, {1, 0, -1, 1, 0, -1, 1, 0, -1}},
      {LAPLACE, 3, false, {1. / 16, 1. / 8, 1. / 16, 1. / 8, -3. / 4, 1. / 8, 1. / 16, 1. / 8, 1. / 16}},
      {LAPLACE, 3, true, {1. / 16, 1. / 8, 1. / 16, 1. / 8, -3. / 4, 1. / 8, 1. / 16, 1. / 8, 1. / 16}},
      {GAUSS_HW, 3, false, {1, 2, 1, 2, 4, 2, 1, 2, 1}},
      {GAUSS_HW, 3, true, {1. / 16, 2. / 16, 1. / 16, 2. / 16, 4. / 16, 2. / 16, 1. / 16, 2. / 16, 1. / 16}},
      {MEAN, 5, false, std::vector<double>(25, 0.04)},
      {BASIC_NS_LINE_DETECTOR, 3, false, {-1, -1, -1, 2, 2, 2, -1, -1, -1}},
      {BASIC_NW_SE_LINE_DETECTOR, 3, false, {2, -1, -1, -1, 2, -1, -1, -1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(filterTypeName(c.type) + (c.normalize ? " normalised" : ""));
    FilterKernel kernel;
    kernel.setFilter(c.type, c.size, c.normalize);
    EXPECT_EQ(kernel.getNature(), NATURE_2D);
    EXPECT_TRUE(kernel.getMaskX().empty());
    expectNear(values2D(kernel), c.mask, 1e-15);
  }
  FilterKernel roberts;
  roberts.setFilter(ROBERTS_NS, 9, true);
  // A predefined 2x2 mask has half size 0, unlike the two-row custom mask in CustomMasks, whose
  // half height is 1.
  EXPECT_EQ(roberts.getHalfX(), 0);
  EXPECT_EQ(roberts.getSizeY(), 2);

  FilterKernel point;
  point.setFilter(BASIC_POINT_DETECTOR, 5, true);
  const auto values = values2D(point);
  ASSERT_EQ(values.size(), 25u);
  // Element 12 is the centre of the 5x5 mask (2 * 5 + 2). Its 24 cancels the 24 surrounding -1
  // values, so normalising changes nothing.
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], i == 12 ? 24.0 : -1.0);
}

TEST(FilterKernel, GradientDecomposedKeepsTheZeroSumMask) {
  FilterKernel kernel;
  kernel.setFilter(GRADIENT_WE_DECOMPOSED, 5, true);
  // Gaussian values exp(-2.56 * i²) at offsets i = 2 and 1. The X mask weights them by the offset,
  // so it sums to 0 and stays unscaled despite the normalise flag; the Y mask is divided by its
  // sum.
  const double a = std::exp(-10.24), b = std::exp(-2.56);
  expectNear(kernel.getMaskX(), {2 * a, b, 0, -b, -2 * a}, 1e-15);
  const double sum = 2 * a + 2 * b + 1;
  expectNear(kernel.getMaskY(), {a / sum, b / sum, 1 / sum, b / sum, a / sum}, 1e-15);
}

TEST(FilterKernel, CustomMasks) {
  Testing::LogCapture log;
  Log::the().setLogLevel(LOG_DEBUG);
  FilterKernel kernel;
  kernel.setMask(std::vector<double>{1, 2, 1});
  EXPECT_EQ(kernel.getType(), CUSTOM);
  EXPECT_EQ(kernel.getNature(), NATURE_1D);
  EXPECT_EQ(kernel.getSizeX(), 3);
  EXPECT_EQ(kernel.getHalfY(), 1);
  // A custom mask can't be recomputed from a type and size, so this call keeps 1, 2, 1 and its
  // length of 3 and only logs a message.
  kernel.setFilter(CUSTOM, 5, true);
  Log::the().setLogLevel(LOG_WARNING);
  expectNear(kernel.getMaskX(), {1, 2, 1}, 0);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("Cannot guess mask values to update. Please use setMask2DValues\n"), std::string::npos);

  testing::internal::CaptureStdout();
  kernel.display();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1D filtre values : \nx: 1\t2\t1\t\n");

  // Values are given row by row: element (1, 2) is the 6, which normalising turns into 6 / 21.
  kernel.setMask(DynamicMatrix(2, 3, {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(kernel.getNature(), NATURE_2D);
  EXPECT_EQ(kernel.getSizeX(), 3);
  EXPECT_EQ(kernel.getSizeY(), 2);
  EXPECT_EQ(kernel.getHalfX(), 1);
  EXPECT_EQ(kernel.getHalfY(), 1);
  EXPECT_TRUE(kernel.getMaskY().empty());
  kernel.normalize();
  EXPECT_DOUBLE_EQ(kernel.getMask2D()(1, 2), 6.0 / 21.0);
  // Set again because normalize() has changed the values that display() is to print.
  kernel.setMask(DynamicMatrix(2, 3, {1, 2, 3, 4, 5, 6}));
  testing::internal::CaptureStdout();
  kernel.display();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "2D filtre values:\n1\t2\t3\t\n4\t5\t6\t\n");

  FilterKernel decomposed;
  decomposed.setFilter(MEAN_DECOMPOSED, 3, false);
  testing::internal::CaptureStdout();
  decomposed.display();
  // Six decimals, "0.333333", the same digits a stream prints by default.
  const std::string third = std::to_string(1.0 / 3).substr(0, 8);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Decomposed 2D filtre values :\nx: " + third + "\t" + third + "\t" + third + "\t\ny: " + third + "\t" +
                third + "\t" + third + "\t\n");
}

TEST(FilterKernel, SetMask2DValuesChecksTheIndex) {
  FilterKernel kernel;
  kernel.setFilter(MEDIAN, 3, false);
  kernel.setMask2DValues(2, 1, 7.5);
  EXPECT_EQ(kernel.getMask2D()(2, 1), 7.5);
  // One step past the end and one before the start, for the row and then for the column.
  for (auto [row, column] : {std::pair{3, 0}, std::pair{0, 3}, std::pair{-1, 0}, std::pair{0, -1}}) {
    try {
      kernel.setMask2DValues(row, column, 1.0);
      FAIL() << row << ", " << column;
    } catch (const std::out_of_range& error) {
      EXPECT_NE(std::string(error.what()).find("3x3"), std::string::npos) << error.what();
    }
  }
  // The refused writes changed nothing: besides the 7.5 there are only the -1 values that MEDIAN
  // was filled with.
  for (double value : values2D(kernel)) EXPECT_TRUE(value == -1.0 || value == 7.5);
  FilterKernel decomposed;  // no 2-D mask at all
  EXPECT_THROW(decomposed.setMask2DValues(0, 0, 1.0), std::out_of_range);
}

TEST(FilterKernel, UnfilledAndUnknownTypes) {
  Testing::CapturedLog log;
  FilterKernel kernel;
  // Type 23 still gets a 2-D mask of the requested size, but it stays all zeros and the unknown
  // type is logged.
  kernel.setFilter(static_cast<FilterType>(23), 3, false);
  EXPECT_EQ(kernel.getType(), 23);
  EXPECT_EQ(kernel.getNature(), NATURE_2D);
  expectNear(values2D(kernel), std::vector<double>(9, 0.0), 0);
  EXPECT_NE(log.lines.find("FilterKernel::fillMasks unknown filter type!\n"), std::string::npos) << log.lines;

  FilterKernel other;
  // Type 30 is stored, yet the nature and size remain those of a default kernel: 5, not the
  // requested 3.
  other.setFilter(static_cast<FilterType>(30), 3, false);
  EXPECT_EQ(other.getType(), 30);
  EXPECT_EQ(other.getNature(), NATURE_2D_DECOMPOSED);
  EXPECT_EQ(other.getSizeX(), 5);

  EXPECT_EQ(filterTypeName(DOG_DECOMPOSED), "Derivative of Gaussian DECOMPOSED");
  EXPECT_EQ(filterTypeName(DOG), "Derivative of Gaussian (DoG)");
  EXPECT_EQ(filterTypeName(SOBEL_NS), "SOBEL_NS");
  EXPECT_EQ(filterTypeName(CUSTOM), "CUSTOM");
  EXPECT_EQ(filterTypeName(static_cast<FilterType>(23)), "");
}
