#include "kwNodeRefusedCommand.h"

#include <memory>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

namespace kwNode {
namespace {

// The SDK's code of a command whose text or members are wrong.
constexpr int kCommandInvalidParameter = 703;

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The command's name as the SDK reads it: "name" of the text, or of its
// "content" when the text addresses a node ("nodeName").
const Json::Value* commandName(const Json::Value& command) {
  if (!command.isObject()) return nullptr;
  const Json::Value* object = &command;
  if (command["nodeName"].isString()) {
    object = &command["content"];
    if (!object->isObject()) return nullptr;
  }
  const Json::Value& name = (*object)["name"];
  return name.isString() ? &name : nullptr;
}

}  // namespace

std::string refusedCommandError(std::string_view text) {
  Json::Value error(Json::objectValue);
  error["errorCode"] = kCommandInvalidParameter;
  error["commandName"] = "";
  error["info"] = "command text";
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value command;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &command, &errors)) {
    error["message"] = "The command text is not valid JSON: " + trimmed(errors);
  } else if (const Json::Value* name = commandName(command)) {
    error["commandName"] = *name;
    error["message"] = "The SDK refused the command (see its log)";
  } else {
    error["message"] = "The command text names no command: it has no \"name\" string";
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, error);
}

}  // namespace kwNode
