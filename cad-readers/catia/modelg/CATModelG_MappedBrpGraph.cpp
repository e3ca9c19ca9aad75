/*
 * Turns the part's scope and object records into two hash indexes, body to scope and face to
 * object, filled once at construction and only read afterwards. Lookups go by the address of the
 * entity, so a copy of a body or face is not found.
 */
#include "modelg/CATModelG_MappedBrpGraph.h"

namespace ferrox::internal {

CATModelG_MappedBrpGraph::CATModelG_MappedBrpGraph(const CATBase_PartModel& part)
{
    myFaces.max_load_factor(1.0F);
    myBodies.max_load_factor(1.0F);
    Init(part);
}

void CATModelG_MappedBrpGraph::Init(const CATBase_PartModel& part)
{
    const CATBase_BrpGraph& graph = part.brpGraph;
    if (graph.scopes.empty()) {
        return;
    }
    myBodies.reserve(graph.scopes.size());
    for (const CATBase_BrpScope& scope : graph.scopes) {
        for (const CATSchema_Entity* body : scope.bodies) {
            if (body != nullptr) {
                // emplace leaves an existing entry alone, which is what makes the first scope win
                // for a body listed twice; the face loop below works the same way.
                myBodies.emplace(body, &scope);
            }
        }
    }
    myFaces.reserve(graph.objects.size());
    for (const CATBase_BrpObject& object : graph.objects) {
        for (const CATSchema_Entity* face : object.faces) {
            if (face != nullptr) {
                myFaces.emplace(face, &object);
            }
        }
    }
}

const CATBase_BrpScope* CATModelG_MappedBrpGraph::FindScope(const CATSchema_Body& body) const
{
    const auto found = myBodies.find(&body);
    return found != myBodies.end() ? found->second : nullptr;
}

const CATBase_BrpObject* CATModelG_MappedBrpGraph::FindObject(const CATSchema_Face& face) const
{
    const auto found = myFaces.find(&face);
    return found != myFaces.end() ? found->second : nullptr;
}

const CATSchema_SpecObject* CATModelG_MappedBrpGraph::FindFeatureByBody(const CATSchema_Body& body) const
{
    const CATBase_BrpScope* scope = FindScope(body);
    return scope != nullptr ? scope->feature : nullptr;
}

} // namespace ferrox::internal
