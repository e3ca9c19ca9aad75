#pragma once

// CorrespondencyContainerT<T>: the correspondences of one type T as a data
// object. Adds to DataContainer<T> the read-only attribute "Size" (the element
// count, deleted elements included), a memory count, an XML form that leaves
// out deleted elements, a binary record (INT32 version 2, INT32 count, the
// element records) that also reads the legacy version 1, and a deep clone.
//
// Binary reads check the element count against the bytes left in the stream
// before the list is resized: every element record takes at least
// minRecordBytes() bytes, so a count the stream cannot hold is refused.

#include <cstdint>
#include <string>
#include <type_traits>

#include "FileIO/KRVBinarySerializer.h"
#include "DataBases/KRVDataContainer.h"
#include "Base/KRVExport.h"

namespace KRV {

class Camera;
class LineControlPointCorrespondency;
class ModelMap;
template <typename T>
class CorrespondencyContainerT;

/// Appends line control points along the line primitives of the models that
/// are enabled, use their lines and are not occluders, about every 5 pixels
/// of each segment as `camera` sees it. Defined beside the line control point.
KW_EXPORT void appendModelLineControlPoints(CorrespondencyContainerT<LineControlPointCorrespondency>& container,
                                            const ModelMap& models, const Camera& camera);

namespace CorrespondencyContainerDetail {
KW_EXPORT void logWrongType(const std::string& elementName, const std::string& childName);
/// Throws BinarySerializerError when `count` records of at least `minBytes`
/// bytes cannot fit in what is left of the stream.
KW_EXPORT void checkCount(const BinarySerializerInputStream& in, uint32_t count, uint32_t minBytes,
                          const std::string& elementName);
}  // namespace CorrespondencyContainerDetail

template <typename T>
class CorrespondencyContainerT : public DataContainer<T> {
 public:
  CorrespondencyContainerT() {
    this->attributes.template addGetter<unsigned long>(
        "Size", [this] { return static_cast<unsigned long>(this->size()); }, "");
  }
  /// The line control points of the models' line primitives under `camera`.
  CorrespondencyContainerT(const ModelMap& models, const Camera& camera)
    requires std::is_same_v<T, LineControlPointCorrespondency>
      : CorrespondencyContainerT() {
    appendModelLineControlPoints(*this, models, camera);
  }
  ~CorrespondencyContainerT() override = default;

  /// The smallest binary record of one element: a record holds at least its
  /// version element (a 2-byte element header and a 4-byte value); types with
  /// larger fixed records may say so with a static kMinBinaryRecordBytes.
  static constexpr uint32_t minRecordBytes() {
    if constexpr (requires { T::kMinBinaryRecordBytes; })
      return T::kMinBinaryRecordBytes;
    else
      return 6;
  }

  int getMemUsage() const override {
    uint32_t sum = static_cast<uint32_t>(sizeof(*this));
    for (const T& element : this->elements_) sum += static_cast<uint32_t>(element.getMemUsage());
    return static_cast<int>(sum);
  }

  void write(XMLSupport& xml) const override {
    DataBase::write(xml);
    for (const T& element : this->elements_) {
      if (element.isDeleted()) continue;
      xml.addChild(element.getType().getName());
      element.write(xml);
      xml.leaveElement();
    }
  }

  void read(XMLSupport& xml) override {
    this->elements_.clear();
    if (!xml.hasChildren()) return;
    const std::string& elementName = DataContainer<T>::elementTypeName();
    std::string name;
    while (xml.nextElement(name)) {
      if (name == elementName) {
        this->elements_.emplace_back();
        this->elements_.back().read(xml);
      } else {
        CorrespondencyContainerDetail::logWrongType(elementName, name);
      }
    }
    xml.leaveElement();
  }

  bool canSerialize() const override { return true; }

  void writeBinary(BinarySerializerOutputStream& out) const override {
    out.writeUInt32(2);
    out.writeUInt32(static_cast<uint32_t>(this->elements_.size()));
    for (const T& element : this->elements_) element.writeBinary(out);
  }

  void readBinary(BinarySerializerInputStream& in) override {
    const uint32_t version = static_cast<uint32_t>(in.readInt32());
    const std::string& elementName = DataContainer<T>::elementTypeName();
    if (version == 1) {
      const std::string prefix = elementName + "Container::readBinary: ";
      if (in.readInt32() != 1)
        throw BinarySerializerError(prefix +
                                    "CorrespondencyContainer with multiple types of Correspondences are no longer "
                                    "supported.");
      const std::string stored = in.readString();
      if (stored != elementName)
        throw BinarySerializerError(prefix + "Expected serialized Correspondences of type " + elementName +
                                    " but found Correspondences of type " + stored);
      in.readString();
    } else if (version != 2) {
      throw BinarySerializerError("Unknown version when deserializing CorrespondencyContainer: " +
                                  std::to_string(version));
    }
    const uint32_t count = static_cast<uint32_t>(in.readInt32());
    CorrespondencyContainerDetail::checkCount(in, count, minRecordBytes(), elementName);
    this->elements_.clear();
    this->elements_.resize(count);
    for (T& element : this->elements_) element.readBinary(in);
  }

  DataBase* clone() const override {
    auto* copy = new CorrespondencyContainerT<T>();
    copy->DataBase::operator=(*this);
    copy->elements_ = this->elements_;
    return copy;
  }
};

}  // namespace KRV
