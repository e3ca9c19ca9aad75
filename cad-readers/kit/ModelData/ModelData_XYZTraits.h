#pragma once

namespace ferrox {

// Constants of space coordinates: Zero is the length below which a vector
// counts as zero (a vector is divided by its length only above it).
template <class T>
struct ModelData_XYZTraits {
  static constexpr T Zero = static_cast<T>(1e-12);
};

}  // namespace ferrox
