#pragma once
// A committed fixture read into an asset through the registered file format
// of its extension; a missing format or a failed import fails the test.
#include "asset/Asset.h"
#include "registry/FileFormatRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace tsnx::test {

inline tsnx::Asset readFixture(const std::string& path) {
    tsnx::registerFileFormats();
    tsnx::Asset asset;
    tsnx::IFileFormat* format = tsnx::findFileFormatByExtension(path);
    EXPECT_NE(format, nullptr) << path;
    if (format) {
        EXPECT_EQ(tsnx::importAsset(*format, path, asset).code(), 0) << path;
    }
    return asset;
}

} // namespace tsnx::test
