/*
 * Builds command texts by joining strings, with no JSON library involved. Texts that land between
 * quotes pass through escapeJsonString first, while plainCommand and parameterCommand insert what
 * they get unchanged, so their callers must hand over an already escaped name and a parameter that
 * is itself valid JSON.
 */
#include "kwNodeCommands.h"

#include <cstdio>

namespace kwNode {

std::string escapeJsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the test for
    // control bytes below; as unsigned it is 195 and is kept.
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (byte) {
      case 8: out += "\\b"; break;
      case 9: out += "\\t"; break;
      case 10: out += "\\n"; break;
      case 12: out += "\\f"; break;
      case 13: out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (byte < 32) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", byte);
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string plainCommand(std::string_view name) {
  std::string out = "{\"name\":\"";
  out += name;
  out += "\"}";
  return out;
}

std::string parameterCommand(std::string_view name, std::string_view parameter) {
  std::string out = "{ \"name\":\"";
  out += name;
  out += "\",\"param\":";
  out += parameter;
  out += "}";
  return out;
}

std::string createTrackerCommand(std::string_view uri) {
  return "{ \"name\":\"createTracker\",\"param\":{\"uri\":\"" + escapeJsonString(uri) + "\"}}";
}

std::string createTrackerFromStringCommand(std::string_view text, std::string_view fileName, std::string_view word) {
  const std::string parameter =
      "{\"str\": \"" + escapeJsonString(text) + "\", \"fakeFilename\": \"" + escapeJsonString(fileName) + "\"} ";
  // The word "Tracker" gives the command name createTrackerFromString; the word is escaped here
  // because parameterCommand does not do it.
  return parameterCommand("create" + escapeJsonString(word) + "FromString", parameter);
}

std::string setTargetFpsCommand() { return "{ \"name\":\"setTargetFPS\",\"param\":{\"targetFPS\": 60}}"; }

std::string setAttributeCommand(std::string_view name, std::string_view value) {
  return parameterCommand("setAttribute",
                          "{ \"att\": \"" + escapeJsonString(name) + "\",\"val\": \"" + escapeJsonString(value) + "\"}");
}

std::string getAttributeCommand(std::string_view name) {
  return "{ \"name\":\"getAttribute\",\"param\":{\"att\": \"" + escapeJsonString(name) + "\"}}";
}

std::string formatNumber(double value) {
  char text[32];
  // The longest finite results, such as -1.79769e+308, have 13 characters, so 32 suffice. 1234567
  // gives 1.23457e+06.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string setInitPoseCommand(const double t[3], const double q[4]) {
  std::string parameter = " {\"t\": [" + formatNumber(t[0]) + ", " + formatNumber(t[1]) + ", " + formatNumber(t[2]) +
                          "], \"q\": [" + formatNumber(q[0]) + ", " + formatNumber(q[1]) + ", " +
                          formatNumber(q[2]) + ", " + formatNumber(q[3]) + "]  } ";
  return parameterCommand("setInitPose", parameter);
}

}  // namespace kwNode
