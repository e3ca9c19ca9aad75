#pragma once
// The option table of tsnx and the pieces of the program entry around it:
// the banner, the help, the numeric-token parser and the default
// configuration file.

#include <map>
#include <string>
#include <vector>

#include <boost/program_options.hpp>

#include "base/Status.h"

namespace tsnx {

// The values an optional-value option gets when it stands alone.
extern const std::map<std::string, std::string> implicitOptionValues;

struct OptionTable {
  OptionTable();

  boost::program_options::options_description general;
  boost::program_options::options_description commonOperations;
  boost::program_options::options_description colorsAssignment;
  boost::program_options::options_description meshModification;
  boost::program_options::options_description rendering;
  boost::program_options::options_description hidden;
  // All six groups, used for parsing.
  boost::program_options::options_description all;
};

// "v5.4.3 (<revision>, <date>, <time>)".
std::string versionText();
void printBanner();
void printHelp(const OptionTable& table, const std::string& programName);

// The extra style parser: takes every leading token that reads as a number
// and returns it as a value-only option, so a number is never an option name.
std::vector<boost::program_options::option> parseNumericTokens(std::vector<std::string>& tokens);

// Reads "tsn_config.json" from the working directory, or the legacy
// "yqe_config.json" when only that exists. Fails when the file holds a
// setting value that was refused.
tsn::Status readDefaultConfig();

} // namespace tsnx
