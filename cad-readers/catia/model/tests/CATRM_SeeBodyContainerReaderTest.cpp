/*
 * Checks which registered bodies the visible-body reader collects from a block of 32-bit words,
 * and in what order.
 */
#include <gtest/gtest.h>

#include "model/CATBase_Models.h"
#include "model/CATRM_SeeBodyContainerReader.h"
#include "testsupport/CATTest_Bytes.h"

namespace ferrox::internal {
namespace {

std::vector<unsigned char> Words(const std::vector<std::uint32_t>& words)
{
    test::CATTest_Bytes out;
    for (std::uint32_t word : words) {
        out.LE32(word);
    }
    return out.bytes;
}

TEST(CATRM_SeeBodyContainerReader, BodiesAmongTheIds)
{
    CATBase_PartModel model(nullptr);
    // Id 99 is registered as a face and 42 not at all, so both must be dropped; 17 named twice is
    // listed twice.
    model.Register(17, CATSchema_EntityHandle(new CATSchema_Body()));
    model.Register(99, CATSchema_EntityHandle(new CATSchema_Face()));
    model.Register(18, CATSchema_EntityHandle(new CATSchema_Body()));
    const struct
    {
        std::vector<unsigned char> data;
        std::vector<std::uint64_t> bodies;
    } cases[] = {
        {Words({0, 0, 2, 17, 99}), {17}},
        {{1, 2, 3}, {}},
        {Words({0, 0, 0}), {}},
        {Words({3, 17, 42, 17, 0, 0}), {17, 17}},
        {Words({5, 18}), {18}}, // ends before the count is reached
    };
    for (const auto& c : cases) {
        // The cases share one model, so the list is emptied first; otherwise bodies of the
        // previous case could show up in this one.
        model.visibleBodies.clear();
        CATRM_SeeBodyContainerReader::ReadVisibleBodies(c.data, model);
        std::vector<std::uint64_t> ids;
        for (const CATSchema_Body* body : model.visibleBodies) {
            ids.push_back(body->Id());
        }
        EXPECT_EQ(ids, c.bodies);
    }
}

} // namespace
} // namespace ferrox::internal
