#pragma once

#include <cstddef>

#include "kit/Base/Base_Export.h"

namespace ferrox {

// What the readers leave out of the models they convert, counted for the
// process: faces that could not join their body and bodies that could not
// be converted (a part left with no geometry at all shows in the model
// itself). A reader counts each loss once, beside the warning that names
// it; programs compare two totals to say what one conversion left out
// (readers feed parts on first need, so a conversion's losses come until
// its last part is fed).
class FERROX_EXPORT Base_LeftOut {
public:
  enum Kind { Faces, Bodies };

  struct Counts {
    std::size_t faces = 0;
    std::size_t bodies = 0;
    bool Any() const noexcept { return faces != 0 || bodies != 0; }
    Counts Since(const Counts& earlier) const noexcept { return {faces - earlier.faces, bodies - earlier.bodies}; }
  };

  // Counts `count` elements of the kind as left out; the reader logs the
  // warning that says which and why.
  static void Count(Kind kind, std::size_t count) noexcept;
  static Counts Total() noexcept;
};

}  // namespace ferrox
