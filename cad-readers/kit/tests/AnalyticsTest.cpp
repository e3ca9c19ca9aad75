// Analytics: what readers report is kept in memory, bounded, per token.
#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <string>
#include <vector>

#include "kit/Base/Base_AnalyticsCollector.h"
#include "kit/Exchange/Base_ReaderParameters.h"
#include "kit/Exchange/Base_Reader_Private.h"

namespace ferrox_analytics_test {

using namespace ferrox;

// Flattens entries to "key=value" in the order given, so a single vector comparison checks
// content, order and count together. The token is dropped, so callers choose the entries by token
// first.
std::vector<std::string> Texts(const std::vector<Base_AnalyticsCollector::Entry>& entries) {
  std::vector<std::string> texts;
  for (const auto& entry : entries) texts.push_back(entry.key.ToUTF8().String() + "=" + entry.value.ToUTF8().String());
  return texts;
}

// The least a concrete reader needs. Both overrides only satisfy the base class; the tests use
// nothing but the token each object gets from it.
class Reader : public Base_Reader_Private {
public:
  bool ReadFile(const Base_UTF16String&) override { return false; }
  bool Transfer(ModelData_Model&) override { return false; }
};

TEST(FerroxAnalytics, ParametersUnderTheReadersToken) {
  Base_AnalyticsCollector collector;
  const Reader first;
  const Reader second;
  EXPECT_FALSE(first.AnalyticsToken() == second.AnalyticsToken());  // one event per reader
  Base_ReaderParameters parameters;
  // Only two parameters are set, yet DelayedConversion=false is expected below too: parameters
  // left at their defaults are reported as well.
  parameters.SetReadPMI(true);
  parameters.SetLengthUnit(Base_LU_Centimeters);
  collector.AddParam(first.AnalyticsToken(), "format", "inventor");
  collector.AddReaderParameters(first.AnalyticsToken(), parameters);
  collector.AddParam(second.AnalyticsToken(), "format", "3dxml");

  // The process id in the name keeps test processes running at once from sharing the file.
  const boost::filesystem::path file =
      boost::filesystem::temp_directory_path() / ("ferroxAnalytics-" + std::to_string(::getpid()) + ".ipt");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file; only then is its size sure to be 5.
  std::ofstream(file.native()) << "12345";
  collector.AddFileSize(first.AnalyticsToken(), file.native());
  boost::filesystem::remove(file);
  collector.AddFileSize(first.AnalyticsToken(), file.native());  // gone: nothing

  EXPECT_EQ(Texts(collector.Entries(first.AnalyticsToken())),
            (std::vector<std::string>{"format=inventor", "DelayedConversion=false", "ReadPMI=true", "LengthUnit=10",
                                      "FileSize=5"}));
  EXPECT_EQ(Texts(collector.Entries(second.AnalyticsToken())), (std::vector<std::string>{"format=3dxml"}));
  // Without a token the entries of all tokens are returned: five of the first reader and one of
  // the second.
  EXPECT_EQ(collector.Entries().size(), 6u);
  collector.Clear();
  EXPECT_TRUE(collector.Entries().empty());
}

TEST(FerroxAnalytics, KeepsTheLastThousandEntries) {
  Base_AnalyticsCollector collector;
  const Base_AnalyticsEventToken token;
  // One key throughout: repeated keys are kept as separate entries, and the oldest go first. Of 0
  // to 1499 the last thousand stay, so the front is 500.
  for (int i = 0; i < 1500; ++i) collector.AddParam(token, "n", std::to_string(i));
  const std::vector<Base_AnalyticsCollector::Entry> entries = collector.Entries();
  ASSERT_EQ(entries.size(), Base_AnalyticsCollector::MaxEntries);
  EXPECT_EQ(entries.front().value.ToUTF8().String(), "500");
  EXPECT_EQ(entries.back().value.ToUTF8().String(), "1499");
  EXPECT_EQ(entries.back().token, token.Id());
  EXPECT_EQ(&Base_AnalyticsCollector::GlobalInstance(), &Base_AnalyticsCollector::GlobalInstance());
}

}  // namespace ferrox_analytics_test
