/*
 * Runs the clustered and the linear template search over seeded random gradient images and
 * compares them with each other and with a brute-force answer built here. A search call takes the
 * image, a threshold, a row step and a first row, and returns candidates at pixel positions;
 * windowAt turns such a position back into grid cells, so that a reported score can be recomputed
 * with similarity. The clustered search needs cluster() to have run on the container first, while
 * the linear one works either way. The last test compares the vector bit counts with countAnd.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include <random>

#include "DOTTestData.h"
#include "DOTTracker/KRVDOTBitCount.h"
#include "DOTTracker/KRVDOTDescriptorsImage.h"
#include "DOTTracker/KRVDOTTemplateContainer.h"

namespace KRV {
namespace {

using Found = std::tuple<int, int, int>;  // x, y, score

// Sorting makes two lists comparable whatever order they were produced in. The template is left
// out, since the two searches may settle a tie in favour of different templates.
std::vector<Found> found(const DotCandidateList& list) {
  std::vector<Found> result;
  for (const DotCandidate& c : list) result.emplace_back(c.x, c.y, c.score);
  std::sort(result.begin(), result.end());
  return result;
}

// The window of the grid whose candidate position is (x, y), as template data.
std::vector<uint8_t> windowAt(const DOTDescriptorsImage& image, int x, int y) {
  const int cell = image.getCellSize();
  // Inverts x = offset + (column - border) * cell. With offset 1, border 11 and cell 7, x = -55
  // gives (-55 - 1) / 7 + 11 = 3. The division is exact only for positions on the grid; any other
  // position would be rounded to some neighbouring cell.
  const int c = (x - image.getOffsetX()) / cell + image.getBorderX();
  const int r = (y - image.getOffsetY()) / cell + image.getBorderY();
  // 22 * 22 cells fill 484 bytes; the other 12 stay zero, so they add nothing to a bit count over
  // the full 496.
  std::vector<uint8_t> window(496, 0);
  // The grid is wider than the window, so the rows are gathered one by one. r + 22 and c + 22 must
  // not exceed the grid's height and width.
  for (int k = 0; k < 22; ++k)
    std::memcpy(window.data() + k * 22, image.getDescriptorData() + (r + k) * image.getWidth() + c, 22);
  return window;
}

TEST(DOTTemplateSearch, ClusteredAndLinearFindTheSameCandidates) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const auto container = DOTTest::makeRandomContainer(37, seed, 0.35, 2, true);
    ASSERT_TRUE(container->isClustered());
    const GradientImages g = DOTTest::makeRandomGradients(200 + 10 * seed, 180, seed * 7);
    // The cell size grows with the seed, 8, 9 and 10 pixels, so the position arithmetic is not
    // tied to 7.
    const DOTDescriptorsImage image(g.magnitude, g.direction, 7 + static_cast<int>(seed), 1, 11, 11, 0.3f, 1.0f);
    for (unsigned threshold : {0u, 15u, 25u}) {
      SCOPED_TRACE(threshold);
      const DotCandidateList clustered = container->searchClustered(image, threshold, 1, 0);
      const DotCandidateList linear = container->searchLinear(image, threshold, 1, 0);
      if (threshold == 0) {
        // Without this the comparisons below could pass on two empty lists.
        ASSERT_GT(linear.size(), 0u);
      }
      EXPECT_EQ(found(clustered), found(linear));
      // The reported template really scores the reported score; on equal
      // scores the linear search keeps the earlier template.
      for (const DotCandidateList* list : {&clustered, &linear})
        for (const DotCandidate& c : *list) {
          ASSERT_NE(c.templateEntry, nullptr);
          const std::vector<uint8_t> window = windowAt(image, c.x, c.y);
          EXPECT_EQ(container->similarity(window.data(), c.templateEntry->dotTemplate->getTemplateData()),
                    static_cast<uint32_t>(c.score));
          EXPECT_GE(static_cast<unsigned>(c.score), threshold);
          EXPECT_FLOAT_EQ(c.scale, 1.0f);
          EXPECT_FALSE(c.pose.isValid());
        }
      for (const DotCandidate& c : linear)
        for (const auto& entry : container->getTemplateList()) {
          // Templates after the reported one may tie with it, so the walk ends here and only
          // earlier ones must score strictly less.
          if (entry.get() == c.templateEntry) break;
          const std::vector<uint8_t> window = windowAt(image, c.x, c.y);
          EXPECT_LT(container->similarity(window.data(), entry->dotTemplate->getTemplateData()),
                    static_cast<uint32_t>(c.score));
        }
      // Two tasks on alternate rows find together what one task finds.
      DotCandidateList split = container->searchClustered(image, threshold, 2, 0);
      DotCandidateList odd = container->searchClustered(image, threshold, 2, 1);
      split.take(odd);
      EXPECT_EQ(found(split), found(clustered));
    }
  }
}

// The clustered search's answer at every window by its definition: the
// template with the highest score of at least `threshold`, on equal scores
// the first in cluster order and, within a cluster, in member order.
TEST(DOTTemplateSearch, ClusteredSearchReportsTheFirstBestTemplateOfEveryWindow) {
  struct Case {
    uint32_t seed;
    int templates;
    double density;
    bool duplicates;  // every template added twice, so that equal scores are common
  };
  for (const Case& k : {Case{5, 29, 0.35, false}, Case{6, 41, 0.8, false}, Case{7, 12, 0.5, true}}) {
    SCOPED_TRACE(k.seed);
    auto container = DOTTest::makeRandomContainer(k.templates, k.seed, k.density, 1, false);
    if (k.duplicates) {
      // The copies are gathered first because addTemplate changes the list that the loop walks.
      // Here 12 templates become 24.
      std::vector<std::shared_ptr<DOTemplate>> copies;
      for (const auto& entry : container->getTemplateList())
        copies.push_back(std::make_shared<DOTemplate>(*entry->dotTemplate));
      for (const auto& copy : copies) container->addTemplate(copy, true);
    }
    // Clustering comes after the copies are added, so that they are among the cluster members
    // walked below.
    container->cluster(4);
    ASSERT_TRUE(container->isClustered());
    const GradientImages g = DOTTest::makeRandomGradients(200, 170, k.seed);
    const DOTDescriptorsImage image(g.magnitude, g.direction, 7, 1, 11, 11, 0.3f, 1.0f);
    const int cell = image.getCellSize();
    // Position of grid cell (0, 0): 1 - 11 * 7 = -76 for these images, outside the picture because
    // the border surrounds it.
    const int baseX = image.getOffsetX() - image.getBorderX() * cell;
    const int baseY = image.getOffsetY() - image.getBorderY() * cell;
    for (unsigned threshold : {0u, 20u, 60u}) {
      SCOPED_TRACE(threshold);
      std::map<std::pair<int, int>, std::pair<int, const DOTTemplateEntry*>> expected;
      // The bound leaves out the last row and column where a window would still fit, as the
      // searches do.
      for (int r = 0; r < image.getHeight() - 22; ++r)
        for (int c = 0; c < image.getWidth() - 22; ++c) {
          const int x = c * cell + baseX, y = r * cell + baseY;
          const std::vector<uint8_t> window = windowAt(image, x, y);
          // Starting at 0 with a strict comparison has two effects: a later template of equal
          // score does not replace an earlier one, and a window where nothing scores above 0 gets
          // no entry even at threshold 0.
          uint32_t best = 0;
          const DOTTemplateEntry* entry = nullptr;
          for (const DOTClusterEntry& cl : container->getClusterList())
            for (const DOTTemplateEntry* m = cl.firstMember; m; m = m->nextMember) {
              const uint32_t score = container->similarity(window.data(), m->dotTemplate->getTemplateData());
              if (score >= threshold && score > best) best = score, entry = m;
            }
          if (entry) expected[{x, y}] = {static_cast<int>(best), entry};
        }
      // Keyed by position like the expected map. emplace fails on a position seen before, which
      // also shows that a window is reported at most once.
      std::map<std::pair<int, int>, std::pair<int, const DOTTemplateEntry*>> reported;
      for (const DotCandidate& c : container->searchClustered(image, threshold, 1, 0))
        EXPECT_TRUE(reported.emplace(std::make_pair(c.x, c.y), std::make_pair(c.score, c.templateEntry)).second);
      EXPECT_EQ(reported, expected);
      if (threshold == 0) {
        EXPECT_GT(expected.size(), 100u);
      }
    }
  }
}

TEST(DOTTemplateSearch, WindowsPositionsAndLimits) {
  const GradientImages g = DOTTest::makeRandomGradients(163, 163, 9);
  const DOTDescriptorsImage image(g.magnitude, g.direction, 7, 1, 11, 11, 0.3f, 0.5f);
  ASSERT_EQ(image.getWidth(), 45);
  DOTTemplateContainer container;
  // A template equal to the window at grid column 3, row 5 scores its own bit count there.
  const int x = (3 - 11) * 7 + 1, y = (5 - 11) * 7 + 1;
  // Column 3, row 5 lies at x = -55, y = -41, so the window starts in the border and reaches into
  // the picture.
  const std::vector<uint8_t> window = windowAt(image, x, y);
  auto t = std::make_shared<DOTemplate>(22, 22, 7, 8);
  std::memcpy(t->getTemplateData(), window.data(), 496);
  container.addTemplate(t, true);
  // The score counts the bits common to window and template, so this is the most the template can
  // reach. Used as the threshold, it admits only windows that contain all of the template's bits.
  const uint32_t bits = container.bitCount(window.data());
  const DotCandidateList exact = container.searchLinear(image, bits, 1, 0);
  ASSERT_GE(exact.size(), 1u);
  bool there = false;
  for (const DotCandidate& c : exact) {
    EXPECT_LE(static_cast<uint32_t>(c.score), bits);
    if (c.x == x && c.y == y) there = c.score == static_cast<int>(bits);
    EXPECT_FLOAT_EQ(c.scale, 0.5f);
  }
  EXPECT_TRUE(there);

  // Positions start at x = -76 for column 0 (border 11, offset 1, cell 7);
  // the last row and column positions (45 - 22 = 23) are not visited.
  const DotCandidateList all = container.searchLinear(image, 0, 1, 0);
  int minX = 1000, maxX = -1000, maxY = -1000;
  for (const DotCandidate& c : all) {
    minX = std::min(minX, c.x);
    maxX = std::max(maxX, c.x);
    maxY = std::max(maxY, c.y);
  }
  EXPECT_EQ(minX, -76);
  // Column 22 is the last one visited: (22 - 11) * 7 + 1 = 78.
  EXPECT_EQ(maxX, (22 - 11) * 7 + 1);
  EXPECT_EQ(maxY, (22 - 11) * 7 + 1);
  // firstRow 1, step 2: odd rows only.
  for (const DotCandidate& c : container.searchLinear(image, 0, 2, 1)) EXPECT_EQ(((c.y - 1) / 7 + 11) % 2, 1);
  // A grid only as high as the template plus the first row: nothing.
  EXPECT_EQ(container.searchLinear(image, 0, 1, 23).size(), 0u);
  // Unclustered containers give nothing to the clustered search.
  EXPECT_EQ(container.searchClustered(image, 0, 1, 0).size(), 0u);

  DOTTemplateContainer::SearchResult result;
  EXPECT_TRUE(container.findBestLinear(window.data(), 0, result));
  EXPECT_EQ(result.score, bits);
  // The same container refuses the clustered query until cluster() has run, then finds its only
  // template. Clustering keeps the entry object, so the pointer still equals the one in the
  // template list.
  EXPECT_FALSE(container.findBestClustered(window.data(), 0, result));
  container.cluster(4);
  EXPECT_TRUE(container.findBestClustered(window.data(), 0, result));
  EXPECT_EQ(result.entry, container.getTemplateList()[0].get());
}

#if defined(__x86_64__) || defined(__i386__)
TEST(DOTTemplateSearch, VectorBitCountsAgreeWithThePortableOne) {
  std::mt19937 random(4);
  // The distribution draws int because the standard does not allow it for uint8_t; the values are
  // narrowed when stored.
  std::uniform_int_distribution<int> byte(0, 255);
  const bool avx2 = __builtin_cpu_supports("avx2");
  // All three features must be present, since running an instruction the processor lacks would end
  // the test program instead of failing one check.
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vpopcntdq");
  // Sizes around the 32- and 64-byte blocks and past 31 AVX2 blocks.
  for (uint32_t bytes : {16u, 32u, 48u, 64u, 496u, 1008u, 1024u, 2048u}) {
    SCOPED_TRACE(bytes);
    std::vector<uint8_t> a(bytes), b(bytes);
    for (uint32_t i = 0; i < bytes; ++i) {
      a[i] = static_cast<uint8_t>(byte(random));
      // Above 1000 bytes b is all ones, so the AND keeps every bit of a. A counter one byte wide
      // would gain about 4 per 32-byte block and reach about 256 over the 64 blocks of 2048 bytes,
      // more than it can hold.
      b[i] = static_cast<uint8_t>(bytes > 1000 ? 255 : byte(random));
    }
    const uint32_t expected = DOTBitCount::countAnd(a.data(), b.data(), bytes);
    if (avx2) {
      EXPECT_EQ(DOTBitCount::countAndAvx2(a.data(), b.data(), bytes), expected);
    }
    if (avx512) {
      EXPECT_EQ(DOTBitCount::countAndAvx512(a.data(), b.data(), bytes), expected);
    }
  }
}
#endif

}  // namespace
}  // namespace KRV
