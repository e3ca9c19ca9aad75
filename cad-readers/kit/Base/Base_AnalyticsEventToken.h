#pragma once

#include <cstdint>

#include "kit/Base/Base_Export.h"

namespace ferrox {

// Names one analytics event, under which Base_AnalyticsCollector files the
// parameters a reader reports. Every token made is a new event (ids count
// up from 1 in the process); copies name the same event.
class FERROX_EXPORT Base_AnalyticsEventToken {
public:
  Base_AnalyticsEventToken() noexcept;

  std::uint64_t Id() const noexcept { return myId; }
  friend bool operator==(const Base_AnalyticsEventToken& a, const Base_AnalyticsEventToken& b) noexcept {
    return a.myId == b.myId;
  }

private:
  std::uint64_t myId;
};

}  // namespace ferrox
