/*
 * Turns the parsed command line into a list of command objects in the order the options were
 * typed. The ordered option list supplies the sequence, and the variables map supplies the values,
 * which nextOptionValue deals out by counting the uses of each option. Nothing is executed here,
 * though malformed counts and missing values already throw while the list is being built. The
 * metrics name is handed back separately instead of becoming a command.
 */
#include "cli/Pipeline.h"

#include <array>
#include <set>
#include <stdexcept>

#include <boost/lexical_cast.hpp>

#include "cli/AtlasCommands.h"
#include "cli/CheckerboardCommand.h"
#include "cli/CleanupCommands.h"
#include "cli/CompactCommand.h"
#include "cli/FileCommands.h"
#include "cli/InfoCommands.h"
#include "cli/QAReportCommand.h"
#include "cli/RemeshCommand.h"
#include "cli/RenderCommands.h"
#include "cli/SettingsCommands.h"
#include "cli/SimplificationCommand.h"
#include "cli/StackCommands.h"
#include "settings/Logging.h"
#include "settings/ValueParsing.h"

namespace po = boost::program_options;

namespace tsnx {
namespace {

// A 3x4 row-major matrix text, extended by the row 0 0 0 1; false unless the
// text starts with exactly twelve numbers.
bool parseViewMatrix(const std::string& text, std::array<double, 16>& columnMajor) {
  std::vector<double> numbers;
  parseNumberList(text, numbers);
  // The count is the only check on the text, so it also guards the indexing below, which reads
  // elements 0 to 11.
  if (numbers.size() != 12) {
    return false;
  }
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      // Transposes while copying: the last number of the second row, numbers[7], has row 1 and
      // column 3 and goes to columnMajor[13].
      columnMajor[4 * column + row] = numbers[4 * row + column];
    }
  }
  // In column-major order the bottom row sits at indices 3, 7, 11 and 15.
  columnMajor[3] = columnMajor[7] = columnMajor[11] = 0.0;
  columnMajor[15] = 1.0;
  return true;
}

} // namespace

// The map holds all values of an option in one vector, so a counter per option name tells which
// comes next. With "-i a.ply -e c.glb -i b.ply" the two imports get indices 0 and 1, and the
// export has its own index 0. Calls must therefore follow the command line order.
std::string nextOptionValue(const po::variable_value& stored, const po::option& option, OptionCounters& counters) {
  const auto& values = stored.as<std::vector<std::string>>();
  const unsigned index = counters[option.string_key]++;
  // Reached when an option has fewer values than its command asks for, for example a single "--set
  // name", where the second request finds index 1 in a vector of size 1.
  if (index >= values.size()) {
    throw std::out_of_range("Missing value for option '" + option.string_key + "'.");
  }
  return values[index];
}

void buildCommandPipeline(const po::variables_map& variables, const std::vector<po::option>& options,
                          CommandPipeline& pipeline, std::string& metricsId) {
  OptionCounters counters;
  // Iterates the parsed options and not the map, because the map is sorted by name and has lost
  // the order of the commands.
  for (const po::option& option : options) {
    const std::string& name = option.string_key;
    // Entries without a key, such as the bare numbers from parseNumericTokens, name no command.
    if (name.empty()) {
      continue;
    }
    // Call this only for options that store strings. Switches store a vector of bool, and reading
    // that as strings would throw.
    auto next = [&] { return nextOptionValue(variables[name], option, counters); };
    if (name == "get") {
      pipeline.push_back(std::make_shared<GetSettingCommand>(next()));
    } else if (name == "set") {
      // The two values are fetched in separate statements because C++ does not fix the order in
      // which function arguments are evaluated; inside one call, name and value could be swapped.
      std::string setting = next();
      std::string value = next();
      pipeline.push_back(std::make_shared<SetSettingCommand>(std::move(setting), std::move(value)));
    } else if (name == "read_config") {
      pipeline.push_back(std::make_shared<LoadConfigCommand>(next()));
    } else if (name == "write_config") {
      pipeline.push_back(std::make_shared<WriteConfigCommand>(next()));
    } else if (name == "selfdocument") {
      pipeline.push_back(std::make_shared<WriteConfigMetadataCommand>(next()));
    } else if (name == "import") {
      pipeline.push_back(std::make_shared<LoadFileCommand>(next()));
    } else if (name == "export") {
      pipeline.push_back(std::make_shared<SaveFileCommand>(next()));
    } else if (name == "export_web") {
      pipeline.push_back(std::make_shared<ExportWebCMD>(next()));
    } else if (name == "decimate") {
      pipeline.push_back(std::make_shared<SimplificationCMD>(next()));
    } else if (name == "unwrap") {
      pipeline.push_back(std::make_shared<UnwrapCMD>());
    } else if (name == "colorize_vertex_ao") {
      pipeline.push_back(std::make_shared<VertexColorAmbientOcclusionCommand>());
    } else if (name == "bake_maps") {
      pipeline.push_back(std::make_shared<BakeMapsCommand>());
    } else if (name == "triangulate") {
      pipeline.push_back(std::make_shared<TriangulateCMD>());
    } else if (name == "duplicate") {
      pipeline.push_back(std::make_shared<DuplicateCommand>());
    } else if (name == "qa") {
      pipeline.push_back(std::make_shared<QAReportCommand>(next()));
    } else if (name == "pop") {
      pipeline.push_back(std::make_shared<PopCommand>());
    } else if (name == "flatten") {
      pipeline.push_back(std::make_shared<FlattenCommand>(next()));
    } else if (name == "scale") {
      pipeline.push_back(std::make_shared<ScaleCommand>(next()));
    } else if (name == "remove_duplicate_vertices") {
      pipeline.push_back(std::make_shared<RemoveDuplicateVerticesCommand>());
    } else if (name == "remove_invisible_geometry") {
      pipeline.push_back(std::make_shared<RemoveInvisibleGeoCommand>());
    } else if (name == "remove_small_features") {
      pipeline.push_back(std::make_shared<RemoveSmallFeaturesCommand>(next()));
    } else if (name == "print_info") {
      pipeline.push_back(std::make_shared<PrintInfoCommand>());
    } else if (name == "write_info") {
      pipeline.push_back(std::make_shared<WriteInfoCommand>(next()));
    } else if (name == "write_metrics") {
      // With several uses the last one wins, and its place among the other commands has no effect.
      metricsId = next();
    } else if (name == "set_view_matrix") {
      Matrix4 matrix{};
      // An invalid matrix is logged and its command left out, while the options after it are still
      // processed.
      if (parseViewMatrix(next(), matrix)) {
        pipeline.push_back(std::make_shared<SetViewMatrixCommand>(matrix));
      } else {
        logError(1) << "Specified view matrix parameter is not valid, unable to set view matrix. "
                    << "Please use a whitespace-separated string (using quotes), holding 12 "
                    << "(doubleing-point or integer) values." << std::endl;
      }
    } else if (name == "render_turntable") {
      // As with set, directory and series must be fetched in this order, one statement each.
      const std::string directory = next();
      const std::string series = next();
      const std::size_t colon = series.find(':');
      // A bad count throws boost::bad_lexical_cast, which main reports.
      std::uint32_t perRow = 0, rows = 1;
      // "32" means 32 images per row in one row, and "32:3" means 32 per row in 3 rows. Both sides
      // of a colon must be present, since an empty text does not convert and throws.
      if (colon == std::string::npos) {
        perRow = boost::lexical_cast<std::uint32_t>(series);
      } else {
        perRow = boost::lexical_cast<std::uint32_t>(series.substr(0, colon));
        rows = boost::lexical_cast<std::uint32_t>(series.substr(colon + 1));
      }
      pipeline.push_back(std::make_shared<RenderTurntableSeriesCommand>(directory, perRow, rows));
    } else if (name == "set_checker_texture") {
      pipeline.push_back(std::make_shared<GenerateCheckerboardTextureCommand>());
    } else if (name == "remesh") {
      pipeline.push_back(std::make_shared<RemeshCMD>(next()));
    } else if (name == "render_image") {
      pipeline.push_back(std::make_shared<RenderImageCommand>(next()));
    } else if (name == "compact") {
      // The constructor only stores the text, so a bad compact target does not show up while the
      // list is built. An option without a branch in this chain, such as help or version, adds
      // nothing.
      pipeline.push_back(std::make_shared<MakeCompactCMD>(next()));
    }
  }
}

} // namespace tsnx
