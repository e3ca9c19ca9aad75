#include "settings/MemoryBound.h"
#include "cli/Program.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <chrono>
#include <iostream>
#include <ostream>

#include "cli/Options.h"
#include "cli/Pipeline.h"
#include "cli/RunLoop.h"
#include "settings/Logging.h"
#include "settings/Settings.h"

namespace po = boost::program_options;

namespace tsnx {
namespace {

constexpr const char* kHelpHint = "Use --help to list syntax and available options.";

// The option library fills its error messages by replacing these tokens in a
// loop that never ends when the replacement holds the token again, so an
// argument that holds one would hang the program as soon as it is named in an
// error. Such arguments are refused before parsing.
bool holdsMessageToken(const std::string& argument) {
  for (const char* token : {"%canonical_option%", "%option%", "%value%", "%prefix%", "%original_token%"}) {
    if (argument.find(token) != std::string::npos) return true;
  }
  return false;
}

// The value of the first "logging:infoLevel" that the command line sets
// ("-s" or "--set", the name, the value), if it is a number.
std::optional<std::int32_t> askedInfoLevel(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    std::size_t value = 0;
    if ((option == "-s" || option == "--set") && i + 2 < arguments.size() && arguments[i + 1] == "logging:infoLevel") {
      value = i + 2;
    } else {
      continue;
    }
    std::int32_t level = 0;
    const std::string& text = arguments[value];
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), level);
    if (parsed.ec == std::errc() && parsed.ptr == text.data() + text.size()) return level;
    return std::nullopt;
  }
  return std::nullopt;
}

// "tsnx v5.4.3 (<revision>, <date>, <time>)" on standard output, whatever
// the log level: it is the answer to --version.
void printVersion() { std::cout << "tsnx " << versionText() << std::endl; }

} // namespace

int prepareRun(const std::vector<std::string>& arguments, const std::string& programName, CommandPipeline& pipeline,
               std::string& metricsId) {
  for (const std::string& argument : arguments) {
    if (holdsMessageToken(argument)) {
      logError(1) << "invalid argument '" << argument << "'" << std::endl;
      logInfo(3) << kHelpHint << std::endl;
      return 1;
    }
  }
  try {
    const OptionTable table;
    po::command_line_parser parser(arguments);
    parser.extra_style_parser(&parseNumericTokens).options(table.all);
    po::parsed_options parsed = parser.run();

    for (po::option& option : parsed.options) {
      if (option.value.empty()) {
        auto implicit = implicitOptionValues.find(option.string_key);
        if (implicit != implicitOptionValues.end()) {
          option.value.push_back(implicit->second);
        }
      }
    }
    po::variables_map variables;
    po::store(parsed, variables);
    po::notify(variables);

    const std::vector<std::string> leftovers = po::collect_unrecognized(parsed.options, po::include_positional);
    if (!leftovers.empty()) {
      logError(1) << "invalid argument '" << leftovers.front() << "'" << std::endl;
      logInfo(3) << kHelpHint << std::endl;
      return 1;
    }
    if (variables.count("version") > 0) {
      printVersion();
      pipeline.clear();
      return -1;
    }
    const bool help = variables.count("help") > 0;
    if (help) {
      printHelp(table, programName);
    }
    const tsn::Status config = readDefaultConfig();
    if (!config.ok()) {
      logError(1) << config.message() << std::endl;
      pipeline.clear();
      return 1;
    }
    buildCommandPipeline(variables, parsed.options, pipeline, metricsId);
    if (!help && pipeline.empty()) {
      logWarning(2) << "Empty processing command pipeline. Not doing anything (use -h for help)." << std::endl;
    }
  } catch (const std::exception& error) {
    logError(1) << error.what() << std::endl;
    logInfo(3) << kHelpHint << std::endl;
    pipeline.clear();
    return 1;
  } catch (...) {
    logError(1) << "Unknown error occured when parsing arguments. Make sure program arguments are well-formed."
                << std::endl;
    logInfo(3) << kHelpHint << std::endl;
    pipeline.clear();
    return 1;
  }
  return 0;
}

int runProgram(int argc, const char* const* argv) {
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The version alone, without the banner around it.
  if (std::find(arguments.begin(), arguments.end(), "--version") != arguments.end()) {
    printVersion();
    return 0;
  }
  // A level the command line sets holds from the start, so that the banner
  // and the default configuration's messages keep quiet below the info
  // level too; the setting is set again where the command line sets it.
  if (const std::optional<std::int32_t> level = askedInfoLevel(arguments)) {
    setIntSetting(static_cast<int>(IntSettingId::LoggingInfoLevel), *level);
  }
  printBanner();

  tsn::Metrics global;
  tsn::Metrics::create(global);
  tsn::Metrics::setName(global, "global");
  tsn::Metrics::setString(global, "version", versionText().c_str());

  CommandPipeline pipeline;
  std::string metricsId;
  const int prepared = prepareRun(arguments, argc > 0 ? argv[0] : "tsnx", pipeline, metricsId);
  if (prepared != 0) {
    return prepared < 0 ? 0 : 1;
  }
  // One memory bound for the whole run: composition, import and every
  // command are admitted at what the most demanding command needs.
  std::uint64_t bytes = 0;
  for (const auto& command : pipeline) bytes = std::max(bytes, command->bytesPerTriangle());
  tsnio::utils::setRunBytesPerTriangle(bytes);
  return runPipeline(pipeline, metricsId, global, start);
}

} // namespace tsnx
