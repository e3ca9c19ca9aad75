#pragma once
// The chart flattening methods of the atlas, by their stored codes.

namespace tsn {

enum class UnwrapMethod : int {
    Isometric = 0,
    ForwardBijective = 1,
    FixedBoundary = 2,
    FastConformal = 3,
    Conformal = 4,
};

} // namespace tsn
