// Dictionary marker codes: rotated bit codes and their ids, dictionaries with
// their storage documents and distances, and the search tree over the ids.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/KRVTestScratchFolder.h"
#include "aruco/codedictionary.h"
#include "aruco/codesearchtree.h"
#include "aruco/rotatedbitcode.h"
#include "DictionaryTestCodes.h"

using aruco::BitVector;
using aruco::CodeDictionary;
using aruco::CodeSearchTree;
using aruco::RotatedBitCode;
using aruco::testing::codeOf;

namespace {

// The rotation-r bits computed directly from the quarter-turn rule.
std::string turnedClockwise(const std::string& bits, uint32_t n, int quarterTurns) {
  // Works on the '0'/'1' string alone, without RotatedBitCode, so that the tests have an
  // independent value to compare with. Each turn takes the cell in column x, row y to column n - 1
  // - y, row x; with n = 3, index 1 (x = 1, y = 0) goes to 1 · 3 + 2 = 5.
  std::string out = bits;
  for (int k = 0; k < quarterTurns; ++k) {
    // A fresh string for each turn: writing into `out` would overwrite cells that are still to be
    // moved.
    std::string next(bits.size(), '0');
    for (uint32_t y = 0; y < n; ++y)
      for (uint32_t x = 0; x < n; ++x) next[x * n + (n - 1 - y)] = out[y * n + x];
    out = next;
  }
  return out;
}

std::string bitsOf(const BitVector& v) {
  std::string s;
  for (bool b : v) s.push_back(b ? '1' : '0');
  return s;
}

}  // namespace

TEST(RotatedBitCode, IdsOfEveryRotationFollowTheSetBits) {
  RotatedBitCode code(3);
  code.set(0, true);
  // The corner cell travels through the positions 0, 2, 8 and 6 as the 3×3 code turns, which gives
  // the ids 2^0 = 1, 2^2 = 4, 2^8 = 256 and 2^6 = 64.
  EXPECT_EQ(code.getId(0), 1u);
  EXPECT_EQ(code.getId(1), 4u);
  EXPECT_EQ(code.getId(2), 256u);
  EXPECT_EQ(code.getId(3), 64u);
  code.set(0, true);  // already set: unchanged
  EXPECT_EQ(code.getId(1), 4u);
  code.set(9, true);  // beyond n·n: ignored
  EXPECT_EQ(code.toBitString(), "100000000");
  code.set(0, false);
  // Clearing has to take the bit out of all four ids, not just the unrotated one.
  for (int r = 0; r < 4; ++r) EXPECT_EQ(code.getId(r), 0u) << r;

  // An asymmetric 4×4 code: every rotation's bits are the quarter-turn rule's
  // and its id the sum of 2^p over its set positions.
  const std::string bits = "1101001000010111";
  const RotatedBitCode four = codeOf(4, bits);
  for (int r = 0; r < 4; ++r) {
    const std::string expected = turnedClockwise(bits, 4, r);
    EXPECT_EQ(bitsOf(four.getBits(r)), expected) << r;
    uint32_t id = 0;
    // The first character is the lowest bit of the id, so the string reads in the opposite order
    // to a written binary number.
    for (std::size_t p = 0; p < expected.size(); ++p)
      if (expected[p] == '1') id += uint32_t{1} << p;
    EXPECT_EQ(four.getId(r), id) << r;
  }
}

TEST(RotatedBitCode, IdsKeepOnlyThePositionsBelow32) {
  // A side of 6 gives 36 positions, four more than a 32-bit id can hold.
  RotatedBitCode code(6);
  code.set(31, true);
  EXPECT_EQ(code.getId(0), 0x80000000u);
  code.set(35, true);  // position 35 adds nothing to the rotation-0 id
  EXPECT_EQ(code.getId(0), 0x80000000u);
  // Position 35 is still set here, yet the id is 0: codes with sides above 5 can differ and share
  // an id.
  code.set(31, false);
  EXPECT_EQ(code.getId(0), 0u);
}

TEST(RotatedBitCode, SetFromStringAndBitString) {
  RotatedBitCode code(2);
  code.set(2, true);
  // The 'a' sets its cell just as '1' does, and the '0' clears position 2, which was set before.
  // Position 3 lies past the end of the string and reads 0. The id is 1 + 2 = 3.
  code.setFromString("1a0");
  EXPECT_EQ(code.toBitString(), "1100");
  EXPECT_EQ(code.getId(0), 3u);

  RotatedBitCode longer(2);
  // Six characters for four cells: the last two are ignored, and the '1' at position 3 gives the
  // id 2^3 = 8.
  longer.setFromString("000111");
  EXPECT_EQ(longer.toBitString(), "0001");
  EXPECT_EQ(longer.getId(0), 8u);
}

TEST(RotatedBitCode, RenderImageRoundsUpToWholeCells) {
  const RotatedBitCode code = codeOf(3, "100000001");
  struct Case {
    int pixels;
    int size;
    int cell;
  };
  // The image is the code with a border one cell wide, 3 + 2 = 5 cells a side. 50 pixels divide
  // into cells of 10; 52 do not, so the cell grows to 11 and the image to 55.
  for (const Case& c : {Case{50, 50, 10}, Case{52, 55, 11}}) {
    const cv::Mat image = code.renderImage(c.pixels);
    ASSERT_EQ(image.type(), CV_8UC1);
    ASSERT_EQ(image.rows, c.size);
    ASSERT_EQ(image.cols, c.size);
    // Bit (0, 0) fills cell (1, 1), bit (2, 2) cell (3, 3); all else is black.
    cv::Mat expected(c.size, c.size, CV_8UC1, cv::Scalar(0));
    expected(cv::Rect(c.cell, c.cell, c.cell, c.cell)).setTo(255);
    expected(cv::Rect(3 * c.cell, 3 * c.cell, c.cell, c.cell)).setTo(255);
    EXPECT_EQ(cv::countNonZero(image != expected), 0) << c.pixels;
  }
}

TEST(RotatedBitCode, DistancesKeepTheLowerRotationOnTies) {
  EXPECT_EQ(aruco::hammingDistance(BitVector{1, 0, 1}, BitVector{1, 1, 1}), 1u);
  // Over the length of a; positions beyond b count as different.
  EXPECT_EQ(aruco::hammingDistance(BitVector{1, 0, 1, 1}, BitVector{1, 0}), 2u);
  // The distance is not symmetric: with the shorter vector first, the two extra positions of the
  // longer one are not counted.
  EXPECT_EQ(aruco::hammingDistance(BitVector{1, 0}, BitVector{1, 0, 1, 1}), 0u);

  // 7 is no valid rotation, so a call that leaves the argument alone can be told from one that
  // writes a result.
  int rotation = 7;
  // A fully symmetric code: rotation 1 already gives distance 0.
  EXPECT_EQ(codeOf(2, "1111").rotationDistance(rotation), 0u);
  // Rotation 0 is not a candidate, since a code compared with itself unturned would always give 0.
  EXPECT_EQ(rotation, 1);
  // One set cell: each turn moves it, distance 2 in every rotation, the first wins.
  rotation = 7;
  EXPECT_EQ(codeOf(3, "100000000").rotationDistance(rotation), 2u);
  EXPECT_EQ(rotation, 1);
  // An empty code has no cells: nothing is below 0, the rotation stays.
  rotation = 7;
  EXPECT_EQ(RotatedBitCode(0).rotationDistance(rotation), 0u);
  EXPECT_EQ(rotation, 7);

  const std::string bits = "1101001000010111";
  const RotatedBitCode a = codeOf(4, bits);
  const RotatedBitCode turned = codeOf(4, turnedClockwise(bits, 4, 2));
  rotation = 7;
  EXPECT_EQ(a.distanceTo(turned, rotation), 0u);
  EXPECT_EQ(rotation, 2);
}

TEST(CodeDictionary, DistanceAndMinimumDistance) {
  CodeDictionary dictionary;
  int position = -5;
  int rotation = -5;
  // With no codes to compare, the result is the number of cells of the code asked for, 3 · 3 = 9,
  // and position and rotation keep the values they had.
  EXPECT_EQ(dictionary.distance(codeOf(3, "100000000"), position, rotation), 9u);
  EXPECT_EQ(position, -5);
  EXPECT_EQ(dictionary.computeMinimumDistance(), 0u);

  dictionary.codes = {codeOf(3, "110000000"), codeOf(3, "000000011")};
  // The second code is the first turned by a half turn: the pair's distance 0.
  EXPECT_EQ(dictionary.computeMinimumDistance(), 0u);
  // The second code turned by a half turn matches at distance 0 as well; the earlier code,
  // unturned, is the one reported.
  EXPECT_EQ(dictionary.distance(codeOf(3, "110000000"), position, rotation), 0u);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(rotation, 0);

  // Against the distances counted on the quarter-turn rule's strings.
  const std::vector<std::string> strings = {"110100000", "000010111", "101010000"};
  auto differing = [](const std::string& a, const std::string& b) {
    uint32_t d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d += a[i] != b[i];
    return d;
  };
  // Starts at the cell count, the largest distance two 3×3 codes can have.
  uint32_t expected = 9;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    // A code's own turns count too, because a code close to its turned self leaves its orientation
    // in doubt. Rotation 0 is left out, as it would force the minimum to 0.
    for (int r = 1; r < 4; ++r) expected = std::min(expected, differing(strings[i], turnedClockwise(strings[i], 3, r)));
    // Each pair is taken once: turning the other code instead gives the same four distances in
    // another order.
    for (std::size_t j = i + 1; j < strings.size(); ++j)
      for (int r = 0; r < 4; ++r) expected = std::min(expected, differing(strings[i], turnedClockwise(strings[j], 3, r)));
  }
  dictionary.codes.clear();
  for (const std::string& bits : strings) dictionary.codes.push_back(codeOf(3, bits));
  // The minimum comes from the last two strings: the third after a half turn sets positions 4, 6
  // and 8, the second sets 4, 6, 7 and 8, so they differ in one cell.
  EXPECT_EQ(dictionary.computeMinimumDistance(), expected);
  // Keeps the comparison above meaningful: an expected value of 0 would also be met by a
  // dictionary that found no distance at all.
  ASSERT_GT(expected, 0u);
  dictionary.codes.pop_back();
  // The code asked for lacks only position 8 of the second code, hence distance 1 at position 1
  // without a turn.
  EXPECT_EQ(dictionary.distance(codeOf(3, "000010110"), position, rotation), 1u);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(rotation, 0);
}

class CodeDictionaryFiles : public KRV::Testing::ScratchFolderTest {
 protected:
  CodeDictionaryFiles() : ScratchFolderTest("kw_aruco_dictionary_") {}
  std::string path(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(CodeDictionaryFiles, RoundTripInEveryStorageFormatAndAppend) {
  CodeDictionary saved;
  saved.tau0 = 5;
  saved.codes = {codeOf(4, "1101001000010111"), codeOf(4, "0000000000000001"), codeOf(4, "1111000011110000")};
  for (const char* name : {"dict.yml", "dict.xml", "dict.json"}) {
    ASSERT_TRUE(saved.saveToFile(path(name)));
    // A new dictionary for each format, since reading appends to the codes already there.
    CodeDictionary read;
    ASSERT_TRUE(read.readFromFile(path(name)));
    EXPECT_EQ(read.tau0, 5u) << name;
    ASSERT_EQ(read.codes.size(), 3u) << name;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(read.codes[i].getSide(), 4u);
      EXPECT_EQ(read.codes[i].toBitString(), saved.codes[i].toBitString());
      for (int r = 0; r < 4; ++r) EXPECT_EQ(read.codes[i].getId(r), saved.codes[i].getId(r));
    }
  }

  CodeDictionary existing;
  existing.codes = {codeOf(4, "1000000000000000")};
  // The three codes read go behind the existing one, so positions handed out earlier still name
  // the same code.
  ASSERT_TRUE(existing.readFromFile(path("dict.yml")));
  ASSERT_EQ(existing.codes.size(), 4u);
  EXPECT_EQ(existing.codes[0].toBitString(), "1000000000000000");
  EXPECT_EQ(existing.codes[3].toBitString(), "1111000011110000");

  CodeDictionary empty;
  ASSERT_TRUE(empty.saveToFile(path("empty.yml")));
  CodeDictionary fromEmpty;
  ::testing::internal::CaptureStderr();
  // A saved dictionary without codes is valid input: a count of zero adds nothing and, unlike the
  // counts refused below, prints no message.
  EXPECT_TRUE(fromEmpty.readFromFile(path("empty.yml")));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(fromEmpty.codes.empty());

  // Missing files and folders: nothing read, nothing written, still true.
  CodeDictionary missing;
  EXPECT_TRUE(missing.readFromFile(path("absent.yml")));
  EXPECT_TRUE(missing.codes.empty());
  EXPECT_TRUE(saved.saveToFile(path("no/such/folder/dict.yml")));
  EXPECT_FALSE(std::filesystem::exists(path("no/such/folder/dict.yml")));
}

TEST_F(CodeDictionaryFiles, ReadsShortAndMissingCodeStrings) {
  // The file announces two codes but holds one string of 3 characters for 9 cells. Missing cells
  // read 0, and the missing marker_1 still takes its place as an all-zero code, so positions match
  // the announced count.
  write("short.yml", "%YAML:1.0\nnmarkers: 2\nmarkersize: 3\ntau0: 1\nmarker_0: \"101\"\n");
  CodeDictionary dictionary;
  ASSERT_TRUE(dictionary.readFromFile(path("short.yml")));
  ASSERT_EQ(dictionary.codes.size(), 2u);
  EXPECT_EQ(dictionary.codes[0].toBitString(), "101000000");
  EXPECT_EQ(dictionary.codes[1].toBitString(), "000000000");
  EXPECT_EQ(dictionary.tau0, 1u);
}

TEST_F(CodeDictionaryFiles, CountsAndSidesOutOfBoundsAddNothing) {
  // Both limits are tested just past their end: 65536 codes and a side of 62 are read further
  // down, 65537 and 63 are refused. The text in place of a number is refused in the same way.
  for (const char* counts : {"nmarkers: -1\nmarkersize: 4\n", "nmarkers: 65537\nmarkersize: 4\n",
                             "nmarkers: 1\nmarkersize: 0\n", "nmarkers: 1\nmarkersize: 63\n",
                             "nmarkers: 1\nmarkersize: -3\n", "nmarkers: \"many\"\nmarkersize: 4\n"}) {
    write("bad.yml", std::string("%YAML:1.0\n") + counts + "tau0: 9\nmarker_0: \"1\"\n");
    CodeDictionary dictionary;
    dictionary.codes = {codeOf(2, "1000")};
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(dictionary.readFromFile(path("bad.yml")));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("out of range"), std::string::npos) << counts;
    // Exactly one line is printed for each refused file.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << counts;
    EXPECT_EQ(dictionary.codes.size(), 1u) << counts;
    // The file's tau0 of 9 must not be taken over when its codes are refused.
    EXPECT_EQ(dictionary.tau0, 0u) << counts;
  }
  // Counts and sides in range whose cells together exceed the budget.
  for (const char* counts : {"nmarkers: 65536\nmarkersize: 62\n", "nmarkers: 1092\nmarkersize: 62\n",
                             "nmarkers: 65536\nmarkersize: 9\n"}) {
    // The budget is on count · side². 1092 codes of side 62 need 1092 · 3844 = 4197648 cells, just
    // above 4194304, and 65536 codes of side 9 need 5308416.
    write("huge.yml", std::string("%YAML:1.0\n") + counts + "tau0: 9\n");
    CodeDictionary dictionary;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(dictionary.readFromFile(path("huge.yml")));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cells, more than 4194304, nothing read"), std::string::npos) << counts << err;
    EXPECT_TRUE(dictionary.codes.empty()) << counts;
    EXPECT_EQ(dictionary.tau0, 0u) << counts;
  }
  // At the budget every code is read.
  for (const auto& [count, side] : {std::pair{1091, 62}, std::pair{65536, 8}}) {
    // 1091 · 3844 = 4193804 is the most that fits for side 62, and 65536 · 64 = 4194304 meets the
    // budget exactly. No marker strings are written, so the codes come out all zero but are still
    // counted.
    write("budget.yml", "%YAML:1.0\nnmarkers: " + std::to_string(count) + "\nmarkersize: " + std::to_string(side) +
                            "\ntau0: 1\n");
    CodeDictionary dictionary;
    ASSERT_TRUE(dictionary.readFromFile(path("budget.yml")));
    EXPECT_EQ(dictionary.codes.size(), static_cast<std::size_t>(count));
  }
  // The largest side is read.
  write("big.yml", "%YAML:1.0\nnmarkers: 1\nmarkersize: 62\ntau0: 3\nmarker_0: \"1\"\n");
  CodeDictionary big;
  ASSERT_TRUE(big.readFromFile(path("big.yml")));
  ASSERT_EQ(big.codes.size(), 1u);
  EXPECT_EQ(big.codes[0].getSide(), 62u);
}

TEST(CodeSearchTree, OneAndTwoCodes) {
  CodeDictionary dictionary;
  dictionary.codes = {codeOf(2, "0100")};
  CodeSearchTree tree;
  tree.load(dictionary);
  EXPECT_EQ(tree.root, 0);
  ASSERT_EQ(tree.children.size(), 1u);
  // A child of -1 means there is none.
  EXPECT_EQ(tree.children[0], std::make_pair(-1, -1));

  dictionary.codes = {codeOf(2, "0100"), codeOf(2, "1000")};  // ids 2 and 1
  tree.load(dictionary);
  // Nodes are indices into orderedIds, which is sorted by id and pairs each id with the code's
  // position in the dictionary. Of two nodes the upper one becomes the root and the lower its left
  // child.
  EXPECT_EQ(tree.root, 1);
  EXPECT_EQ(tree.children[1], std::make_pair(0, -1));
  EXPECT_EQ(tree.orderedIds[0], std::make_pair(1u, 1u));
  EXPECT_EQ(tree.orderedIds[1], std::make_pair(2u, 0u));
  uint32_t position = 9;
  // The lookup returns the dictionary position, not the node: id 1 is node 0 but belongs to the
  // second code.
  EXPECT_TRUE(tree.lookup(1, position));
  EXPECT_EQ(position, 1u);
  EXPECT_TRUE(tree.lookup(2, position));
  EXPECT_EQ(position, 0u);
  EXPECT_FALSE(tree.lookup(3, position));

  // Loading replaces the former tree; without codes the root is -1 and every lookup must fail.
  tree.load(CodeDictionary{});
  EXPECT_EQ(tree.root, -1);
  EXPECT_FALSE(tree.lookup(0, position));
}

TEST(CodeSearchTree, EveryCodeOfAnySizeIsFound) {
  std::mt19937 engine(7);
  // Running through all sizes covers full trees as well as those with uneven branches.
  for (int count = 1; count <= 300; ++count) {
    CodeDictionary dictionary;
    std::set<uint32_t> ids;
    while (dictionary.codes.size() < static_cast<std::size_t>(count)) {
      RotatedBitCode code(5);
      for (uint32_t p = 0; p < 25; ++p) code.set(p, (engine() & 1u) != 0);
      // Only codes with a new id are kept, as a repeated id could not be traced back to one
      // position. The 25 cells fit in the id, so different codes have different ids.
      if (ids.insert(code.getId(0)).second) dictionary.codes.push_back(code);
    }
    CodeSearchTree tree;
    tree.load(dictionary);
    // Every node lies on exactly one path from the root.
    std::vector<int> parents(static_cast<std::size_t>(count), 0);
    // Counts how often each node is named as a child; the root must come out at 0 and the others
    // at 1.
    for (const auto& [left, right] : tree.children) {
      if (left >= 0) ++parents[static_cast<std::size_t>(left)];
      if (right >= 0) ++parents[static_cast<std::size_t>(right)];
    }
    for (int node = 0; node < count; ++node)
      ASSERT_EQ(parents[static_cast<std::size_t>(node)], node == tree.root ? 0 : 1) << count << " node " << node;
    for (std::size_t i = 0; i < dictionary.codes.size(); ++i) {
      uint32_t position = 0;
      ASSERT_TRUE(tree.lookup(dictionary.codes[i].getId(0), position)) << count << " code " << i;
      EXPECT_EQ(position, i);
    }
    // The smallest id not in the dictionary serves as the one that must not be found.
    uint32_t absent = 0;
    while (ids.count(absent)) ++absent;
    uint32_t position = 0;
    EXPECT_FALSE(tree.lookup(absent, position));
  }
}
