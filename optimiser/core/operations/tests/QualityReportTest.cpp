#include <gtest/gtest.h>

#include "operations/QualityReport.h"
#include "testsupport/CapturedLog.h"

#include <cmath>
#include <limits>

namespace {

TEST(QualityReport, PicojsonLayout) {
    struct Case {
        double depth, mean, max;
        const char* text;
        bool warns;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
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

} // namespace
