#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/CATBase_Warnings.h"
#include "model/CATRM_PMIStorage.h"
#include "pmi/CATRM_PMILinkCycles.h"

using namespace ferrox::internal;

namespace {

std::vector<std::int32_t> TagsOf(const std::vector<CATPMISchema_EntityHandle>& list)
{
    std::vector<std::int32_t> tags;
    for (const auto& entity : list) {
        tags.push_back(entity ? entity->Tag : -1);
    }
    return tags;
}

template <class Entity>
boost::intrusive_ptr<Entity> Add(CATRM_PMIStorage& storage, std::int32_t tag)
{
    boost::intrusive_ptr<Entity> entity(new Entity());
    entity->Tag = tag;
    storage.entitiesByTag.emplace(tag, entity);
    return entity;
}

} // namespace

// A view that lists itself, two views that list each other through a third,
// and a capture that lists a view: only the links back onto the walk go, and
// the whole goes when the storage does (the leak check of the sanitizer run
// reports what a remaining cycle keeps).
TEST(CATRM_PMILinkCycles, LinksThatLeadBackAreDroppedAndTheRestKept)
{
    CATBase_WarningCollector warnings;
    {
        CATRM_PMIStorage storage;
        auto v1 = Add<CATPMISchema_View>(storage, 1);
        auto v2 = Add<CATPMISchema_View>(storage, 2);
        auto v3 = Add<CATPMISchema_View>(storage, 3);
        auto text = Add<CATPMISchema_Text>(storage, 4);
        auto capture = Add<CATPMISchema_Capture>(storage, 5);
        auto lone = Add<CATPMISchema_View>(storage, 6);
        v1->Annotations = {v1, text, v2, v1};
        v2->Annotations = {v1, v3, text};
        v3->Annotations = {v2};
        capture->Annotations = {v1, text, capture};
        lone->Annotations = {text, text};
        storage.views = {v1, v2, v3, lone};
        storage.captures = {capture};
        CATRM_DropPMILinkCycles(storage);
        EXPECT_EQ(TagsOf(v1->Annotations), (std::vector<std::int32_t>{4, 2}));
        EXPECT_EQ(TagsOf(v2->Annotations), (std::vector<std::int32_t>{3, 4}));
        EXPECT_TRUE(v3->Annotations.empty());
        EXPECT_EQ(TagsOf(capture->Annotations), (std::vector<std::int32_t>{1, 4}));
        EXPECT_EQ(TagsOf(lone->Annotations), (std::vector<std::int32_t>{4, 4}));
    }
    ASSERT_EQ(warnings.Warnings().size(), 1u);
    EXPECT_EQ(warnings.Warnings()[0], "CATIA V5: 5 PMI link(s) of views or captures led back to the view or capture "
                                      "that lists them; they were dropped");
}

// Without a cycle nothing changes and nothing is said, however the views
// share their entities; a long chain of views is walked without recursion.
TEST(CATRM_PMILinkCycles, ListsWithoutCyclesStayAsTheyAre)
{
    CATBase_WarningCollector warnings;
    CATRM_PMIStorage storage;
    std::vector<boost::intrusive_ptr<CATPMISchema_View>> chain;
    for (std::int32_t tag = 0; tag < 200000; ++tag) chain.push_back(Add<CATPMISchema_View>(storage, tag));
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->Annotations = {chain[i + 1], chain[chain.size() - 1]};
    CATRM_DropPMILinkCycles(storage);
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) ASSERT_EQ(chain[i]->Annotations.size(), 2u) << i;
    EXPECT_TRUE(warnings.Warnings().empty());
    // A link from the end back to the start closes one cycle through them all.
    chain.back()->Annotations = {chain.front()};
    CATRM_DropPMILinkCycles(storage);
    EXPECT_TRUE(chain.back()->Annotations.empty());
    EXPECT_EQ(warnings.Warnings().size(), 1u);
    for (auto& view : chain) view->Annotations.clear();
}
