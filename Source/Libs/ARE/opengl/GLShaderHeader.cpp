/*
 * Reads a GLSL version number out of a context's version text and builds the lines a shader source
 * starts with from that number and the same text.
 */
#include "ARE/opengl/GLShaderHeader.h"

#include <cctype>

namespace ARE {

int parseGLSLVersion(const std::string& versionText) {
  const size_t dot = versionText.find('.');
  // Two characters must follow the dot: for "4.5" dot + 2 is 3, the text's size, so the result is
  // 0.
  if (dot == std::string::npos || dot == 0 || dot + 2 >= versionText.size()) return 0;
  const char digits[3] = {versionText[dot - 1], versionText[dot + 1], versionText[dot + 2]};
  int version = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    version = version * 10 + (c - '0');
  }
  return version;
}

std::string makeShaderHeader(int glslVersion, const std::string& versionText, const std::vector<std::string>& defines) {
  std::string header = "#version " + std::to_string(glslVersion);
  if (versionText.find(" ES ") != std::string::npos)
    header += " es\nprecision highp float;";
  else if (glslVersion >= 330)
    header += " core";
  header += "\n";
  for (const std::string& define : defines) header += "#define " + define + "\n";
  return header;
}

}  // namespace ARE
