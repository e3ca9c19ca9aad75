// The QA report through the tsnx program on the scanned bunny (npm "bunny")
// against a coverage and depth oracle of its own: the exported reference and
// decimated meshes are rendered again from the same 16 x 8 view sphere, one
// ray per pixel corner, with Embree and, on meshes of a few thousand
// triangles at 64 x 64, by testing every triangle. The optimised tree runs
// the report's default 400 x 400 images; the sanitizer trees run 64 x 64.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BunnyObj.h"
#include "ChildProcess.h"
#include "OptimisedBuild.h"
#include "testsupport/ScratchDirectory.h"
#include "testsupport/ViewSphereOracle.h"

// Named apart: the test files of this program share translation units.
namespace bunny_quality_report {
namespace {

using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsntest::OracleTracer;

constexpr bool kOptimised = tsnx::testing::kOptimisedBuild;

struct Report {
    double avgDepth = 0, avgSilhouette = 0, maxSilhouette = 0, maxDepth = -1;
};

// The file's three values and the maximum depth error of the printed lines.
Report readReport(const std::string& json, const std::string& out) {
    const nlohmann::json file = nlohmann::json::parse(json);
    EXPECT_EQ(file.size(), 3u) << json;
    Report r;
    r.avgDepth = file.at("avg_depth_error").get<double>();
    r.avgSilhouette = file.at("avg_silh_change").get<double>();
    r.maxSilhouette = file.at("max_silh_change").get<double>();
    const std::string key = " - Maximum depth error      : ";
    const auto at = out.find(key);
    if (at != std::string::npos) r.maxDepth = std::stod(out.substr(at + key.size()));
    return r;
}

double diagonal(const tsntest::TriangleArrays& mesh) {
    const auto b = tsntest::meshBounds(mesh);
    return std::sqrt((b[3] - b[0]) * (b[3] - b[0]) + (b[4] - b[1]) * (b[4] - b[1]) + (b[5] - b[2]) * (b[5] - b[2]));
}

void expectAgrees(const tsntest::SilhouetteOracle& oracle, const Report& report, double diag, const char* label) {
    std::printf("%s: avg silhouette %.6f / %.6f, max silhouette %.6f / %.6f, avg depth %.6g / %.6g, max depth %.6g / "
                "%.6g (oracle / report; diagonal %.4g)\n",
                label, oracle.meanSilhouetteChange, report.avgSilhouette, oracle.maxSilhouetteChange,
                report.maxSilhouette, oracle.meanDepthError, report.avgDepth, oracle.maxDepthError, report.maxDepth,
                diag);
    EXPECT_NEAR(report.avgSilhouette, oracle.meanSilhouetteChange, 0.002) << label;
    EXPECT_NEAR(report.maxSilhouette, oracle.maxSilhouetteChange, 0.002) << label;
    EXPECT_NEAR(report.avgDepth, oracle.meanDepthError, 1e-5 * diag) << label;
    // The printed maximum has six significant digits.
    EXPECT_NEAR(report.maxDepth, oracle.maxDepthError, 1e-5 * diag + 1e-5 * oracle.maxDepthError) << label;
}

struct QARun {
    tsntest::TriangleArrays reference, second;
    Report report;
};

// Runs tsnx with the given commands before "--duplicate -d 50%"; the
// reference and the decimated copy are exported for the oracle.
QARun runQA(const tsnx::test::ScratchDirectory& folder, std::uint32_t size, const std::vector<std::string>& before) {
    std::vector<std::string> args = {"-s", "qa:silhouette_resolution", std::to_string(size), "-i", "bunny.obj"};
    args.insert(args.end(), before.begin(), before.end());
    for (const char* a : {"-e", "ref.obj", "--duplicate", "-d", "50%", "-e", "dec.obj", "--qa", "out/qa.json"})
        args.push_back(a);
    // The report does not create folders; the exports' folder is made here.
    std::filesystem::create_directories(folder.file("out"));
    const auto run = runTsnx(folder.path(), args);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Creating QA report.\n"), std::string::npos) << run.out;
    QARun r;
    r.reference = tsntest::parseObjTriangles(readText(folder.file("ref.obj")));
    r.second = tsntest::parseObjTriangles(readText(folder.file("dec.obj")));
    r.report = readReport(readText(folder.file("out/qa.json")), run.out);
    return r;
}

TEST(BunnyQualityReport, ValuesEqualTheCoverageOracleOverTheSameViews) {
    tsn::DoubleVector positions;
    tsn::UIntVector indices;
    const std::string obj = tsnx::testing::bunnyObj(positions, indices);
    if (obj.empty()) GTEST_SKIP() << "npm bunny is not installed";
    const tsnx::test::ScratchDirectory folder("bunny_quality_report");
    folder.write("bunny.obj", obj);

    const std::uint32_t size = kOptimised ? 400 : 64;
    const QARun run = runQA(folder, size, {});
    ASSERT_FALSE(HasFailure());
    ASSERT_GT(run.second.indices.size(), 0u);
    EXPECT_LT(run.second.indices.size(), run.reference.indices.size());
    const double diag = diagonal(run.reference);
    const auto oracle = tsntest::compareOnViewSphere(run.reference, run.second, 16, 8, size, OracleTracer::Embree);
    expectAgrees(oracle, run.report, diag, size == 400 ? "bunny 50% at 400" : "bunny 50% at 64");
    // A decimation of half the triangles moves the outline a little.
    EXPECT_GT(run.report.avgSilhouette, 0.0);
    EXPECT_LT(run.report.avgSilhouette, 0.1);
}

// Both meshes below 4,000 triangles, so every pixel can also be traced by
// brute force; the Embree oracle and the report must agree with it.
TEST(BunnyQualityReport, BruteForceOracleAgreesAt64) {
    if (!kOptimised) GTEST_SKIP() << "optimised tree only: the brute-force oracle takes minutes under the sanitizers";
    tsn::DoubleVector positions;
    tsn::UIntVector indices;
    const std::string obj = tsnx::testing::bunnyObj(positions, indices);
    if (obj.empty()) GTEST_SKIP() << "npm bunny is not installed";
    const tsnx::test::ScratchDirectory folder("bunny_quality_brute");
    folder.write("bunny.obj", obj);

    const QARun run = runQA(folder, 64, {"-d", "75%"});
    ASSERT_FALSE(HasFailure());
    ASSERT_LE(run.reference.indices.size() / 3, 4000u);
    const double diag = diagonal(run.reference);
    const auto brute = tsntest::compareOnViewSphere(run.reference, run.second, 16, 8, 64, OracleTracer::BruteForce);
    const auto embree = tsntest::compareOnViewSphere(run.reference, run.second, 16, 8, 64, OracleTracer::Embree);
    expectAgrees(brute, run.report, diag, "bunny 75% -> 50% at 64, brute force");
    expectAgrees(brute, Report{embree.meanDepthError, embree.meanSilhouetteChange, embree.maxSilhouetteChange,
                               embree.maxDepthError},
                 diag, "bunny 75% -> 50% at 64, Embree oracle against brute force");
}

TEST(BunnyQualityReport, DuplicateGivesThreeZeros) {
    tsn::DoubleVector positions;
    tsn::UIntVector indices;
    const std::string obj = tsnx::testing::bunnyObj(positions, indices);
    if (obj.empty()) GTEST_SKIP() << "npm bunny is not installed";
    const tsnx::test::ScratchDirectory folder("bunny_quality_zero");
    folder.write("bunny.obj", obj);
    const auto run = runTsnx(folder.path(), {"-s", "qa:silhouette_resolution", kOptimised ? "400" : "64", "-i",
                                             "bunny.obj", "--duplicate", "--qa", "qa.json"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string text = readText(folder.file("qa.json"));
    EXPECT_EQ(text, "{\n  \"avg_depth_error\": 0,\n  \"avg_silh_change\": 0,\n  \"max_silh_change\": 0\n}\n");
    EXPECT_NE(run.out.find(" - Maximum depth error      : 0\n"), std::string::npos) << run.out;
}

} // namespace
} // namespace bunny_quality_report
