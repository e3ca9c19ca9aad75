// The marker data object: defaults, code id and pattern, correspondences,
// alignment states, copies, the XML element (round trip, the reading rules,
// bounds on what a document may ask for) and marker documents.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Base/KRVLog.h"
#include "FileIO/KRVXMLSupport.h"
#include "Marker/KRVMarker.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestXml.h"

using namespace KRV;
using KRV::Testing::CapturedLog;

namespace {

// The result already goes into readElement as it stands in the round trip test, whereas bare
// elements go through readMarker, which puts document() around them first.
std::string markerXml(const Marker& marker) { return Testing::writeElement(marker, "Marker"); }

// The body is inserted without escaping, so callers pass well-formed XML.
std::string document(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<Korvelle2 version=\"2.0\">" + body + "</Korvelle2>";
}

// Reads a marker element (given without the document around it) into `marker`.
void readMarker(Marker& marker, const std::string& element) { Testing::readElement(marker, document(element), "Marker"); }

// A marker with the code rows given as inner cells ("1000", ...).
void setInnerCells(Marker& marker, const std::vector<std::string>& rows) {
  // Row r and column c land at (r + 1, c + 1), which leaves the border ring alone: with the
  // default 6 samples, four rows of four characters fill the cells 1 to 4 in each direction. The
  // grid must already have the matching size, so a test that needs another one calls
  // setMarkerSamples first.
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      marker.setCell(static_cast<int32_t>(r + 1), static_cast<int32_t>(c + 1), rows[r][c] == '1' ? 1 : 0);
  // Called once after the last cell, so that the id and the pattern describe the whole grid and
  // not a half-filled one.
  marker.computeCodeId();
}

}  // namespace

// Pins the state of a marker nobody has touched, including that the correspondences do not exist
// until updateCorrespondencies is called.
TEST(Marker, Defaults) {
  Marker m;
  EXPECT_EQ(m.getType().getName(), "Marker");
  EXPECT_EQ(m.getType().getCategory(), "DataBase");
  EXPECT_EQ(m.getId(), 0);
  // Six samples a side less the two border cells leave four inner columns of four cells, hence
  // four groups of four digits.
  EXPECT_EQ(m.getPattern(), "0000;0000;0000;0000");
  EXPECT_EQ(m.getAttributes().getAttributeS("pattern"), "0000;0000;0000;0000");
  EXPECT_EQ(m.getBitSamples(), 2);
  EXPECT_EQ(m.getMarkerSamples(), 6);
  // The code holds the border cells too: 6 * 6 = 36, not the 16 inner ones.
  EXPECT_EQ(m.getCode().size(), 36u);
  EXPECT_EQ(m.getAlignmentState().get(), "LOCAL");
  EXPECT_EQ(m.getAlignmentState().getDescription(0),
            "Marker geometry in not related to other markers or coordinate systems");
  EXPECT_EQ(m.getAttributes().getAttributeS("reprojectionError"), "-1");
  EXPECT_FALSE(m.isDetected());
  EXPECT_FALSE(m.getSolutions().first.isValid());
  EXPECT_FALSE(m.getSolutions().second.isValid());
  ASSERT_EQ(m.getPoints3D().size(), 4u);
  for (const auto& p : m.getPoints3D()) {
    EXPECT_EQ(p.x(), 0.0);
    EXPECT_EQ(p.w(), 1.0);
  }
  // A new marker starts dirty with an empty container that can still be dereferenced; the first
  // update makes one correspondence for each of the four points.
  EXPECT_TRUE(m.isCorrespondencesDirty());
  EXPECT_EQ(m.getCorrespondences()->size(), 0u);
  m.updateCorrespondencies();
  EXPECT_FALSE(m.isCorrespondencesDirty());
  ASSERT_EQ(m.getCorrespondences()->size(), 4u);
  for (const auto& c : *m.getCorrespondences()) {
    EXPECT_TRUE(c.isInlier());
    EXPECT_EQ(c.getState(), 3u);
  }
  // Setting the read-only pattern changes nothing.
  m.getAttributes().setAttributeS("pattern", "1111;1111;1111;1111");
  EXPECT_EQ(m.getPattern(), "0000;0000;0000;0000");
}

TEST(Marker, CodeIdAndPatternFromInnerCells) {
  Marker m;
  setInnerCells(m, {"1000", "0000", "0000", "0001"});
  // 65538 is 2^16 + 2^1, two bits for the two white cells. This grid is symmetric about its
  // diagonal, so the id here says nothing about row or column order; the next grid is not
  // symmetric and settles it for the pattern.
  EXPECT_EQ(m.getId(), 65538);
  // The pattern goes column by column.
  setInnerCells(m, {"0101", "1001", "1100", "0110"});
  // Traced from the rows above: the first characters of the four rows are 0, 1, 1, 0 and give the
  // group "0110", the second ones 1, 0, 1, 1 give "1011", and so on.
  EXPECT_EQ(m.getPattern(), "0110;1011;0001;1100");
  // Grids below three cells a side have neither.
  m.setMarkerSamples(2);
  // Two samples a side are all border, so no inner cell is left to read an id or a pattern from.
  m.computeCodeId();
  EXPECT_EQ(m.getId(), 0);
  EXPECT_EQ(m.getPattern(), "");
}

// Checks the transformed model points and covariances, then what a second and a third update keep
// or throw away.
TEST(Marker, CorrespondencesFollowPointsAndPose) {
  Marker m;
  m.getPoints3D()[1] = HomgPoint3Covd(HomgPoint3d(1.0, 0.0, 0.0, 1.0),
                                      OXM::Math::MatrixF<double, 3, 3>(1, 0, 0, 0, 2, 0, 0, 0, 3));
  // sRt: scale 2, a quarter turn about z, then (1, 2, 3).
  m.getSRt().setSimilarityTransform(SimilarityTransform(OXM::Math::QuaternionT<double>(std::sqrt(0.5), 0, 0, std::sqrt(0.5)),
                                                        OXM::Math::VectorF<double, 3>(1.0, 2.0, 3.0), 2.0, true));
  m.updateCorrespondencies();
  auto& c = (*m.getCorrespondences())[1];
  // Worked through: (1, 0, 0) scaled by 2 is (2, 0, 0), the quarter turn makes it (0, 2, 0), and
  // adding (1, 2, 3) gives (1, 4, 3).
  EXPECT_NEAR(c.get3DPoint().x(), 1.0, 1e-12);
  EXPECT_NEAR(c.get3DPoint().y(), 4.0, 1e-12);
  EXPECT_NEAR(c.get3DPoint().z(), 3.0, 1e-12);
  // Covariance 4 R C R^T: the x and y variances swap.
  EXPECT_NEAR(c.getModelCovariance()[0], 8.0, 1e-12);
  // Indices 0, 4 and 8 are the diagonal of the 3 x 3 matrix. The variances 1, 2, 3 become 2, 1, 3
  // by the turn and 8, 4, 12 by the squared scale.
  EXPECT_NEAR(c.getModelCovariance()[4], 4.0, 1e-12);
  EXPECT_NEAR(c.getModelCovariance()[8], 12.0, 1e-12);
  // A rebuild with the same count keeps inlier flags, state and image points.
  c.setInlier(false);
  // The flag and the image point get values that a fresh correspondence does not have, so the
  // checks after the next update can tell a kept entry from a new one.
  c.set2DPoint(5.0, 6.0, 1.0);
  m.updateCorrespondencies();
  EXPECT_FALSE((*m.getCorrespondences())[1].isInlier());
  EXPECT_EQ((*m.getCorrespondences())[1].get2DPoint().x(), 5.0);
  // A changed count recreates them.
  m.getPoints3D().push_back(HomgPoint3Covd(0, 0, 0, 1));
  // Four points become five, so the inlier flag cleared above is expected to be true again: the
  // old entries are not carried over.
  m.updateCorrespondencies();
  ASSERT_EQ(m.getCorrespondences()->size(), 5u);
  EXPECT_TRUE((*m.getCorrespondences())[1].isInlier());
}

TEST(Marker, AlignmentStatesAndSolutions) {
  Marker m;
  // The flag and the state are coupled: switching the flag on moves the state to FIXED, switching
  // it off brings it back to LOCAL.
  m.setUseForInit(true);
  EXPECT_TRUE(m.isFixed());
  EXPECT_EQ(m.getAlignmentState().get(), "FIXED");
  m.setUseForInit(false);
  EXPECT_FALSE(m.isFixed());
  EXPECT_EQ(m.getAlignmentState().get(), "LOCAL");
  m.setAlignmentState(Marker::BUNDLED);
  EXPECT_FALSE(m.isFixed());
  EXPECT_EQ(m.getAlignmentState().get(), "BUNDLED");

  // The x values 1 and 2 tag the two solutions, so a swap shows up as exchanged values and a
  // second swap as the first order restored.
  m.getSolutions().first.setT(OXM::Math::VectorF<double, 3>(1, 0, 0));
  m.getSolutions().second.setT(OXM::Math::VectorF<double, 3>(2, 0, 0));
  m.swapSolutions();
  EXPECT_EQ(m.getSolutions().first.getT()[0], 2.0);
  EXPECT_EQ(m.getSolutions().second.getT()[0], 1.0);
  m.swapSolutions();
  EXPECT_EQ(m.getSolutions().first.getT()[0], 1.0);

  m.getSolutions().first.setValid(true);
  m.setDetected(true);
  // A reset must clear both the detected flag and the validity of the first solution, otherwise
  // the result of an earlier frame would still look current.
  m.resetDetection();
  EXPECT_FALSE(m.isDetected());
  EXPECT_FALSE(m.getSolutions().first.isValid());

  // Point constraints only for aligned markers that ask for them.
  std::vector<HomgPoint3d> from, to;
  m.setUseAsPointConstraint(true);
  m.getInitSimTrans().setT(OXM::Math::VectorF<double, 3>(1, 2, 3));
  m.getSRt().setT(OXM::Math::VectorF<double, 3>(4, 5, 6));
  // The request flag alone is not enough: with it set, a LOCALLY_BUNDLED marker still adds nothing
  // to either list.
  m.setAlignmentState(Marker::LOCALLY_BUNDLED);
  m.collectPointConstraint(from, to);
  EXPECT_TRUE(from.empty());
  m.setAlignmentState(Marker::ALIGNED);
  m.collectPointConstraint(from, to);
  // One pair is added: the translation of the initial transform, (1, 2, 3), goes to the first list
  // and that of the current one, (4, 5, 6), to the second, as a homogeneous point with w = 1.
  ASSERT_EQ(from.size(), 1u);
  EXPECT_EQ(from[0].z(), 3.0);
  EXPECT_EQ(to[0].x(), 4.0);
  EXPECT_EQ(to[0].w(), 1.0);
}

// Separates what a copy takes over from what stays with the target, for the copy constructor and
// for assignment.
TEST(Marker, CopyTakesCodeStatePointsAndDetection) {
  Marker a;
  setInnerCells(a, {"1100", "0011", "1010", "0101"});
  a.setAlignmentState(Marker::BUNDLED);
  a.setBitSamples(5);
  a.setDetected(true);
  a.getPoints3D()[2] = HomgPoint3Covd(7, 8, 9, 1);
  a.getSRt().setT(OXM::Math::VectorF<double, 3>(1, 1, 1));
  // Brings the source up to date first, so that the dirty flag expected on the copy cannot simply
  // have been copied from it.
  a.updateCorrespondencies();

  Marker copy(a);
  EXPECT_EQ(copy.getId(), a.getId());
  EXPECT_EQ(copy.getPattern(), a.getPattern());
  EXPECT_EQ(copy.getAlignmentState().get(), "BUNDLED");
  EXPECT_EQ(copy.getBitSamples(), 5);
  EXPECT_TRUE(copy.isDetected());
  EXPECT_EQ(copy.getPoints3D()[2].y(), 8.0);
  // A copy must run updateCorrespondencies before its correspondences are used, even when the
  // source had current ones.
  EXPECT_TRUE(copy.isCorrespondencesDirty());
  // The pose is not part of the copy.
  EXPECT_EQ(copy.getSRt().getT()[0], 0.0);

  Marker assigned;
  // Assignment leaves the target's pose as it was, so this 3 must survive although the source
  // holds 1.
  assigned.getSRt().setT(OXM::Math::VectorF<double, 3>(3, 3, 3));
  assigned = a;
  EXPECT_EQ(assigned.getId(), a.getId());
  EXPECT_EQ(assigned.getSRt().getT()[0], 3.0);
  // Self-assignment must leave the marker intact.
  assigned = assigned;
  EXPECT_EQ(assigned.getId(), a.getId());
}

// Gives the written fields values that differ from a new marker's, so a field lost in writing or
// reading shows up in the comparison.
TEST(Marker, XmlRoundTrip) {
  Marker a;
  // The size comes before the cells: rows of five need the inner cells 1 to 5, and index 5 is
  // still border in a grid of six.
  a.setMarkerSamples(7);
  setInnerCells(a, {"10101", "01010", "11100", "00011", "10001"});
  a.setUseForInit(true);
  a.setUseAsPointConstraint(true);
  // Set after setUseForInit, which moves the state to FIXED and would overwrite BUNDLED if it came
  // later. The reader has to restore the same pair, flag on and state BUNDLED.
  a.setAlignmentState(Marker::BUNDLED);
  a.setBitSamples(3);
  a.setConstraintType(2);
  a.setConstraintOffset(OXM::Math::VectorF<double, 3>(0.1, -2.5, 1e-9));
  a.setConstraintSubspace(OXM::Math::VectorF<double, 3>(0, 0, 1));
  a.getSRt().setSimilarityTransform(SimilarityTransform(OXM::Math::QuaternionT<double>(0.5, 0.5, 0.5, 0.5),
                                                        OXM::Math::VectorF<double, 3>(0.15, -0.15, 0.0), 1.5, true));
  a.getInitSimTrans().setT(OXM::Math::VectorF<double, 3>(1, 2, 3));
  // The x coordinate and the first variance depend on i, so swapped points would be noticed.
  for (int i = 0; i < 4; ++i)
    a.getPoints3D()[i] = HomgPoint3Covd(HomgPoint3d(0.05 * i, -0.05, 0.125, 1.0),
                                        OXM::Math::MatrixF<double, 3, 3>(i, 0, 0, 0, 1, 0, 0, 0, 2));
  const std::string xml = markerXml(a);
  // Seven samples give five code lines, numbered from 1, each holding one row of inner cells.
  EXPECT_NE(xml.find("Line5='10001'"), std::string::npos) << xml;
  EXPECT_NE(xml.find("ConstraintSubspace='[0 0 1 ]'"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Vector4d"), std::string::npos) << xml;

  Marker b;
  Testing::readElement(b, xml, "Marker");
  EXPECT_EQ(b.getMarkerSamples(), 7);
  EXPECT_EQ(b.getCode(), a.getCode());
  EXPECT_EQ(b.getId(), a.getId());
  EXPECT_TRUE(b.getUseForInit());
  EXPECT_TRUE(b.getUseAsPointConstraint());
  EXPECT_EQ(b.getAlignmentState().get(), "BUNDLED");
  EXPECT_EQ(b.getBitSamples(), 3);
  EXPECT_EQ(b.getConstraintType(), 2);
  EXPECT_EQ(b.getConstraintOffset()[1], -2.5);
  // A small offset such as 1e-9 must come back exactly, so the text form may not round it away.
  EXPECT_EQ(b.getConstraintOffset()[2], 1e-9);
  EXPECT_EQ(b.getSRt().getSimilarityTransform(), a.getSRt().getSimilarityTransform());
  EXPECT_EQ(b.getInitSimTrans().getT()[2], 3.0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(b.getPoints3D()[i].x(), 0.05 * i);
    EXPECT_EQ(b.getPoints3D()[i].getCovariance()(0, 0), i);
    EXPECT_EQ(b.getPoints3D()[i].getCovariance()(2, 2), 2.0);
  }
  // The correspondences are rebuilt from the points read.
  EXPECT_FALSE(b.isCorrespondencesDirty());
  EXPECT_EQ(b.getCorrespondences()->size(), 4u);
  // Writing the marker that was read must give the same text again, which also covers fields
  // without a check of their own above.
  EXPECT_EQ(markerXml(b), xml);
}

TEST(Marker, CodeElementReadingRules) {
  // One element to read, with the grid side and the column-wise pattern expected from it.
  struct Case {
    const char* element;
    int samples;
    const char* pattern;  // of the grid read
  };
  // First case: the row "1x00" reads as 1, 1, 0, 0, so the first two columns both start with 1.
  // Second case: "11" fills two of four cells, so the last two columns start with 0 and read
  // "0111".
  const Case cases[] = {
      // "x" and any other character are white; the border is black whatever it was.
      {"<Marker><Code Line1='1x00' Line2='0000' Line3='0000' Line4='0001'/></Marker>", 6, "1000;1000;0000;0001"},
      // A short line leaves the cells without a character black.
      {"<Marker><Code Line1='11' Line2='1111' Line3='1111' Line4='1111'/></Marker>", 6, "1111;1111;0111;0111"},
      // Eight samples: 64 cells, six lines.
      {"<Marker MarkerSamples='8'><Code Line1='100000' Line2='0' Line3='0' Line4='0' Line5='0' Line6='000001'/></Marker>",
       8, "100000;000000;000000;000000;000000;000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    Marker m;
    // Turns the top border row white before reading; without this the check for a black border
    // would pass even if the reader never touched it.
    for (int r = 0; r < 6; ++r) m.setCell(0, r, 1);
    readMarker(m, c.element);
    EXPECT_EQ(m.getMarkerSamples(), c.samples);
    EXPECT_EQ(m.getCode().size(), static_cast<std::size_t>(c.samples * c.samples));
    EXPECT_EQ(m.getPattern(), c.pattern);
    for (int i = 0; i < c.samples; ++i) EXPECT_EQ(m.getCell(0, i), 0);
  }
  Marker m;
  readMarker(m, "<Marker><Code Line1='1000' Line2='0000' Line3='0000' Line4='0001'/></Marker>");
  // The grid is the one whose id is checked after setInnerCells; here no computeCodeId call is
  // made, so reading has to compute the id itself.
  EXPECT_EQ(m.getId(), 65538);
}

TEST(Marker, MarkerSamplesOutOfRangeKeepTheGrid) {
  // The first two values lie just outside the accepted range 0 to 64; the last is the largest
  // signed 32-bit number, whose square would be an absurd grid size.
  for (const char* samples : {"-1", "65", "2147483647"}) {
    SCOPED_TRACE(samples);
    CapturedLog log;
    Marker m;
    // One white cell shows that the contents of the old grid survive, not just its size.
    m.setCell(1, 1, 1);
    readMarker(m, std::string("<Marker MarkerSamples='") + samples + "'/>");
    EXPECT_EQ(m.getMarkerSamples(), 6);
    EXPECT_EQ(m.getCode().size(), 36u);
    EXPECT_EQ(m.getCell(1, 1), 1);
    EXPECT_NE(log.lines.find(std::string("WARNING: Marker::read MarkerSamples ") + samples + " out of range\n"),
              std::string::npos)
        << log.lines;
  }
  // 0 and 64 are accepted; an absent value means 6.
  Marker m;
  readMarker(m, "<Marker MarkerSamples='64'/>");
  EXPECT_EQ(m.getCode().size(), 64u * 64u);
  // The marker still has 64 samples from the read before, so this shows that an absent value falls
  // back to 6 and does not keep the current size.
  readMarker(m, "<Marker/>");
  EXPECT_EQ(m.getMarkerSamples(), 6);
  readMarker(m, "<Marker MarkerSamples='0'><Code/></Marker>");
  EXPECT_EQ(m.getCode().size(), 0u);
  EXPECT_EQ(m.getId(), 0);
}

// Mixes accepted, unknown and misplaced elements in one document to show that reading carries on
// after each warning.
TEST(Marker, PointElementsAndWarnings) {
  CapturedLog log;
  Marker m;
  // The point gets a covariance that the element read into it does not mention, and coordinates
  // that it must replace.
  m.getPoints3D()[0] = HomgPoint3Covd(HomgPoint3d(9, 9, 9, 1), OXM::Math::MatrixF<double, 3, 3>::identity());
  readMarker(m,
             "<Marker><Points3D nb='3'><HomgPoint3d x='1' y='2' z='3' w='2'/>"
             "<Point x='5' y='5' z='5' w='1'/>"
             "<HomgPoint3Covd x='1' y='1' z='1' w='1' Cov3x3='[1 0 0; 0 1 0; 0 0 4]'/></Points3D>"
             "<Unexpected/></Marker>");
  const auto& p = m.getPoints3D();
  ASSERT_EQ(p.size(), 4u);
  // Reading normalises the point: (1, 2, 3) with w = 2 is stored as (0.5, 1, 1.5) with w = 1.
  EXPECT_EQ(p[0].x(), 0.5);
  EXPECT_EQ(p[0].y(), 1.0);
  EXPECT_EQ(p[0].z(), 1.5);
  EXPECT_EQ(p[0].w(), 1.0);
  EXPECT_EQ(p[0].getCovariance()(1, 1), 1.0);  // kept
  EXPECT_EQ(p[1].x(), 0.0);                    // unchanged by the unknown element
  // The unknown element still uses up index 1, so the third element lands in point 2 and not in
  // point 1.
  EXPECT_EQ(p[2].getCovariance()(2, 2), 4.0);
  EXPECT_NE(log.lines.find("WARNING: Marker::read expected \"Vector4d\" and got \"Point\"!!!!!\n"), std::string::npos)
      << log.lines;
  EXPECT_NE(log.lines.find("WARNING: Marker::read unknown element \"Unexpected\", expected \"Points3D\", \"Code\", or "
                           "\"SimilarityTransform\"!\n"),
            std::string::npos)
      << log.lines;
}

TEST(Marker, MorePointElementsThanPointsAreSkipped) {
  CapturedLog log;
  Marker m;
  std::string points;
  // Each x is the element's own index, which shows which elements were stored where.
  for (int i = 0; i < 7; ++i) points += "<Vector4d x='" + std::to_string(i) + "' y='0' z='0' w='1'/>";
  // The count asks for far more points than the seven elements present or the four the marker has,
  // and more than a signed 32-bit number holds; it must not size anything.
  readMarker(m, "<Marker><Points3D nb='4000000000'>" + points + "</Points3D></Marker>");
  ASSERT_EQ(m.getPoints3D().size(), 4u);
  EXPECT_EQ(m.getPoints3D()[3].x(), 3.0);
  EXPECT_EQ(m.getCorrespondences()->size(), 4u);
  EXPECT_NE(log.lines.find("Points3D has more points than the marker's 4, skipped"), std::string::npos) << log.lines;
  // "nb" bounds the elements read.
  Marker n;
  readMarker(n, "<Marker><Points3D nb='1'>" + points + "</Points3D></Marker>");
  // With a count of 1 the second element, whose x is 1, is left unread and the point stays at the
  // origin.
  EXPECT_EQ(n.getPoints3D()[1].x(), 0.0);
}

TEST(Marker, TransformsAndOldDefinitions) {
  Marker m;
  readMarker(m,
             "<Marker><SimilarityTransform><R rotation='0 1 0 0'/><t translation='[1 2 3]'/><s scale='2'/>"
             "</SimilarityTransform></Marker>");
  // A single transform element sets both the initial and the current transform.
  EXPECT_EQ(m.getInitSimTrans().getSimilarityTransform(), m.getSRt().getSimilarityTransform());
  // The points of a new marker lie at the origin, so neither the scale nor the rotation moves
  // them, and the model point checked below is the translation (1, 2, 3) itself.
  EXPECT_EQ(m.getSRt().getScale(), 2.0);
  EXPECT_TRUE(m.getSRt().getValid());
  // The model points of the correspondences are in the reference frame.
  EXPECT_EQ((*m.getCorrespondences())[0].get3DPoint().y(), 2.0);

  CapturedLog log;
  // The message for old definitions goes to standard output and a longer one to the log, so both
  // are captured before the read.
  testing::internal::CaptureStdout();
  Marker old;
  // Without points the read ends with no correspondences, which is what sets off the message.
  old.getPoints3D().clear();
  readMarker(old, "<Marker/>");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Old Marker xml definition detected!\n");
  EXPECT_NE(log.lines.find("WARNING: Marker::XML-Read: Correspondency-Container size is 0. Probably your Marker-xml "
                           "definition is too old. Try saving - modifying - and loading again.\n"),
            std::string::npos)
      << log.lines;
}

// Reads a marker element from a shipped template after filling in its placeholders, so the reader
// and the template have to agree.
TEST(Marker, TemplateMarkerElementReads) {
  std::ifstream in(std::string(KW_RESOURCE_DIR) + "/tracking-pipelines/MultiMarkerSLAM_v1/DSTemplate_MultiMarkerSLAM.kwt");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  std::string element = text.str();
  // If the template had no such element, find would return npos and substr would throw, failing
  // the test here.
  element = element.substr(element.find("<Marker key="));
  // The 9 is the length of the closing tag, which has to stay in the text.
  element = element.substr(0, element.find("</Marker>") + 9);
  const std::pair<const char*, const char*> values[] = {
      {"{{MARKER.RECONSTRUCTION_STATE}}", "ALIGNED"}, {"{{MARKER.USEFORINIT}}", "0"},
      {"{{MARKER.CODELINE_1}}", "0110"},             {"{{MARKER.CODELINE_2}}", "1011"},
      {"{{MARKER.CODELINE_3}}", "0001"},             {"{{MARKER.CODELINE_4}}", "1100"},
      {"{{MARKER.R_FIX}}", "1 0 0 0"},               {"{{MARKER.T_FIX}}", "0.15 -0.15 0"},
      {"{{MARKER.CONSTR_OFFS}}", "0 0 0"},           {"{{MARKER.CONSTR_DIR}}", "0 0 1"},
      {"{{MARKER.CONSTR_TYPE}}", "1"},               {"{{MARKER.MARKER_HALFSIZE}}", "0.05"},
  };
  // Replaces every occurrence of each name. The inner loop ends because none of the values
  // contains a placeholder.
  for (const auto& [name, value] : values)
    for (std::size_t at; (at = element.find(name)) != std::string::npos;) element.replace(at, std::strlen(name), value);
  ASSERT_EQ(element.find("{{"), std::string::npos) << element;

  CapturedLog log;
  Marker m;
  readMarker(m, element);
  // An empty log proves that the reader knew every element in the template.
  EXPECT_EQ(log.lines, "");
  EXPECT_EQ(m.getAlignmentState().get(), "ALIGNED");
  EXPECT_FALSE(m.getUseForInit());
  // The Code lines are rows; the pattern goes column by column.
  EXPECT_EQ(m.getPattern(), "0101;1001;1100;0110");
  EXPECT_EQ(m.getConstraintType(), 1);
  EXPECT_EQ(m.getConstraintSubspace()[2], 1.0);
  const double corners[4][2] = {{-0.05, 0.05}, {0.05, 0.05}, {0.05, -0.05}, {-0.05, -0.05}};
  ASSERT_EQ(m.getCorrespondences()->size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m.getPoints3D()[i].x(), corners[i][0]);
    EXPECT_EQ(m.getPoints3D()[i].y(), corners[i][1]);
    const HomgPoint3d& world = (*m.getCorrespondences())[i].get3DPoint();
    // The translation filled in above is (0.15, -0.15, 0), so the first corner (-0.05, 0.05) must
    // come out at (0.1, -0.1).
    EXPECT_NEAR(world.x(), corners[i][0] + 0.15, 1e-15);
    EXPECT_NEAR(world.y(), corners[i][1] - 0.15, 1e-15);
  }
}

// The base class supplies the scratch folder and the log text that the test below works with.
class MarkerFiles : public Testing::ScratchFolderTest {
 protected:
  MarkerFiles() : ScratchFolderTest("kw_marker_files_") {}
};

TEST_F(MarkerFiles, SaveAndLoad) {
  Marker a;
  setInnerCells(a, {"1001", "0110", "0110", "1001"});
  const std::string path = (dir / "marker.xml").string();
  // Asserted, since the load that follows needs the file.
  ASSERT_TRUE(a.save(path));
  Marker b;
  ASSERT_TRUE(b.load(path));
  EXPECT_EQ(b.getId(), a.getId());

  // A document without a marker: an error line, and still true.
  std::ofstream(dir / "empty.xml") << document("<World/>");
  // The temporary stream above is destroyed at the end of its statement, so the file is complete
  // and closed before this load.
  EXPECT_TRUE(b.load((dir / "empty.xml").string()));
  EXPECT_NE(logText().find("ERROR: Marker::load no Marker tag found in file " + (dir / "empty.xml").string()),
            std::string::npos)
      << logText();

  // A missing file is reported on standard error and not looked for in the log, unlike the other
  // two failures here.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(b.load((dir / "missing.xml").string()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Marker::load exception occured while loading " + (dir / "missing.xml").string() + "\n");

  // A document that cannot be written is a failure.
  EXPECT_FALSE(a.save((dir / "no" / "such" / "folder.xml").string()));
  // The parent folders do not exist, so opening the file fails; save turns that into a log line
  // and a false result.
  EXPECT_NE(logText().find("ERROR: Marker::save exception caught !!!!!"), std::string::npos) << logText();
}
