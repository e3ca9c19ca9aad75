// The Worker's command texts on arbitrary names and values: every text is
// valid JSON and gives back the inserted bytes unchanged.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <json/reader.h>
#include <json/value.h>

#include "commands/kwNodeCommands.h"

namespace {

Json::Value parseOrTrap(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) __builtin_trap();
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte splits the rest into a name and a value.
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = rest.empty() ? 0 : data[0] % (rest.size() + 1);
  const std::string name = rest.substr(0, cut), value = rest.substr(cut);

  const Json::Value set = parseOrTrap(kwNode::setAttributeCommand(name, value));
  if (set["name"].asString() != "setAttribute" || set["param"]["att"].asString() != name ||
      set["param"]["val"].asString() != value)
    __builtin_trap();
  if (parseOrTrap(kwNode::getAttributeCommand(name))["param"]["att"].asString() != name) __builtin_trap();
  if (parseOrTrap(kwNode::createTrackerCommand(value))["param"]["uri"].asString() != value) __builtin_trap();
  const Json::Value fromString = parseOrTrap(kwNode::createTrackerFromStringCommand(value, name, "Tracker"));
  if (fromString["param"]["str"].asString() != value || fromString["param"]["fakeFilename"].asString() != name)
    __builtin_trap();
  return 0;
}
