/*
 * Turns command text into a command record. parse handles the text and translates parameter
 * errors; fromJson does the actual reading and can be called directly on JSON that is already
 * parsed, in which case those errors arrive untranslated.
 */
#include "Pipelines/KRVJsonCommandDescription.h"

#include <stdexcept>
#include <string>

#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"

namespace KRV {

JsonCommandDescription JsonCommandDescription::parse(const char* text) {
  if (text == nullptr) throw std::runtime_error("No string has been given as argument");
  const std::string input(text);
  Json::Value command;
  std::string errors;
  if (!JsonUtils::parseText(input.data(), input.data() + input.size(), command, errors))
    throw std::runtime_error("The given string is not valid json: " + input + "\n" + errors);
  try {
    return fromJson(command);
  } catch (const ParameterException& e) {
    throw CommandInvalidParameter(e);
  }
}

JsonCommandDescription JsonCommandDescription::fromJson(const Json::Value& command) {
  JsonCommandDescription description;
  const Json::Value* object = &command;
  Json::Value content;
  // A nodeName that is no string does not count as an address: the command is then read as a plain
  // one, with its name expected at the top level.
  if (command.isObject() && command["nodeName"].isString()) {
    description.nodeName = Parameter::getOrThrow<std::string>(command, "nodeName");
    content = Parameter::getOrThrow<Json::Value>(command, "content");
    object = &content;
  }
  description.name = Parameter::getOrThrow<std::string>(*object, "name");
  // A missing param is no error and stays null.
  if (object->isObject() && object->isMember("param")) description.param = (*object)["param"];
  return description;
}

}  // namespace KRV
