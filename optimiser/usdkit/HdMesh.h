#pragma once
// Mesh topology and its triangulation: every face becomes a fan from its
// first vertex, keeping the face's winding (right-handed orientation); faces
// of fewer than three vertices, and faces whose indices run past the index
// list, give nothing.
#include "usdkit/Value.h"

namespace usdkit {

class HdMeshTopology {
public:
    HdMeshTopology(const TfToken& scheme, const TfToken& orientation, const VtArray<int>& faceVertexCounts,
                   const VtArray<int>& faceVertexIndices, int refineLevel = 0)
        : scheme_(scheme), orientation_(orientation), counts_(faceVertexCounts), indices_(faceVertexIndices),
          refineLevel_(refineLevel) {}
    const VtArray<int>& GetFaceVertexCounts() const { return counts_; }
    const VtArray<int>& GetFaceVertexIndices() const { return indices_; }

private:
    TfToken scheme_;
    TfToken orientation_;
    VtArray<int> counts_;
    VtArray<int> indices_;
    int refineLevel_;
};

struct HdTokensType {
    TfToken none{"none"};
    TfToken rightHanded{"rightHanded"};
};
inline const HdTokensType kHdTokens;
inline const HdTokensType* const PxOsdOpenSubdivTokens = &kHdTokens;

class HdMeshUtil {
public:
    HdMeshUtil(const HdMeshTopology* topology, const SdfPath& id) : topology_(topology), id_(id) {}
    // Triangles and, per triangle, the index of its source face.
    void ComputeTriangleIndices(VtArray<GfVec3i>* indices, VtArray<int>* primitiveParams) const;

private:
    const HdMeshTopology* topology_;
    SdfPath id_;
};

} // namespace usdkit
