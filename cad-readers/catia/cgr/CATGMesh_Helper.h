#pragma once

#include <boost/intrusive_ptr.hpp>

#include "cgr/CATCGRSchema_Entities.h"
#include "kit/ModelData/ModelData_Transformation.h"
#include "kit/X3D/X3DGeometry3D_IndexedFaceSet.h"

namespace ferrox::internal {

// Placements of bags and copies of converted meshes under another placement.
class CATGMesh_Helper
{
public:
    using FaceSet = boost::intrusive_ptr<ferrox::X3DGeometry3D_IndexedFaceSet>;

    // A new face set sharing the source's index arrays, flags and names, with
    // new coordinates: the source's mapped by the transformation. Null when
    // the source is null or has no points.
    static FaceSet MakeNewTrasformedIFS(const FaceSet& faceSet, const ferrox::ModelData_Transformation& transformation);

    // The bag's placement: its first three rows (the fourth column the
    // translation) and the sixteenth number as a factor on the 3 x 3 part's
    // own scale, so that mirrors and scales are kept. The identity when the
    // bag has none, or, with the warning "CGR bag: placement is not usable;
    // identity used", for a value that is not finite, a 3 x 3 part of
    // |determinant| below 1e-12 or a sixteenth number of 0. A 3 x 3 part that
    // is no uniform scale of a rotation (within 1e-6) is made one, with the
    // warning "CGR bag: shear or non-uniform scale dropped from its
    // placement".
    static ferrox::ModelData_Transformation ExtractConvertedTrasfomation(const CATCGRSchema_BagRep& rep);
};

} // namespace ferrox::internal
