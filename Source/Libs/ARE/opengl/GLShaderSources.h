#pragma once

// The engine's GLSL sources, compiled into the library from the files in
// opengl/shader. Shaders are never read from the working directory: GPU code
// comes only from the library itself.

#include <string>

#include "Base/KRVExport.h"

namespace ARE {

/// One embedded file: its name ("SimpleVertexShader.glsl") and its text.
struct EmbeddedShaderFile {
  const char* name;
  const char* text;
};

/// The files embedded at build time (generated from opengl/shader).
extern const EmbeddedShaderFile kEmbeddedShaderFiles[];
extern const size_t kEmbeddedShaderFileCount;

/// Fills the process-wide map of sources by file name (once per set-up; every
/// entry is assigned again).
KW_EXPORT void registerEmbeddedShaderSources();

/// The registered source of `name`, empty when there is none.
KW_EXPORT std::string embeddedShaderSource(const std::string& name);

}  // namespace ARE
