// The weights the unwrap operation hands to the packer: a chart's 3D area
// times the square of its mesh's instance scale, so a copy of a mesh drawn
// larger gets proportionally more atlas area.
#include <gtest/gtest.h>

#include "FixtureAssets.h"
#include "asset/Asset.h"
#include "operations/UnwrapOperation.h"

#include <Eigen/Dense>

#include <memory>
#include <numeric>
#include <vector>

namespace {


// Two meshes of the same cube, each under its own node; the second node
// scales uniformly by factor and moves the copy aside.
tsnx::Asset twins(double factor) {
    tsnx::Asset asset;
    for (int m = 0; m < 2; ++m) {
        asset.meshes.push_back(tsnx::test::unitCubeMesh());
        tsnx::Node node;
        node.meshIndex = m;
        asset.root.children.push_back(node);
    }
    Eigen::Matrix4d scaled = Eigen::Matrix4d::Identity();
    scaled.diagonal() << factor, factor, factor, 1.0;
    scaled(0, 3) = 3.0;
    asset.root.children[1].matrix = scaled;
    return asset;
}

// The charts of one mesh, segmented and unwrapped as the operation does it.
tsn::ChartList chartsOf(tsnx::Mesh& mesh) {
    tsn::ChartList charts;
    charts.create();
    tsn::UIntVector order;
    std::size_t segmented = 0;
    std::int32_t step = 0;
    const tsn::Status status = tsnx::unwrapMesh(mesh, 0, charts, order, segmented, nullptr, false, nullptr, step, 2);
    EXPECT_TRUE(status.ok()) << status.message();
    return charts;
}

TEST(UnwrapChartWeights, ScaledInstanceGetsTheSquareOfItsScale) {
    struct Case {
        double factor;
        double weightRatio;
    };
    for (const Case& c : {Case{2.0, 4.0}, Case{0.5, 0.25}, Case{1.0, 1.0}}) {
        SCOPED_TRACE(c.factor);
        tsnx::Asset asset = twins(c.factor);
        std::vector<double> scales;
        asset.representativeInstanceScales(scales);
        ASSERT_EQ(scales.size(), 2u);
        EXPECT_NEAR(scales[0], 1.0, 1e-12);
        EXPECT_NEAR(scales[1], c.factor, 1e-12);

        std::vector<tsn::DoubleVector> weights(2);
        for (std::size_t m = 0; m < 2; ++m) {
            tsn::ChartList charts = chartsOf(*asset.meshes[m]);
            ASSERT_FALSE(charts.empty());
            tsnx::appendChartWeights(charts, *asset.meshes[m]->positions, scales[m], weights[m]);
            ASSERT_EQ(weights[m].size(), charts.size());
        }
        // Same geometry, same charts: chart by chart the copy weighs
        // factor^2 as much, and the plain cube's weights sum to its area.
        ASSERT_EQ(weights[0].size(), weights[1].size());
        for (std::size_t i = 0; i < weights[0].size(); ++i) {
            EXPECT_GT(weights[0][i], 0.0);
            EXPECT_NEAR(weights[1][i], c.weightRatio * weights[0][i], 1e-12 * weights[1][i]);
        }
        EXPECT_NEAR(std::accumulate(weights[0].begin(), weights[0].end(), 0.0), 6.0, 1e-12);
    }
}

} // namespace
