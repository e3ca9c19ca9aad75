/*
 * Checks that the generator label starts with program name and version, continues after them, and
 * stays identical between calls.
 */
#include "settings/GeneratorLabel.h"

#include <gtest/gtest.h>

TEST(GeneratorLabel, NamesProgramAndVersionBeforeTheAddress) {
    const std::string label = tsnx::getGeneratorLabel();
    EXPECT_EQ(label.rfind("Created by Tessoran v5.4.3 | ", 0), 0u) << label;
    EXPECT_GT(label.size(), std::string("Created by Tessoran v5.4.3 | ").size());
    EXPECT_EQ(label, tsnx::getGeneratorLabel());
}
