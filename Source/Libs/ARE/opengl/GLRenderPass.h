#pragma once

// Off-screen render targets: a frame buffer of fixed size with one attachment
// per target, and the render pass that pairs it with a linked program and
// reads its targets back into host memory. The recipes make the passes of
// each kind of rendering from the device's shader table.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ARE/opengl/GLDevice.h"

namespace ARE {

/// The kinds of render target. `R32UI` holds model ids, which read back
/// exact and clear to 0.
enum class GLBufferTypes : uint32_t { RGBA8 = 0, RGBA32F = 1, RGB32F = 2, Depth24 = 3, R32F = 4, R32UI = 16 };

using GLTargetList = std::vector<std::pair<GLBufferTypes, unsigned int>>;

/// One render target: a texture, or for the depth attachment a render buffer.
struct KW_EXPORT GLSubBuffer {
  /// Throws std::runtime_error "Problem: GLSubBufferType not supported" for
  /// an unknown type.
  GLSubBuffer(GLBufferTypes type, unsigned int attachment);

  bool isInteger() const { return format == GL_RED_INTEGER; }

  GLint filter = GL_NEAREST;
  GLint wrap = GL_CLAMP_TO_EDGE;
  GLenum attachment = 0;
  GLenum format = 0;
  GLint internalFormat = 0;
  GLenum type = 0;
  uint64_t channels = 0;
  uint64_t bytesPerChannel = 0;
  std::vector<unsigned char> data;
  GLuint name = 0;
};

class KW_EXPORT GLFrameBuffer {
 public:
  /// Builds the frame buffer and its targets on the command thread; throws
  /// std::runtime_error "Problem: FrameBuffer incomplete" when OpenGL does
  /// not report it complete.
  GLFrameBuffer(std::shared_ptr<GLDevice> device, int width, int height, const GLTargetList& targets);
  ~GLFrameBuffer();

  GLFrameBuffer(const GLFrameBuffer&) = delete;
  GLFrameBuffer& operator=(const GLFrameBuffer&) = delete;

  std::vector<GLSubBuffer>& getSubBuffers() { return subBuffers; }
  GLuint getName() const { return frameBuffer; }

 private:
  void createTexture(int width, int height, GLSubBuffer& target);
  void release();

  std::vector<GLSubBuffer> subBuffers;
  std::shared_ptr<GLDevice> device;
  GLuint frameBuffer = 0;
};

class KW_EXPORT GLRenderPass {
 public:
  GLRenderPass(std::shared_ptr<GLDevice> device, unsigned long width, unsigned long height,
               const GLTargetList& targets, GLuint vertexShader, GLuint fragmentShader);
  ~GLRenderPass();

  GLRenderPass(const GLRenderPass&) = delete;
  GLRenderPass& operator=(const GLRenderPass&) = delete;

  /// Links a new program from the two shaders; throws std::runtime_error
  /// "Problem while linking one Program" followed by the link log.
  void updateShader(GLuint vertexShader, GLuint fragmentShader);

  /// Links a further program from the two shaders, a variant of the pass's
  /// shader drawing into the same targets, and gives its index for
  /// getProgram (the pass's own program is 0). Throws like updateShader.
  size_t addProgram(GLuint vertexShader, GLuint fragmentShader);

  /// Replaces the targets by cleared ones of the new size; the program stays.
  /// Throws like the constructor when the frame buffer is incomplete, and the
  /// pass keeps its old targets then.
  void resize(unsigned long width, unsigned long height);

  /// The texture at GL_COLOR_ATTACHMENT0 + colourIndex; 0 when none.
  GLuint getTextureID(unsigned long colourIndex) const;

  /// Reads target `index` back straight into `destination`, which holds
  /// `bytes` (at least width × height pixels of the target's format), so
  /// that a caller with an image of its own needs no host copy in between.
  /// False, with nothing read, when there are no targets or `bytes` is too
  /// small; std::runtime_error as getData for an index out of range.
  bool readInto(unsigned long index, void* destination, size_t bytes);

  /// Reads target `index` back (rows top-down, no padding) and returns its
  /// host copy, valid until the next read-back of that target. Null without
  /// targets; std::runtime_error "Invalid Argument Exception: Tried to get
  /// unavailable GLSubBuffer" when `index` is out of range.
  template <typename T>
  T* getData(unsigned long index) {
    return reinterpret_cast<T*>(readBack(index));
  }

  /// Program `index`: 0 the pass's own, then those of addProgram; 0 past them.
  GLuint getProgram(size_t index = 0) const {
    if (index == 0) return program;
    return index <= variants.size() ? variants[index - 1] : 0;
  }
  GLuint getFrameBufferName() const { return frameBuffer->getName(); }
  const std::vector<GLSubBuffer>& getSubBuffers() const { return frameBuffer->getSubBuffers(); }
  unsigned long getWidth() const { return width; }
  unsigned long getHeight() const { return height; }

 private:
  GLuint linkProgram(GLuint vertexShader, GLuint fragmentShader);
  unsigned char* readBack(unsigned long index);
  void readPixels(GLSubBuffer& target, void* destination);

  unsigned long width;
  unsigned long height;
  std::shared_ptr<GLDevice> device;
  GLTargetList targets;
  std::shared_ptr<GLFrameBuffer> frameBuffer;
  GLuint program = 0;
  std::vector<GLuint> variants;
};

/// The pass recipes: targets and shaders of each kind of rendering. The
/// normal-depth-colour pass has a program 1 without the colour output, the
/// edge pass a program 1 without the colour-edge test.
KW_EXPORT std::shared_ptr<GLRenderPass> createColorRenderPass(const std::shared_ptr<GLDevice>& device,
                                                              unsigned long width, unsigned long height);
KW_EXPORT std::shared_ptr<GLRenderPass> createDepthRenderPass(const std::shared_ptr<GLDevice>& device,
                                                              unsigned long width, unsigned long height);
KW_EXPORT std::shared_ptr<GLRenderPass> createNormalDepthColorRenderPass(const std::shared_ptr<GLDevice>& device,
                                                                         unsigned long width, unsigned long height);
KW_EXPORT std::shared_ptr<GLRenderPass> createEdgeRenderPass(const std::shared_ptr<GLDevice>& device,
                                                             unsigned long width, unsigned long height,
                                                             bool occlusion, bool verify);
KW_EXPORT std::shared_ptr<GLRenderPass> createUVRenderPass(const std::shared_ptr<GLDevice>& device,
                                                           unsigned long width, unsigned long height);

}  // namespace ARE
