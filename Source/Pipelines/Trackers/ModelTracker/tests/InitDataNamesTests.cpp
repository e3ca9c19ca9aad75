#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "ModelTracker/KRVAnchorSpecificURI.h"
#include "ModelTracker/KRVInitDataNames.h"
#include "TestSupport/KRVTestJson.h"

using namespace KRV;

namespace {

// 2024-01-31 23:59:59 UTC.
constexpr std::time_t kLastSecondOfJanuary = 1706745599;

TEST(InitDataNames, UtcTimeStamp) {
  EXPECT_EQ(makeUtcTimeStamp(kLastSecondOfJanuary), "20240131T235959");
  EXPECT_EQ(makeUtcTimeStamp(0), "19700101T000000");
  // One second later every field rolls over; the fields stay zero-padded.
  EXPECT_EQ(makeUtcTimeStamp(kLastSecondOfJanuary + 1), "20240201T000000");
  EXPECT_EQ(makeUtcTimeStamp(kLastSecondOfJanuary + 1 + 9 * 86400 + 3600 * 9 + 60 * 9 + 9), "20240210T090909");
  // The year stays a plain number beyond four digits (10000-01-01).
  EXPECT_EQ(makeUtcTimeStamp(253402300800), "100000101T000000");
  // A time whose year does not fit the calendar record cannot be converted.
  EXPECT_EQ(Testing::thrownText([] { makeUtcTimeStamp(std::numeric_limits<std::time_t>::max()); }),
            "could not convert calendar time to UTC time");
}

TEST(InitDataNames, StampedInitDataUri) {
  struct Case {
    std::string uri;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"local-storage-dir:/initData_", "local-storage-dir:/initData_20240131T235959.binz"},
      {"local-storage-dir:/initData.binz", "local-storage-dir:/initData.binz"},
      // The suffix test is case-sensitive: ".BINZ" is stamped like any name.
      {"local-storage-dir:/x.BINZ", "local-storage-dir:/x.BINZ20240131T235959.binz"},
      {"local-storage-dir:/x.bin", "local-storage-dir:/x.bin20240131T235959.binz"},
      {"", "20240131T235959.binz"},
  };
  for (const Case& c : cases) EXPECT_EQ(makeStampedInitDataUri(c.uri, kLastSecondOfJanuary), c.written) << c.uri;

  // The stamp is 15 characters between the given name and ".binz", also now.
  const std::string now = makeStampedInitDataUri("local-storage-dir:/initData_", std::time(nullptr));
  const std::string prefix = "local-storage-dir:/initData_";
  ASSERT_EQ(now.size(), prefix.size() + 15 + 5) << now;
  EXPECT_EQ(now.substr(0, prefix.size()), prefix);
  EXPECT_EQ(now.substr(prefix.size() + 8, 1), "T");
  EXPECT_EQ(now.substr(now.size() - 5), ".binz");

  EXPECT_THROW(makeStampedInitDataUri("x", std::numeric_limits<std::time_t>::max()), std::runtime_error);
  // A full name needs no stamp, so the conversion is not even tried.
  EXPECT_EQ(makeStampedInitDataUri("x.binz", std::numeric_limits<std::time_t>::max()), "x.binz");
}

// The stem ends at the first occurrence of the extension text, so a repeated
// extension or a dot in a folder name cuts the stem early.
TEST(InitDataNames, LineModelDataUri) {
  struct Case {
    std::string uri;
    std::string lineModels;
  };
  const std::vector<Case> cases = {
      {"local-storage-dir:/initData.binz", "local-storage-dir:/initData_lineModels.binz"},
      {"local-storage-dir:/x.binz", "local-storage-dir:/x_lineModels.binz"},
      {"cache-dir:/data", "cache-dir:/data_lineModels"},
      {"a.binz.binz", "a_lineModels.binz"},
      {"folder.old/data", "folder_lineModels.old/data"},
      {"x.BINZ20240131T235959.binz", "x.BINZ20240131T235959_lineModels.binz"},
      {"name.", "name_lineModels."},
      {"", "_lineModels"},
  };
  for (const Case& c : cases) EXPECT_EQ(makeLineModelDataUri(c.uri), c.lineModels) << c.uri;
}

TEST(InitDataNames, AnchorSpecificUri) {
  struct Case {
    std::string uri;
    std::string anchor;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"local-storage-dir:/init.binz", "engine", "local-storage-dir:/init_engine.binz"},
      {"init.binz", "engine", "init_engine.binz"},
      {"local-storage-dir:/init", "engine", "local-storage-dir:/init_engine"},
      {"a.binz.binz", "b", "a_b.binz"},
      {"folder.old/data", "b", "folder_b.old/data"},
      {"init.binz", "", "init_.binz"},
  };
  for (const Case& c : cases) EXPECT_EQ(anchorSpecificURI(c.uri, c.anchor), c.result) << c.uri;
}

}  // namespace
