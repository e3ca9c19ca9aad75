#pragma once

#include "kit/Base/Base_ByteView.h"

namespace ferrox::internal {

// Steps over the auxiliary data that follows a record whose flag byte is
// set: a counted list of (byte string, variant) pairs, then a type code and
// a count n with, when n is not 0, two more type codes and n (byte string,
// reference) pairs. Nothing of it is kept. Data ending early throws
// BaseError_UnexpectedFormat.
class INVRM_EntitySkipper {
public:
  static void SkipAuxData1(Base_ByteView& view);
  static void SkipAuxData2(Base_ByteView& view);
  static void SkipAuxData(Base_ByteView& view);
};

}  // namespace ferrox::internal
