#pragma once

// The image helpers work on an input and an output of one pixel class; they
// try the classes they support in a fixed order with this.

#include "DataBases/KRVImage.h"

namespace KRV::ImageDispatch {

/// Calls work(input, output) with both cast to I and returns true when both
/// images are of class I (or derived from it); false otherwise.
template <typename I, typename Work>
bool ifBothAre(const Image& input, Image& output, Work&& work) {
  const auto* in = dynamic_cast<const I*>(&input);
  auto* out = dynamic_cast<I*>(&output);
  if (!in || !out) return false;
  work(*in, *out);
  return true;
}

}  // namespace KRV::ImageDispatch
