#pragma once

// Learns a DOT template container for automatic initialisation: renders the
// objects' models at every workspace pose with a small square camera of the
// real camera's field of view, computes the gradients of each rendered edge
// image and learns one template per pose at the centre of the view;
// optionally a second pass learns further templates at textured spots of
// full-size renders. Progress can be read and the run cancelled from another
// thread; the rendered edge images can be written to a folder.

#include <string>
#include <utility>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "DataBases/KRVImageZBuffer.h"
#include "Rendering/KRVEdgeRenderParameters.h"

namespace KRV {

class KW_EXPORT DOTGenerator {
 public:
  /// The generator's part of the "autoInit" settings.
  struct KW_EXPORT Configuration {
    /// Keep the reliability bit in the learned templates.
    bool useReliabilityFlag = true;
    /// Run the corner-template pass.
    bool useCornerDetector = false;
    // The rendering parameters, taken from the model tracker's settings.
    double laplaceThreshold = 5.0;
    /// The model tracker's "normalThreshold" times 8.
    double normalThreshold = 8000.0;
    double textureColorSensitivity = 0.0;
    float metric = 1.0f;
    /// Write every rendered edge image.
    bool writeDebug = false;
    /// Kept and written back; the generator does not use it.
    bool writeDebugExtended = false;
    std::string debugDirectory = "local-storage-dir:/Korvelle/AutoInit/DebugImages";
    std::string debugFilePrefix = "EdgeImage_";
    /// With the leading dot.
    std::string debugFileType = ".png";

    /// laplaceThreshold, normalThreshold, textureColorSensitivity and metric.
    EdgeRenderParameters renderParameters() const;
  };

  /// The settings read from an "autoInit" object over `defaults`. The
  /// rendering parameters come from the model tracker's `rendering` (its
  /// normal threshold times 8); "laplaceThreshold", "normalThreshold" and
  /// "textureColorSensitivity" in the object only add a deprecation issue
  /// (code 20). A value that is null or no object reads as an empty object.
  /// Values of the wrong kind throw the parameter exceptions naming the key.
  static std::pair<Configuration, InitIssueList> parseConfiguration(const Json::Value& autoInit,
                                                                    const EdgeRenderParameters& rendering,
                                                                    const Configuration& defaults);
  /// "writeDebug", "writeDebugExtended", "writeDebugPath" (folder "/" prefix),
  /// "writeDebugFileType" (without the dot), "useCornerDetector", "useReliabilityFlag".
  static Json::Value toJson(const Configuration& configuration);

  /// The depth of a rendered view near pixel (x, y); a depth counts where it
  /// lies strictly between the image's clipping distances. With
  /// r = min(x, W − x, y, H − y): mode 0 averages the valid depths of the
  /// first square window (sides 1, 3, … up to 2r − 2) that has any; mode 1
  /// walks up to 2r − 2 steps left, right, up and down (never past the image
  /// border) and averages the first valid depth of each direction when all
  /// four find one. 0 when nothing is found; other modes log a warning and
  /// give 0.
  static float getDepth(const ImageZBuffer& depth, int x, int y, int mode);

};

}  // namespace KRV
