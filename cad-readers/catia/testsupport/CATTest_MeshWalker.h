#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "cgr/CATCGRSchema_Entities.h"
#include "cgr/CATGMesh_PolyRepConverter.h"
#include "kit/ModelData/ModelData_Appearance.h"
#include "kit/ModelData/ModelData_Transformation.h"

namespace ferrox::internal::test {

// Walks a tessellation tree as the model conversion's mesh converter does:
// a stack of placements over the bags of exactly the bag class (its
// subclasses keep their children's placement), each polygonal and cylinder
// representation converted once, with one mesh per appearance (merged
// where a representation has several face sets of one appearance), and a
// representation met again replayed as copies of its meshes under the
// placement relative to its first. The walk stops after `MaxVisits` visits.
class CATTest_MeshWalker
{
public:
    static constexpr std::size_t MaxVisits = 100000;

    struct Mesh
    {
        ferrox::ModelData_Appearance appearance;
        CATGMesh_PolyRepConverter::FaceSet faceSet;
        const CATCGRSchema_Entity* representation = nullptr;
        bool replayed = false;
    };

    void Walk(const CATCGRSchema_Entity& root);

    std::vector<Mesh> meshes;
    // Representations that gave nothing.
    std::size_t skipped = 0;
    std::size_t visits = 0;
    bool capped = false;

private:
    struct Shared
    {
        ferrox::ModelData_Transformation transformation;
        std::vector<std::size_t> meshes;
    };
    std::unordered_map<const CATCGRSchema_Entity*, Shared> myShared;
    friend class CATTest_MeshVisitor;
};

} // namespace ferrox::internal::test
