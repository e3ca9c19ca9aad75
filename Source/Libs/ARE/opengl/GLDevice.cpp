/*
 * Makes, refills and releases the OpenGL context of a device. setupContext is the one route to a
 * usable device: the constructor runs it, and setCurrent runs it again after deinit. It creates
 * the context, reads the GLSL version, sets the fixed state and compiles the shader table, and
 * only then is initialized_ true. getShader afterwards hands out the compiled shaders by key, and
 * setActiveProgram refreshes the one set of locations that drawing code reads. loadShader calls
 * OpenGL directly instead of posting its work, so it must already be running on the command
 * thread.
 */
#include "ARE/opengl/GLDevice.h"

#include <initializer_list>
#include <stdexcept>

#include "ARE/ARELog.h"
#include "ARE/opengl/GLItems.h"
#include "ARE/opengl/GLShaderHeader.h"
#include "ARE/opengl/GLShaderSources.h"

namespace ARE {

namespace {

const SourceLocation kOpenLocation{"Source/Libs/ARE/source/opengl/GLDevice.cpp", 235};
const SourceLocation kLookupLocation{"Source/Libs/ARE/source/opengl/GLDevice.h", 244};
const SourceLocation kCompileLocation{"Source/Libs/ARE/source/opengl/GLDevice.cpp", 262};
const SourceLocation kReleaseLocation{"Source/Libs/ARE/source/opengl/GLDevice.cpp", 120};

// Differs from 0 on purpose: 0 stands for a failed compile or an unknown key, this value for a
// source that was not found. A test for 0 alone does not catch it.
constexpr GLuint kNoShaderSource = 0xFFFFFFFFu;

// One shader to compile: the source named by path, built with defines and stored under key.
// Several rows may share a path and differ only in key and defines.
struct ShaderTableRow {
  const char* key;
  const char* path;
  GLenum stage;
  // An initializer_list does not own its strings. It stays valid here because the rows are
  // initialised in place in a table of static lifetime; a row filled from a temporary list would
  // dangle.
  std::initializer_list<const char*> defines;
};

// Keys must be unique, since a repeated one would overwrite the earlier handle in the map and
// leave that shader undeleted. EdgeFragmentShader.glsl, for example, gives four shaders: plain,
// with VERIFY_LAPLACE_RESULT, with NO_COLOR_EDGES, and with both.
const ShaderTableRow kShaderTable[] = {
    {"source/opengl/shader/SimpleVertexShader.glsl", "source/opengl/shader/SimpleVertexShader.glsl",
     GL_VERTEX_SHADER, {}},
    {"source/opengl/shader/SimpleFragmentShader.glsl", "source/opengl/shader/SimpleFragmentShader.glsl",
     GL_FRAGMENT_SHADER, {}},
    {"source/opengl/shader/NormalDepthColorVertexShader.glsl",
     "source/opengl/shader/NormalDepthColorVertexShader.glsl", GL_VERTEX_SHADER, {}},
    {"source/opengl/shader/NormalDepthColorFragmentShader.glsl",
     "source/opengl/shader/NormalDepthColorFragmentShader.glsl", GL_FRAGMENT_SHADER, {}},
    {"NORMAL_DEPTH_FRAGMENT_SHADER_NO_COLOR_OUTPUT", "source/opengl/shader/NormalDepthColorFragmentShader.glsl",
     GL_FRAGMENT_SHADER, {"NO_COLOR_OUTPUT"}},
    {"OCCLUSION_FRAGMENT_SHADER_VERIFY_LAPLACE_RESULT", "source/opengl/shader/OcclusionEdgeFragmentShader.glsl",
     GL_FRAGMENT_SHADER, {"VERIFY_LAPLACE_RESULT"}},
    {"OCCLUSION_FRAGMENT_SHADER_VERIFY_LAPLACE_RESULT_NO_COLOR_EDGES",
     "source/opengl/shader/OcclusionEdgeFragmentShader.glsl", GL_FRAGMENT_SHADER,
     {"VERIFY_LAPLACE_RESULT", "NO_COLOR_EDGES"}},
    {"source/opengl/shader/OcclusionEdgeFragmentShader.glsl", "source/opengl/shader/OcclusionEdgeFragmentShader.glsl",
     GL_FRAGMENT_SHADER, {}},
    {"OCCLUSION_FRAGMENT_SHADER_NO_COLOR_EDGES", "source/opengl/shader/OcclusionEdgeFragmentShader.glsl",
     GL_FRAGMENT_SHADER, {"NO_COLOR_EDGES"}},
    {"source/opengl/shader/EdgeVertexShader.glsl", "source/opengl/shader/EdgeVertexShader.glsl", GL_VERTEX_SHADER,
     {}},
    {"EDG_FRAGMENT_SHADER_VERIFY_LAPLACE_RESULT", "source/opengl/shader/EdgeFragmentShader.glsl", GL_FRAGMENT_SHADER,
     {"VERIFY_LAPLACE_RESULT"}},
    {"EDG_FRAGMENT_SHADER_VERIFY_LAPLACE_RESULT_NO_COLOR_EDGES", "source/opengl/shader/EdgeFragmentShader.glsl",
     GL_FRAGMENT_SHADER, {"VERIFY_LAPLACE_RESULT", "NO_COLOR_EDGES"}},
    {"source/opengl/shader/EdgeFragmentShader.glsl", "source/opengl/shader/EdgeFragmentShader.glsl",
     GL_FRAGMENT_SHADER, {}},
    {"EDG_FRAGMENT_SHADER_NO_COLOR_EDGES", "source/opengl/shader/EdgeFragmentShader.glsl", GL_FRAGMENT_SHADER,
     {"NO_COLOR_EDGES"}},
    {"source/opengl/shader/DepthVertexShader.glsl", "source/opengl/shader/DepthVertexShader.glsl", GL_VERTEX_SHADER,
     {}},
    {"source/opengl/shader/DepthFragmentShader.glsl", "source/opengl/shader/DepthFragmentShader.glsl",
     GL_FRAGMENT_SHADER, {}},
    {"source/opengl/shader/UVFragmentShader.glsl", "source/opengl/shader/UVFragmentShader.glsl", GL_FRAGMENT_SHADER,
     {}},
};

// setCurrent gets the version back by subtracting 1 from the device type, so it relies on these
// numbers being one above the enum values. Change the two together.
uint32_t typeOf(OpenGLESVersion version) {
  switch (version) {
    case OpenGLESVersion::Desktop: return 2;
    case OpenGLESVersion::ES3: return 3;
  }
  return 0;
}

}  // namespace

std::atomic<uint64_t> GLDevice::setUpCount{0};

GLDevice::GLDevice(OpenGLESVersion version, std::shared_ptr<AbstractWindow> window)
    : Device(typeOf(version)), window(std::move(window)) {
  try {
    runOnThread([&] { setupContext(version); });
  } catch (...) {
    // The context was made on the command thread: it is destroyed there too.
    runOnThread([&] {
      // Non-zero only if set-up failed after the array was made; the refusal of an old GLSL
      // version has already deleted it and set it to 0.
      if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
      // The parameter of the same name was moved from and hides the member, hence this->. The
      // destructor does not run after a throwing constructor, so the window is released here.
      this->window.reset();
    });
    throw;
  }
}

// The two steps have separate try blocks so that the window is still released on the command
// thread when deleting the OpenGL objects fails.
GLDevice::~GLDevice() {
  // Release problems are logged: a destructor must not end the process.
  try {
    if (initialized_) runOnThread([&] { releaseContextObjects(); });
  } catch (const std::exception& error) {
    log(1, &kReleaseLocation, "Releasing the OpenGL device failed: %s\n", error.what());
  }
  try {
    runOnThread([&] { window.reset(); });
  } catch (const std::exception& error) {
    log(1, &kReleaseLocation, "Releasing the OpenGL context failed: %s\n", error.what());
  }
}

void GLDevice::deinit() {
  if (initialized_) runOnThread([&] { releaseContextObjects(); });
}

// Runs on the command thread. The flag is tested again here and cleared first, so a second call
// does nothing. The window is kept, which lets setCurrent create a context on it again.
void GLDevice::releaseContextObjects() {
  if (!initialized_) return;
  initialized_ = false;
  glDeleteVertexArrays(1, &vertexArray);
  vertexArray = 0;
  // Entries of 0 from failed compiles need no test, because glDeleteShader ignores 0.
  for (auto& entry : shaders) glDeleteShader(entry.second);
  glFinish();
  shaders.clear();
}

void GLDevice::setCurrent() {
  if (!initialized_) runOnThread([&] { setupContext(static_cast<OpenGLESVersion>(type_ - 1)); });
}

std::unique_ptr<GPUItem<Appearance>> GLDevice::createGPUItem(Appearance* appearance) {
  return std::make_unique<GLAppearance>(this, appearance);
}

std::unique_ptr<GPUShape> GLDevice::createGPUItem(Shape* shape) { return std::make_unique<GLShape>(this, shape); }

std::unique_ptr<GPUItem<Texture>> GLDevice::createGPUItem(Texture* texture) {
  return std::make_unique<GLTexture>(this, texture);
}

std::unique_ptr<GPUItem<ModelID>> GLDevice::createGPUItem(ModelID* modelID) {
  return std::make_unique<GLModelID>(this, modelID);
}

// Runs on the command thread and throws on failure, leaving initialized_ false. The counter goes
// up first, so failed attempts count too.
void GLDevice::setupContext(OpenGLESVersion version) {
  ++setUpCount;
  registerEmbeddedShaderSources();
  if (!window) {
    auto made = std::make_shared<EGLWindow>();
    made->createContext(version);
    // Stored only once the context exists: if createContext throws, the member stays null.
    window = std::move(made);
  } else {
    window->createContext(version);
  }
  // The version must be known before loadShaders, because loadShader writes both the text and the
  // number into each shader's header.
  glslVersionText = window->shadingLanguageVersion();
  glslVersion = parseGLSLVersion(glslVersionText);

  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  glEnable(GL_DEPTH_TEST);
  // With GL_LEQUAL a fragment at the same depth as the stored one still passes, so of two
  // coincident surfaces the later one drawn shows.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  // Uploaded rows are read without padding. A row of 5 RGB pixels has 15 bytes; under the default
  // alignment of 4 OpenGL would step 16 bytes to the next row.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  // 130 passes and 129 is refused.
  if (glslVersion > 129) {
    loadShaders();
    initialized_ = true;
  } else {
    glDeleteVertexArrays(1, &vertexArray);
    vertexArray = 0;
    throw std::runtime_error("The available GLSL version " + std::to_string(glslVersion) +
                             " is too small. At least 130 is required");
  }
}

// A shader that fails does not stop the loop: its 0 or kNoShaderSource is stored under the key,
// and set-up goes on.
void GLDevice::loadShaders() {
  for (const ShaderTableRow& row : kShaderTable) {
    const std::vector<std::string> defines(row.defines.begin(), row.defines.end());
    shaders[row.key] = loadShader(row.path, row.stage, defines);
  }
}

GLuint GLDevice::loadShader(const std::string& path, GLenum stage, const std::vector<std::string>& defines) {
  // "source/opengl/shader/UVFragmentShader.glsl" becomes "UVFragmentShader.glsl"; a path without a
  // slash is used whole.
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string text = embeddedShaderSource(name);
  if (text.empty()) {
    log(1, &kOpenLocation, "Impossible to open %s. Are you in the right directory ? Don't forget to read the FAQ !\n",
        path.c_str());
    return kNoShaderSource;
  }
  const std::string header = makeShaderHeader(glslVersion, glslVersionText, defines);
  // OpenGL joins the strings in order, so the header's defines come before the text they control.
  // The null lengths passed below mean that both strings end at their NUL. OpenGL copies them, so
  // the locals may go afterwards.
  const GLchar* sources[2] = {header.c_str(), text.c_str()};
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 2, sources, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return shader;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The extra byte keeps the buffer non-empty and terminated even when the driver reports a length
  // of 0, which then logs an empty message.
  std::string infoLog(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  glGetShaderInfoLog(shader, length, nullptr, infoLog.data());
  log(1, &kCompileLocation, "[%s]: %s\n", path.c_str(), infoLog.c_str());
  glDeleteShader(shader);
  glFinish();
  return 0;
}

GLuint GLDevice::getShader(const std::string& key) const {
  // Uses find, since operator[] would insert a missing key. A stored failure value is returned
  // like any other, without a log line.
  auto found = shaders.find(key);
  if (found != shaders.end()) return found->second;
  log(1, &kLookupLocation, "Shader %s not found\n", key.c_str());
  return 0;
}

// The locations are overwritten in place, so a reference from getLocations shows the new program's
// values after this call. Set uniforms only after it, as glUniform calls act on the current
// program.
void GLDevice::setActiveProgram(GLuint program) {
  runOnThread([&] {
    locations.position = glGetAttribLocation(program, "position");
    locations.normal = glGetAttribLocation(program, "normal");
    locations.textureCoordinate = glGetAttribLocation(program, "textureCoordinate");
    locations.ambientUni = glGetUniformLocation(program, "ambientUni");
    locations.diffuseUni = glGetUniformLocation(program, "diffuseUni");
    locations.specularUni = glGetUniformLocation(program, "specularUni");
    locations.modelViewProjection = glGetUniformLocation(program, "modelViewProjection");
    locations.modelView = glGetUniformLocation(program, "modelView");
    locations.modelID = glGetUniformLocation(program, "modelID");
    locations.normalMatrix = glGetUniformLocation(program, "normalMatrix");
    locations.normalThreshold = glGetUniformLocation(program, "normalThreshold");
    locations.inverseSize = glGetUniformLocation(program, "inverseSize");
    locations.zLaplaceThreshold = glGetUniformLocation(program, "zLaplaceThreshold");
    locations.colorEdgeThreshold = glGetUniformLocation(program, "colorEdgeThreshold");
    glUseProgram(program);
  });
}

void GLDevice::setResolution(unsigned long width, unsigned long height) {
  runOnThread([&] {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (static_cast<unsigned long>(viewport[2]) != width || static_cast<unsigned long>(viewport[3]) != height)
      glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  });
}

void GLDevice::swapWindowBuffers() {
  runOnThread([&] { window->swapBuffers(); });
}

}  // namespace ARE
