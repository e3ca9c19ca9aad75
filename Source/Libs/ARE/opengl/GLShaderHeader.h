#pragma once

// The GLSL version of a context and the header put in front of every shader.

#include <string>
#include <vector>

#include "Base/KRVExport.h"

namespace ARE {

/// The version as a three-digit number from GL_SHADING_LANGUAGE_VERSION: the
/// digit before the first '.' and the two after it ("4.50" gives 450, "OpenGL
/// ES GLSL ES 3.20" 320). 0 when the text does not have that form.
KW_EXPORT int parseGLSLVersion(const std::string& versionText);

/// "#version N", then " es" and a precision line for OpenGL ES texts (those
/// containing " ES "), " core" from 330 on; then one "#define" line per define.
KW_EXPORT std::string makeShaderHeader(int glslVersion, const std::string& versionText,
                                       const std::vector<std::string>& defines);

}  // namespace ARE
