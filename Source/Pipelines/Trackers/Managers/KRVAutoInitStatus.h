#pragma once

// A snapshot of an auto-init manager's state as the model tracker reports it
// per frame: the matching rate, the learning progress, the setup state
// (AutoInitManager::State; AutoInitManager::getStateName gives its text) and
// the ratio of successfully learned poses.

#include <cstdint>

namespace KRV {

struct AutoInitStatus {
  double trackerValue = 0.0;
  double progress = 0.0;
  int32_t state = 0;
  double templateRatio = 0.0;
};

}  // namespace KRV
