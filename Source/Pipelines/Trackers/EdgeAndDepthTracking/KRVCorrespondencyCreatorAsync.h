#pragma once

// Settings of the line-model creation for the tracking step: the creator's
// and the cache's settings and how missing line models are made.

#include "EdgeAndDepthTracking/KRVCorrespondencyCache.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreator.h"

namespace KRV::EdgeAndDepthTracking {

class CorrespondencyCreatorAsync {
 public:
  struct Configuration {
    CorrespondencyCreator::Configuration creator;
    CorrespondencyCache::Configuration cache;
    /// True: missing line models are made during the request; false: on a
    /// background task, answered by later requests.
    bool synchronous = false;
    /// Whether missing line models may be made at all.
    bool lineModelGeneration = true;
    /// Bypasses the cache entirely.
    bool disableCorrespondencyCaching = false;
  };
};

}  // namespace KRV::EdgeAndDepthTracking
