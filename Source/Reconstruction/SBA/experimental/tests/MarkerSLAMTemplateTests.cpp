// What the built-in marker-SLAM template configures on the alignment and the
// single-marker adjustment: the marker-SLAM node relies on these settings.
// The template's "RobustifierType" and "LMVerbose" name no attribute of the
// actions and leave their defaults.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Actions/KRVActionPipe.h"
#include "Actions/KRVSFHMarkerAlignAction.h"
#include "FileIO/KRVXMLSupport.h"
#include "experimental/KRVSFHMarkerBundleAdjustAction.h"

using namespace KRV;

// Cuts one pipe out of the template text, wraps it in a small document of its own, lets ActionPipe
// read that and checks the attributes the actions then hold.
TEST(MarkerSLAMTemplate, AlignAndAdjustSettings) {
  std::ifstream file(std::string(KW_RESOURCE_DIR) + "/tracking-pipelines/MultiMarkerSLAM_v1/APTemplate_MultiMarkerSLAM.kwt");
  ASSERT_TRUE(file.good());
  std::stringstream all;
  all << file.rdbuf();
  const std::string text = all.str();
  // This is a literal text search, so quote style, attribute order and spacing all count; an
  // equivalent XML spelling in the template fails the next assertion.
  const std::size_t begin = text.find("<ActionPipe category='Action' enabled='1' name='AlignAP'>");
  ASSERT_NE(begin, std::string::npos);
  const std::size_t end = text.find("</ActionPipe>", begin);
  ASSERT_NE(end, std::string::npos);
  // The 13 is the length of the closing tag, which the cut must include. The first closing tag
  // after the start ends the cut, so the pipe may not contain a nested ActionPipe.
  std::istringstream in("<?xml version=\"1.0\"?>\n<Korvelle2 version=\"2.0\">" +
                        text.substr(begin, end + 13 - begin) + "</Korvelle2>");
  XMLSupport xml;
  xml.parse(in);
  ASSERT_TRUE(xml.hasChildren());
  std::string name;
  ASSERT_TRUE(xml.nextElement(name));
  ActionPipe pipe;
  pipe.read(xml);
  ASSERT_EQ(pipe.size(), 2u);
  // The order in the pipe is part of the test: a different action at either place gives a null
  // pointer and stops at the assertion below.
  auto align = std::dynamic_pointer_cast<SFHMarkerAlignAction>(pipe.at(0));
  auto adjust = std::dynamic_pointer_cast<SFHMarkerBundleAdjustAction>(pipe.at(1));
  ASSERT_TRUE(align && adjust);
  const AttributeManager& a = align->getAttributes();
  // Values are compared as text, so 1e-4 in place of 0.0001 would fail although the number is the
  // same.
  EXPECT_EQ(a.getAttributeS("ScaleFixed"), "1");
  EXPECT_EQ(a.getAttributeS("PseudoRansacMethod"), "1");
  EXPECT_EQ(a.getAttributeS("MinNumberOfKeyFrames"), "5");
  EXPECT_EQ(a.getAttributeS("MinNumberOfFrames"), "5");
  EXPECT_EQ(a.getAttributeS("MinNumberInliers"), "5");
  EXPECT_EQ(a.getAttributeS("LMOutlierThres"), "100");
  EXPECT_EQ(a.getAttributeS("LMMinInlierRatio"), "0.51");
  EXPECT_EQ(a.getAttributeS("Verbose"), "1");
  EXPECT_EQ(a.getAttributeS("LMRobustifierType"), "HUBERSYM");
  const AttributeManager& b = adjust->getAttributes();
  EXPECT_EQ(b.getAttributeS("SingleMarkerAdjustment"), "1");
  EXPECT_EQ(b.getAttributeS("ExtrOnly"), "1");
  EXPECT_EQ(b.getAttributeS("UseSparseMult"), "0");
  EXPECT_EQ(b.getAttributeS("MinErrDiff"), "0.0001");
  EXPECT_EQ(b.getAttributeS("LMRobustifierType"), "LEASTSQUARES");
}
