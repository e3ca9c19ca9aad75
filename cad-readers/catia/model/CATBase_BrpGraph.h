#pragma once

#include <deque>
#include <vector>

namespace ferrox::internal {

class CATSchema_Entity;
class CATSchema_SpecObject;
struct CATBase_BrpObject;

// The B-rep graph of a part: scopes, each of a design feature and holding
// bodies, and objects, each of a scope and holding faces. Links do not own;
// an id that names nothing gives a null entry.
struct CATBase_BrpScope
{
    const CATSchema_SpecObject* feature = nullptr;
    std::vector<CATSchema_Entity*> bodies;
    std::vector<CATBase_BrpObject*> objects;
    std::vector<CATBase_BrpScope*> subScopes;
};

struct CATBase_BrpObject
{
    CATBase_BrpScope* scope = nullptr;
    std::vector<CATSchema_Entity*> faces;
    std::vector<CATBase_BrpObject*> linkedObjects;
};

// Appending keeps the address of every record.
struct CATBase_BrpGraph
{
    std::deque<CATBase_BrpScope> scopes;
    std::deque<CATBase_BrpObject> objects;
};

} // namespace ferrox::internal
