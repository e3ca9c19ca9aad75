/*
 * Breaks reference cycles among the annotation lists of views and captures after those lists are
 * filled. A depth-first walk with an explicit stack starts from each view and capture in the tag
 * map, marks what it meets in a state map and empties any link to an entity still on the walk. The
 * emptied links are erased only after all walks.
 */
#include "pmi/CATRM_PMILinkCycles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/CATBase_Warnings.h"
#include "model/CATRM_PMIStorage.h"
#include "schema/CATPMISchema_Entities.h"

namespace ferrox::internal {

namespace {

using EntityList = std::vector<CATPMISchema_EntityHandle>;

// The list of entity when it is a view or a capture, else null.
EntityList* ListOf(CATPMISchema_Entity* entity)
{
    if (auto* view = dynamic_cast<CATPMISchema_View*>(entity)) {
        return &view->Annotations;
    }
    if (auto* capture = dynamic_cast<CATPMISchema_Capture*>(entity)) {
        return &capture->Annotations;
    }
    return nullptr;
}

} // namespace

void CATRM_DropPMILinkCycles(CATRM_PMIStorage& storage)
{
    std::vector<std::int32_t> roots;
    for (const auto& [tag, entity] : storage.entitiesByTag) {
        if (entity && ListOf(entity.get()) != nullptr) {
            roots.push_back(tag);
        }
    }
    // Makes the choice of dropped links depend on the tags, not on the map's iteration order.
    std::sort(roots.begin(), roots.end());
    // 1: on the current walk, 2: every list below it walked.
    std::unordered_map<const CATPMISchema_Entity*, int> state;
    struct Frame
    {
        CATPMISchema_Entity* entity;
        EntityList* list;
        std::size_t next;
    };
    std::vector<Frame> walk;
    std::vector<EntityList*> cut;
    std::size_t dropped = 0;
    for (const std::int32_t tag : roots) {
        CATPMISchema_Entity* root = storage.entitiesByTag[tag].get();
        // A first lookup inserts 0, meaning not yet met; a root reached from an earlier one is
        // already 2.
        if (state[root] != 0) {
            continue;
        }
        state[root] = 1;
        walk.push_back({root, ListOf(root), 0});
        while (!walk.empty()) {
            Frame& frame = walk.back();
            if (frame.next == frame.list->size()) {
                state[frame.entity] = 2;
                walk.pop_back();
                continue;
            }
            CATPMISchema_EntityHandle& link = (*frame.list)[frame.next++];
            EntityList* below = link ? ListOf(link.get()) : nullptr;
            if (below == nullptr) {
                continue;
            }
            int& seen = state[link.get()];
            if (seen == 1) {
                // Back to an entity on the walk: this link closes a cycle.
                link.reset();
                if (cut.empty() || cut.back() != frame.list) {
                    cut.push_back(frame.list);
                }
                ++dropped;
                continue;
            }
            // State 2 is neither followed nor dropped: an entity shared by two lists is no cycle.
            if (seen == 0) {
                seen = 1;
                CATPMISchema_Entity* next = link.get();
                // May reallocate the stack, so frame must not be used after this.
                walk.push_back({next, below, 0});
            }
        }
    }
    for (EntityList* list : cut) {
        list->erase(std::remove(list->begin(), list->end(), nullptr), list->end());
    }
    if (dropped > 0) {
        CATBase_Warn("CATIA V5: " + std::to_string(dropped) +
                     " PMI link(s) of views or captures led back to the view or capture that lists them; they were "
                     "dropped");
    }
}

} // namespace ferrox::internal
