/*
 * Checks node transforms in their matrix and translation-rotation-scale forms, the bounding boxes
 * built through them, and the test for animations. Transforms are compared by their effect on a
 * matrix or vector where several splits are valid, and bit by bit where the exact result matters.
 * The box test reaches the same scene box by two routes, from the meshes and from boxes prepared
 * per mesh.
 */
#include "asset/Asset.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tsnx {
namespace {

// One triangle is enough to span the box: its first two corners are lo and hi, and the third lies
// within them.
std::shared_ptr<Mesh> boxCorners(const Eigen::Vector3d& lo, const Eigen::Vector3d& hi) {
    auto mesh = std::make_shared<Mesh>();
    *mesh->positions = tsn::DoubleVector{lo.x(), lo.y(), lo.z(), hi.x(), hi.y(), hi.z(), lo.x(), hi.y(), lo.z()};
    mesh->indices = tsn::UIntVector{0, 1, 2};
    return mesh;
}

TEST(Transform, MatrixFormSplitsIntoTranslationRotationScale) {
    Node node;
    node.matrix.diagonal() << 2, 2, 2, 1;
    node.matrix.block<3, 1>(0, 3) << 1, 2, 3;
    Asset asset;
    asset.root = node;
    // Scaling a root in matrix form first splits it: scale 2 becomes 2 * 2 = 4, while the
    // translation stays (1, 2, 3).
    asset.scale(2);
    EXPECT_EQ(asset.root.transformMode, Instance::TrsForm);
    EXPECT_TRUE(asset.root.translation.isApprox(Eigen::Vector3d(1, 2, 3)));
    EXPECT_TRUE(asset.root.rotation.coeffs().isApprox(Eigen::Quaterniond::Identity().coeffs()));
    EXPECT_TRUE(asset.root.scale.isApprox(Eigen::Vector3d(4, 4, 4)));

    Node mirrored;
    const Eigen::Matrix3d r = Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 1, 0).normalized()).toRotationMatrix();
    // The factors -1, 2, 3 give a determinant of -6. A unit quaternion cannot express a mirroring,
    // so the sign has to survive in the scale.
    mirrored.matrix.block<3, 3>(0, 0) = r * Eigen::Vector3d(-1, 2, 3).asDiagonal();
    mirrored.matrix.block<3, 1>(0, 3) << 5, 6, 7;
    const Eigen::Matrix4d original = mirrored.matrix;
    mirrored.setTransformForm(Instance::TrsForm);
    EXPECT_NEAR(mirrored.rotation.norm(), 1, 1e-12);
    EXPECT_LT(mirrored.scale.prod(), 0);
    mirrored.setTransformForm(Instance::MatrixForm);
    // The split may put the minus sign on another axis, so the recomposed matrix is compared and
    // not the single factors.
    EXPECT_TRUE(mirrored.matrix.isApprox(original, 1e-12));
    EXPECT_TRUE(mirrored.getLocalTransform().isApprox(original, 1e-12));
}

TEST(Transform, ScaleAppliesAnyFactor) {
    for (double factor : {0.5, 0.0, -2.0}) {
        Asset asset;
        asset.scale(factor);
        EXPECT_EQ(asset.root.scale, Eigen::Vector3d(factor, factor, factor));
    }
}

TEST(Transform, QuarterTurnFixesTheBits) {
    Node trs;
    trs.transformMode = Instance::TrsForm;
    trs.rotateQuarterTurnX();
    const double expected[4] = {-0.7071067811865475, 0, 0, 0.7071067811865476};
    // memcmp also tells 0 from -0 and sees the last digit, in which the x and w magnitudes differ.
    // Eigen stores the coefficients as x, y, z, w.
    EXPECT_EQ(std::memcmp(trs.rotation.coeffs().data(), expected, sizeof expected), 0)
        << trs.rotation.coeffs().transpose();
    // The turn is -90 degrees about x, taking z to y; a second one adds up to -180 degrees and
    // takes z to -z.
    const Eigen::Vector4d z = trs.getLocalTransform() * Eigen::Vector4d(0, 0, 1, 0);
    EXPECT_TRUE(z.isApprox(Eigen::Vector4d(0, 1, 0, 0), 1e-15));
    trs.rotateQuarterTurnX();
    EXPECT_TRUE((trs.getLocalTransform() * Eigen::Vector4d(0, 0, 1, 0)).isApprox(Eigen::Vector4d(0, 0, -1, 0), 1e-15));

    Node matrix;
    matrix.rotateQuarterTurnX();
    // This is the cosine of a quarter turn in double precision, which is not exactly zero.
    EXPECT_EQ(matrix.matrix(1, 1), 6.123233995736766e-17);
    EXPECT_EQ(matrix.matrix(2, 1), -1);
    EXPECT_EQ(matrix.matrix(1, 2), 1);
    matrix.rotateQuarterTurnX();
    EXPECT_NEAR((matrix.matrix * Eigen::Vector4d(0, 0, 1, 0)).z(), -1, 1e-15);
}

TEST(BoundingBoxes, ArraysMeshesAndScenes) {
    BoundingBox box;
    positionsBoundingBox(tsn::DoubleVector{}, box);
    EXPECT_TRUE(box.isEmpty());
    // An empty box is inverted, with the largest double as min and the lowest as max, so the first
    // point added replaces both.
    EXPECT_EQ(box.min[0], 1.7976931348623157e308);
    EXPECT_EQ(box.max[2], -1.7976931348623157e308);

    Mesh loose;
    *loose.positions = tsn::DoubleVector{1, 2, 3};
    // The mesh has a position but no triangle that uses it, so its box stays empty.
    loose.boundingBox(box);
    EXPECT_TRUE(box.isEmpty());

    Asset asset;
    asset.meshes = {boxCorners({0, 0, 0}, {2, 4, 6}), std::make_shared<Mesh>(loose)};
    Node a, b, c;
    a.meshIndex = 0;
    b.meshIndex = 0;
    b.transformMode = Instance::TrsForm;
    b.translation = {10, 0, 0};
    c.meshIndex = 1;
    asset.root.children = {a, b, c};
    BoundingBox scene;
    asset.boundingBox(scene);
    EXPECT_EQ(scene.min, (std::array<double, 3>{0, 0, 0}));
    // Node b moves the box 0..2 to 10..12 in x, so the union with node a ends at 12. The empty
    // mesh of node c adds nothing.
    EXPECT_EQ(scene.max, (std::array<double, 3>{12, 4, 6}));

    std::vector<BoundingBox> meshBoxes(2);
    asset.meshes[0]->boundingBox(meshBoxes[0]);
    asset.meshes[1]->boundingBox(meshBoxes[1]);
    BoundingBox cheap;
    // The boxes are indexed by mesh. These nodes only translate, so moving boxes gives the same
    // result as moving vertices.
    asset.nodeBoxesBoundingBox(asset.root, Eigen::Matrix4d::Identity(), meshBoxes, cheap);
    EXPECT_EQ(cheap.min, scene.min);
    EXPECT_EQ(cheap.max, scene.max);

    tsn::DoubleVector positions{0, 0, 0, 2, 4, 6};
    // The offset is minus the centre (1, 2, 3) of the box, which brings its centre to the origin.
    const double offset[3] = {-1, -2, -3};
    translatePositions(positions, offset);
    positionsBoundingBox(positions, box);
    EXPECT_EQ(box.center(), Eigen::Vector3d(0, 0, 0));
}

TEST(Transform, HasAnimationsNeedsAChannel) {
    Asset asset;
    asset.animations.emplace_back();
    EXPECT_FALSE(asset.hasAnimations());
    asset.animations[0].channels.emplace_back();
    EXPECT_TRUE(asset.hasAnimations());
    Asset copy;
    copyAsset(asset, copy);
    EXPECT_TRUE(copy.hasAnimations());
}

} // namespace
} // namespace tsnx
