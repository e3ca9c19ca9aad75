/*
 * Declares the command line options and their help texts, prints the banner and the help, and
 * loads a default configuration file if one is found. Options that take text are stored as string
 * vectors, so that repeated uses add up and can later be handed out one by one in command line
 * order. Options with an optional value draw it from implicitOptionValues, which therefore has to
 * be initialised before an OptionTable is built.
 */
#include "cli/Options.h"

#include <filesystem>
#include <ostream>

#include "settings/ConfigFile.h"
#include "settings/Logging.h"
#include "settings/ValueParsing.h"

namespace po = boost::program_options;

namespace tsnx {
namespace {

constexpr unsigned kLineLength = 80;
constexpr unsigned kMinDescriptionWidth = 40;

using Texts = std::vector<std::string>;

// composing lets an option appear several times with its values appended: "-i a.ply -i b.ply"
// stores both names in order instead of being refused as a duplicate.
po::typed_value<Texts>* value() { return po::value<Texts>()->composing(); }

// The option must have an entry in implicitOptionValues, as at() throws std::out_of_range
// otherwise. The text is passed twice because the vector is the stored value and the second
// argument is what the help displays.
po::typed_value<Texts>* optionalValue(const std::string& option) {
  const std::string& implicit = implicitOptionValues.at(option);
  return po::value<Texts>()->composing()->implicit_value(Texts{implicit}, implicit);
}

// multitoken lets one occurrence take several tokens, as in "--set name value". All of them land
// in the same vector, without a mark of which occurrence they came from.
po::typed_value<Texts>* severalValues() { return po::value<Texts>()->composing()->multitoken(); }

// zero_tokens keeps a switch from swallowing the token after it. The default puts a false entry in
// the variables map even when the switch is absent, so finding an entry there does not show that
// the switch was given.
po::typed_value<std::vector<bool>>* switchValue() {
  return po::value<std::vector<bool>>()
      ->composing()
      ->zero_tokens()
      ->default_value(std::vector<bool>{false}, "false")
      ->implicit_value(std::vector<bool>{true}, "true");
}

const char* const kDocumentationAddress = "https://www.tessoran.com/docs/cli";

} // namespace

// Each option declared through optionalValue needs its key here. Values are kept as text and take
// the same route as typed ones, so "--compact" alone behaves like "--compact default".
const std::map<std::string, std::string> implicitOptionValues = {
    {"flatten", "auto"},
    {"write_config", "tsn_config.json"},
    {"write_metrics", "tsn_metrics.json"},
    {"write_info", "tsn_info.json"},
    {"selfdocument", "tsn_metadata_config.json"},
    {"compact", "default"},
    {"remesh", "100%"},
    {"remove_small_features", "1%"},
    {"decimate", ""},
    {"qa", "tsn_qa_report.json"},
};

// The groups must be filled before they are added to the combined table at the end, because add
// takes over the options present at that moment. An option added to a group later would show in
// the help but not be recognised by the parser.
OptionTable::OptionTable()
    : general("_______________________General_______________________", kLineLength, kMinDescriptionWidth),
      commonOperations("__________________Common Operations__________________", kLineLength, kMinDescriptionWidth),
      colorsAssignment("__________________Colors Assignment__________________", kLineLength, kMinDescriptionWidth),
      meshModification("__________________Mesh Modification__________________", kLineLength, kMinDescriptionWidth),
      rendering("______________________Rendering______________________", kLineLength, kMinDescriptionWidth),
      hidden("", kLineLength, kMinDescriptionWidth),
      all("Available options:", kLineLength, kMinDescriptionWidth) {
  // The option table keeps one option per line, as the help prints it.
  // clang-format off
  general.add_options()
      ("help,h", "lists all available parameters")
      ("version", "prints the program's version and exits")
      ("import,i", value(), "imports an asset from a file")
      ("export,e", value(), "exports an asset to a file")
      ("export_web,w", value(), "exports to a directory with HTML 3D viewer")
      ("print_info,p", switchValue(), "prints information about the current 3D asset")
      ("pop", switchValue(), "removes the current 3D asset from the stack")
      ("duplicate", switchValue(), "duplicates the current 3D asset on the stack")
      ("flatten", optionalValue("flatten"),
       "flattens (combining meshes and transformations) the 3D asset at the top of the stack")
      ("scale", value(), "scales the current 3D asset on the stack")
      ("get,g", severalValues(), "gets the value of the given setting and prints it")
      ("set,s", severalValues(), "sets the given setting to the given value")
      ("read_config", value(), "reads and applies the given config file")
      ("write_config", optionalValue("write_config"), "writes current settings to the given config file")
      ("write_metrics", optionalValue("write_metrics"), "writes metrics to a file using this ID")
      ("write_info", optionalValue("write_info"), "writes information about the current 3D asset to a JSON file")
      ("selfdocument", optionalValue("selfdocument"), "writes Tessoran self-documentation metadata");
  commonOperations.add_options()
      ("compact,c", optionalValue("compact"), "creates a simplified, textured version of the current asset")
      ("unwrap,u", switchValue(), "computes per-chart UV coordinates and packs charts into a UV atlas")
      ("bake_maps,b", switchValue(), "bakes texture maps for the current asset, using data from the previous one")
      ("remesh,r", optionalValue("remesh"), "remeshes asset")
      ("triangulate", switchValue(), "triangulates asset with mixed tri/quad meshes");
  colorsAssignment.add_options()
      ("colorize_vertex_ao", switchValue(), "computes per-vertex ambient occlusion")
      ("set_checker_texture", switchValue(), "assigns a checkerboard texture to the current asset");
  meshModification.add_options()
      ("decimate,d", optionalValue("decimate"),
       "decimates 3D geometry to given no./percentage of vertices/faces \n"
       "arg=[v:|f:]<number>[%]\n"
       "example: v:20% (simplify to 20% of vertices)")
      ("remove_duplicate_vertices", switchValue(), "removes duplicated vertices from the asset")
      ("remove_invisible_geometry", switchValue(), "removes geometry that cannot be seen from the asset")
      ("remove_small_features", optionalValue("remove_small_features"),
       "removes lumps of geometry with their longest axis smaller than the given length or percentage of the "
       "whole scene's longest axis");
  rendering.add_options()
      ("set_view_matrix,v", value(),
       "uses a given 3x4 view matrix (whitespace separated row major string) for rendering images (instead of "
       "computing one)")
      ("render_image", value(), "renders an image of the current asset to a file")
      ("render_turntable", severalValues(),
       "renders a turntable-like series of <arg2> images to directory <arg1>\n"
       "example: --render_turntable my-images 32)");
  // An option in this group is parsed like the others but left out of the help, since printHelp
  // does not list the group.
  hidden.add_options()("qa", optionalValue("qa"), "");
  // clang-format on
  all.add(general).add(commonOperations).add(colorsAssignment).add(meshModification).add(rendering).add(hidden);
}

void printBanner() {
  std::ostream& info = logInfo(3);
  const std::string rule(73, '=');
  std::string title = std::string(23, ' ') + "tsnx - The Tessoran CLI";
  title.resize(75, ' ');
  info << rule << std::endl;
  info << title << std::endl;
  info << std::string(17, ' ') << versionText() << std::endl;
  info << rule << std::endl;
}

void printHelp(const OptionTable& table, const std::string& programName) {
  std::ostream& info = logInfo(3);
  info << std::endl;
  info << "Usage: " << programName << " -i <input-file> {[command] | -e <output-file> | -w <web-output-directory>}"
       << std::endl;
  info << std::endl;
  info << "Example: " << programName << " -i highres-mesh.ply --compact -w web" << std::endl;
  info << std::endl;
  info << "To explore a more detailed documentation, visit " << kDocumentationAddress << std::endl;
  info << std::endl;
  info << "Settings: --selfdocument [<file.json>] lists every setting with its type, default, valid range" << std::endl
       << "and description (default file " << implicitOptionValues.at("selfdocument") << "); -g <name> prints a"
       << std::endl
       << "setting's value, -s <name> <value> sets it." << std::endl;
  info << std::endl;
  // Walks pointers because an initializer list of the descriptions themselves would copy them. A
  // new visible group has to be added here as well as to the combined table.
  for (const auto* group :
       {&table.general, &table.commonOperations, &table.colorsAssignment, &table.meshModification, &table.rendering}) {
    info << *group << std::endl;
  }
}

// Works from the front and stops at the first token that is not a number: "5 32 out.glb" yields
// two options and leaves "out.glb" for the other parsers. An empty result means that nothing was
// taken.
std::vector<po::option> parseNumericTokens(std::vector<std::string>& tokens) {
  std::vector<po::option> result;
  int position = 0;
  while (!tokens.empty()) {
    double number;
    if (!tsnio::utils::parseDouble(tokens.front(), number)) {
      break;
    }
    po::option parsed;
    // Positions restart at 0 with each call. string_key stays empty, which marks the entry as a
    // bare value without an option name.
    parsed.position_key = position++;
    parsed.value.push_back(tokens.front());
    // The original token is kept next to the value, as the library's own parsers do, for code that
    // needs the text as typed.
    parsed.original_tokens.push_back(tokens.front());
    parsed.unregistered = false;
    parsed.case_insensitive = false;
    result.push_back(std::move(parsed));
    // Removing the token is what marks it as consumed, and it also lets the loop reach its end. It
    // must come after the copies above, which read the same element.
    tokens.erase(tokens.begin());
  }
  return result;
}

// The current name wins: the legacy file is looked at only when the first one is absent, and the
// two are never merged. Finding neither is normal and returns success, while a file that is found
// decides the returned status.
tsn::Status readDefaultConfig() {
  auto exists = [](const char* name) {
    std::error_code error;
    const auto status = std::filesystem::status(name, error);
    // A file whose status cannot be read counts as absent, so the search moves on instead of
    // throwing.
    return !error && status.type() != std::filesystem::file_type::not_found;
  };
  // The line is left open on purpose; "Success." or "Not found." completes it, so nothing else
  // should be logged in between.
  logInfo(3) << "Trying to read default config file \"" << defaultConfigFileName << "\"... ";
  if (exists(defaultConfigFileName)) {
    logInfo(3) << "Success." << std::endl;
    return loadConfigFile(defaultConfigFileName);
  }
  const char* legacyName = "yqe_config.json";
  if (exists(legacyName)) {
    logInfo(3) << "Success." << std::endl;
    std::ostream& warning = logWarning(2);
    warning << "Found config file with legacy default name \"" << legacyName << "\"." << std::endl;
    warning << "To convert to the new format, use \"tsnx --read_config " << legacyName << " --write_config \""
            << defaultConfigFileName << "\"\"." << std::endl;
    return loadConfigFile(legacyName);
  }
  logInfo(3) << "Not found." << std::endl;
  return tsn::Status();
}

} // namespace tsnx
