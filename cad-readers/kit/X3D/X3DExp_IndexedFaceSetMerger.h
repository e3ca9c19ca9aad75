#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstddef>
#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/X3D/X3DGeometry3D_IndexedFaceSet.h"

namespace ferrox {

// Joins face sets into one, as the readers do for the face sets of one
// appearance.
class FERROX_EXPORT X3DExp_IndexedFaceSetMerger {
public:
  using FaceSet = boost::intrusive_ptr<X3DGeometry3D_IndexedFaceSet>;

  // A new face set holding the points of every set of the list, in order,
  // and their triangles with the indices moved past the points before them
  // (no welding of coincident points). Null entries and sets without
  // triangles add nothing; a triangle naming no point of its set is dropped
  // with a warning. Triangles keep their winding, counter-clockwise in the
  // result. The result is solid or convex when every set joined is, and
  // carries no name; it is null when nothing was joined. The readers pass
  // concatenate true; the kit merges by concatenation either way. Throws
  // Base_Exception when the points together are more than 32-bit indices can
  // name. Takes any range of face set handles (vectors, lists, with any
  // allocator).
  template <typename FaceSets>
  static FaceSet Merge(const FaceSets& list, bool concatenate) {
    std::vector<const X3DGeometry3D_IndexedFaceSet*> sets;
    for (const auto& set : list) {
      sets.push_back(set.get());
    }
    return MergeSets(sets.data(), sets.size(), concatenate);
  }

  static FaceSet MergeSets(const X3DGeometry3D_IndexedFaceSet* const* sets, std::size_t count, bool concatenate);
};

}  // namespace ferrox
