/*
 * Creates OpenGL contexts without a surface, on one EGL display that the windows of the process
 * share. createContext takes a share of the display, binds the client API, creates the context and
 * makes it current on the calling thread. The share is a count behind a mutex: the first window
 * opens the display and the last one to be destroyed terminates it. Errors met while a context is
 * being made leave as std::runtime_error, whereas a failed destruction is only logged.
 */
#include "ARE/opengl/GLWindow.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <EGL/eglext.h>

#include "ARE/ARELog.h"
#include "ARE/opengl/GLHeaders.h"

namespace ARE {

namespace {

const SourceLocation kWindowLocation{"Source/Libs/ARE/source/opengl/EGLWindow.cpp", 1};

// Every device of the process gets the same EGLDisplay, and terminating it
// invalidates the contexts of the other devices; the windows therefore share
// one initialised display, counted, and only the last one terminates it.
struct SharedDisplay {
  std::mutex mutex;
  EGLDisplay display = EGL_NO_DISPLAY;
  int users = 0;
};

// Never destroyed: a device may be made or released during exit.
SharedDisplay& sharedDisplay() {
  static auto* const shared = new SharedDisplay;
  return *shared;
}

[[noreturn]] void throwContextError(EGLint error) {
  throw std::runtime_error("Could not create an off-screen OpenGL context: " + eglErrorName(error));
}

// Failure comes back as EGL_NO_DISPLAY with the EGL error still unread, so openDisplay can fetch
// it or go on to the next device.
EGLDisplay initialise(EGLDisplay display) {
  if (display == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
  EGLint major = 0, minor = 0;
  return eglInitialize(display, &major, &minor) ? display : EGL_NO_DISPLAY;
}

EGLDisplay openDisplay() {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) throwContextError(eglGetError());
  EGLDisplay display = initialise(getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr));
  if (display != EGL_NO_DISPLAY) return display;
  // Read at once, since the EGL calls below replace the thread's error code; if no device
  // initialises either, this first failure is the one reported.
  EGLint surfacelessError = eglGetError();
  // Drivers other than Mesa: the first EGL device that initialises.
  auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  if (queryDevices) {
    EGLint count = 0;
    if (queryDevices(0, nullptr, &count) && count > 0) {
      std::vector<EGLDeviceEXT> devices(static_cast<size_t>(count));
      // The second call overwrites count with the number of handles it filled in, which then
      // bounds the loop.
      if (queryDevices(count, devices.data(), &count)) {
        for (EGLint i = 0; i < count; ++i) {
          display = initialise(getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[static_cast<size_t>(i)], nullptr));
          if (display != EGL_NO_DISPLAY) return display;
        }
      }
    }
  }
  throwContextError(surfacelessError);
}

EGLDisplay acquireDisplay() {
  SharedDisplay& shared = sharedDisplay();
  std::lock_guard<std::mutex> lock(shared.mutex);
  // A throw from openDisplay leaves users at 0 and releases the lock, so a later window tries
  // again.
  if (shared.users == 0) shared.display = openDisplay();
  ++shared.users;
  return shared.display;
}

void releaseDisplay() {
  SharedDisplay& shared = sharedDisplay();
  std::lock_guard<std::mutex> lock(shared.mutex);
  if (--shared.users == 0) {
    eglTerminate(shared.display);
    shared.display = EGL_NO_DISPLAY;
  }
}

}  // namespace

AbstractWindow::~AbstractWindow() = default;

std::string AbstractWindow::shadingLanguageVersion() const {
  const GLubyte* text = glGetString(GL_SHADING_LANGUAGE_VERSION);
  return text ? reinterpret_cast<const char*>(text) : "";
}

EGLWindow::~EGLWindow() {
  // Without a display this window holds no share, and releaseDisplay would lower the count for
  // another one.
  if (display == EGL_NO_DISPLAY) return;
  if (context != EGL_NO_CONTEXT) {
    // A context that is still current is only marked for deletion, so it is detached from this
    // thread first.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (!eglDestroyContext(display, context))
      log(1, &kWindowLocation, "Could not destroy the OpenGL context: %s\n", eglErrorName(eglGetError()).c_str());
  }
  eglReleaseThread();
  releaseDisplay();
}

bool EGLWindow::createContext(OpenGLESVersion version) {
  if (context != EGL_NO_CONTEXT) return true;
  // The member keeps the share when a later step throws: a retry does not count the window twice,
  // and the destructor gives it back.
  if (display == EGL_NO_DISPLAY) display = acquireDisplay();
  std::vector<EGLint> attributes;
  // eglCreateContext makes a context for the API last bound on this thread, so the binding has to
  // come first.
  if (version == OpenGLESVersion::ES3) {
    if (!eglBindAPI(EGL_OPENGL_ES_API)) throwContextError(eglGetError());
    attributes = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  } else {
    if (!eglBindAPI(EGL_OPENGL_API)) throwContextError(eglGetError());
    // Profiles exist from OpenGL 3.2 on, so the core-profile bit goes with a request for that
    // version.
    attributes = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2,
                  EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  }
  context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes.data());
  if (context == EGL_NO_CONTEXT) throwContextError(eglGetError());
  if (!makeCurrent()) throwContextError(eglGetError());
  return true;
}

bool EGLWindow::makeCurrent() {
  return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
}

std::string eglErrorName(EGLint error) {
  switch (error) {
    case EGL_SUCCESS: return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
    // Twelve characters of text, at most eight hex digits and the terminator take 21 of the 32
    // bytes.
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "EGL error 0x%04x", static_cast<unsigned>(error));
      return text;
    }
  }
}

}  // namespace ARE
