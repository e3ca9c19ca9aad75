#pragma once

// World: the tracked objects of a scene, keyed by identifier, with the
// read-only attribute "AnyPoseValid". Walks take the entry mutex for each
// step only, so they do not block writers for their whole length.

#include <memory>
#include <string>

#include "Base/KRVExport.h"
#include "DataBases/KRVDataSet.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"

namespace KRV {

class KW_EXPORT World : public DataSet {
 public:
  World();
  ~World() override;

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  /// True also for a file without World element (logged); false, with a
  /// log line, when reading fails.
  bool load(const std::string& fileName);

  bool anyPoseValid();
  /// Stored under a free key made from its identifier.
  void addTrackedObject(const std::shared_ptr<TrackedObject>& object);
  std::shared_ptr<TrackedObject> getTrackedObject(const std::string& id);
  uint32_t getNumberOfTrackedObjects();
  void print();

 private:
  /// Calls `visit` for every tracked object in key order until it returns true.
  template <typename Visit>
  void walk(Visit visit);
};

}  // namespace KRV
