/*
 * Checks which fields of a KLT feature survive a reset, a copy, a comparison and a round trip
 * through its binary and XML records. The tests start from one sample feature whose fields mostly
 * differ from the defaults, so a field that was dropped shows up as a default value. Targets are
 * often filled with other values before a read, which separates fields that the record restores
 * from those it leaves alone. The two formats differ on purpose in the checks: binary brings the
 * tracking state back, XML does not.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "KLTTracker/KRVKLTCorrespondency.h"
#include "TestSupport/KRVTestXml.h"

using namespace KRV;

namespace {

KLTCorrespondency sampleFeature() {
  KLTCorrespondency c;
  c.set2DPoint(12.5, 30.25, 1.0);
  c.set3DPoint(HomgPoint3d(0.1, 0.2, 0.3, 1.0));
  c.setState(3);
  c.setCovariance3D({1, 0, 0, 0, 2, 0, 0, 0, 3});
  c.setInlier(true);
  c.persistent = true;
  c.kltState = KLTCorrespondency::TRACKED;
  c.initialImagePoint = HomgPoint2d(11.0, 29.0, 1.0);
  c.helperPoint1 = HomgPoint3d(0.1, 0.19, 0.3, 1.0);
  c.helperPoint2 = HomgPoint3d(0.11, 0.2, 0.3, 1.0);
  c.initialPatches.resize(2, 1, 1);
  c.initialPatches.getPatch(1)->getPixels()[4] = 42.0f;
  // One sample is enough to mark the probability model as used, and the XML record contains the
  // model only then.
  c.successProbability.addSample({1.0, 2.0, 3.0}, true, 1.0);
  return c;
}

}  // namespace

TEST(KLTCorrespondency, DefaultsResetCopyAndCompare) {
  KLTCorrespondency c;
  EXPECT_EQ(c.kltState, KLTCorrespondency::NEW);
  EXPECT_EQ(c.contrast, 1.0);
  EXPECT_EQ(c.initialImagePoint.w(), 1.0);
  EXPECT_EQ(c.helperPoint1.w(), 0.0);
  EXPECT_FLOAT_EQ(c.maxScale, 1.65f);

  KLTCorrespondency feature = sampleFeature();
  // Set away from the defaults because reset is expected to leave the warp, checkScale and the id
  // as they are, while it clears the flags, states and helper points.
  feature.affine = {1.1, 0.0, 0.0, 0.9};
  feature.checkScale = true;
  const uint32_t id = feature.getID();
  feature.setDeleted(true);
  feature.reset();
  EXPECT_FALSE(feature.isDeleted());
  EXPECT_FALSE(feature.persistent);
  EXPECT_EQ(feature.kltState, KLTCorrespondency::NEW);
  EXPECT_FALSE(feature.successProbability.getIsUsed());
  EXPECT_EQ(feature.helperPoint2.w(), 0.0);
  EXPECT_EQ(feature.getState(), 0u);
  EXPECT_EQ(feature.get3DPoint().w(), 1.0);
  EXPECT_EQ(feature.getID(), id);
  EXPECT_EQ(feature.affine[0], 1.1);
  EXPECT_TRUE(feature.checkScale);

  // Copies share patches; comparison ignores ids and points.
  KLTCorrespondency source = sampleFeature();
  KLTCorrespondency copy(source);
  EXPECT_EQ(copy.getID(), source.getID());
  // The write through the copy is visible in the source, so code that needs independent pixels
  // cannot rely on copying the feature.
  copy.initialPatches.getPatch(1)->getPixels()[4] = 7.0f;
  EXPECT_EQ(source.initialPatches.getPatch(1)->getPixels()[4], 7.0f);
  KLTCorrespondency other = sampleFeature();
  other.set2DPoint(1.0, 1.0, 1.0);
  // Equality holds although the source's shared pixel is now 7 and this fresh sample still has 42:
  // differing patch pixels do not make features unequal.
  EXPECT_TRUE(other == source);
  other.brightness = 1e-3;
  EXPECT_FALSE(other == source);
  // Put back to the source's value so that the next inequality can only come from the affine
  // entry.
  other.brightness = 0.0;
  other.affine[1] = 1e-12;  // relative to zero: differs
  EXPECT_FALSE(other == source);

  std::ostringstream text;
  text << source;
  // The State line prints 1, not the 3 that the sample passed to setState.
  EXPECT_EQ(text.str(),
            "Cornerness=0\nState=1\nAffine matrix=[1  0  ; 0  1  ]\nBrightness=0\nContrast=1\nPersistent=1\n"
            "withVisualDebugOutput=0\n");
}

TEST(KLTCorrespondency, BinaryRecordRestoresTheStoredFields) {
  const KLTCorrespondency source = sampleFeature();
  BinarySerializerOutputStream out;
  source.writeBinary(out);
  KLTCorrespondency back;
  // Neither the warp nor the brightness is in the binary record: these preset values must still be
  // there after the read, so a reused object keeps its old ones.
  back.affine = {2.0, 0.0, 0.0, 2.0};
  back.brightness = 5.0;
  BinarySerializerInputStream in(out.getData(), out.getSize(), false);
  back.readBinary(in);
  // The reader has to consume exactly what the writer produced, or data following the record would
  // be read from the wrong position.
  EXPECT_TRUE(in.isEndOfFile());
  EXPECT_EQ(back.getID(), source.getID());
  EXPECT_EQ(back.kltState, KLTCorrespondency::TRACKED);
  EXPECT_TRUE(back.persistent);
  EXPECT_TRUE(back.isInlier());
  EXPECT_EQ(back.getState(), 3u);
  EXPECT_EQ(back.get3DPoint().y(), 0.2);
  EXPECT_EQ(back.getModelCovariance()[8], 3.0);
  EXPECT_EQ(back.helperPoint2.x(), 0.11);
  EXPECT_EQ(back.initialPatches.getNumOfLevels(), 2);
  EXPECT_EQ(back.initialPatches.getPatch(1)->getPixels()[4], 42.0f);
  EXPECT_EQ(back.successProbability.getTotalWeight(), 1.0);
  EXPECT_EQ(back.affine[0], 2.0);
  EXPECT_EQ(back.brightness, 5.0);

  // A record cut short by three bytes must raise an error instead of passing as complete.
  BinarySerializerInputStream truncated(out.getData(), out.getSize() - 3, false);
  EXPECT_THROW(back.readBinary(truncated), BinarySerializerError);
}

TEST(KLTCorrespondency, XmlRecordComesBackLost) {
  const KLTCorrespondency source = sampleFeature();
  const std::string document = Testing::writeElement(source, "KLTCorrespondency");
  EXPECT_NE(document.find("KLTSuccessfulTrackingProbability"), std::string::npos);
  EXPECT_NE(document.find("persistent='1'"), std::string::npos);

  KLTCorrespondency back;
  // The XML read does not touch the current patches, so the three levels set here are still found
  // afterwards.
  back.currentPatches.resize(3, 2, 2);
  Testing::readElement(back, document, "KLTCorrespondency");
  // The source was TRACKED, but a feature read from XML starts as LOST, whatever its state was
  // when written.
  EXPECT_EQ(back.kltState, KLTCorrespondency::LOST);
  EXPECT_TRUE(back.persistent);
  EXPECT_EQ(back.get2DPoint().x(), 12.5);
  EXPECT_EQ(back.initialImagePoint.x(), 11.0);
  EXPECT_EQ(back.helperPoint1.y(), 0.19);
  EXPECT_EQ(back.helperPoint2.x(), 0.11);
  EXPECT_EQ(back.get3DPoint().z(), 0.3);
  EXPECT_EQ(back.initialPatches.getPatch(1)->getPixels()[4], 42.0f);
  EXPECT_TRUE(back.successProbability.getIsUsed());
  EXPECT_EQ(back.currentPatches.getNumOfLevels(), 3);

  KLTCorrespondency unused;
  const std::string plain = Testing::writeElement(unused, "KLTCorrespondency");
  EXPECT_EQ(plain.find("KLTSuccessfulTrackingProbability"), std::string::npos);
  KLTCorrespondency fromPlain;
  // Preset to true to show that a missing attribute resets the flag to false instead of keeping
  // the old value.
  fromPlain.persistent = true;
  Testing::readElement(fromPlain, "<KLTCorrespondency/>", "KLTCorrespondency");
  EXPECT_FALSE(fromPlain.persistent);
  EXPECT_EQ(fromPlain.kltState, KLTCorrespondency::LOST);
}
