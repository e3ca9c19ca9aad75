#pragma once

// TrackedObject: one object a tracker follows: its identifier, its pose
// ("ExtrinsicData"), an optional second pose solution
// ("ExtrinsicDataAlternative", temporary), its point correspondences
// ("Correspondences", temporary) and the object models that describe it, plus
// the attribute "Enabled". XML: the data set's entries and "enabled".

#include <memory>
#include <string>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/KRVDataSet.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

namespace KRV {

class KW_EXPORT TrackedObject : public DataSet {
 public:
  TrackedObject();
  ~TrackedObject() override;

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool hasAlternativeSolution() const { return extrinsicDataAlternative_ != nullptr; }
  void setExtrinsicDataAlternative(const std::shared_ptr<ExtrinsicData>& pose);
  std::shared_ptr<ExtrinsicData> getExtrinsicDataAlternative() const { return extrinsicDataAlternative_; }
  void swapAlternativeSolution();
  void removeAlternativeSolution();

  const std::shared_ptr<ExtrinsicData>& getExtrinsicData() const { return extrinsicData_; }
  const std::shared_ptr<CorrespondencyContainerT<HomgPointsCovCorrespondency>>& getCorrespondences() const {
    return correspondences_;
  }
  const std::string& getTrackedObjectID() const { return trackedObjectID_; }
  void setTrackedObjectID(const std::string& id) { trackedObjectID_ = id; }

 private:
  std::string trackedObjectID_;
  std::shared_ptr<ExtrinsicData> extrinsicData_;
  std::shared_ptr<ExtrinsicData> extrinsicDataAlternative_;
  std::shared_ptr<CorrespondencyContainerT<HomgPointsCovCorrespondency>> correspondences_;
  bool enabled_ = true;
};

}  // namespace KRV
