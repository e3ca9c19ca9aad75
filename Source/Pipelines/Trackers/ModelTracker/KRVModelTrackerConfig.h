#pragma once

// Every setting of a model-tracker node, read from the "parameters" object
// of its tracker configuration (parseModelTrackerConfig), changed later by
// commands and attribute writes through the per-key setters, and written
// back as JSON (toJson). The nested auto-init, debug-drawing, SLAM,
// multi-view, recording, quality-grid and texture-mapping settings are held
// by value; copying a configuration copies everything.
//
// Ranged setters check the inclusive range first and throw
// AttributeOutOfRangeException "<value> is out of range [<min>,<max>]"
// (std::to_string numbers: six decimals for doubles) and leave the member
// unchanged.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "ARE/KRVModelProperties.h"
#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "EdgeAndDepthTracking/KRVMotionBasedMultiviewParameters.h"
#include "EdgeTracker/KRVTextureMapping.h"
#include "Managers/KRVAutoInitManager.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/OXMVectorF.h"
#include "ModelTracker/KRVDebugDrawer.h"
#include "ModelTracker/KRVImageRecorderSettings.h"
#include "ModelTracker/KRVModelTrackerConstraint.h"
#include "Pipelines/KRVSLAMConfiguration.h"
#include "Rendering/KRVEdgeRenderParameters.h"
#include "TrackingFramework/Base/KRVQualityGrid.h"
#include "TrackingFramework/PoseCalculation/WorkSpace/KRVWorkSpace.h"

namespace KRV {

struct KW_EXPORT ModelTrackerConfig {
  using MotionBasedMultiviewParameters = EdgeAndDepthTracking::MotionBasedMultiviewParameters;

  /// Line-model edge extraction thresholds.
  double laplaceThreshold = 5.0;                // [0.001, 100000]
  double normalThreshold = 1000.0;              // [0.001, 1000]
  double textureColorSensitivity = 0.0;         // [0, 1]
  /// Millimetres per model unit ("metric" names the unit).
  float metric = 1.0f;
  /// Quarter turns of the device (0-3) that template matching undoes.
  int32_t deviceOrientation = 0;
  /// Symmetry transforms of the model ("modelSymmetries"); never written.
  std::vector<EuclideanTransform> modelSymmetries{EuclideanTransform::identity()};
  /// Indices of the tracked camera views; never written.
  std::vector<int32_t> trackingCameras{0};
  double minStdDeviation = 8.0;
  double minInitQuality = 0.55;                 // [0, 1]
  double minTrackingQuality = 0.55;             // [0, 1]
  double maxReinitQuality = -1.0;               // [-1, 1]
  double minQualityPerCam = -1.0;               // [-1, 1]
  uint64_t minNumberOfValidViews = 0;
  int32_t minNumOfCorrespondences = 50;         // [5, 100000]
  double lineGradientThreshold = 40.0;          // [0, 765]
  double lineSearchLengthInitRelative = 0.05;   // [0, 1]
  double lineSearchLengthTrackingRelative = 0.03125;  // [0, 1]
  /// Millimetres; divided by metric for the correspondence cache.
  double keyFrameDistance = 100.0;              // [0.001, 100000]
  /// Degrees.
  double keyFrameRotation = 20.0;               // [1, 360]
  int32_t frameCounterThreshold = 10;           // [1, 1000]
  int32_t maxInvalidFrames = 20;
  /// Kept for the node; no key reads or writes it.
  bool nodeFlag = false;
  bool useDepthTracking = false;
  int32_t lineModelBufferSize = 10;
  bool lineModelGeneration = true;
  ModelTrackerConstraint constraint{NoConstraint{}};
  double poseSingularValueRatioMin = -1.0;
  double poseInverseConditionNumberMin = -1.0;
  int32_t lineModelRenderSize = 1024;           // [0, 4096]
  /// Set by setLineModelRenderSize (the key given): every line model is then
  /// rendered at lineModelRenderSize. Otherwise each is rendered at a size
  /// suited to the object's projected size, lineModelRenderSize at most.
  bool lineModelRenderSizeGiven = false;
  bool enableEdgeFilter = true;
  bool verifyLaplaceResult = false;
  /// Per camera; below 1 means no limit.
  int32_t maxNumOfCorrespondences = -1;
  bool useClustering = true;
  bool learnTemplates = false;
  bool disablePoseEstimation = false;
  bool useColor = false;
  bool useKLTPrediction = true;
  double maxErrorFeaturePrediction = 5.0;
  int32_t maxKLTPredictionFeatures = 80;
  int32_t maxFramesFeaturePrediction = 30;      // [0, 5000]
  /// Degrees.
  double maxOrientationUpdate = 60.0;
  double maxPositionUpdate = 1e9;
  bool useExternalEdgeShader = false;
  /// Only with synchronous and lineModelGeneration (checked by its setter).
  bool disableCorrespondencyCaching = false;
  /// Extendible tracking: its members sit at the top level of the JSON.
  SLAMConfiguration slam;
  int32_t debugLevel = 0;                       // [0, 2]
  /// Kept for the node; no key reads or writes it.
  std::string nodeText;
  bool staticScene = false;
  bool synchronous = false;
  std::optional<MotionBasedMultiviewParameters> motionBasedMultiview;
  double poseFilteringSmoothness = 0.0;         // [0, 1000]
  bool perCameraPreRefinement = false;
  /// Its members sit at the top level of the JSON.
  ImageRecorderSettings imageRecorder;
  std::string initDataURI;
  std::string lineModelDataURI;
  bool lineModelPersistence = false;
  AutoInitManager::Configuration autoInit;
  /// From "workSpaceDefinitionURI" or "workSpaceDefinition"; never written.
  /// Null when absent. The definitions are not copyable and never change once
  /// read, so copies of a configuration share them.
  std::shared_ptr<const std::vector<WorkSpace::Definition>> workspace;
  std::optional<QualityGridParameters> qualityGrid;
  /// "showLineModel", at the top level of the JSON.
  DebugDrawer::Configuration debugDrawing;
  std::vector<NamedModelPropertiesUpdate> models;
  /// Pose of root anchors.
  std::optional<EuclideanTransform> initPose;
  /// Pose of child anchors relative to their parent.
  std::optional<EuclideanTransform> relativeInitPose;
  std::vector<EuclideanTransform> additionalInitPoses;
  bool textureMappingEnabled = false;
  std::optional<TextureMapping::Config> textureMappingConfig;
  /// Pixels of contour per control point; derived when absent.
  std::optional<int32_t> sampleDensity;

  // ---- setters (ranged ones throw AttributeOutOfRangeException) ----
  void setLaplaceThreshold(double value);
  void setNormalThreshold(double value);
  void setTextureColorSensitivity(double value);
  /// 0-3; any other value is refused with a WARNING and the previous one stays.
  void setDeviceOrientation(int32_t value);
  void setMinStdDeviation(double value);
  void setMinInitQuality(double value);
  void setMinTrackingQuality(double value);
  void setMaxReinitQuality(double value);
  void setMinQualityPerCam(double value);
  void setMinNumOfCorrespondences(int32_t value);
  void setLineGradientThreshold(double value);
  void setLineSearchLengthInitRelative(double value);
  void setLineSearchLengthTrackingRelative(double value);
  void setKeyFrameDistance(double value);
  void setKeyFrameRotation(double value);
  void setFrameCounterThreshold(int32_t value);
  void setMaxInvalidFrames(int32_t value);
  void setUseDepthTracking(bool value);
  void setLineModelBufferSize(int32_t value);
  void setLineModelGeneration(bool value);
  void setPoseSingularValueRatioMin(double value);
  void setPoseInverseConditionNumberMin(double value);
  void setLineModelRenderSize(int32_t value);
  void setEnableEdgeFilter(bool value);
  void setVerifyLaplaceResult(bool value);
  void setMaxNumOfCorrespondences(int32_t value);
  void setUseClustering(bool value);
  void setLearnTemplates(bool value);
  void setDisablePoseEstimation(bool value);
  void setUseColor(bool value);
  void setUseKLTPrediction(bool value);
  void setMaxErrorFeaturePrediction(double value);
  void setMaxKLTPredictionFeatures(int32_t value);
  void setMaxFramesFeaturePrediction(int32_t value);
  void setMaxOrientationUpdate(double value);
  void setMaxPositionUpdate(double value);
  void setUseExternalEdgeShader(bool value);
  /// true needs synchronous and lineModelGeneration, else LoadingException.
  void setDisableCorrespondencyCaching(bool value);
  void setDebugLevel(int32_t value);
  void setStaticScene(bool value);
  void setSynchronous(bool value);
  void setPoseFilteringSmoothness(double value);
  void setPerCameraPreRefinement(bool value);
  void setInitDataURI(const std::string& value);
  void setLineModelDataURI(const std::string& value);
  void setLineModelPersistence(bool value);
  void setTextureMappingEnabled(bool value);
  void setSampleDensity(int32_t value);
  /// None clears the pose; a WARNING when both init poses are set afterwards.
  void setInitPose(const std::optional<EuclideanTransform>& pose);
  void setRelativeInitPose(const std::optional<EuclideanTransform>& pose);

  /// sampleDensity when set, else lineModelRenderSize * 5 / 640 truncated,
  /// at least 5.
  int32_t getSampleDensity() const;
  /// staticScene together with enabled extendible tracking.
  bool isStaticSceneActive() const;
  /// The pose optimiser's constraint type: 6 one-axis rotation, 5 none, 4 legacy none.
  int32_t getConstraintTypeId() const;
  /// 6 for a one-axis rotation, 0 otherwise.
  int32_t getRotationConstraintId() const;
  /// The edge thresholds and metric that line-model and template renders use.
  EdgeRenderParameters getEdgeRenderParameters() const;

  /// Every key of the configuration; nested writers merged into the top
  /// level. Throws std::out_of_range when metric is no unit of the table.
  Json::Value toJson() const;
  /// The members of toJson that differ from those of a default configuration
  /// (nested objects compared recursively).
  Json::Value toNonDefaultJson() const;

  /// The "parameters" object read over `base`. Throws the parameter
  /// exceptions and LoadingException; `base` is never changed.
  static std::pair<ModelTrackerConfig, InitIssueList> parseModelTrackerConfig(const Json::Value& params,
                                                                              const ModelTrackerConfig& base);

  // ---- helpers of the parser, shared with the attribute setter ----
  using DoubleSetter = void (ModelTrackerConfig::*)(double);
  using IntSetter = void (ModelTrackerConfig::*)(int32_t);
  using BoolSetter = void (ModelTrackerConfig::*)(bool);
  using StringSetter = void (ModelTrackerConfig::*)(const std::string&);
  /// Calls the setter; an out-of-range value is logged as a WARNING
  /// "Problem setting parameter <key>: <text>" and the member keeps its value.
  static void applyDoubleParameter(ModelTrackerConfig& config, DoubleSetter setter, const std::string& key,
                                   double value);
  static void applyIntParameter(ModelTrackerConfig& config, IntSetter setter, const std::string& key,
                                int32_t value);
  /// Nothing for a null or absent key; otherwise the lenient bool reader.
  static void applyBoolParameter(ModelTrackerConfig& config, BoolSetter setter, const Json::Value& params,
                                 const std::string& key);
  static void applyStringParameter(ModelTrackerConfig& config, StringSetter setter, const Json::Value& params,
                                   const std::string& key);
  /// The value of `key`, or of its deprecated name (with a code-20 issue
  /// "<deprecated>-<key>"), or `current`; both given throws LoadingException.
  static double readDeprecatedDoubleParameter(const Json::Value& params, const std::string& key,
                                              const std::string& deprecatedKey, InitIssueList& issues,
                                              double current);
  /// The symmetry transforms of "modelSymmetries": one identity for null,
  /// the expansion of a single "rotational" element otherwise.
  static std::vector<EuclideanTransform> parseSymmetries(const Json::Value& value);
  /// A one-axis rotation constraint from its "parameters" object (up_world
  /// stored with y and z negated).
  static OneDRotationConstraint makeOneDRotationConstraint(const Json::Value& parameters);
  /// The rotation whose columns are a = u x e, b = u x a and u for the stored
  /// up vector u (e the x axis, or the y axis when u is close to it).
  static EuclideanTransform makeUpAlignment(const OXM::Math::Vector3d& upWorld);
};

}  // namespace KRV
