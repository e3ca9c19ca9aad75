/*
 * Stores and restores learned data as XML or binary records. InitDataModel writes its entries one
 * after another and rebuilds each from its type name, handing the stream to the entry for its own
 * record; an entry may itself be such a set, so reading can recurse. DOTDataModel instead
 * delegates to its single template container. Its transform travels in the XML form only and is
 * applied to the templates right after they are read.
 */
#include "DOTTracker/KRVInitDataModel.h"

#include <cmath>
#include <iostream>
#include <vector>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "Math/KRVRotationFunctions.h"

namespace KRV {

namespace {
constexpr const char* kSource = "Source/Tracking/DOTTracker/KRVInitDataModel";
constexpr int16_t kVersion = 1;
// An entry holds at least its two STRING elements (type code and length each).
constexpr uint64_t kMinEntryBytes = 12;

// Depth of readBinary calls on this thread; reads on other threads count separately.
thread_local int nesting = 0;

struct NestingGuard {
  NestingGuard() {
    if (++nesting > InitDataModel::kMaxNesting) {
      // A constructor that throws gets no destructor call, so the count is taken back by hand. The
      // ninth level raises it to 9, restores 8 and throws; unwinding the outer guards brings it to
      // 0.
      --nesting;
      throw BinarySerializerError("InitDataModel::readBinary: records nested deeper than " +
                                  std::to_string(InitDataModel::kMaxNesting));
    }
  }
  ~NestingGuard() { --nesting; }
};
}  // namespace

InitDataModel::InitDataModel() = default;
InitDataModel::~InitDataModel() = default;

void InitDataModel::print() { std::cout << "InitDataModel" << std::endl; }

void InitDataModel::write(XMLSupport& xml) const {
  for (const auto& [key, object] : *this) {
    if (!object) {
      KRV_LOG(LOG_WARNING, kSource, "InitDataModel::write: DataBase object pointer is null\n");
      continue;
    }
    if (object->isTemporary()) continue;
    xml.addChild(object->getType().getName());
    xml.setAttribute("key", key);
    object->write(xml);
    xml.leaveElement();
  }
}

void InitDataModel::writeBinary(BinarySerializerOutputStream& out) const {
  // The count precedes the entries, so they are filtered first: of five entries with one null and
  // one temporary, 3 is written. The pointers are borrowed from this set, which must not change
  // until the second loop ends.
  std::vector<std::pair<const std::string*, const DataBase*>> written;
  for (const auto& [key, object] : *this) {
    if (!object) {
      KRV_LOG(LOG_WARNING, kSource, "InitDataModel::writeBinary: DataBase object %s pointer is null\n", key.c_str());
      continue;
    }
    if (object->isTemporary()) continue;
    if (!object->canSerialize()) {
      KRV_LOG(LOG_WARNING, kSource, "InitDataModel::writeBinary: DataBase object %s cannot be serialized\n",
              key.c_str());
      continue;
    }
    written.emplace_back(&key, object.get());
  }
  out.writeInt16(kVersion);
  out.writeInt32(static_cast<int32_t>(written.size()));
  for (const auto& [key, object] : written) {
    out.writeString(object->getType().getName());
    out.writeString(*key);
    object->writeBinary(out);
  }
}

void InitDataModel::readBinary(BinarySerializerInputStream& in) {
  const NestingGuard guard;
  const uint16_t version = in.readInt16();
  if (version != kVersion) {
    KRV_LOG(LOG_ERROR, kSource, "InitDataModel::readBinary: Unsupported version '%u'\n", static_cast<unsigned>(version));
    return;
  }
  const int32_t count = in.readInt32();
  // The negative test comes first, as the cast would make such a count huge. The 64-bit product
  // cannot overflow: 100 entries need at least 1200 bytes, so with 1000 left the read throws
  // before creating anything.
  if (count < 0 || uint64_t(count) * kMinEntryBytes > static_cast<uint64_t>(in.getSize() - in.getPosition()))
    throw BinarySerializerError("InitDataModel::readBinary: " + std::to_string(count) +
                                " entries cannot fit in the bytes left");
  for (int32_t i = 0; i < count; ++i) {
    const std::string typeName = in.readString();
    const std::string key = in.readString();
    std::unique_ptr<Base> created;
    try {
      created = TypeFactory::create("DataBase", typeName);
    } catch (const RuntimeException&) {
    }
    // A factory exception and a null result both end here. Entries carry no length, so one of
    // unknown type cannot be stepped over and the read has to stop.
    if (!created) {
      KRV_LOG(LOG_ERROR, kSource, "InitDataModel::readBinary: Could not create %s. Abort.\n", typeName.c_str());
      return;
    }
    // `created` keeps ownership through the checks, so the early returns below delete the object.
    auto* object = dynamic_cast<DataBase*>(created.get());
    if (!object) {
      KRV_LOG(LOG_ERROR, kSource, "InitDataModel::read: Could not cast %s as a DataBase. Abort.\n", typeName.c_str());
      return;
    }
    if (!object->canSerialize()) {
      KRV_LOG(LOG_ERROR, kSource, "InitDataModel::read: DataBase object %s cannot be serialized. Abort.\n",
              typeName.c_str());
      return;
    }
    created.release();
    std::shared_ptr<DataBase> entry(object);
    // Filled before it is stored: if this throws, the entry is not added, while earlier ones stay.
    // A nested InitDataModel re-enters readBinary here, which is what the guard counts.
    entry->readBinary(in);
    set(key, entry);
  }
}

// The member and the set entry share one container, so changes through either are seen by both.
DOTDataModel::DOTDataModel() : container(std::make_shared<DOTTemplateContainer>(22, 22, 7)) {
  set("DOTContainer", container);
}

DOTDataModel::~DOTDataModel() {
  container.reset();
  clear();
}

void DOTDataModel::write(XMLSupport& xml) const {
  XMLSerialization::writeValues(xml, "translation", translation);
  XMLSerialization::writeValues(xml, "rotation", rotation);
  xml.setAttributeValue<double>("scale", scale);
  xml.addChild(container->getType().getName());
  container->write(xml);
  xml.leaveElement();
}

void DOTDataModel::read(XMLSupport& xml) {
  XMLSerialization::readValues(xml, "translation", translation);
  XMLSerialization::readValues(xml, "rotation", rotation);
  xml.getAttributeValue<double>("scale", scale);
  // Without a child element the transform is kept but applied to nothing.
  if (!xml.hasChildren()) return;
  std::string name;
  xml.nextElement(name);
  if (name != container->getType().getName()) {
    KRV_LOG(LOG_ERROR, kSource, "Error parsing xml in DOTDataModel::read \n");
    xml.leaveElement();
    return;
  }
  container->read(xml);
  OXM::Math::MatrixF<double, 3, 3> turn = OXM::Math::MatrixF<double, 3, 3>::identity();
  const double angle = rotation.norm();
  // Below this angle the turn stays the identity, which also avoids dividing by zero in `s`.
  if (angle > static_cast<double>(1e-6f)) {
    // Scales the axis-angle vector to the quaternion's vector part: for (0, 0, π/2), s is 0.7071 /
    // 1.5708 = 0.4502 and q becomes (0.7071, 0, 0, 0.7071), w first.
    const double s = std::sin(angle / 2.0) / angle;
    OXM::Math::QuaternionT<double> q(std::cos(angle / 2.0), rotation[0] * s, rotation[1] * s, rotation[2] * s);
    const double norm = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (norm != 1.0) q.normalize();
    turn = quaternionToRotationMatrix(q);
  }
  // Has to follow container->read, since it acts on the templates just loaded.
  container->applySimilarityTransform(translation, turn, scale);
  xml.leaveElement();
}

void DOTDataModel::writeBinary(BinarySerializerOutputStream& out) const {
  out.writeInt16(kVersion);
  container->writeBinary(out);
}

void DOTDataModel::readBinary(BinarySerializerInputStream& in) {
  // The version is optional: a record that does not start with an INT16 element is passed to the
  // container from its first element.
  if (in.isNextElementOfType(INT16_ELEMENT)) {
    const uint16_t version = in.readInt16();
    if (version != kVersion) {
      KRV_LOG(LOG_ERROR, kSource, "DOTDataModel::readBinary: Unsupported version '%u'\n",
              static_cast<unsigned>(version));
      return;
    }
  }
  container->readBinary(in);
}

}  // namespace KRV
