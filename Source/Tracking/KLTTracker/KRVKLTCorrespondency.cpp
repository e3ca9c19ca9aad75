/*
 * Copies, compares, prints and stores a KLT feature. Both storage formats begin with the base
 * class's part and then add the feature's own data; the XML reader picks children by name, while
 * the binary reader depends on the exact order of the writes. Neither writer here stores the warp,
 * the photometric pair, the cornerness or currentPatches. The XML reader always leaves the feature
 * LOST, whereas the binary one restores the stored tracking state.
 */
#include "KLTTracker/KRVKLTCorrespondency.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "TrackingFramework/Correspondency/KRVHomgPoint2Cov.h"

namespace KRV {

namespace {
// The tolerance scales with the larger magnitude: 1000 and 1000.0005 are equal because 0.001 is
// allowed. Near zero it vanishes, so 0 matches only 0, and NaN matches nothing.
bool nearlyEqual(double a, double b) { return std::abs(a - b) <= std::max(std::abs(a), std::abs(b)) * 1e-6; }
}  // namespace

KLTCorrespondency::KLTCorrespondency() = default;
KLTCorrespondency::KLTCorrespondency(const KLTCorrespondency& other) = default;
KLTCorrespondency& KLTCorrespondency::operator=(const KLTCorrespondency& other) = default;
KLTCorrespondency::~KLTCorrespondency() = default;

// The caller owns the returned object.
KLTCorrespondency* KLTCorrespondency::clone() const { return new KLTCorrespondency(*this); }

int KLTCorrespondency::getMemUsage() const {
  return static_cast<int>(sizeof(KLTCorrespondency) + currentPatches.getMemUsage() + initialPatches.getMemUsage());
}

// Cornerness and the scale limits also keep their old values, so code that recycles an entry must
// set them itself where the new feature differs.
void KLTCorrespondency::reset() {
  setDeleted(false);
  persistent = false;
  kltState = NEW;
  successProbability.reset();
  withVisualDebugOutput = false;
  helperPoint1 = HomgPoint3d(0.0, 0.0, 0.0, 0.0);
  helperPoint2 = HomgPoint3d(0.0, 0.0, 0.0, 0.0);
  resetPointsAndCovariances();
}

// Ids, points, covariances and patches are not compared, so two features at different places can
// be equal. Because of the tolerance, equality is not transitive either.
bool KLTCorrespondency::operator==(const KLTCorrespondency& other) const {
  if (!nearlyEqual(cornerness, other.cornerness)) return false;
  for (int i = 0; i < 4; ++i)
    if (!nearlyEqual(affine[i], other.affine[i])) return false;
  return nearlyEqual(brightness, other.brightness) && nearlyEqual(contrast, other.contrast) &&
         kltState == other.kltState && persistent == other.persistent &&
         withVisualDebugOutput == other.withVisualDebugOutput;
}

std::ostream& operator<<(std::ostream& out, const KLTCorrespondency& c) {
  out << "Cornerness=" << c.cornerness << "\nState=" << c.kltState << "\nAffine matrix=[" << c.affine[0] << "  "
      << c.affine[1] << "  ; " << c.affine[2] << "  " << c.affine[3] << "  ]\nBrightness=" << c.brightness
      << "\nContrast=" << c.contrast << "\nPersistent=" << (c.persistent ? 1 : 0)
      << "\nwithVisualDebugOutput=" << (c.withVisualDebugOutput ? 1 : 0) << "\n";
  out.flush();
  return out;
}

void KLTCorrespondency::write(XMLSupport& xml) const {
  HomgPointsCovCorrespondency::write(xml);
  // Belongs to the feature's own element, where read looks for it, so it has to be set before a
  // child is opened.
  xml.setAttribute("persistent", persistent ? "1" : "0");
  xml.addChild("Vector3d");
  initialImagePoint.write(xml);
  xml.leaveElement();
  xml.addChild("HelperPoints");
  xml.addChild("Vector4d");
  helperPoint1.write(xml);
  xml.leaveElement();
  xml.addChild("Vector4d");
  helperPoint2.write(xml);
  xml.leaveElement();
  xml.leaveElement();
  xml.addChild("KLTPatchPyramid_init");
  initialPatches.write(xml);
  xml.leaveElement();
  // When the element is left out, read does not touch successProbability, and the target object
  // keeps what it had.
  if (successProbability.getIsUsed()) {
    xml.addChild("KLTSuccessfulTrackingProbability");
    successProbability.write(xml);
    xml.leaveElement();
  }
}

void KLTCorrespondency::read(XMLSupport& xml) {
  // The base reader takes every leading "Vector3d" as its image point, also
  // the initial image point that follows its "Vector4d"; the children are
  // therefore visited again below, the first "Vector3d" for the image point
  // and the second for the initial image point.
  HomgPointsCovCorrespondency::read(xml);
  std::string text;
  persistent = xml.getAttribute("persistent", text) && !text.empty() && text[0] == '1';
  // LOST is above TRACKED, so the re-acquiring and affine trackers start such a feature from
  // initialPatches, the pyramid that write stores.
  kltState = LOST;
  // Nothing has been entered at this point, so the early return needs no leaveElement; past it,
  // the call at the end is required.
  if (!xml.hasChildren()) return;
  int imagePoints = 0;
  std::string name;
  while (xml.nextElement(name)) {
    if (name == "Vector3d") {
      // The counter tells the two points apart by order alone, so write must keep the base part
      // ahead of the initial image point.
      if (imagePoints++ == 0) {
        HomgPoint2Covd point;
        point.read(xml);
        set2DPoint(point.x(), point.y(), point.w());
        setImageCovariance(point.getCovariance());
      } else {
        initialImagePoint.read(xml);
      }
    } else if (name == "KLTPatchPyramid_init") {
      initialPatches.read(xml);
    } else if (name == "KLTPatchPyramid_curr") {
      currentPatches.read(xml);
    } else if (name == "HelperPoints") {
      if (xml.hasChildren()) {
        std::string helper;
        // The helper points are told apart by position, not by name: the first child is
        // helperPoint1, the second helperPoint2.
        if (xml.nextElement(helper)) {
          helperPoint1.read(xml);
          if (xml.nextElement(helper)) helperPoint2.read(xml);
        }
        xml.leaveElement();
      }
    } else if (name == "KLTSuccessfulTrackingProbability") {
      // Read only with children; it enters and leaves them itself.
      if (xml.hasChildren()) successProbability.read(xml);
    }
  }
  xml.leaveElement();
}

// The stream carries no field names, so a change of order, type or count here must be mirrored in
// readBinary, or every later value is read from the wrong place.
void KLTCorrespondency::writeBinary(BinarySerializerOutputStream& out) const {
  HomgPointsCovCorrespondency::writeBinary(out);
  out.writeInt32(static_cast<int32_t>(getID()));
  out.writeBool(isInlier());
  out.writeBool(persistent);
  // readBinary discards this value, but it still takes up its place in the stream and cannot be
  // dropped on one side only.
  out.writeFloat(-1.0f);
  out.writeInt32(static_cast<int32_t>(getState()));
  out.writeDoubleArray(get3DPoint().elements, 4);
  out.writeDoubleArray(getModelCovariance().data(), 9);
  out.writeDoubleArray(helperPoint1.elements, 4);
  out.writeDoubleArray(helperPoint2.elements, 4);
  initialPatches.writeBinary(out);
  successProbability.writeBinary(out);
  out.writeInt32(static_cast<int32_t>(kltState));
}

void KLTCorrespondency::readBinary(BinarySerializerInputStream& in) {
  HomgPointsCovCorrespondency::readBinary(in);
  setID(static_cast<uint32_t>(in.readInt32()));
  setInlier(in.readBool());
  persistent = in.readBool();
  in.readFloat();
  const auto state = static_cast<uint32_t>(in.readInt32());
  // Values outside 0 to 3 are skipped and leave the present state alone. A negative number becomes
  // a large unsigned one through the cast and is skipped too.
  if (state < 4) setState(state);
  HomgPoint3d point;
  in.readDoubleArray(point.elements, 4);
  set3DPoint(point);
  std::array<double, 9> covariance{};
  in.readDoubleArray(covariance.data(), 9);
  setCovariance3D(covariance);
  in.readDoubleArray(helperPoint1.elements, 4);
  in.readDoubleArray(helperPoint2.elements, 4);
  initialPatches.readBinary(in);
  successProbability.readBinary(in);
  kltState = static_cast<uint32_t>(in.readInt32());
}

}  // namespace KRV
