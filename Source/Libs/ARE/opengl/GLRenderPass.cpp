/*
 * Builds off-screen targets and linked programs and copies rendered pixels to host memory. A
 * create function picks target kinds and shader keys; makePass fetches the shaders and constructs
 * a GLRenderPass, whose GLFrameBuffer allocates one GLSubBuffer per target. A target's place in
 * the list is its index for readBack and readInto, while getTextureID goes by colour attachment
 * number. The code counts on runOnThread having finished when it returns and on exceptions passing
 * through it: locals captured by reference are read straight afterwards.
 */
#include "ARE/opengl/GLRenderPass.h"

#include <stdexcept>

namespace ARE {

// channels × bytesPerChannel is the pixel size used for read-backs, so it must agree with format
// and type: RGB32F gives 3 × 4 = 12 bytes. A case that sets no filter keeps GL_NEAREST.
GLSubBuffer::GLSubBuffer(GLBufferTypes bufferType, unsigned int attachmentPoint) : attachment(attachmentPoint) {
  switch (bufferType) {
    case GLBufferTypes::RGBA8:
      filter = GL_LINEAR, internalFormat = GL_RGBA, format = GL_RGBA, type = GL_UNSIGNED_BYTE;
      channels = 4, bytesPerChannel = 1;
      break;
    case GLBufferTypes::RGBA32F:
      internalFormat = GL_RGBA32F, format = GL_RGBA, type = GL_FLOAT, channels = 4, bytesPerChannel = 4;
      break;
    case GLBufferTypes::RGB32F:
      internalFormat = GL_RGB32F, format = GL_RGB, type = GL_FLOAT, channels = 3, bytesPerChannel = 4;
      break;
    case GLBufferTypes::Depth24:
      // The host side gets one float per pixel, hence 4 bytes although 24 bits are stored.
      internalFormat = GL_DEPTH_COMPONENT24, format = GL_DEPTH_COMPONENT, type = GL_FLOAT;
      channels = 1, bytesPerChannel = 4;
      break;
    case GLBufferTypes::R32F:
      internalFormat = GL_R32F, format = GL_RED, type = GL_FLOAT, channels = 1, bytesPerChannel = 4;
      break;
    case GLBufferTypes::R32UI:
      // Integer textures need an _INTEGER pixel format, and they are complete only with the
      // GL_NEAREST filter kept here.
      internalFormat = GL_R32UI, format = GL_RED_INTEGER, type = GL_UNSIGNED_INT, channels = 1, bytesPerChannel = 4;
      break;
    default:
      throw std::runtime_error("Problem: GLSubBufferType not supported");
  }
}

// The destructor does not run when a constructor throws, so both failure paths, an exception while
// making a target and an incomplete frame buffer, call release themselves.
GLFrameBuffer::GLFrameBuffer(std::shared_ptr<GLDevice> glDevice, int width, int height, const GLTargetList& targets)
    : device(std::move(glDevice)) {
  GLenum status = 0;
  device->runOnThread([&] {
    glGenFramebuffers(1, &frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    subBuffers.clear();
    subBuffers.reserve(targets.size());
    std::vector<GLenum> drawBuffers;
    try {
      for (const auto& [bufferType, attachment] : targets) {
        subBuffers.emplace_back(bufferType, attachment);
        createTexture(width, height, subBuffers.back());
        // Entry i of this list receives fragment output i. Depth is no colour output and is left
        // out, so its place among the targets does not shift the outputs.
        if (attachment != GL_DEPTH_ATTACHMENT) drawBuffers.push_back(attachment);
      }
    } catch (...) {
      release();
      throw;
    }
    glDrawBuffers(static_cast<GLsizei>(drawBuffers.size()), drawBuffers.data());
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) release();
  });
  if (status != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("Problem: FrameBuffer incomplete");
}

GLFrameBuffer::~GLFrameBuffer() {
  device->runOnThread([&] { release(); });
}

// Makes OpenGL calls directly, so callers must already be on the command thread. Names are zeroed
// after deletion, so a repeated call deletes nothing twice, and a target whose object was never
// generated is skipped.
void GLFrameBuffer::release() {
  if (frameBuffer) glDeleteFramebuffers(1, &frameBuffer);
  frameBuffer = 0;
  for (GLSubBuffer& target : subBuffers) {
    if (!target.name) continue;
    // Mirrors the choice in createTexture. Render buffers and textures have separate name spaces,
    // so the wrong delete call could hit an unrelated object with the same number.
    if (target.attachment == GL_DEPTH_ATTACHMENT)
      glDeleteRenderbuffers(1, &target.name);
    else
      glDeleteTextures(1, &target.name);
    target.name = 0;
  }
  glFinish();
}

// Attaches to whatever is bound to GL_FRAMEBUFFER, which is why the constructor binds its new
// frame buffer before the loop.
void GLFrameBuffer::createTexture(int width, int height, GLSubBuffer& target) {
  device->runOnThread([&] {
    if (target.attachment == GL_DEPTH_ATTACHMENT) {
      glGenRenderbuffers(1, &target.name);
      glBindRenderbuffer(GL_RENDERBUFFER, target.name);
      glRenderbufferStorage(GL_RENDERBUFFER, static_cast<GLenum>(target.internalFormat), width, height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.name);
      return;
    }
    glGenTextures(1, &target.name);
    glBindTexture(GL_TEXTURE_2D, target.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, target.filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, target.filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, target.wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, target.wrap);
    // The null pointer allocates storage without copying any pixels.
    glTexImage2D(GL_TEXTURE_2D, 0, target.internalFormat, width, height, 0, target.format, target.type, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, target.attachment, GL_TEXTURE_2D, target.name, 0);
  });
}

// When linking fails, the members built so far are still destroyed, which frees the targets. Only
// the program needs a delete by hand, and OpenGL ignores name 0.
GLRenderPass::GLRenderPass(std::shared_ptr<GLDevice> glDevice, unsigned long passWidth, unsigned long passHeight,
                           const GLTargetList& passTargets, GLuint vertexShader, GLuint fragmentShader)
    : width(passWidth), height(passHeight), device(std::move(glDevice)), targets(passTargets) {
  frameBuffer = std::make_shared<GLFrameBuffer>(device, static_cast<int>(width), static_cast<int>(height), targets);
  try {
    updateShader(vertexShader, fragmentShader);
  } catch (...) {
    device->runOnThread([&] { glDeleteProgram(program); });
    throw;
  }
}

GLRenderPass::~GLRenderPass() {
  device->runOnThread([&] {
    glDeleteProgram(program);
    for (GLuint variant : variants) glDeleteProgram(variant);
    glFinish();
  });
  frameBuffer.reset();
}

// The old program goes before the new one is linked, so after a failed link getProgram(0) gives 0,
// whereas a failed resize keeps the old state. Programs from addProgram stay untouched.
void GLRenderPass::updateShader(GLuint vertexShader, GLuint fragmentShader) {
  device->runOnThread([&] {
    glDeleteProgram(program);
    glFinish();
    // A failed link leaves no deleted program behind.
    program = 0;
    program = linkProgram(vertexShader, fragmentShader);
  });
}

// The first variant is stored in variants[0] and returned as 1, matching the index - 1 in
// getProgram. A failed link adds nothing, so existing indices stay valid.
size_t GLRenderPass::addProgram(GLuint vertexShader, GLuint fragmentShader) {
  device->runOnThread([&] { variants.push_back(linkProgram(vertexShader, fragmentShader)); });
  return variants.size();
}

// Must run on the command thread; updateShader and addProgram see to that.
GLuint GLRenderPass::linkProgram(GLuint vertexShader, GLuint fragmentShader) {
  const GLuint linked = glCreateProgram();
  glAttachShader(linked, vertexShader);
  glAttachShader(linked, fragmentShader);
  glLinkProgram(linked);
  GLint status = GL_FALSE;
  glGetProgramiv(linked, GL_LINK_STATUS, &status);
  if (status != GL_TRUE) {
    GLint length = 0;
    glGetProgramiv(linked, GL_INFO_LOG_LENGTH, &length);
    // The extra byte keeps the buffer terminated even for a log length of 0, and c_str() below
    // cuts the message at the first NUL.
    std::string infoLog(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    glGetProgramInfoLog(linked, length, nullptr, infoLog.data());
    glDeleteProgram(linked);
    throw std::runtime_error("Problem while linking one Program" + std::string(infoLog.c_str()));
  }
  // A deleted shader object lives on while it is attached, so detaching keeps this program from
  // holding on to it.
  glDetachShader(linked, vertexShader);
  glDetachShader(linked, fragmentShader);
  return linked;
}

// Texture names from getTextureID and host pointers from getData belong to the old targets and are
// invalid after a change of size; fetch them again. For an unchanged size nothing happens and the
// contents stay.
void GLRenderPass::resize(unsigned long newWidth, unsigned long newHeight) {
  if (newWidth == width && newHeight == height) return;
  // The new targets are made before the old ones go, so a failure leaves the
  // pass as it was.
  auto resized =
      std::make_shared<GLFrameBuffer>(device, static_cast<int>(newWidth), static_cast<int>(newHeight), targets);
  frameBuffer = std::move(resized);
  width = newWidth;
  height = newHeight;
}

GLuint GLRenderPass::getTextureID(unsigned long colourIndex) const {
  // GL_DEPTH_ATTACHMENT equals GL_COLOR_ATTACHMENT0 + 32, so index 32 would match the depth target
  // and return a render buffer's name as a texture.
  if (colourIndex > 31) return 0;
  for (const GLSubBuffer& target : frameBuffer->getSubBuffers())
    if (target.attachment == GL_COLOR_ATTACHMENT0 + colourIndex) return target.name;
  return 0;
}

unsigned char* GLRenderPass::readBack(unsigned long index) {
  std::vector<GLSubBuffer>& targets = frameBuffer->getSubBuffers();
  if (targets.empty()) return nullptr;
  if (index >= targets.size())
    throw std::runtime_error("Invalid Argument Exception: Tried to get unavailable GLSubBuffer");
  GLSubBuffer& target = targets[index];
  // A 640 × 480 RGBA32F target takes 640 × 480 × 4 × 4 = 4915200 bytes.
  target.data.resize(width * height * target.channels * target.bytesPerChannel);
  readPixels(target, target.data.data());
  return target.data.data();
}

// The index is checked before the destination, so one out of range throws even when destination is
// null. A larger buffer is accepted and its tail left unwritten.
bool GLRenderPass::readInto(unsigned long index, void* destination, size_t bytes) {
  std::vector<GLSubBuffer>& targets = frameBuffer->getSubBuffers();
  if (targets.empty()) return false;
  if (index >= targets.size())
    throw std::runtime_error("Invalid Argument Exception: Tried to get unavailable GLSubBuffer");
  GLSubBuffer& target = targets[index];
  if (!destination || bytes < width * height * target.channels * target.bytesPerChannel) return false;
  readPixels(target, destination);
  return true;
}

void GLRenderPass::readPixels(GLSubBuffer& target, void* destination) {
  device->runOnThread([&] {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Only the read binding changes, so the frame buffer being drawn to stays bound.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer->getName());
    glReadBuffer(target.attachment);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), target.format, target.type,
                 destination);
    // 4 is OpenGL's default, put back for other code that reads pixels in this context.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
  });
}

namespace {

std::shared_ptr<GLRenderPass> makePass(const std::shared_ptr<GLDevice>& device, unsigned long width,
                                       unsigned long height, const GLTargetList& targets,
                                       const char* vertexKey, const std::vector<const char*>& fragmentKeys,
                                       const std::vector<const char*>& variantKeys = {}) {
  GLuint vertexShader = 0, fragmentShader = 0;
  std::vector<GLuint> variantShaders;
  device->runOnThread([&] {
    vertexShader = device->getShader(vertexKey);
    // Every key is looked up, so a missing one is logged even when a later
    // key replaces it.
    for (const char* key : fragmentKeys) fragmentShader = device->getShader(key);
    for (const char* key : variantKeys) variantShaders.push_back(device->getShader(key));
  });
  auto pass = std::make_shared<GLRenderPass>(device, width, height, targets, vertexShader, fragmentShader);
  // Program numbers follow the order of variantKeys: the first key becomes program 1.
  for (GLuint variant : variantShaders) pass->addProgram(vertexShader, variant);
  return pass;
}

}  // namespace

std::shared_ptr<GLRenderPass> createColorRenderPass(const std::shared_ptr<GLDevice>& device, unsigned long width,
                                                    unsigned long height) {
  return makePass(device, width, height,
                  {{GLBufferTypes::RGBA8, GL_COLOR_ATTACHMENT0}, {GLBufferTypes::Depth24, GL_DEPTH_ATTACHMENT}},
                  "source/opengl/shader/SimpleVertexShader.glsl", {"source/opengl/shader/SimpleFragmentShader.glsl"});
}

// One float per pixel in target 0 is what GLDepthRenderer::getImage hands out.
std::shared_ptr<GLRenderPass> createDepthRenderPass(const std::shared_ptr<GLDevice>& device, unsigned long width,
                                                    unsigned long height) {
  return makePass(device, width, height,
                  {{GLBufferTypes::R32F, GL_COLOR_ATTACHMENT0}, {GLBufferTypes::Depth24, GL_DEPTH_ATTACHMENT}},
                  "source/opengl/shader/DepthVertexShader.glsl", {"source/opengl/shader/DepthFragmentShader.glsl"});
}

// List index and attachment number differ here because depth comes second: the RGBA8 target is
// index 2 for getData but colour 1 for getTextureID, and the R32UI target is index 3 but colour 2.
std::shared_ptr<GLRenderPass> createNormalDepthColorRenderPass(const std::shared_ptr<GLDevice>& device,
                                                               unsigned long width, unsigned long height) {
  return makePass(device, width, height,
                  {{GLBufferTypes::RGBA32F, GL_COLOR_ATTACHMENT0},
                   {GLBufferTypes::Depth24, GL_DEPTH_ATTACHMENT},
                   {GLBufferTypes::RGBA8, GL_COLOR_ATTACHMENT1},
                   {GLBufferTypes::R32UI, GL_COLOR_ATTACHMENT2}},
                  "source/opengl/shader/NormalDepthColorVertexShader.glsl",
                  {"source/opengl/shader/NormalDepthColorFragmentShader.glsl"},
                  {"NORMAL_DEPTH_FRAGMENT_SHADER_NO_COLOR_OUTPUT"});
}

std::shared_ptr<GLRenderPass> createEdgeRenderPass(const std::shared_ptr<GLDevice>& device, unsigned long width,
                                                   unsigned long height, bool occlusion, bool verify) {
  std::vector<const char*> fragmentKeys = {verify ? "EDG_FRAGMENT_SHADER_VERIFY_LAPLACE_RESULT"
                                                  : "source/opengl/shader/EdgeFragmentShader.glsl"};
  const char* variantKey =
      verify ? "EDG_FRAGMENT_SHADER_VERIFY_LAPLACE_RESULT_NO_COLOR_EDGES" : "EDG_FRAGMENT_SHADER_NO_COLOR_EDGES";
  // With occlusion the second fragment key wins in makePass and becomes program 0. The variant key
  // is replaced outright, so the plain edge variant is not looked up. For occlusion without
  // verify, program 1 comes from OCCLUSION_FRAGMENT_SHADER_NO_COLOR_EDGES.
  if (occlusion) {
    fragmentKeys.push_back(verify ? "OCCLUSION_FRAGMENT_SHADER_VERIFY_LAPLACE_RESULT"
                                  : "source/opengl/shader/OcclusionEdgeFragmentShader.glsl");
    variantKey = verify ? "OCCLUSION_FRAGMENT_SHADER_VERIFY_LAPLACE_RESULT_NO_COLOR_EDGES"
                        : "OCCLUSION_FRAGMENT_SHADER_NO_COLOR_EDGES";
  }
  // The full-screen rectangle writes every pixel once: no depth target.
  return makePass(device, width, height,
                  {{GLBufferTypes::R32F, GL_COLOR_ATTACHMENT0}, {GLBufferTypes::RGBA8, GL_COLOR_ATTACHMENT1}},
                  "source/opengl/shader/EdgeVertexShader.glsl", fragmentKeys, {variantKey});
}

// Shares the colour pass's vertex shader, so a change to that shader affects both. Target 0 reads
// back as three floats per pixel.
std::shared_ptr<GLRenderPass> createUVRenderPass(const std::shared_ptr<GLDevice>& device, unsigned long width,
                                                 unsigned long height) {
  return makePass(device, width, height,
                  {{GLBufferTypes::RGB32F, GL_COLOR_ATTACHMENT0}, {GLBufferTypes::Depth24, GL_DEPTH_ATTACHMENT}},
                  "source/opengl/shader/SimpleVertexShader.glsl", {"source/opengl/shader/UVFragmentShader.glsl"});
}

}  // namespace ARE
