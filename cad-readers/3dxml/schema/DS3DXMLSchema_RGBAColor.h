#pragma once

namespace ferrox::internal {

// A colour as 3DXML writes it: red, green, blue, alpha, each 1.0 until read.
// A component below zero (or NaN) means "not set" where colours are merged
// along an instance path.
struct DS3DXMLSchema_RGBAColor {
  float red = 1.0f;
  float green = 1.0f;
  float blue = 1.0f;
  float alpha = 1.0f;
};

}  // namespace ferrox::internal
