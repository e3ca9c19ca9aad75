/*
 * Pins down the observable contract of CharucoBoard: the corner grid derived from squares and
 * border, the board id and marker range, access to correspondences, refusal of unbuildable boards,
 * and XML input and output. Most boards are built through the constructor and then queried through
 * getters, while the XML tests fill an existing board and compare it with its earlier or source
 * state. Tests that expect warnings create a log capture first and drain it with take(), so each
 * check sees just the lines logged since the previous one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "ChArUco/KRVCharucoBoard.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestXml.h"

using namespace KRV;

namespace {

// Matches a substring, so a check does not depend on any prefix or suffix of the logged line; an
// empty list gives false.
bool anyLineContains(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

// The corner grid: its size, first and last samples, for borders 0 to 2.
TEST(CharucoBoard, CornerGridFollowsSquaresAndBorder) {
  struct Case {
    int x, y, border;
    int cornersX, cornersY;
    double firstX, firstY, lastX, lastY;
  };
  const double s = 0.03;
  // The rows follow corners = squares - 1 + 2 * border per axis, with the first sample at (1 -
  // border) * s. For 2 x 2 squares and border 2 that is 5 corners running from -s to 3s, so a
  // border above 1 gives negative coordinates.
  const Case cases[] = {
      {2, 2, 1, 3, 3, 0.0, 0.0, 2 * s, 2 * s},      {2, 2, 0, 1, 1, s, s, s, s},
      {7, 5, 0, 6, 4, s, s, 6 * s, 4 * s},          {2, 2, 2, 5, 5, -s, -s, 3 * s, 3 * s},
      {9, 6, 1, 10, 7, 0.0, 0.0, 9 * s, 6 * s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "x" << c.y << " border " << c.border);
    CharucoBoard board(DictionaryType("DICT_4X4_250"), 0, s / 2, s, c.x, c.y, c.border);
    EXPECT_EQ(board.getNbCornersX(), c.cornersX);
    EXPECT_EQ(board.getNbCornersY(), c.cornersY);
    const auto& samples = board.getSamples();
    // Must stop the test on a mismatch, because front() and back() below are undefined on an empty
    // vector.
    ASSERT_EQ(samples.size(), std::size_t(c.cornersX * c.cornersY));
    EXPECT_DOUBLE_EQ(samples.front().x(), c.firstX);
    EXPECT_DOUBLE_EQ(samples.front().y(), c.firstY);
    EXPECT_DOUBLE_EQ(samples.back().x(), c.lastX);
    EXPECT_DOUBLE_EQ(samples.back().y(), c.lastY);
    EXPECT_EQ(samples.back().z(), 0.0);
    EXPECT_EQ(samples.back().w(), 1.0);
  }
  CharucoBoard board(DictionaryType("DICT_4X4_50"), 0, s / 2, s, 2, 2, 1);
  // Index 4 is the middle of the 3 x 3 grid, which checks the spacing between the two ends.
  EXPECT_DOUBLE_EQ(board.getSamples()[4].x(), s);
  EXPECT_DOUBLE_EQ(board.getSamples()[4].y(), s);
}

// Codes, marker ranges, the first-id clamp and the dictionary bits.
TEST(CharucoBoard, CodesIdsAndDictionary) {
  EXPECT_EQ(CharucoBoard(DictionaryType("DICT_4X4_50"), 5, 0.01, 0.02, 2, 2, 0).getId(), 22005);
  // The id packs dictionary id, squares and first marker: 2 * 100000 + 9 * 10000 + 9 * 1000 + 40 =
  // 299040, DICT_4X4_250 being 2 in OpenCV's enumeration. DICT_4X4_50 is 0 and adds nothing.
  EXPECT_EQ(CharucoBoard(DictionaryType("DICT_4X4_250"), 40, 0.01, 0.02, 9, 9, 0).getId(), 299040);

  Testing::LogCapture log;
  // A 7 x 5 board has 35 squares and 17 markers, so in a dictionary of 50 the largest first id is
  // 50 - 17 = 33.
  CharucoBoard clamped(DictionaryType("DICT_4X4_50"), 40, 0.01, 0.02, 7, 5, 0);
  EXPECT_EQ(clamped.getFirstMarkerIdx(), 33);
  EXPECT_TRUE(anyLineContains(log.take(), "'FirstMarkerIdx'=40 is too large for the chosen dictionary. Setting to "
                                          "largest possible value:33"));
  CharucoBoard kept(DictionaryType("DICT_4X4_50"), 33, 0.01, 0.02, 7, 5, 0);
  EXPECT_EQ(kept.getFirstMarkerIdx(), 33);
  // Exactly the limit is accepted silently; the ids then run from 33 to 49, the last one in the
  // dictionary.
  EXPECT_TRUE(log.take().empty());
  EXPECT_EQ(kept.getCVCharucoBoard()->ids.size(), 17u);
  EXPECT_EQ(kept.getCVCharucoBoard()->ids.front(), 33);
  EXPECT_EQ(kept.getCVCharucoBoard()->ids.back(), 49);
  EXPECT_TRUE(kept.hasMarkerId(33));
  EXPECT_TRUE(kept.hasMarkerId(49));
  EXPECT_FALSE(kept.hasMarkerId(32));
  EXPECT_FALSE(kept.hasMarkerId(50));
  // The index counts from the board's first marker: 40 - 33 = 7.
  EXPECT_EQ(kept.getMarkerIndex(40), 7);

  EXPECT_EQ(CharucoBoard(DictionaryType("DICT_ARUCO_ORIGINAL"), 0, 0.01, 0.02, 3, 3, 0).getMarkerBits(), 5);
  EXPECT_EQ(CharucoBoard(DictionaryType("DICT_7X7_100"), 0, 0.01, 0.02, 3, 3, 0).getMarkerBits(), 7);
  const CharucoBoard unknown(DictionaryType("NO_SUCH_DICT"), 0, 0.01, 0.02, 3, 3, 0);
  // An unknown name stays visible as -1 in the type and the marker bits, although the board still
  // gets a usable dictionary with 4 x 4 markers.
  EXPECT_EQ(unknown.getDictionaryType().getId(), -1);
  EXPECT_EQ(unknown.getMarkerBits(), -1);
  EXPECT_EQ(unknown.getDictionary()->markerSize, 4);

  CharucoBoard created;
  EXPECT_EQ(created.getNbSquaresX(), 7);
  EXPECT_EQ(created.getNbSquaresY(), 5);
  EXPECT_DOUBLE_EQ(created.getSquaresSize(), 0.4);
  EXPECT_DOUBLE_EQ(created.getMarkerSize(), 0.2);
  EXPECT_DOUBLE_EQ(created.getOutmostFieldSize(), 0.4 * 0.35);
  EXPECT_EQ(created.getAttributes().getAttribute("pattern"), nullptr);
  // The geometry attributes are read only.
  EXPECT_FALSE(created.getAttributes().setAttributeS("NbSquaresX", "9"));
  EXPECT_EQ(created.getNbSquaresX(), 7);
  created.setPrintPDF(true);
  EXPECT_FALSE(created.getPrintPDF());
}

// Out of the grid: a warning and null; inside: the correspondence.
TEST(CharucoBoard, CorrespondenceAccess) {
  CharucoBoard board(DictionaryType("DICT_4X4_50"), 0, 0.01, 0.02, 7, 5, 0);
  Testing::LogCapture log;
  // The grid is 6 x 4. (6, 0) shows that each axis is checked by itself: as a flat index, 6 would
  // still fall inside the 24 entries.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{6, 0}, {-1, 0}, {0, 4}}) {
    EXPECT_EQ(board.getCorrespondenceAt(x, y), nullptr);
    EXPECT_TRUE(anyLineContains(log.take(), "CharucoBoard::getCorrespondenceAt(): invalid access to correspondence (" +
                                                std::to_string(x) + "," + std::to_string(y) + ")"));
  }
  HomgPointsCovCorrespondency* last = board.getCorrespondenceAt(5, 3);
  ASSERT_NE(last, nullptr);
  // Correspondences are stored row by row, so (5, 3) is 3 * 6 + 5 = 23, and the returned pointer
  // refers to the board's own element, not a copy.
  EXPECT_EQ(last, &(*board.getCorrespondences())[23]);
}

// Boards that cannot be built are refused with InternalError, from the
// constructor and from XML; a refused read keeps the board as it was.
TEST(CharucoBoard, RefusesImpossibleBoards) {
  struct Case {
    std::string name;
    std::function<void()> build;
    std::string message;
  };
  // 11 x 11 squares need 60 markers. Border 600 gives 1202 x 1202 corners, above the million, and
  // doubling 2000000000 exceeds int, so the size check has to survive that. The last two rows
  // match the prefix alone.
  const std::vector<Case> cases = {
      {"more markers than the dictionary",
       [] { CharucoBoard(DictionaryType("DICT_4X4_50"), 0, 0.01, 0.02, 11, 11, 0); },
       "CharucoBoard: the board needs 60 markers but DICT_4X4_50 holds 50"},
      {"grid beyond the sample bound",
       [] { CharucoBoard(DictionaryType("DICT_4X4_50"), 0, 0.01, 0.02, 3, 3, 600); },
       "exceeds 1000000 samples"},
      {"border overflowing int", [] { CharucoBoard(DictionaryType("DICT_4X4_50"), 0, 0.01, 0.02, 3, 3, 2000000000); },
       "exceeds 1000000 samples"},
      {"too few squares for OpenCV", [] { CharucoBoard(DictionaryType("DICT_4X4_50"), 0, 0.01, 0.02, 1, 3, 0); },
       "CharucoBoard: "},
      {"marker larger than square", [] { CharucoBoard(DictionaryType("DICT_4X4_50"), 0, 0.03, 0.02, 3, 3, 0); },
       "CharucoBoard: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.build();
      ADD_FAILURE() << "not refused";
    } catch (const InternalError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }

  CharucoBoard board(DictionaryType("DICT_4X4_50"), 3, 0.01, 0.02, 4, 3, 0);
  // One board takes all three refused reads in turn, so every round also relies on the previous
  // one having left it intact. 20 x 20 squares would need 200 markers.
  for (const char* element : {R"(<CharucoBoard NbSquaresX="20" NbSquaresY="20"/>)",
                              R"(<CharucoBoard CheckerBoardBorderSz="100000"/>)",
                              R"(<CharucoBoard NbSquaresX="1"/>)"}) {
    SCOPED_TRACE(element);
    EXPECT_THROW(Testing::readElement(board, element, "CharucoBoard"), InternalError);
    EXPECT_EQ(board.getNbSquaresX(), 4);
    EXPECT_EQ(board.getNbSquaresY(), 3);
    EXPECT_EQ(board.getCheckerBoardBorderSize(), 0);
    EXPECT_EQ(board.getSamples().size(), 6u);
    EXPECT_EQ(board.getId(), 43003);
  }
}

// Writing and reading back gives the same board; absent attributes keep
// the values the board had.
TEST(CharucoBoard, XmlRoundTrip) {
  // The values differ from the defaults checked above, so an attribute lost on the way would show.
  // The 27 markers from id 12 fit into 100 and are not clamped.
  CharucoBoard board(DictionaryType("DICT_5X5_100"), 12, 0.0175, 0.025, 9, 6, 1, 0.5);
  const std::string text = Testing::writeElement(board, "CharucoBoard");
  for (const char* attribute :
       {"DictionaryType='DICT_5X5_100'", "FirstMarkerIdx='12'", "NbSquaresX='9'", "NbSquaresY='6'",
        "CheckerBoardBorderSz='1'", "CheckerBoardOutmostRatio='0.5'", "SquaresSize='0.025'",
        "MarkerSize='0.0175'", "StrechX='1'", "StrechY='1'", "AlignmentState="})
    EXPECT_NE(text.find(attribute), std::string::npos) << attribute << "\n" << text;
  EXPECT_EQ(text.find("MarkerSamples"), std::string::npos);

  CharucoBoard read;
  Testing::readElement(read, text, "CharucoBoard");
  EXPECT_EQ(read.getDictionaryType().getId(), board.getDictionaryType().getId());
  EXPECT_EQ(read.getFirstMarkerIdx(), 12);
  EXPECT_EQ(read.getNbSquaresX(), 9);
  EXPECT_EQ(read.getNbSquaresY(), 6);
  EXPECT_EQ(read.getCheckerBoardBorderSize(), 1);
  EXPECT_DOUBLE_EQ(read.getCheckerBoardOutmostRatio(), 0.5);
  EXPECT_DOUBLE_EQ(read.getSquaresSize(), 0.025);
  EXPECT_DOUBLE_EQ(read.getMarkerSize(), 0.0175);
  EXPECT_EQ(read.getId(), board.getId());
  EXPECT_EQ(read.getCVCharucoBoard()->ids, board.getCVCharucoBoard()->ids);
  ASSERT_EQ(read.getSamples().size(), board.getSamples().size());
  for (std::size_t i = 0; i < read.getSamples().size(); ++i) {
    // Compared exactly: the sizes must survive the text form without losing a bit.
    EXPECT_EQ(read.getSamples()[i].x(), board.getSamples()[i].x());
    EXPECT_EQ(read.getSamples()[i].y(), board.getSamples()[i].y());
  }

  CharucoBoard partial;
  // Both sizes have to be applied before the board is rebuilt, since a square of 0.1 with the
  // default marker of 0.2 would be refused.
  Testing::readElement(partial, R"(<CharucoBoard NbSquaresX="5" SquaresSize="0.1" MarkerSize="0.05"/>)",
                       "CharucoBoard");
  EXPECT_EQ(partial.getNbSquaresX(), 5);
  // This 5 is the default row count, not the value read for X.
  EXPECT_EQ(partial.getNbSquaresY(), 5);
  EXPECT_DOUBLE_EQ(partial.getCheckerBoardOutmostRatio(), 0.35);
}
