#pragma once

namespace ferrox::internal {

// One end of a parameter range: absent (unbounded) or a value.
struct ACISGeom_Bound {
  bool Set = false;
  double Value = 0.0;
};

struct ACISGeom_Interval {
  ACISGeom_Bound Low;
  ACISGeom_Bound High;
};

}  // namespace ferrox::internal
