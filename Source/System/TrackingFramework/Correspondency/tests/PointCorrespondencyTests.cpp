// Point correspondences: ids, defaults, equality, text forms, XML and the
// binary records byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestXml.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPoint2Cov.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

using namespace KRV;
using KRV::Testing::CapturedLog;

namespace {

// The bytes are copied into a vector because the stream's buffer belongs to the local stream,
// which ends with this call.
std::vector<uint8_t> bytesOf(const Base& object) {
  BinarySerializerOutputStream out;
  object.writeBinary(out);
  return std::vector<uint8_t>(out.getData(), out.getData() + out.getSize());
}

// Reads into the object as it stands, so a test can set fields beforehand and see which ones the
// record overwrites and which ones it leaves.
void readBytes(Base& object, const std::vector<uint8_t>& bytes) {
  BinarySerializerInputStream in(bytes.data(), static_cast<int32_t>(bytes.size()), false);
  object.readBinary(in);
}

// The element stream of a base record: INT32 version, BOOL inlier, FLOAT -1.
std::vector<uint8_t> baseRecord(int32_t version, bool inlier, bool extraInt) {
  // With extraInt set, one more INT32 follows the three base elements. That is the longer form the
  // version 1 case below reads; version 2 ends after the float.
  BinarySerializerOutputStream out;
  out.writeInt32(version);
  out.writeBool(inlier);
  out.writeFloat(-1.0f);
  if (extraInt) out.writeInt32(77);
  return std::vector<uint8_t>(out.getData(), out.getData() + out.getSize());
}

// The fields set here differ from the defaults that the Defaults test pins, so a field lost on the
// way through a record or XML shows up. The fix flags are true, false, true, which exposes a Y
// flag swapped with either neighbour. The state isn't set here; building from two points already
// gives 3.
HomgPointsCorrespondency planted() {
  HomgPointsCorrespondency c(HomgPoint2d(10.5, -3.25, 1.0), HomgPoint3d(1.0, 2.0, 3.0, 1.0));
  c.setInlier(true);
  c.setFix(true, false, true);
  c.setAuxiliaryValue(4.5);
  c.setAuxiliaryVector({7.0, 8.0, 9.0});
  c.setReprojectionError(2.5);
  return c;
}

}  // namespace

TEST(Correspondency, IdsAreConsecutiveAndCopiesCarryThem) {
  Correspondency a;
  Correspondency b;
  // Holds because nothing else creates a correspondence between a and b. Adding one in between
  // would break the step of 1.
  EXPECT_EQ(b.getID(), a.getID() + 1);
  HomgPointsCorrespondency p;
  std::unique_ptr<HomgPointsCorrespondency> clone(p.clone());
  EXPECT_EQ(clone->getID(), p.getID());
  HomgPointsCorrespondency copy(p);
  EXPECT_EQ(copy.getID(), p.getID());
  // Assignment takes over the id as well, so afterwards two live objects share one id. An id tells
  // apart separately created correspondences, not copies.
  a = b;
  EXPECT_EQ(a.getID(), b.getID());
  a.setInlier(true);
  a.invalidate();
  EXPECT_EQ(a.getID(), Correspondency::kInvalidID);
  EXPECT_FALSE(a.isInlier());
}

TEST(Correspondency, BaseCloneLogsAndGivesNull) {
  // The capture has to exist before clone() runs, or the message would not land in log.lines.
  CapturedLog log;
  Correspondency c;
  EXPECT_EQ(c.clone(), nullptr);
  EXPECT_NE(log.lines.find("Correspondency::clone method not implemented !!!\n"), std::string::npos);
}

TEST(Correspondency, EqualityComparesErrorAndFlags) {
  Correspondency a, b;
  // The two objects have different ids and still compare equal, so the id takes no part in
  // equality.
  EXPECT_TRUE(a == b);
  a.setDeleted(true);
  EXPECT_FALSE(a == b);
  b.setDeleted(true);
  // The deleted flags match again at this point, so the error alone decides. NaN is not equal to
  // NaN, hence two objects with NaN errors compare unequal even though they were set up the same
  // way.
  a.setReprojectionError(std::nan(""));
  b.setReprojectionError(std::nan(""));
  EXPECT_FALSE(a == b);
}

TEST(Correspondency, BaseRecordBytesAndVersions) {
  Correspondency c;
  c.setInlier(true);
  // A freshly written base record carries version 2 and has no trailing INT32.
  EXPECT_EQ(bytesOf(c), baseRecord(2, true, false));
  struct Case {
    int32_t version;
    bool extra;
    bool ok;
  };
  // Versions 1 and 2 are the accepted ones, with 0 and 3 as the neighbours just outside the range.
  // Version 1 is read with its additional INT32, version 2 without it.
  for (const Case& k : {Case{1, true, true}, Case{2, false, true}, Case{0, false, false}, Case{3, false, false}}) {
    SCOPED_TRACE(k.version);
    Correspondency fresh;
    if (k.ok) {
      readBytes(fresh, baseRecord(k.version, true, k.extra));
      EXPECT_TRUE(fresh.isInlier());
    } else {
      // Written as try and catch instead of EXPECT_THROW because the message text is checked too.
      // ADD_FAILURE catches the case where the read returns normally.
      try {
        readBytes(fresh, baseRecord(k.version, true, false));
        ADD_FAILURE() << "no error";
      } catch (const BinarySerializerError& e) {
        EXPECT_STREQ(e.what(), "Correspondency::readBinary: No valid version ...");
      }
      // The rejected record says inlier = true, yet the object still says false: the version has
      // to be checked before the flag is taken over.
      EXPECT_FALSE(fresh.isInlier());
    }
  }
}

TEST(HomgPointsCorrespondency, Defaults) {
  HomgPointsCorrespondency c;
  EXPECT_TRUE(c.getFixX() && c.getFixY() && c.getFixZ());
  EXPECT_EQ(c.getAuxiliaryValue(), -1.0);
  EXPECT_EQ(c.get2DPoint().vector(), HomgPoint2d(0, 0, 1).vector());
  EXPECT_EQ(c.get3DPoint().vector(), HomgPoint3d(0, 0, 0, 1).vector());
  // A default-built object starts in state 0, whereas one built from an image point and a model
  // point, as in planted(), starts in state 3.
  EXPECT_EQ(c.getState(), 0u);
  // The reported sizes are pinned as plain numbers, so a change to what getMemUsage returns for
  // either class has to be repeated here.
  EXPECT_EQ(c.getMemUsage(), 144);
  EXPECT_EQ(Correspondency().getMemUsage(), 32);
  EXPECT_EQ(planted().getState(), 3u);
  c.setValid(true);
  EXPECT_TRUE(c.isFullyValid());
  // Resetting the model point also takes back the validity that setValid(true) had just given.
  c.resetModelPoint();
  EXPECT_FALSE(c.isValid());
}

TEST(HomgPointsCorrespondency, ToleranceEqualityAndNearness) {
  HomgPointsCorrespondency a = planted();
  HomgPointsCorrespondency b = planted();
  // The inlier flag and the auxiliary vector now differ from those of a, and the objects still
  // compare equal, so neither belongs to the comparison.
  b.setInlier(false);
  b.setAuxiliaryVector({0, 0, 0});
  // On x = 10.5 this moves the value by about 5e-6, which is inside the tolerance. The second
  // factor below adds about 5e-5 more, which is outside it.
  b.get2DPoint().x() *= 1.0 + 5e-7;
  EXPECT_TRUE(a == b);
  b.get2DPoint().x() *= 1.0 + 5e-6;
  EXPECT_FALSE(a == b);
  b = planted();
  // A new copy of planted() has state 3, so the state is the single difference here and is enough
  // to make the objects unequal.
  b.setState(2);
  EXPECT_FALSE(a == b);
  b = planted();
  // Offsets of 3 and 4 give a squared distance of 9 + 16 = 25. Setting w to 7 changes nothing,
  // since the distance takes x and y as stored and doesn't divide by w. The radius is inclusive:
  // 5.0 still counts as near, 4.99 does not.
  b.get2DPoint().x() += 3.0;
  b.get2DPoint().y() += 4.0;
  b.get2DPoint().w() = 7.0;
  EXPECT_DOUBLE_EQ(a.squaredImageDistance(b), 25.0);
  EXPECT_TRUE(a.isImageNear(b, 5.0f));
  EXPECT_FALSE(a.isImageNear(b, 4.99f));
}

TEST(HomgPointsCorrespondency, BinaryRecordRoundTripKeepsTheFreshState) {
  const HomgPointsCorrespondency source = planted();
  // The expected record is built element by element, which fixes the layout: base part, image
  // point, model point, auxiliary vector, auxiliary value, then the X, Y and Z fix flags.
  // Reordering the writes in writeBinary fails here even if readBinary is changed to match.
  BinarySerializerOutputStream expected;
  expected.writeInt32(2);
  expected.writeBool(true);
  // The float slot holds -1 although the planted reprojection error is 2.5; the error itself isn't
  // stored.
  expected.writeFloat(-1.0f);
  const double image[3] = {10.5, -3.25, 1.0};
  const double model[4] = {1.0, 2.0, 3.0, 1.0};
  const double aux[3] = {7.0, 8.0, 9.0};
  expected.writeDoubleArray(image, 3);
  expected.writeDoubleArray(model, 4);
  expected.writeDoubleArray(aux, 3);
  expected.writeDouble(4.5);
  expected.writeBool(true);
  expected.writeBool(false);
  expected.writeBool(true);
  const std::vector<uint8_t> bytes = bytesOf(source);
  EXPECT_EQ(bytes, std::vector<uint8_t>(expected.getData(), expected.getData() + expected.getSize()));
  EXPECT_EQ(bytes.size(), HomgPointsCorrespondency::kMinBinaryRecordBytes);

  HomgPointsCorrespondency fresh;
  readBytes(fresh, bytes);
  // The record has no state, so the reader keeps its own 0. Equality compares states, which is why
  // 3 has to be set by hand before the next check.
  EXPECT_EQ(fresh.getState(), 0u);
  fresh.setState(3);
  EXPECT_TRUE(fresh == source);
  EXPECT_TRUE(fresh.isInlier());
  EXPECT_EQ(fresh.getAuxiliaryVector(), source.getAuxiliaryVector());
  // The id isn't part of the record either: the object that was read keeps the one it got when it
  // was constructed.
  EXPECT_NE(fresh.getID(), source.getID());
  // The -1 in the float slot is not taken over as the reprojection error, so the default 0.0
  // stays.
  EXPECT_EQ(fresh.getReprojectionError(), 0.0);
}

TEST(HomgPointsCovCorrespondency, BinaryRecordStoresPointsTwiceAndStateBelowFour) {
  HomgPointsCovCorrespondency source(HomgPoint2d(1, 2, 1), HomgPoint3d(3, 4, 5, 1));
  source.setImageCovariance({2, 0.5, 0.5, 3});
  source.setCovariance3D({1, 2, 3, 4, 5, 6, 7, 8, 9});
  source.setState(2);
  std::vector<uint8_t> bytes = bytesOf(source);
  EXPECT_EQ(bytes.size(), HomgPointsCovCorrespondency::kMinBinaryRecordBytes);
  {
    // Copying into the parent type slices off the covariance part, so the call below writes the
    // parent's record alone. The full record must start with exactly these bytes.
    HomgPointsCorrespondency parentPart = source;
    BinarySerializerOutputStream expected;
    parentPart.writeBinary(expected);
    // After the parent part come an INT16, both points a second time, each followed by its
    // covariance, and last the state as an INT32. The points therefore appear twice, and a change
    // to one place has to keep the other in step.
    expected.writeInt16(static_cast<uint16_t>(1));
    const double image[3] = {1, 2, 1};
    const double imageCov[4] = {2, 0.5, 0.5, 3};
    const double model[4] = {3, 4, 5, 1};
    const double modelCov[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    expected.writeDoubleArray(image, 3);
    expected.writeDoubleArray(imageCov, 4);
    expected.writeDoubleArray(model, 4);
    expected.writeDoubleArray(modelCov, 9);
    expected.writeInt32(2);
    EXPECT_EQ(bytes, std::vector<uint8_t>(expected.getData(), expected.getData() + expected.getSize()));
  }
  HomgPointsCovCorrespondency fresh;
  readBytes(fresh, bytes);
  // Unlike the parent's record, this one carries the state, so equality holds without setting it
  // by hand.
  EXPECT_EQ(fresh.getState(), 2u);
  EXPECT_TRUE(fresh == source);
  EXPECT_TRUE(fresh.covarianceEquals(source));

  // A final INT32 of 5 leaves the state as it was.
  bytes[bytes.size() - 4] = 5;
  // The record's last four bytes are the state, and overwriting the first of them turned the 2
  // into 5. Starting from 1 tells the outcomes apart: 1 means the old state was kept, 2 or 5 would
  // mean a value was taken from the record.
  HomgPointsCovCorrespondency keeps;
  keeps.setState(1);
  readBytes(keeps, bytes);
  EXPECT_EQ(keeps.getState(), 1u);
}

TEST(HomgPointsCorrespondency, TextForms) {
  // 0.1 has no exact binary form, so its 17-digit output is 0.10000000000000001. The expected text
  // thus shows that points are printed with enough digits to read back the same double.
  HomgPointsCorrespondency c(HomgPoint2d(0.1, 2, 1), HomgPoint3d(1, 2, 3, 1));
  std::ostringstream text;
  text << c;
  EXPECT_EQ(text.str(),
            "[0.10000000000000001 2 1 ]  <->   [1 2 3 1 ]\n(state3D=3)\ninlier=0\nFixX=1\nFixY=1\nFixZ=1\n");
  // 6 is the default precision of a stream. The output operator raises it for the points and must
  // put it back, or later output to the same stream would change.
  EXPECT_EQ(text.precision(), 6);
  std::ostringstream base;
  Correspondency plain;
  plain.setReprojectionError(1.5);
  base << plain;
  // The id depends on how many correspondences were created earlier in the process, so the
  // expected text asks the object for it.
  EXPECT_EQ(base.str(), "id: " + std::to_string(plain.getID()) + "\nreprojection error: 1.5\ninlier: 0\ntemporary: 0\n");
  HomgPointsCovCorrespondency cov(HomgPoint2d(1, 2, 1), HomgPoint3d(1, 2, 3, 1));
  std::ostringstream covText;
  covText << cov;
  // This form uses tabs around the arrow where the parent uses spaces. An object built from two
  // points alone shows an identity image covariance and an all-zero model covariance.
  EXPECT_EQ(covText.str(),
            "[1 2 1 ]\t<->\t[1 2 3 1 ]\n(state3D=3)\ninlier=0\ncovariance2x2=[1  0  ; 0  1  ]\n"
            "covariance3x3=[0  0  0  ; 0  0  0  ; 0  0  0  ]\n");
}

TEST(HomgPointsCorrespondency, XmlRoundTripAndState) {
  HomgPointsCorrespondency source = planted();
  const std::string xml = Testing::writeElement(source, "HomgPointsCorrespondency");
  // The match is on literal text, so it also depends on single quotes and on the order of the
  // attributes, with state ahead of the coordinates.
  EXPECT_NE(xml.find("<HomgPoint3d state='3' w='1' x='1' y='2' z='3'/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("FixX='1' FixY='0' FixZ='1' inlier='1'"), std::string::npos) << xml;
  HomgPointsCorrespondency back;
  Testing::readElement(back, xml, "HomgPointsCorrespondency");
  // The auxiliary value has no XML form.
  EXPECT_EQ(back.getAuxiliaryValue(), -1.0);
  // Set by hand so that the value missing from the XML can't decide the comparison on the next
  // line.
  back.setAuxiliaryValue(source.getAuxiliaryValue());
  EXPECT_TRUE(back == source);
  EXPECT_TRUE(back.isInlier());

  struct Case {
    const char* state;
    uint32_t expected;
    bool warns;
  };
  // A state of 2 is taken over silently. One that is out of range, absent or not a number ends as
  // 0 with a warning.
  for (const Case& k : {Case{" state=\"2\"", 2, false}, Case{" state=\"7\"", 0, true}, Case{"", 0, true},
                        Case{" state=\"x\"", 0, true}}) {
    SCOPED_TRACE(k.state);
    CapturedLog log;
    HomgPointsCorrespondency c;
    // Starting from 1 shows that a bad state is really overwritten with 0 and not just left alone.
    c.setState(1);
    Testing::readElement(c,
                         std::string("<Korvelle2><HomgPointsCorrespondency inlier=\"1\" FixX=\"0\">"
                                     "<HomgPoint2d x=\"5\" y=\"6\" w=\"1\"/><HomgPoint3d x=\"1\" y=\"1\" z=\"1\" w=\"1\"") +
                             k.state + "/></HomgPointsCorrespondency></Korvelle2>",
                         "HomgPointsCorrespondency");
    EXPECT_EQ(c.getState(), k.expected);
    // A bad state doesn't stop the reading: the image point and the fix flag from the same element
    // still arrive.
    EXPECT_EQ(c.get2DPoint().x(), 5.0);
    EXPECT_FALSE(c.getFixX());
    // Comparing the search result with k.warns checks both directions: the warning must appear for
    // a bad state and must be missing for a good one.
    EXPECT_EQ(log.lines.find("HomgPointsCorrespondency : 3d point's state unknown, setting invalid.\n") !=
                  std::string::npos,
              k.warns);
  }
}

TEST(HomgPointsCorrespondency, XmlOtherChildEndsTheReading) {
  HomgPointsCorrespondency c;
  Testing::readElement(c,
                       "<Korvelle2><HomgPointsCorrespondency><HomgPoint2d x=\"5\" y=\"6\" w=\"1\"/><Other/>"
                       "<HomgPoint3d x=\"9\" y=\"9\" z=\"9\" w=\"1\" state=\"3\"/></HomgPointsCorrespondency></Korvelle2>",
                       "HomgPointsCorrespondency");
  EXPECT_EQ(c.get2DPoint().x(), 5.0);
  // The model point comes after the unknown element, so its 9 is never reached and x keeps the
  // default 0. The image point, which stands before it, has been read.
  EXPECT_EQ(c.get3DPoint().x(), 0.0);
}

TEST(HomgPointsCovCorrespondency, XmlFormsAndState) {
  HomgPointsCovCorrespondency source(HomgPoint2d(1, 2, 1), HomgPoint3d(3, 4, 5, 1));
  // The flags are set to false because this class writes no fix attributes. After reading,
  // back.getFixX() is still true, its own default, which shows that the flags are lost in this XML
  // form.
  source.setFix(false, false, false);
  const std::string xml = Testing::writeElement(source, "HomgPointsCovCorrespondency");
  EXPECT_EQ(xml.find("FixX"), std::string::npos) << xml;
  EXPECT_NE(xml.find("Cov2x2='[1  0  ; 0  1  ]'"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Vector4d Cov3x3='[0  0  0  ; 0  0  0  ; 0  0  0  ]' state='3' w='1' x='3' y='4' z='5'/>"), std::string::npos) << xml;
  HomgPointsCovCorrespondency back;
  Testing::readElement(back, xml, "HomgPointsCovCorrespondency");
  EXPECT_TRUE(back.getFixX());
  EXPECT_EQ(back.get3DPoint().vector(), source.get3DPoint().vector());
  EXPECT_EQ(back.getState(), 3u);
  EXPECT_TRUE(back.covarianceEquals(source));

  struct Case {
    const char* state;
    uint32_t expected;
    bool warns;
  };
  // The rules differ from the parent class: an out-of-range 9 warns but keeps the 2 set
  // beforehand, while an absent state warns and gives 0.
  for (const Case& k : {Case{" state=\"1\"", 1, false}, Case{" state=\"9\"", 2, true}, Case{"", 0, true}}) {
    SCOPED_TRACE(k.state);
    CapturedLog log;
    HomgPointsCovCorrespondency c;
    c.setState(2);
    Testing::readElement(c,
                         std::string("<Korvelle2><HomgPointsCovCorrespondency><Vector3d x=\"1\" y=\"1\" w=\"1\"/>"
                                     "<Vector4d x=\"1\" y=\"1\" z=\"1\" w=\"1\"") +
                             k.state + "/></HomgPointsCovCorrespondency></Korvelle2>",
                         "HomgPointsCovCorrespondency");
    EXPECT_EQ(c.getState(), k.expected);
    EXPECT_EQ(log.lines.find("3d point's state unknown") != std::string::npos, k.warns);
    // An absent "Cov2x2" reads as all zeros.
    EXPECT_EQ(c.getImageCovariance(), (std::array<double, 4>{0, 0, 0, 0}));
  }
}

TEST(HomgPoint2Cov, CovarianceTextAndRecord) {
  EXPECT_EQ(formatCovariance2x2({1, 0, 0, 1}), "[1  0  ; 0  1  ]");
  EXPECT_EQ(parseCovariance2x2("[1  0  ; 0  1  ]"), (std::array<double, 4>{1, 0, 0, 1}));
  // Brackets, blanks and repeated semicolons are skipped, but the x ends the parsing. The 4 behind
  // it is not read, and the two entries left over stay 0.
  EXPECT_EQ(parseCovariance2x2("[2.5 ;;3 x 4]"), (std::array<double, 4>{2.5, 3, 0, 0}));
  EXPECT_EQ(parseCovariance2x2(""), (std::array<double, 4>{0, 0, 0, 0}));
  // Four different covariance entries make a swapped or transposed entry visible after the round
  // trip.
  HomgPoint2Covd p(HomgPoint2d(1, 2, 1), {4, 3, 2, 1});
  HomgPoint2Covd q;
  readBytes(q, bytesOf(p));
  EXPECT_EQ(q.vector(), p.vector());
  EXPECT_EQ(q.getCovariance(), p.getCovariance());
}

TEST(HomgPointsCovCorrespondency, CovarianceEllipsoid) {
  HomgPointsCovCorrespondency c(HomgPoint2d(), HomgPoint3d(1, 2, 3, 1));
  // The radii are the factor 2.0 times the square roots of the eigenvalues, largest first: 9 gives
  // 6, 4 gives 4 and 1 gives 2. The 9 sits in the y entry of the diagonal, so y is the first axis.
  c.setCovariance3D({4, 0, 0, 0, 9, 0, 0, 0, 1});
  CovarianceEllipsoid e;
  ASSERT_TRUE(c.makeCovarianceEllipsoid(e, 0.1f, 2.0));
  EXPECT_NEAR(e.radii[0], 6.0, 1e-12);
  EXPECT_NEAR(e.radii[1], 4.0, 1e-12);
  EXPECT_NEAR(e.radii[2], 2.0, 1e-12);
  // The absolute value is needed because an eigenvector is determined only up to its sign.
  EXPECT_NEAR(std::fabs(e.axes[1 * 3 + 0]), 1.0, 1e-12);  // first axis along y
  EXPECT_EQ(e.colour, (std::array<float, 3>{0, 1, 0}));
  EXPECT_EQ(e.centre, (std::array<double, 3>{1, 2, 3}));
  // The colour follows the state: green for 3, yellow for 2.
  c.setState(2);
  ASSERT_TRUE(c.makeCovarianceEllipsoid(e, 0.1f, 2.0));
  EXPECT_EQ(e.colour, (std::array<float, 3>{1, 1, 0}));
  // Below the minimum radius: a sphere, red for a state other than 3.
  ASSERT_TRUE(c.makeCovarianceEllipsoid(e, 10.0f, 2.0));
  // The minimum of 10 exceeds the largest computed radius, 6, so all three radii are replaced by
  // it.
  EXPECT_EQ(e.radii, (std::array<double, 3>{10, 10, 10}));
  EXPECT_EQ(e.colour, (std::array<float, 3>{1, 0, 0}));
  // In state 0 no ellipsoid is made, and the return value says so.
  c.setState(0);
  EXPECT_FALSE(c.makeCovarianceEllipsoid(e, 0.1f, 2.0));
}

TEST(HomgPointsCovCorrespondency, ContainerRecordRoundTrip) {
  CorrespondencyContainerT<HomgPointsCovCorrespondency> container;
  container.push_back(HomgPointsCovCorrespondency(HomgPoint2d(1, 2, 1), HomgPoint3d(3, 4, 5, 1)));
  container.push_back(HomgPointsCovCorrespondency(HomgPoint2d(6, 7, 1), HomgPoint3d(8, 9, 10, 1)));
  const std::vector<uint8_t> bytes = bytesOf(container);
  CorrespondencyContainerT<HomgPointsCovCorrespondency> back;
  readBytes(back, bytes);
  ASSERT_EQ(back.size(), 2u);
  // Comparing the second element shows that reading the first record stopped exactly at its end;
  // one byte too many or too few would shift the second.
  EXPECT_TRUE(back[1] == container[1]);
}
