// The QA report through the tsnx program on two small closed meshes, checked
// against the view-sphere coverage and depth oracle traced by brute force
// (every triangle per pixel) and with Embree: a box and a turned, shrunken
// copy of it, so that the outlines and the depths of the 16 x 8 views differ.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "testsupport/ViewSphereOracle.h"

// Named apart: the test files of this program share translation units.
namespace quality_report_oracle {
namespace {

using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::writeText;
using tsntest::OracleTracer;

// A closed box of side 2 about the origin, scaled by s and turned by a about y
// and by b about x, as OBJ text.
std::string turnedBoxObj(double s, double a, double b) {
    std::ostringstream obj;
    obj.precision(17);
    for (int k = 0; k < 8; ++k) {
        const double x = s * ((k & 1) ? 1 : -1), y = s * ((k & 2) ? 1 : -1), z = s * ((k & 4) ? 1 : -1);
        const double x1 = std::cos(a) * x + std::sin(a) * z, z1 = -std::sin(a) * x + std::cos(a) * z;
        const double y2 = std::cos(b) * y - std::sin(b) * z1, z2 = std::sin(b) * y + std::cos(b) * z1;
        obj << "v " << x1 << " " << y2 << " " << z2 << "\n";
    }
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces) obj << "f " << f[0] + 1 << " " << f[1] + 1 << " " << f[2] + 1 << "\n";
    return obj.str();
}

TEST(QualityReportOracle, ReportEqualsTheBruteForceAndEmbreeOracles) {
    const std::string folder = makeScratchFolder("qa_oracle");
    writeText(folder + "/box.obj", turnedBoxObj(1.0, 0.0, 0.0));
    writeText(folder + "/turned.obj", turnedBoxObj(0.9, 0.3, 0.2));
    const auto run = runTsnx(folder, {"-s", "qa:silhouette_resolution", "64", "-i", "box.obj", "-e", "ref.obj", "-i",
                                      "turned.obj", "-e", "second.obj", "--qa", "qa.json"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const nlohmann::json file = nlohmann::json::parse(readText(folder + "/qa.json"));
    const std::string key = " - Maximum depth error      : ";
    const auto at = run.out.find(key);
    ASSERT_NE(at, std::string::npos) << run.out;
    const double maxDepth = std::stod(run.out.substr(at + key.size()));

    const auto reference = tsntest::parseObjTriangles(readText(folder + "/ref.obj"));
    const auto second = tsntest::parseObjTriangles(readText(folder + "/second.obj"));
    ASSERT_EQ(reference.indices.size(), 36u);
    ASSERT_EQ(second.indices.size(), 36u);
    const double diagonal = 2.0 * std::sqrt(3.0);
    for (const OracleTracer tracer : {OracleTracer::BruteForce, OracleTracer::Embree}) {
        const auto oracle = tsntest::compareOnViewSphere(reference, second, 16, 8, 64, tracer);
        const char* name = tracer == OracleTracer::BruteForce ? "brute force" : "Embree";
        std::printf("%s: avg silhouette %.6f / %.6f, max %.6f / %.6f, avg depth %.6g / %.6g, max depth %.6g / %.6g "
                    "(oracle / report)\n",
                    name, oracle.meanSilhouetteChange, file["avg_silh_change"].get<double>(),
                    oracle.maxSilhouetteChange, file["max_silh_change"].get<double>(), oracle.meanDepthError,
                    file["avg_depth_error"].get<double>(), oracle.maxDepthError, maxDepth);
        // The turned box changes a visible share of every outline.
        EXPECT_GT(oracle.meanSilhouetteChange, 0.05) << name;
        EXPECT_NEAR(file["avg_silh_change"].get<double>(), oracle.meanSilhouetteChange, 0.002) << name;
        EXPECT_NEAR(file["max_silh_change"].get<double>(), oracle.maxSilhouetteChange, 0.002) << name;
        EXPECT_NEAR(file["avg_depth_error"].get<double>(), oracle.meanDepthError, 1e-5 * diagonal) << name;
        // The printed maximum has six significant digits.
        EXPECT_NEAR(maxDepth, oracle.maxDepthError, 1e-5 * diagonal + 1e-5 * oracle.maxDepthError) << name;
    }
}

} // namespace
} // namespace quality_report_oracle
