#pragma once

#include <unordered_map>

#include "model/CATBase_Models.h"

namespace ferrox::internal {

// The part's B-rep graph indexed by cell: each body to the first scope
// record that lists it, each face to the first object record that lists it,
// by identity. Holds pointers into the part model, which must outlive it.
// A part without scope records gives an empty graph, whatever its object
// records hold.
class CATModelG_MappedBrpGraph
{
public:
    explicit CATModelG_MappedBrpGraph(const CATBase_PartModel& part);

    // No face is indexed (the body name map then gives no names).
    bool IsEmpty() const { return myFaces.empty(); }
    const CATBase_BrpScope* FindScope(const CATSchema_Body& body) const;
    const CATBase_BrpObject* FindObject(const CATSchema_Face& face) const;
    // The feature of the body's scope record; null when the body is in none.
    const CATSchema_SpecObject* FindFeatureByBody(const CATSchema_Body& body) const;

private:
    void Init(const CATBase_PartModel& part);

    std::unordered_map<const CATSchema_Entity*, const CATBase_BrpObject*> myFaces;
    std::unordered_map<const CATSchema_Entity*, const CATBase_BrpScope*> myBodies;
};

} // namespace ferrox::internal
