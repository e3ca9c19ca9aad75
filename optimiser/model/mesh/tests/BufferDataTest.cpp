/*
 * Checks that makeBufferData takes the value type from the component code and the component count
 * from the element type, and that sizes, single elements and per-component ranges agree with that
 * choice.
 */
#include "mesh/BufferData.h"

#include <gtest/gtest.h>

namespace tsnx {
namespace {

TEST(BufferData, TypesCountsAndValues) {
    const float floats[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    auto vec3 = makeBufferData(BufferData::Vec3, 5126, 4, floats);
    ASSERT_TRUE(vec3);
    EXPECT_EQ(vec3->elementCount(), 4u);
    EXPECT_EQ(vec3->byteSize(), 48u);
    EXPECT_STREQ(vec3->elementTypeName(), "VEC3");
    EXPECT_EQ(vec3->glComponentType(), 5126);

    const float matrices[32] = {};
    EXPECT_EQ(static_cast<BufferDataT<float>&>(*makeBufferData(BufferData::Mat4, 5126, 2, matrices)).values.size(), 32u);
    EXPECT_EQ(makeBufferData(BufferData::Scalar, 5124, 1, floats), nullptr);
    // An unknown element type falls back to one component, whereas the unsupported component code
    // above yields null.
    auto odd = makeBufferData(9, 5126, 1, floats);
    EXPECT_EQ(odd->componentCount(), 1);
    EXPECT_STREQ(odd->elementTypeName(), "SCALAR");
    auto empty = makeBufferData(BufferData::Vec2, 5121, 0, floats);
    EXPECT_EQ(empty->elementCount(), 0u);
    EXPECT_EQ(empty->data(), nullptr);
    EXPECT_EQ(makeBufferData(BufferData::Vec2, 5121, 3, nullptr)->elementCount(), 0u);

    const std::uint8_t ff = 0xFF;
    double value = 0;
    makeBufferData(BufferData::Scalar, 5120, 1, &ff)->getElement(0, &value);
    EXPECT_EQ(value, -1.0);
    makeBufferData(BufferData::Scalar, 5121, 1, &ff)->getElement(0, &value);
    EXPECT_EQ(value, 255.0);

    const std::int16_t pairs[6] = {1, 5, 3, -2, 2, 7};
    // 99 exceeds all the data, so a maximum seeded from the caller's arrays would stay 99.
    double minimum[2] = {99, 99}, maximum[2] = {99, 99};
    makeBufferData(BufferData::Vec2, 5122, 3, pairs)->minMax(minimum, maximum);
    EXPECT_EQ(minimum[0], 1);
    EXPECT_EQ(minimum[1], -2);
    EXPECT_EQ(maximum[0], 3);
    EXPECT_EQ(maximum[1], 7);
    // An empty buffer leaves both arrays as they were, so the minimum of 1 from the previous call
    // remains.
    empty->minMax(minimum, maximum);
    EXPECT_EQ(minimum[0], 1);
    EXPECT_EQ(BufferData::componentCount(BufferData::Mat3), 9);
}

} // namespace
} // namespace tsnx
