#pragma once

// MultiModelTracker_v1: the tracker node that tracks several objects in the
// same camera images. Each object is a named anchor with its own models,
// configuration and pose; anchors form a forest (ordered roots, ordered
// children). Per frame every enabled root runs as a task on the node's
// thread pool; once an anchor has tracked, its enabled children run with the
// anchor's pose as prior, and an anchor that lost its pose hard-resets its
// whole subtree. One model cache is shared by all anchors.
//
// The node's operations (load, commands, attributes, init data, ports,
// apply) are never called concurrently with each other; inside apply the
// anchor tasks run in parallel, each anchor on exactly one task, while the
// pipeline data is only read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "ModelTracker/KRVPipelineData.h"
#include "ModelTracker/KRVTrackingAnchor.h"
#include "Pipelines/KRVPipelineInterface.h"
#include "Pipelines/KRVThreadPool.h"
#include "TrackingFramework/Base/KRVModelCache.h"
#include "Trackers/KRVAnchorForest.h"
#include "Trackers/KRVAnchorTreeRunner.h"

namespace KRV {

class ExtrinsicData;
class IntrinsicDataPerspective;
class SimilarityTransformDatabaseWrapper;

namespace Pipeline {
class MultiViewFrame;
}

class KW_EXPORT MultiModelTracker_v1 : public TrackerPipelineInterface {
 public:
  /// The six inputs and the four fixed outputs, an empty model cache, a pool
  /// with one worker per hardware thread (at least one), one default camera
  /// record, default general parameters, metric 1.
  MultiModelTracker_v1();
  ~MultiModelTracker_v1() override;

  /// Reads "parameters": the general section (anchor-specific keys refused
  /// with a code-705 issue) and then each element of "anchors" as a root.
  InitIssueList load(const Json::Value& parameters) override;
  /// Makes the render device every anchor that draws its own line models
  /// uses, so that the first frame does not pay for it; a device that cannot
  /// be made is reported by the first render.
  bool init() override;
  /// Runs the enabled roots and, below every anchor with a valid pose, its
  /// enabled children; rethrows an anchor's failure after all tasks ended.
  bool apply() override;
  Json::Value processJsonCommand(const JsonCommandDescription& command) override;
  JsonAndBinaryData processJsonAndBinaryCommand(const JsonAndBinaryDataCommandDescription& command) override;
  /// The anchors' common value ("AMBIGUOUS" when they differ); the general
  /// parameters answer only when no anchor does.
  bool getAttribute(const std::string& name, std::string* value) const override;
  /// Writes the general parameters and every anchor; true when any took it.
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override;
  /// Every anchor with its own file: "<stem>_<anchor><extension>".
  bool readInitData(const std::string& uri) override;
  bool writeInitData(const std::string& uri) override;
  bool resetInitData() override;
  std::shared_ptr<Image> getImage() override;
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;
  void setDeviceOrientation(int orientation) override;

  // ---- the forest ----
  /// Makes an anchor (and its children) from a description and stores it;
  /// the caller places the returned anchor among the roots. A failure
  /// removes every anchor this call stored and the outputs of names left
  /// without an anchor, then passes on.
  std::pair<Anchor*, InitIssueList> parseAnchor(const Json::Value& description);
  /// IssueException 501 when no anchor bears the name.
  Anchor& getAnchor(const std::string& name) const;
  /// Removes the anchor and its outputs; its children become the last roots.
  void removeAnchor(const std::string& name);
  /// IssueException 502 for the anchor itself or one of its descendants.
  void setAnchorParent(const std::string& name, const std::string& parentName);
  void removeAnchorParent(const std::string& name);
  /// "" for a root.
  std::string getAnchorParentName(const std::string& name) const;
  const AnchorForest<Anchor>::AnchorMap& anchors() const { return forest_.anchors(); }
  const std::vector<Anchor*>& rootAnchors() const { return forest_.roots(); }
  const ModelTrackerConfig& getGeneralConfig() const { return generalConfig_; }
  const PipelineData& getPipelineData() const { return pipelineData_; }
  std::shared_ptr<ModelCache> getModelCache() const { return modelCache_; }

  // ---- per-anchor attributes ----
  /// Writes one value per listed anchor ({"anchor": ..., "value": ...});
  /// ill-formed entries are logged and skipped. False when no anchor took a
  /// value (also for an absent, null or empty list).
  bool setAttributeSeparately(const std::string& name, const Json::Value& values, InitIssueList& issues);
  /// Null, or [{"anchor": ..., "value": ...}] of the anchors that answer.
  Json::Value getAttributeSeparately(const std::string& name) const;
  /// The general settings that differ from the defaults, with "anchors":
  /// each anchor's settings that differ from the general ones.
  Json::Value getNonDefaultAttributes() const;

  // ---- ports ----
  void setMultiViewFrame(std::shared_ptr<Pipeline::MultiViewFrame> frame);
  void setImage(std::shared_ptr<Image> image);
  void setImageDisplay(std::shared_ptr<Image> image);
  void setIntrinsic(std::shared_ptr<IntrinsicDataPerspective> intrinsic);
  void setIntrinsicDisplay(std::shared_ptr<IntrinsicDataPerspective> intrinsic);
  /// The SLAM pose in metres; stored with its translation in model units.
  void setExtrinsicSlam(std::shared_ptr<ExtrinsicData> extrinsic);
  std::shared_ptr<ExtrinsicData> getWorldFromCameraTransform();
  std::shared_ptr<Image> getRootDebugImage();
  /// The line-model images of every anchor for the view, combined.
  std::shared_ptr<Image> getCombinedLineModelImage(std::size_t view);
  /// The view's display image with the combined line models drawn over it.
  std::shared_ptr<ImageRGBA> getDisplayImage(std::size_t view);

 protected:
  Json::Value getTrackingStateJsonInternal() override;

 private:
  struct ParseTransaction;
  Anchor& parseAnchorInto(const Json::Value& description, InitIssueList& issues, ParseTransaction& transaction);
  void addGetters(const std::string& anchorName);
  void addMultiViewGetters(const std::string& anchorName);
  void removeAnchorOutputs(const std::string& anchorName, bool withMappedTexture);
  std::vector<AnchorRun<Anchor, EuclideanTransform>> applyAnchor(Anchor& anchor,
                                                                 const std::optional<EuclideanTransform>& prior);
  Anchor* findAnchor(const std::string& name) const;
  Json::Value anchorCommand(const JsonCommandDescription& command);
  JsonAndBinaryData anchorCommand(const JsonAndBinaryDataCommandDescription& command);
  JsonAndBinaryData loadAndCacheModels(const Json::Value& param);
  Json::Value setInitPose(const Json::Value& param);

  AnchorForest<Anchor> forest_;
  ModelTrackerConfig generalConfig_;
  std::unique_ptr<Threading::ThreadPool> threadPool_;
  float metricFactor_ = 1.0f;
  std::shared_ptr<ModelCache> modelCache_;
  PipelineData pipelineData_;
};

}  // namespace KRV
