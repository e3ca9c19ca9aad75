#pragma once

// The model tracker's line-model overlay: the line model drawn into an RGBA
// debug image in the colour and line width of the tracking state, or with
// each control point coloured by its recent inlier ratio. Its settings are
// the "showLineModel" object of a model-tracker configuration; the model
// tracker reads them at load time (parseConfiguration), writes them back
// (toJson), exposes them as the attribute "showLineModel" and calls
// needsDrawing and drawLineModel every frame.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVPixelTypes.h"
#include "Math/KRVEuclideanTransform.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyStatisticsStore.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

namespace KRV {

class KW_EXPORT DebugDrawer {
 public:
  /// Colour mode 1: every point in the colour of the tracking state.
  static constexpr uint32_t kStateColorMode = 1;
  /// Colour mode 0 ("perCorrespondency"): each point by its own results.
  static constexpr uint32_t kPerCorrespondencyColorMode = 0;

  /// How the line model is drawn in one tracking state.
  struct StateStyle {
    PixelRGB color;
    uint32_t lineWidth = 2;
    bool enabled = false;
  };

  struct KW_EXPORT Configuration {
    StateStyle tracked{{0, 255, 0}, 2, false};
    StateStyle critical{{255, 255, 0}, 2, false};
    StateStyle lost{{255, 0, 0}, 2, false};
    uint32_t colorMode = kStateColorMode;
    /// Draw only the model with this id.
    std::optional<uint32_t> modelFilter;
    /// The model name the filter was made from.
    std::string name;

    void setEnabled(bool enabled);
    void setLineWidth(uint32_t lineWidth);
    void setColor(const PixelRGB& color);
    bool isEnabledForAllStates() const;
  };

  /// Reads the value of "showLineModel" into `configuration`: null changes
  /// nothing, a bool switches all three states, an object sets the members it
  /// holds ("enabled", "lineWidth", "color", "name"). Reads are strict: a
  /// value of another JSON type throws the ParameterWrongType of the expected
  /// type. Fields are changed as they are read, so those read before an
  /// exception keep their new values.
  static void readShowLineModel(const Json::Value& value, Configuration& configuration);

  /// Reads "showLineModel" of a model-tracker configuration over `current`,
  /// then reports each older flat key that is present ("showLineModelTracked"
  /// and its siblings) with a WARNING and an issue of code 20; they change
  /// nothing.
  static std::pair<Configuration, InitIssueList> parseConfiguration(const Json::Value& trackerConfiguration,
                                                                    Configuration current);

  /// {"showLineModel": {"enabled": {...}, "lineWidth": {...}, "color": {...}
  /// or "perCorrespondency", "name" when set}}
  static Json::Value toJson(const Configuration& configuration);

  /// The styled JSON text of the "showLineModel" object for that name; false
  /// for every other name.
  static bool getAttribute(const Configuration& configuration, const std::string& name, std::string& value);
  /// For "showLineModel": reads the JSON text into the configuration; a
  /// value that cannot be parsed or read is logged as a WARNING, and the
  /// answer is still true. False for every other name.
  static bool setAttribute(Configuration& configuration, const std::string& name, const std::string& value);

  /// All three states are enabled.
  static bool isEnabledForAllStates(const Configuration& configuration) {
    return configuration.isEnabledForAllStates();
  }
  /// True when at least one state is enabled or the points are coloured per
  /// correspondence.
  static bool needsDrawing(const Configuration& configuration);

  /// A cleared RGBA image of the intrinsics' resolution with the line model
  /// drawn through the camera (intrinsics, camera pose) in the style of the
  /// tracking state (0 tracked, 1 critical, 2 lost). Other states and
  /// disabled ones leave the image cleared. Throws InternalError when the
  /// camera has no projection.
  static std::shared_ptr<ImageRGBA> drawLineModel(const Configuration& configuration,
                                                  const LineControlPointCorrespondencyContainer& lineModel,
                                                  const CorrespondencyStatisticsStore& results,
                                                  const IntrinsicData& intrinsics,
                                                  const EuclideanTransform& cameraPose, int32_t trackingState);
};

}  // namespace KRV
