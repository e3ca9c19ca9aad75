#pragma once

// CorrespondencyContainerToSFHAction: every point correspondence of the
// container under key 1 ("SFHCorrespondencyContainer") becomes a relation
// feature of class "RelationFeatureTypeName" in the current frame of camera
// 0 of the frame history under key 0 ("FrameHistory"; made when absent),
// linked to the entity feature of class "EntityFeatureTypeName" filed under
// the correspondence's id ("UseCorrespondencyID", default) or under the next
// free id. "CorrespondencyTypeName", when set, keeps only correspondences of
// that type. Takes no lock of the history.

#include <string>

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT CorrespondencyContainerToSFHAction : public Action {
 public:
  CorrespondencyContainerToSFHAction();
  ~CorrespondencyContainerToSFHAction() override;
  bool init(const ActionScope& scope) override;
  /// Throws InternalError without a container under key 1 or without a
  /// current frame ("No current frame").
  bool apply(const ActionScope& scope) override;

  std::string getEntityFeatureTypeName() const { return entityFeatureTypeName_; }
  void setEntityFeatureTypeName(const std::string& name) { entityFeatureTypeName_ = name; }
  std::string getRelationFeatureTypeName() const { return relationFeatureTypeName_; }
  void setRelationFeatureTypeName(const std::string& name) { relationFeatureTypeName_ = name; }

 private:
  std::string relationFeatureTypeName_ = "SFHHomgPointRelationFeature";
  std::string entityFeatureTypeName_ = "SFHHomgPointEntityFeature";
  std::string correspondencyTypeName_;
  bool useCorrespondencyId_ = true;
};

}  // namespace KRV
