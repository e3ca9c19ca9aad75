#pragma once

// Learned initialisation data as data objects. InitDataModel is a keyed set
// of learned data that writes itself as one versioned binary record: the
// older init-data file form. DOTDataModel, found inside such files, owns one
// DOT template container (also stored in its own set under "DOTContainer")
// together with the similarity transform that places its templates.

#include <memory>

#include "Base/KRVExport.h"
#include "DOTTracker/KRVDOTTemplateContainer.h"
#include "Math/OXMVectorF.h"
#include "TrackingFramework/Base/KRVObjectModel.h"

namespace KRV {

class KW_EXPORT InitDataModel : public ObjectModel {
 public:
  /// Records nested deeper than this (an InitDataModel inside an entry of an
  /// InitDataModel, and so on) are the serializer's error.
  static constexpr int kMaxNesting = 8;

  InitDataModel();
  ~InitDataModel() override;

  /// Entries in key order, each as the writing objects' type name, key and record.
  void write(XMLSupport& xml) const override;
  bool canSerialize() const override { return true; }
  /// Version 1: the number of entries, then type name, key and record of each
  /// serialisable, non-temporary entry in key order.
  void writeBinary(BinarySerializerOutputStream& out) const override;
  /// Creates each entry by its type name; an unknown or unusable type stops
  /// the read and keeps the entries read before it.
  void readBinary(BinarySerializerInputStream& in) override;
  void print() override;
};

class KW_EXPORT DOTDataModel : public ObjectModel {
 public:
  using Vector3 = OXM::Math::VectorF<double, 3>;

  DOTDataModel();
  ~DOTDataModel() override;

  Vector3& getTranslation() { return translation; }
  const Vector3& getTranslation() const { return translation; }
  /// Axis-angle: direction the axis, length the angle in radians.
  Vector3& getRotation() { return rotation; }
  const Vector3& getRotation() const { return rotation; }
  double& getScale() { return scale; }
  double getScale() const { return scale; }
  const std::shared_ptr<DOTTemplateContainer>& getContainer() const { return container; }

  void write(XMLSupport& xml) const override;
  /// Reads the transform and the container, then places the templates with
  /// the container's applySimilarityTransform.
  void read(XMLSupport& xml) override;
  bool canSerialize() const override { return true; }
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;

 private:
  Vector3 translation{0.0, 0.0, 0.0};
  Vector3 rotation{0.0, 0.0, 0.0};
  double scale = 1.0;
  std::shared_ptr<DOTTemplateContainer> container;
};

}  // namespace KRV
