#pragma once

// The holder of an OpenGL device's context. `EGLWindow` makes an off-screen
// context through EGL without any surface (Mesa's surfaceless platform, or
// an EGL device where another driver is installed), so rendering needs
// neither a display server nor a GPU.

#include <string>

#include <EGL/egl.h>

#include "Base/KRVExport.h"

namespace ARE {

/// The OpenGL variant a device asks for: a desktop core-profile context
/// (device type 2) or an OpenGL ES 3 context (device type 3).
enum class OpenGLESVersion : uint32_t { Desktop = 1, ES3 = 3 };

class KW_EXPORT AbstractWindow {
 public:
  virtual ~AbstractWindow();
  /// Makes the context (once) and makes it current on the calling thread.
  virtual bool createContext(OpenGLESVersion version) = 0;
  virtual void swapBuffers() = 0;
  virtual bool makeCurrent() = 0;
  /// The context's GL_SHADING_LANGUAGE_VERSION text.
  virtual std::string shadingLanguageVersion() const;
};

class KW_EXPORT EGLWindow : public AbstractWindow {
 public:
  EGLWindow() = default;
  /// Destroys this window's context; the display is terminated with the
  /// process's last window.
  ~EGLWindow() override;

  /// Throws std::runtime_error "Could not create an off-screen OpenGL
  /// context: " and the EGL error name when no context can be made.
  bool createContext(OpenGLESVersion version) override;
  /// Off screen: nothing to present.
  void swapBuffers() override {}
  bool makeCurrent() override;

 private:
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
};

/// The name of an EGL error code ("EGL_NOT_INITIALIZED", …).
KW_EXPORT std::string eglErrorName(EGLint error);

}  // namespace ARE
