/*
 * Implements the state that correspondences share and its XML, binary and text forms. Of that
 * state only the inlier flag passes through XML or a binary record, so an object that is read
 * keeps the id it already had. writeBinary and readBinary must agree on fields and order.
 */
#include "TrackingFramework/Correspondency/KRVCorrespondency.h"

#include <atomic>

#include "Base/KRVLog.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {

namespace {

// Relaxed order is enough because only the number itself must be distinct; no other data is
// published through the counter. The first id is 0.
std::atomic<uint32_t> gNextCorrespondencyID{0};

}  // namespace

Correspondency::Correspondency() : id_(gNextCorrespondencyID.fetch_add(1, std::memory_order_relaxed)) {}

Correspondency::~Correspondency() = default;

int Correspondency::getMemUsage() const { return 32; }

void Correspondency::write(XMLSupport& xml) const { xml.setAttributeValue("inlier", inlier_); }

void Correspondency::read(XMLSupport& xml) { xml.getAttributeValue("inlier", inlier_); }

bool Correspondency::canSerialize() const { return true; }

void Correspondency::writeBinary(BinarySerializerOutputStream& out) const {
  out.writeInt32(2);
  out.writeBool(inlier_);
  out.writeFloat(-1.0f);
}

void Correspondency::readBinary(BinarySerializerInputStream& in) {
  const int32_t version = in.readInt32();
  if (version != 1 && version != 2) throw BinarySerializerError("Correspondency::readBinary: No valid version ...");
  inlier_ = in.readBool();
  // The value is dropped, but it must be read so that the stream stands at the next record.
  in.readFloat();
  if (version == 1) in.readInt32();
}

void Correspondency::setValid(bool) {}

Correspondency* Correspondency::clone() const {
  KRV_LOG(LOG_WARNING, "Source/System/TrackingFramework/Correspondency/KRVCorrespondency",
          "Correspondency::clone method not implemented !!!\n");
  return nullptr;
}

// CorrespondencyStatisticsStore::updateStatistics stops at an element with this id, so the
// elements behind it are not counted either.
void Correspondency::invalidate() {
  id_ = kInvalidID;
  inlier_ = false;
}

bool Correspondency::operator==(const Correspondency& other) const {
  return reprojectionError_ == other.reprojectionError_ && inlier_ == other.inlier_ && deleted_ == other.deleted_;
}

std::ostream& operator<<(std::ostream& out, const Correspondency& c) {
  return out << "id: " << c.id_ << "\n"
             << "reprojection error: " << c.reprojectionError_ << "\n"
             << "inlier: " << c.inlier_ << "\n"
             << "temporary: " << c.deleted_ << "\n";
}

}  // namespace KRV
