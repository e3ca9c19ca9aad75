#pragma once

// The OpenGL back end of the render device. It owns the off-screen context,
// which lives on the device's command thread, checks the context's GLSL
// version, compiles every shader of the engine once into a table by name and
// caches the attribute and uniform locations of the active program. Every
// OpenGL call of the engine runs on the command thread: the public operations
// post their work there and wait, so they may be called from any thread.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ARE/AREDevice.h"
#include "ARE/opengl/GLCommandThread.h"
#include "ARE/opengl/GLHeaders.h"
#include "ARE/opengl/GLWindow.h"

namespace ARE {

/// Attribute and uniform locations of the active program; -1 where the
/// program has no such input.
struct GLProgramLocations {
  GLint position = -1;
  GLint normal = -1;
  GLint textureCoordinate = -1;
  GLint ambientUni = -1;
  GLint diffuseUni = -1;
  GLint specularUni = -1;
  GLint modelViewProjection = -1;
  GLint modelView = -1;
  GLint modelID = -1;
  GLint normalMatrix = -1;
  GLint normalThreshold = -1;
  GLint inverseSize = -1;
  GLint zLaplaceThreshold = -1;
  GLint colorEdgeThreshold = -1;
};

class KW_EXPORT GLDevice : public Device, public std::enable_shared_from_this<GLDevice> {
 public:
  /// Starts the command thread and sets the context up on it; set-up errors
  /// leave the constructor. `window` replaces the EGL window (tests).
  explicit GLDevice(OpenGLESVersion version, std::shared_ptr<AbstractWindow> window = nullptr);
  ~GLDevice() override;

  /// When initialised: deletes the vertex array and every shader.
  void deinit() override;
  /// When not initialised: sets the context up again.
  void setCurrent() override;

  std::unique_ptr<GPUItem<Appearance>> createGPUItem(Appearance* appearance) override;
  std::unique_ptr<GPUShape> createGPUItem(Shape* shape) override;
  std::unique_ptr<GPUItem<Texture>> createGPUItem(Texture* texture) override;
  std::unique_ptr<GPUItem<ModelID>> createGPUItem(ModelID* modelID) override;

  void runOnThread(const std::function<void()>& function) { commandThread.runOnThread(function); }

  /// The shader stored under `key`; a missing key is logged and gives 0.
  GLuint getShader(const std::string& key) const;
  /// Queries the program's locations and makes it the current program.
  void setActiveProgram(GLuint program);
  /// Sets the viewport to width × height when it differs.
  void setResolution(unsigned long width, unsigned long height);
  void swapWindowBuffers();

  int getGLSLVersion() const { return glslVersion; }
  const std::string& getGLSLVersionText() const { return glslVersionText; }
  const GLProgramLocations& getLocations() const { return locations; }
  /// The shader table, by key.
  const std::map<std::string, GLuint>& getShaders() const { return shaders; }

  /// How many times a device of this process set its context up (the first
  /// time and again after `deinit`), whether or not the set-up succeeded.
  static uint64_t contextSetUps() { return setUpCount.load(); }

  /// Compiles one shader from the embedded source named by the part of `path`
  /// after its last '/'. A missing source is logged and gives all bits set, a
  /// compile error is logged with the driver's log and gives 0.
  GLuint loadShader(const std::string& path, GLenum stage, const std::vector<std::string>& defines);

 private:
  void setupContext(OpenGLESVersion version);
  void loadShaders();
  void releaseContextObjects();

  static std::atomic<uint64_t> setUpCount;

  GLuint vertexArray = 0;
  std::map<std::string, GLuint> shaders;
  GLCommandThread commandThread;
  std::shared_ptr<AbstractWindow> window;
  int glslVersion = 0;
  std::string glslVersionText;
  GLProgramLocations locations;
};

}  // namespace ARE
