#pragma once

// The settings of the automatic initialisation: how templates are learned
// from renders and matched in the camera images, how large those images are
// made before matching, and where learned templates are cached. The auto-init
// manager reads them from the "autoInit" object of the model-tracker
// configuration.

#include <cstdint>
#include <string>

#include "Base/KRVExport.h"
#include "DOTTracker/KRVDOTGenerator.h"
#include "DOTTracker/KRVDOTTracker.h"

namespace KRV {

struct KW_EXPORT AutoInitConfiguration {
  /// Matching threshold 0.7, the other matching settings at their defaults.
  AutoInitConfiguration();

  /// How templates are learned from renders.
  DOTGenerator::Configuration generator;
  /// How templates are matched in camera images.
  DOTTracker::DOTTrackerParameters matching;

  /// Camera images are reduced so that their larger side is at most this.
  int32_t maxImageSize = 640;
  bool cacheResults = true;
  /// Used unchanged in front of the cache file name, so it ends with its separator.
  std::string cacheDir = "local-storage-dir:/Korvelle/AutoInit/";
  /// Learn on the caller's thread instead of a background thread.
  bool learnSynchronously = false;
};

}  // namespace KRV
