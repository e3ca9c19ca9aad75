/*
 * Checks the success and failure mixtures behind a tracking probability: how samples change them,
 * and how they survive copying, binary records and XML records. Samples are added until a mixture
 * holds eight components, after which a further one forces the closest pair to merge. That pair is
 * derived state, so the tests add one more sample after a copy or a binary read to show that it
 * was rebuilt. Malformed input is expected to throw in the binary form, while the XML form reports
 * it and carries on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "KLTTracker/KRVKLTSuccessfulTrackingProbability.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

// The model writes into the element that is open, so the caller has to supply the root element
// around it.
std::string writeModelXml(const KLTSuccessfulTrackingProbability& model) {
  std::ostringstream text;
  XMLSupport xml;
  xml.openWriteStream(&text);
  xml.addChild("KLTSuccessfulTrackingProbability");
  model.write(xml);
  xml.leaveElement();
  xml.close();
  return text.str();
}

// ASSERT_TRUE needs a function returning void. A failure leaves this helper but not the calling
// test, which then goes on with the model as it was.
void readModelXml(KLTSuccessfulTrackingProbability& model, const std::string& document) {
  XMLSupport xml;
  std::istringstream in(document);
  xml.parse(in);
  ASSERT_TRUE(xml.enterChild("KLTSuccessfulTrackingProbability"));
  model.read(xml);
}

KLTSuccessfulTrackingProbability withSamples(int successes, int failures) {
  KLTSuccessfulTrackingProbability model;
  for (int i = 0; i < successes; ++i) model.addSample({double(i), 0.5 * i, 1.0}, true, 1.0);
  for (int i = 0; i < failures; ++i) model.addSample({10.0 + i, 0.0, 0.0}, false, 2.0);
  return model;
}

}  // namespace

TEST(KLTSuccessfulTrackingProbability, FreshModelAndQueries) {
  KLTSuccessfulTrackingProbability model;
  EXPECT_FALSE(model.getIsUsed());
  // Without samples neither outcome is favoured, hence 0.5, while the success ratio has nothing to
  // divide by and is NaN.
  EXPECT_EQ(model.getProbability({1.0, 2.0, 3.0}), 0.5);
  EXPECT_EQ(model.getMaxProbability(), 0.0);
  EXPECT_EQ(model.getTotalWeight(), 0.0);
  EXPECT_TRUE(std::isnan(model.getSuccessRatio()));

  model.addSample({0.0, 0.0, 0.0}, true, 1.0);
  model.addSample({5.0, 5.0, 5.0}, false, 1.0);
  EXPECT_TRUE(model.getIsUsed());
  // The two means are a squared distance of 75 apart, so the other unit Gaussian contributes a
  // factor of about exp(−37.5) here.
  EXPECT_GT(model.getProbability({0.0, 0.0, 0.0}), 0.99);
  EXPECT_LT(model.getProbability({5.0, 5.0, 5.0}), 0.01);
  EXPECT_DOUBLE_EQ(model.getSuccessRatio(), 0.5);
  // Unit Gaussian density at its mean: 1 / sqrt((2π)³).
  EXPECT_NEAR(model.getSuccessModel().getDensity({0.0, 0.0, 0.0}), 1.0 / std::sqrt(248.05021344239853), 1e-15);
  model.reset();
  EXPECT_FALSE(model.getIsUsed());
  EXPECT_EQ(model.getTotalWeight(), 0.0);
}

TEST(KLTSuccessfulTrackingProbability, FullMixtureMergesItsClosestPair) {
  MixtureOfGaussians mixture;
  for (int i = 0; i < 8; ++i) mixture.addSample({i * i * 1.0, 0.0, 0.0}, 1.0);  // closest: 0 and 1
  EXPECT_EQ(mixture.getComponents().size(), 8u);
  EXPECT_EQ(mixture.getClosestA(), 1u);  // the newer component comes first
  EXPECT_EQ(mixture.getClosestB(), 0u);
  // The ninth sample finds the mixture full. Components 1 and 0 merge into slot 1 with weight 2
  // and mean (0 + 1) / 2 = 0.5, and the freed slot 0 takes the new sample at 100.
  mixture.addSample({100.0, 0.0, 0.0}, 1.0);
  ASSERT_EQ(mixture.getComponents().size(), 8u);
  EXPECT_EQ(mixture.getComponents()[1].weight, 2.0);
  EXPECT_EQ(mixture.getComponents()[1].mean[0], 0.5);
  EXPECT_EQ(mixture.getComponents()[0].mean[0], 100.0);
  EXPECT_EQ(mixture.getTotalWeight(), 9.0);

  // Two identical unit Gaussians merge into the unit covariance.
  WeightedGaussian unit;
  unit.mean = {1.0, 2.0, 3.0};
  unit.variance = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The third argument is the mean of the merged Gaussian. It equals both inputs' means here, so
  // no spread between means is added to the covariance.
  const auto merged = MixtureOfGaussians::merge(unit, unit, unit.mean);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(merged[k], unit.variance[k], 1e-12) << k;
}

TEST(KLTSuccessfulTrackingProbability, CopiesAndReadsRebuildTheClosestPair) {
  const KLTSuccessfulTrackingProbability source = withSamples(8, 0);
  KLTSuccessfulTrackingProbability copy;
  copy = source;
  // The rebuild reports the pair in the opposite order to incremental adding, so A is compared
  // with B.
  EXPECT_EQ(copy.getSuccessModel().getClosestA(), source.getSuccessModel().getClosestB());
  // Without a valid pair the next sample would have nothing to merge in a full mixture.
  EXPECT_NE(copy.getSuccessModel().getClosestA(), MixtureOfGaussians::kNone);
  copy.addSample({50.0, 0.0, 0.0}, true, 1.0);  // a full mixture merges after the copy
  EXPECT_EQ(copy.getSuccessModel().getComponents().size(), 8u);
  EXPECT_EQ(copy.getTotalWeight(), 9.0);
}

TEST(KLTSuccessfulTrackingProbability, BinaryRecords) {
  BinarySerializerOutputStream unused;
  KLTSuccessfulTrackingProbability().writeBinary(unused);
  EXPECT_EQ(unused.getSize(), 3);  // one BOOL element

  const KLTSuccessfulTrackingProbability source = withSamples(8, 3);
  BinarySerializerOutputStream out;
  source.writeBinary(out);
  KLTSuccessfulTrackingProbability back;
  BinarySerializerInputStream in(out.getData(), out.getSize(), false);
  back.readBinary(in);
  // Eight successes and three failures, each of weight 1.
  EXPECT_EQ(back.getTotalWeight(), 11.0);
  EXPECT_DOUBLE_EQ(back.getProbability({3.0, 1.5, 1.0}), source.getProbability({3.0, 1.5, 1.0}));
  back.addSample({60.0, 0.0, 0.0}, true, 1.0);
  EXPECT_EQ(back.getSuccessModel().getComponents().size(), 8u);

  // Out-of-range sizes and counts are refused before anything is reserved.
  auto refused = [](int32_t mixtureSize, int32_t count) {
    // The record stops after the component count, with no component data behind it. An accepted
    // header returns the empty string and fails the comparison.
    BinarySerializerOutputStream bad;
    bad.writeBool(true);
    bad.writeInt32(mixtureSize);
    bad.writeInt32(count);
    KLTSuccessfulTrackingProbability model;
    BinarySerializerInputStream in(bad.getData(), bad.getSize(), false);
    try {
      model.readBinary(in);
    } catch (const BinarySerializerError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(refused(9, 1), "KLTSuccessfulTrackingProbability: mixture size out of range");
  EXPECT_EQ(refused(1, 1), "KLTSuccessfulTrackingProbability: mixture size out of range");
  EXPECT_EQ(refused(8, 2000000000), "KLTSuccessfulTrackingProbability: component count out of range");
  // Three components fit a mixture of eight and are read back without complaint above, so what is
  // refused here is a count that the remaining bytes can't hold.
  EXPECT_EQ(refused(8, 3), "KLTSuccessfulTrackingProbability: component count out of range");
}

TEST(KLTSuccessfulTrackingProbability, XmlRecords) {
  const KLTSuccessfulTrackingProbability source = withSamples(3, 2);
  const std::string document = writeModelXml(source);
  // This is the success sample for i = 2: (2, 0.5 · 2, 1).
  EXPECT_NE(document.find("mean='[2 1 1 ]'"), std::string::npos) << document;
  EXPECT_NE(document.find("variance='[1  0  0  ; 0  1  0  ; 0  0  1  ]'"), std::string::npos) << document;
  KLTSuccessfulTrackingProbability back;
  readModelXml(back, document);
  EXPECT_TRUE(back.getIsUsed());
  EXPECT_EQ(back.getTotalWeight(), 5.0);
  EXPECT_DOUBLE_EQ(back.getProbability({1.0, 0.5, 1.0}), source.getProbability({1.0, 0.5, 1.0}));

  KLTSuccessfulTrackingProbability text;
  readModelXml(text, "<KLTSuccessfulTrackingProbability isUsed=\"true\"/>");
  // The word "true" doesn't count as set; the records below use "1".
  EXPECT_FALSE(text.getIsUsed());

  // Too many components for the mixture, a mixture size outside 2..8 and an
  // unknown member are reported and change nothing.
  Testing::LogCapture log;
  KLTSuccessfulTrackingProbability kept = withSamples(2, 0);
  readModelXml(kept,
               "<KLTSuccessfulTrackingProbability isUsed=\"1\"><MixtureModelSuccess><MixtureOfGaussians "
               "mixtureSize=\"12\" numOfGaussians=\"9\"/></MixtureModelSuccess><Other/>"
               "</KLTSuccessfulTrackingProbability>");
  EXPECT_EQ(kept.getSuccessModel().getComponents().size(), 2u);
  EXPECT_EQ(kept.getSuccessModel().getMixtureSize(), 8);
  const auto lines = log.take();
  // One line for each of the three defects, with the unknown member last because it follows the
  // mixture in the document.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[2].find("KLTSuccessfulTrackingProbability::read unknown member \"Other\"\n"), std::string::npos);

  // A misnamed mean keeps the old one and still reads the covariance.
  testing::internal::CaptureStdout();
  KLTSuccessfulTrackingProbability misnamed = withSamples(1, 0);
  readModelXml(misnamed,
               "<KLTSuccessfulTrackingProbability isUsed=\"1\"><MixtureModelSuccess><MixtureOfGaussians "
               "numOfGaussians=\"1\"><WeightedGaussian weight=\"3\"><Gaussian><Mean mean=\"[7 7 7 ]\"/><Var "
               "variance=\"[2 0 0; 0 2 0; 0 0 2]\"/></Gaussian></WeightedGaussian></MixtureOfGaussians>"
               "</MixtureModelSuccess></KLTSuccessfulTrackingProbability>");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Gaussian::read expected \"M\" and got Mean!!!!!\n");
  const WeightedGaussian& g = misnamed.getSuccessModel().getComponents()[0];
  EXPECT_EQ(g.weight, 3.0);
  // The old mean is that of sample i = 0, whose first coordinate is 0, and not the 7 from the
  // document. Entry 4 of the row-major covariance is the middle of its diagonal.
  EXPECT_EQ(g.mean[0], 0.0);
  EXPECT_EQ(g.variance[4], 2.0);
}
