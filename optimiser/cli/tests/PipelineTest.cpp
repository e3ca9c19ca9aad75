// The pipeline builder and the run loop, driven in-process.

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>

#include "base/CoreServices.h"
#include "cli/Options.h"
#include "cli/Pipeline.h"
#include "cli/RunLoop.h"
#include "cli/SettingsCommands.h"
#include "cli/StackCommands.h"
#include "settings/Settings.h"

namespace po = boost::program_options;

namespace {

// The pipeline builder needs both views of one command line: the list of options in the order
// given, and the map with their converted values. The nullptr is there because parsed_options has
// no default constructor.
struct Parsed {
  po::parsed_options options{nullptr};
  po::variables_map variables;
};

Parsed parse(std::vector<std::string> arguments) {
  // The parsed options keep a pointer to the table's description, so the table has to outlive this
  // call; being static ensures that.
  static const tsnx::OptionTable table;
  po::command_line_parser parser(arguments);
  // The extra parser sees the tokens before the usual styles do, so a token such as -1 becomes a
  // value instead of a short option.
  parser.extra_style_parser(&tsnx::parseNumericTokens).options(table.all);
  Parsed parsed;
  parsed.options = parser.run();
  po::store(parsed.options, parsed.variables);
  return parsed;
}

std::vector<std::string> names(const tsnx::CommandPipeline& pipeline) {
  std::vector<std::string> result;
  for (const auto& command : pipeline) {
    result.push_back(command->name());
  }
  return result;
}

TEST(PipelineTest, ValuesShiftAcrossOccurrences) {
  // The first set takes a name and two values; the second set then gets the
  // surplus value as its name and its own name as its value.
  Parsed parsed = parse({"-s", "export:jpgQuality", "70", "71", "-s", "ao:enabled", "true"});
  tsnx::CommandPipeline pipeline;
  std::string metricsId;
  tsnx::buildCommandPipeline(parsed.variables, parsed.options.options, pipeline, metricsId);
  // Stops the test before pipeline[0] and pipeline[1] are used if fewer commands were built.
  ASSERT_EQ(names(pipeline), (std::vector<std::string>{"setSetting", "setSetting"}));
  tsn::Metrics node;
  const tsn::Status first = pipeline[0]->execute(node);
  EXPECT_EQ(first.code(), 0);
  const tsn::Status second = pipeline[1]->execute(node);
  // The name quoted in the message proves the shift: "71" was looked up as a setting.
  EXPECT_STREQ(second.message(), "No setting found with given name \"71\"");
  // Settings are shared by the whole process, so the 70 stored by the first command is replaced
  // for the tests that follow.
  tsnx::setIntSettingByName("export:jpgQuality", 90);
}

TEST(PipelineTest, CommandsInOrderAndTheLastMetricsIdWins) {
  Parsed parsed = parse({"-i", "a.obj", "-i", "b.obj", "-h", "--pop", "-e", "c.glb", "--write_metrics", "one",
                         "--write_metrics", "two", "-g", "x:y", "z:w"});
  tsnx::CommandPipeline pipeline;
  std::string metricsId;
  tsnx::buildCommandPipeline(parsed.variables, parsed.options.options, pipeline, metricsId);
  // Neither -h nor --write_metrics adds a command, and -g with two names adds one getSetting, not
  // two.
  EXPECT_EQ(names(pipeline), (std::vector<std::string>{"import", "import", "pop", "export", "getSetting"}));
  EXPECT_EQ(metricsId, "two");
}

TEST(PipelineTest, ViewMatrixKeepsItsTwelveNumbers) {
  Parsed parsed = parse({"-v", "1 2 3 4 5 6 7 8 9 10 11 12", "--flatten", "--scale", "2"});
  tsnx::CommandPipeline pipeline;
  std::string metricsId;
  tsnx::buildCommandPipeline(parsed.variables, parsed.options.options, pipeline, metricsId);
  ASSERT_EQ(names(pipeline), (std::vector<std::string>{"setViewMatrix", "flatten", "scale"}));
  const auto* command = dynamic_cast<const tsnx::SetViewMatrixCommand*>(pipeline[0].get());
  ASSERT_NE(command, nullptr);
  // Three rows of four, stored column by column with the row 0 0 0 1 below.
  const tsnx::Matrix4 expected{1, 5, 9, 0, 2, 6, 10, 0, 3, 7, 11, 0, 4, 8, 12, 1};
  // For example, the 2 of the input is in row 0, column 1, and so lands at index 1 * 4 + 0 = 4.
  EXPECT_EQ(command->matrix(), expected);
}

TEST(PipelineTest, NumericTokensAreValues) {
  std::vector<std::string> tokens{"-1", "-2.5e3", "nan(x)", "-INF", "-x", "5"};
  const auto options = tsnx::parseNumericTokens(tokens);
  // The parser takes the unbroken run of numbers at the front and stops at "-x". The "5" behind it
  // stays in `tokens`, although it is a number too.
  ASSERT_EQ(options.size(), 4u);
  EXPECT_EQ(options[1].value, std::vector<std::string>{"-2.5e3"});
  EXPECT_TRUE(options[1].string_key.empty());
  EXPECT_EQ(tokens, (std::vector<std::string>{"-x", "5"}));
}

// A command whose ending is chosen by the test, so that the run loop can be shown success, a
// failed status and three kinds of exception. `status` matters for FailWith only. `runs` may be
// null; otherwise the counter belongs to the caller and must outlive the command.
class ScriptedCommand : public tsnx::KELDCommand {
public:
  enum class Outcome { Succeed, FailWith, ThrowStd, ThrowBadAlloc, ThrowOther };
  ScriptedCommand(std::string name, Outcome outcome, tsn::Status status = tsn::Status(), int* runs = nullptr)
      : name_(std::move(name)), outcome_(outcome), status_(status), runs_(runs) {}
  std::string name() const override { return name_; }
  tsn::Status execute(tsn::Metrics& metrics) override {
    // Counted before the outcome is played, so a run that throws would count as well.
    if (runs_) {
      ++*runs_;
    }
    tsn::Metrics::setCount(metrics, "ran", 1);
    switch (outcome_) {
    case Outcome::Succeed: return tsn::Status();
    case Outcome::FailWith: return status_;
    case Outcome::ThrowStd: throw std::runtime_error("broken");
    // bad_alloc is itself a std::exception, yet the table below expects a message of its own for
    // it.
    case Outcome::ThrowBadAlloc: throw std::bad_alloc();
    // An int is no std::exception, so only a catch-all handler can stop it.
    case Outcome::ThrowOther: throw 42;
    }
    return tsn::Status();
  }

private:
  std::string name_;
  Outcome outcome_;
  tsn::Status status_;
  int* runs_;
};

TEST(PipelineTest, RunLoopExitCodesAndMessages) {
  using Outcome = ScriptedCommand::Outcome;
  struct Case {
    Outcome outcome;
    tsn::Status status;
    int exitCode;
    std::string error;
  };
  // A failed status with code 1 ends in exit code 2; code 3 and the exceptions end in 1. A status
  // without a text gets the default message.
  const Case cases[] = {
      {Outcome::Succeed, tsn::Status(), 0, ""},
      {Outcome::FailWith, tsn::Status(1), 2, "ERROR: An unknown error occured.\n"},
      {Outcome::FailWith, tsn::Status(1, "first"), 2, "ERROR: first\n"},
      {Outcome::FailWith, tsn::Status("fourth"), 1, "ERROR: fourth\n"},
      {Outcome::FailWith, tsn::Status(3, "third"), 1, "ERROR: third\n"},
      {Outcome::ThrowStd, tsn::Status(), 1, "ERROR: Error occured when executing command pipeline: broken\n"},
      {Outcome::ThrowBadAlloc, tsn::Status(), 1, "ERROR: Not enough memory.\n"},
      {Outcome::ThrowOther, tsn::Status(), 1, "ERROR: Unknown error occured when executing command pipeline.\n"},
  };
  // The streams set in the loop are locals that die with each pass, so the previous ones must be
  // put back afterwards.
  std::ostream& previousError = tsn::errorStream();
  std::ostream& previousInfo = tsn::infoStream();
  for (const Case& c : cases) {
    std::ostringstream error;
    std::ostringstream info;
    tsn::setErrorStream(error);
    tsn::setInfoStream(info);
    int laterRuns = 0;
    // The case under test sits in the middle: the first command shows that the loop gets going,
    // and the third counts whether it went on after the second.
    tsnx::CommandPipeline pipeline{std::make_shared<ScriptedCommand>("first", Outcome::Succeed),
                                   std::make_shared<ScriptedCommand>("second", c.outcome, c.status),
                                   std::make_shared<ScriptedCommand>("third", Outcome::Succeed, tsn::Status(),
                                                                     &laterRuns)};
    tsn::Metrics global;
    tsn::Metrics::create(global);
    const int exitCode = tsnx::runPipeline(pipeline, "", global, std::chrono::steady_clock::now());
    tsn::Metrics::destroy(global);
    EXPECT_EQ(exitCode, c.exitCode) << c.error;
    EXPECT_EQ(error.str(), c.error);
    EXPECT_EQ(laterRuns, c.exitCode == 0 ? 1 : 0) << c.error;
    // The closing empty line follows a complete run or an exception, not a failed status.
    const bool failedStatus = c.outcome == Outcome::FailWith;
    EXPECT_EQ(info.str(), failedStatus ? "" : "\n") << c.error;
    // The asset stack is global, so it has to be empty after failures and exceptions too, or one
    // case would leak into the next.
    EXPECT_TRUE(tsnx::assetStack.empty());
  }
  tsn::setErrorStream(previousError);
  tsn::setInfoStream(previousInfo);
}

} // namespace
