#pragma once

// Base of the test plug-in's trackers that run action pipes: the pipes and
// their data set live in one action scope, the image source's inputs are
// stored under keys of that data set, and attributes, images and intrinsics
// are not offered.

#include <memory>
#include <string>

#include "Actions/KRVAction.h"
#include "DataBases/KRVDataSet.h"
#include "Pipelines/KRVPipelineInterface.h"

namespace KQ {

class ScopeTestTracker : public KRV::TrackerPipelineInterface {
 public:
  bool getAttribute(const std::string&, std::string*) const override { return false; }
  bool setAttribute(const std::string&, const std::string&, KRV::InitIssueList&) override { return false; }
  std::shared_ptr<KRV::Image> getImage() override { return nullptr; }
  std::shared_ptr<KRV::IntrinsicDataPerspective> getIntrinsicData() override { return nullptr; }

 protected:
  /// A setter storing what the source hands over under `key` of the data set.
  void addInput(const std::string& port, const std::string& key) {
    addSetter(port, [this, key](std::shared_ptr<KRV::DataBase> value) {
      if (!value || !scope_.dataSet) return false;
      scope_.dataSet->set(key, value);
      return true;
    });
  }

  KRV::ActionScope scope_;
  bool initialised_ = false;
};

}  // namespace KQ
