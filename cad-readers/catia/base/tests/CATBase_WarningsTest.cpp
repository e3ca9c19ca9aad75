#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/CATBase_Warnings.h"
#include "kit/Base/Base_Logger.h"

namespace ferrox::internal {
namespace {

class Recorder : public ferrox::Base_Logger::Listener
{
public:
    void Log(int level, const ferrox::Base_UTF16String& text, const ferrox::Base_Logger::Location&) override
    {
        lines.emplace_back(level, text.ToUTF8().String());
    }
    std::vector<std::pair<int, std::string>> lines;
};

// A warning and a note are both kept for the parse's diagnostics; the logger
// gets the warning at the warning level and the note at the debug level, so
// that at the default threshold (warnings) a program shows only the warning.
TEST(CATBase_Warnings, NotesAreCollectedButLoggedAtTheDebugLevel)
{
    auto& logger = ferrox::Base_Logger::GlobalInstance();
    const int threshold = logger.Threshold();
    const struct {
        int threshold;
        std::vector<std::pair<int, std::string>> logged;
    } cases[] = {
        {ferrox::Base_Logger::Warning, {{ferrox::Base_Logger::Warning, "skipped a stream"}}},
        {ferrox::Base_Logger::Debug,
         {{ferrox::Base_Logger::Warning, "skipped a stream"}, {ferrox::Base_Logger::Debug, "a record of no use"}}},
    };
    for (const auto& c : cases) {
        auto recorder = std::make_shared<Recorder>();
        logger.AddListener(recorder);
        logger.SetThreshold(c.threshold);
        CATBase_WarningCollector collector;
        CATBase_Warn("skipped a stream");
        CATBase_Note("a record of no use");
        logger.SetThreshold(threshold);
        logger.RemoveListener(recorder);
        EXPECT_EQ(collector.Warnings(), (std::vector<std::string>{"skipped a stream", "a record of no use"}));
        EXPECT_EQ(recorder->lines, c.logged) << c.threshold;
    }
}

} // namespace
} // namespace ferrox::internal
