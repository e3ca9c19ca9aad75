/*
 * Checks that two triangles sharing the edge 10-12 merge into one quad, and that unconnected or
 * degenerate triangles are refused.
 */
#include "obj/ObjFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(ObjQuadMerge, RestoresTheQuadThatWasSplit) {
    const std::uint32_t a[3] = {10, 11, 12}, b[3] = {10, 12, 13};
    std::uint32_t quad[4];
    ASSERT_TRUE(tsnx::mergeTrianglesToQuad(a, b, quad));
    // The expected order also pins the starting corner, 12.
    EXPECT_EQ(std::vector<std::uint32_t>(quad, quad + 4), (std::vector<std::uint32_t>{12, 13, 10, 11}));

    const std::uint32_t apart[3] = {20, 21, 22};
    EXPECT_FALSE(tsnx::mergeTrianglesToQuad(a, apart, quad));
    const std::uint32_t degenerate[3] = {10, 10, 12};
    EXPECT_FALSE(tsnx::mergeTrianglesToQuad(degenerate, b, quad));
}

} // namespace
