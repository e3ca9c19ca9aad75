#pragma once
// Turns the parsed command line into the pipeline: one command per option
// occurrence, in command-line order. Values are taken from the variables map,
// where each option holds all its values over all its occurrences; the k-th
// value taken for an option is its k-th stored value, whatever occurrence it
// came from.

#include <map>
#include <string>
#include <vector>

#include <boost/program_options.hpp>

#include "cli/Command.h"

namespace tsnx {

using OptionCounters = std::map<std::string, unsigned>;

// The option's next stored value; throws std::out_of_range past the end.
std::string nextOptionValue(const boost::program_options::variable_value& stored,
                            const boost::program_options::option& option, OptionCounters& counters);

// Fills the pipeline and sets the metrics ID of the last write_metrics.
// Throws on missing values and bad turntable counts.
void buildCommandPipeline(const boost::program_options::variables_map& variables,
                          const std::vector<boost::program_options::option>& options, CommandPipeline& pipeline,
                          std::string& metricsId);

} // namespace tsnx
