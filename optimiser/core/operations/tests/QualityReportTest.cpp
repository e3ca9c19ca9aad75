/*
 * Pins down the text of the QA report, first from bare numbers and then from two whole assets. The
 * first test compares the output of qaMetricsToJson byte for byte and looks for the silhouette
 * warning in the log; the second runs writeQAReport on two equal tetrahedra and checks status, log
 * and file together. Both open a fresh CapturedLog per case, so one case's lines cannot satisfy
 * another. The second test changes a shared resolution setting and puts it back at its end.
 */
#include <gtest/gtest.h>

#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "operations/QualityReport.h"
#include "settings/Settings.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/ScratchDirectory.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

namespace {

TEST(QualityReport, PicojsonLayout) {
    struct Case {
        double depth, mean, max;
        const char* text;
        bool warns;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // JSON has no NaN or infinity, so both are expected as null. The warning follows the
    // silhouette values alone: the last row has an undefined depth error and expects null without
    // a warning.
    const Case cases[] = {
        // Identical assets.
        {0, 0, 0, "{\n  \"avg_depth_error\": 0,\n  \"avg_silh_change\": 0,\n  \"max_silh_change\": 0\n}\n", false},
        // Integral values below 2^53 without a fraction, others with 17 digits.
        {0.1, 0.25, 3,
         "{\n  \"avg_depth_error\": 0.10000000000000001,\n  \"avg_silh_change\": 0.25,\n"
         "  \"max_silh_change\": 3\n}\n",
         false},
        {0.5, nan, inf, "{\n  \"avg_depth_error\": 0.5,\n  \"avg_silh_change\": null,\n  \"max_silh_change\": null\n}\n",
         true},
        {nan, 0, 0, "{\n  \"avg_depth_error\": null,\n  \"avg_silh_change\": 0,\n  \"max_silh_change\": 0\n}\n", false},
    };
    for (const Case& c : cases) {
        tsnx::test::CapturedLog log;
        std::string text;
        tsnx::qaMetricsToJson(text, c.depth, c.mean, c.max);
        EXPECT_EQ(text, c.text);
        const bool warned = log.text().find("Silhouette change is undefined in at least one view: the reference asset "
                                            "covers no pixel there.\n") != std::string::npos;
        EXPECT_EQ(warned, c.warns) << text;
    }
}

// A closed tetrahedron as a one-mesh asset.
tsnx::Asset tetrahedron() {
    auto mesh = std::make_shared<tsnx::Mesh>();
    const double corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto& p : corners) mesh->positions->append(p, 3);
    // Each edge is walked once in both directions, for example 0 to 2 here and 2 to 0 in the third
    // triangle, so the surface is closed and consistently wound.
    for (std::uint32_t v : {0u, 2u, 1u, 0u, 1u, 3u, 0u, 3u, 2u, 1u, 2u, 3u}) mesh->indices.push_back(v);
    tsnx::Asset asset;
    asset.meshes.push_back(mesh);
    mesh->setMaterial(asset.addMaterial(std::make_shared<tsnx::Material>()));
    tsnx::Node node;
    node.meshIndex = 0;
    asset.root.children.push_back(node);
    return asset;
}

TEST(QualityReport, AFileThatCannotBeWrittenIsSaidAndTheReportStands) {
    const std::int32_t saved = tsnx::getIntSetting(tsnx::IntSettingId::QaSilhouetteResolution)->value;
    tsnx::setIntSetting(tsnx::IntSettingId::QaSilhouetteResolution, 16);
    const tsnx::test::ScratchDirectory folder("qa_report_file");
    tsnx::Asset first = tetrahedron(), second = tetrahedron();
    struct Case {
        std::string path;
        bool written;
    };
    // The second path lies in a folder that does not exist, and the third is a folder itself,
    // which cannot be opened as a file.
    for (const Case& c : {Case{folder.file("qa.json"), true}, Case{folder.file("missing/qa.json"), false},
                          Case{folder.path(), false}}) {
        tsnx::test::CapturedLog log;
        // An unwritable file leaves the status a success; the failure shows in the log alone, next
        // to the usual result lines.
        EXPECT_TRUE(tsnx::writeQAReport(c.path, first, second, nullptr).ok()) << c.path;
        const std::string error = "Cannot write QA report to file \"" + c.path + "\".\n";
        EXPECT_EQ(log.text().find(error) != std::string::npos, !c.written) << log.text();
        EXPECT_NE(log.text().find(" - Average silhouette change: 0%\n"), std::string::npos) << log.text();
        if (c.written) {
            EXPECT_EQ(tsnx::test::readFileBytes(c.path),
                      "{\n  \"avg_depth_error\": 0,\n  \"avg_silh_change\": 0,\n  \"max_silh_change\": 0\n}\n");
        }
    }
    // The failed write must not have created the missing folder.
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing")));
    tsnx::setIntSetting(tsnx::IntSettingId::QaSilhouetteResolution, saved);
}

} // namespace
