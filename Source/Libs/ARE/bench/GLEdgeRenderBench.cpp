// The engine's edge render against the same two passes in bare EGL/OpenGL:
// the pair measures what the engine adds (command-thread posts, location
// queries, per-target clears) to the GPU work itself.

#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "ARE/AREMesh.h"
#include "ARE/ARERenderer.h"
#include "ARE/AREShape.h"
#include "ARE/opengl/GLHeaders.h"
#include "ARE/opengl/GLShaderHeader.h"
#include "ARE/opengl/GLShaderSources.h"

namespace {

// Both benchmarks render at this size, so their pixel counts match.
constexpr int kWidth = 640, kHeight = 480;

// A sphere of 0.1 m radius of 10,000 triangles (50 rings of 100 segments).
struct SphereMesh {
  // Three floats per vertex in both arrays, with vertex i and normal i belonging together.
  std::vector<float> vertices, normals;
  std::vector<uint32_t> indices;
  SphereMesh() {
    const int rings = 50, segments = 100;
    // Both loops include their end value, giving 51 * 101 = 5151 vertices. The last column repeats
    // the position of the first, so the faces below need no wrap-around.
    for (int r = 0; r <= rings; ++r)
      for (int s = 0; s <= segments; ++s) {
        const float theta = static_cast<float>(M_PI) * r / rings, phi = 2 * static_cast<float>(M_PI) * s / segments;
        // A unit vector from the centre, so it serves as the normal as it is and as the position
        // once scaled by the radius.
        const float n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
        for (float c : n) normals.push_back(c), vertices.push_back(0.1f * c);
      }
    for (int r = 0; r < rings; ++r)
      for (int s = 0; s < segments; ++s) {
        // a is a grid point and b the one a ring further on. For r = 1, s = 2, a = 103 and b =
        // 204, giving triangles 103, 204, 104 and 104, 204, 205. The largest index is 5150, the
        // last vertex.
        const uint32_t a = static_cast<uint32_t>(r * (segments + 1) + s), b = a + segments + 1;
        indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
      }
  }
};

const SphereMesh& sphere() {
  // Built on the first call, which both benchmarks make during set-up, so building it is not
  // timed.
  static const SphereMesh mesh;
  return mesh;
}

// Camera 0.4 m in front of the sphere, fx = fy = 600.
Eigen::Affine3f view() {
  Eigen::Affine3f v = Eigen::Affine3f::Identity();
  // Puts the sphere between z = -0.3 and -0.5, well inside the depth range of projection().
  v.translation() = Eigen::Vector3f(0, 0, -0.4f);
  return v;
}

Eigen::Projective3f projection() {
  const float n = 0.1f, f = 2.0f, fx = 600, cx = 320, cy = 240;
  Eigen::Matrix4f m = Eigen::Matrix4f::Zero();
  m(0, 0) = 2 * fx / kWidth, m(0, 2) = (kWidth - 2 * cx) / kWidth;
  m(1, 1) = 2 * fx / kHeight, m(1, 2) = (2 * cy - kHeight) / kHeight;
  m(2, 2) = -(f + n) / (f - n), m(2, 3) = -2 * f * n / (f - n);
  m(3, 2) = -1;
  return Eigen::Projective3f(m);
}

// Builds the renderer, model and ID once, so that the loop times just the render and the fetch of
// its edge depth.
void BM_EdgeRender(benchmark::State& state) {
  auto renderer = ARE::PlainEdgeRenderer::create(kWidth, kHeight, false);
  if (!renderer) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  renderer->setOutputs(ARE::EdgeRenderer::EdgeDepth);
  renderer->setViewMatrix(view());
  renderer->setProjectionMatrix(projection());
  // The same 4 that BareEdgeRender::frame puts in the fourth component of its first clear colour.
  renderer->clearColor[3] = 4.0f;
  ARE::Model model;
  auto mesh = std::make_shared<ARE::Mesh>();
  mesh->shape = std::make_shared<ARE::Shape>();
  // sphere() is const, so this picks the copying overload and the shared mesh stays intact for the
  // other benchmark.
  mesh->shape->setVertices(sphere().vertices);
  mesh->shape->setNormals(sphere().normals);
  mesh->shape->setTriangleIndices(sphere().indices);
  mesh->appearance = std::make_shared<ARE::Appearance>();
  model.addChild(mesh);
  const std::vector<ARE::Model> models = {model};
  const std::vector<ARE::ModelID> ids = {ARE::ModelID(1)};
  for (auto _ : state) {
    renderer->render(models, ids);
    // Fetching the result in the loop counts its cost, and DoNotOptimize keeps the compiler from
    // dropping the value.
    benchmark::DoNotOptimize(renderer->getEdgeDepth());
  }
}
BENCHMARK(BM_EdgeRender)->Unit(benchmark::kMillisecond);

// The same two passes written directly against EGL and OpenGL.
class BareEdgeRender {
 public:
  // Sets up display, context, programs, targets and buffers in that order, since the GL calls need
  // the context to be current. It throws when there is no display or context.
  BareEdgeRender() {
    // Extension functions are looked up at run time. A null result becomes EGL_NO_DISPLAY and ends
    // in the throw below.
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    display = getDisplay ? getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
    EGLint major, minor;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) throw std::runtime_error("no EGL");
    // EGL starts out with OpenGL ES as the current API, so without this call the context would not
    // be a desktop OpenGL one.
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // No config is needed because there is no surface: drawing goes to framebuffer objects.
    context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
      throw std::runtime_error("no context");
    ARE::registerEmbeddedShaderSources();
    // A core profile has no default vertex array, so one must be bound before attributes are set.
    // It stays bound for both passes.
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glEnable(GL_DEPTH_TEST);
    // A fragment at depth exactly 1, the cleared value, still passes; GL_LESS would reject it.
    glDepthFunc(GL_LEQUAL);

    modelProgram = program("NormalDepthColorVertexShader.glsl", "NormalDepthColorFragmentShader.glsl");
    edgeProgram = program("EdgeVertexShader.glsl", "EdgeFragmentShader.glsl");

    glGenFramebuffers(1, &modelFrame);
    glBindFramebuffer(GL_FRAMEBUFFER, modelFrame);
    // texture() attaches to whichever framebuffer is bound, so the bind above must come first.
    normalDepth = texture(GL_RGBA32F, GL_RGBA, GL_FLOAT, GL_COLOR_ATTACHMENT0);
    color = texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_COLOR_ATTACHMENT1);
    ids = texture(GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, GL_COLOR_ATTACHMENT2);
    depthBuffer(modelDepth);
    const GLenum modelBuffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
    // A new framebuffer draws to attachment 0 alone; this enables the other two and fixes the
    // indices that glClearBuffer uses in frame().
    glDrawBuffers(3, modelBuffers);

    glGenFramebuffers(1, &edgeFrame);
    glBindFramebuffer(GL_FRAMEBUFFER, edgeFrame);
    edge = texture(GL_R32F, GL_RED, GL_FLOAT, GL_COLOR_ATTACHMENT0);
    debug = texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_COLOR_ATTACHMENT1);
    depthBuffer(edgeDepth);
    const GLenum edgeBuffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, edgeBuffers);

    const SphereMesh& mesh = sphere();
    // In order: vertices, normals, triangle indices and the full-screen quad.
    glGenBuffers(4, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, mesh.vertices.size() * 4, mesh.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, mesh.normals.size() * 4, mesh.normals.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, mesh.indices.size() * 4, mesh.indices.data(), GL_STATIC_DRAW);
    // Two triangles of x, y pairs that together cover clip space.
    const float quad[12] = {-1, 1, 1, 1, 1, -1, 1, -1, -1, -1, -1, 1};
    glBindBuffer(GL_ARRAY_BUFFER, buffers[3]);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);

    // Negates clip-space y, so the top of the view lands in row 0 of the model targets. This also
    // reverses the winding on screen, which has no effect as face culling is not enabled.
    const Eigen::Matrix4f flip = Eigen::Vector4f(1, -1, 1, 1).asDiagonal();
    mvp = flip * projection().matrix() * view().matrix();
    // One float per pixel, 307,200 in all; glReadPixels writes straight into this storage, so it
    // must be sized beforehand.
    readBack.resize(kWidth * kHeight);
  }

  ~BareEdgeRender() {
    // A context is destroyed only once it is no longer current, so it is released first. Its
    // textures, buffers and programs go with it.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
  }

  // Draws the sphere into the model targets, runs the edge pass over two of them, then reads the
  // edges back. Reading into client memory waits for the GPU, so a frame's time covers the drawing
  // and not just issuing the commands.
  void frame() {
    glBindFramebuffer(GL_FRAMEBUFFER, modelFrame);
    glViewport(0, 0, kWidth, kHeight);
    const float clear[4] = {0, 0, 0, 4}, zeros[4] = {0, 0, 0, 0}, one = 1;
    const GLuint integerZeros[4] = {0, 0, 0, 0};
    glClearBufferfv(GL_COLOR, 0, clear);
    glClearBufferfv(GL_COLOR, 1, zeros);
    // An unsigned integer target needs the uiv form; clearing it with floats gives undefined
    // values.
    glClearBufferuiv(GL_COLOR, 2, integerZeros);
    glClearBufferfv(GL_DEPTH, 0, &one);
    glUseProgram(modelProgram);
    glUniformMatrix4fv(glGetUniformLocation(modelProgram, "modelViewProjection"), 1, GL_FALSE, mvp.data());
    // view() only translates, so the normals need no rotation.
    const Eigen::Matrix3f identity = Eigen::Matrix3f::Identity();
    glUniformMatrix3fv(glGetUniformLocation(modelProgram, "normalMatrix"), 1, GL_FALSE, identity.data());
    glUniform1ui(glGetUniformLocation(modelProgram, "modelID"), 1);
    const GLint position = glGetAttribLocation(modelProgram, "position");
    const GLint normal = glGetAttribLocation(modelProgram, "normal");
    glEnableVertexAttribArray(position);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(normal);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glVertexAttribPointer(normal, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
    // The null pointer is an offset of zero into the bound index buffer, which holds 30,000
    // entries.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(sphere().indices.size()), GL_UNSIGNED_INT, nullptr);
    // Both passes share one vertex array, and the edge program may place its position at another
    // location, so nothing is left enabled.
    glDisableVertexAttribArray(normal);
    glDisableVertexAttribArray(position);

    // Leaving the model framebuffer lets its textures be sampled without reading from a target
    // being drawn to. The viewport still fits, as both framebuffers have the same size.
    glBindFramebuffer(GL_FRAMEBUFFER, edgeFrame);
    glUseProgram(edgeProgram);
    glUniform1f(glGetUniformLocation(edgeProgram, "normalThreshold"), 0.95f);
    glUniform1f(glGetUniformLocation(edgeProgram, "zLaplaceThreshold"), 0.02f);
    glUniform1f(glGetUniformLocation(edgeProgram, "colorEdgeThreshold"), 7.0f);
    glUniform2f(glGetUniformLocation(edgeProgram, "inverseSize"), 1.0f / kWidth, 1.0f / kHeight);
    // Samplers take texture unit numbers, not texture names; 0 and 1 match the units activated
    // below.
    glUniform1i(glGetUniformLocation(edgeProgram, "normalTexture"), 0);
    glUniform1i(glGetUniformLocation(edgeProgram, "colorTexture"), 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, normalDepth);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, color);
    glClearBufferfv(GL_COLOR, 0, zeros);
    glClearBufferfv(GL_COLOR, 1, zeros);
    glClearBufferfv(GL_DEPTH, 0, &one);
    const GLint quadPosition = glGetAttribLocation(edgeProgram, "position");
    glEnableVertexAttribArray(quadPosition);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[3]);
    glVertexAttribPointer(quadPosition, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glDisableVertexAttribArray(quadPosition);
    glActiveTexture(GL_TEXTURE0);

    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, edgeFrame);
    // Selects the edge texture, the one attachment that is read back.
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, kWidth, kHeight, GL_RED, GL_FLOAT, readBack.data());
  }

  const float* result() const { return readBack.data(); }

 private:
  // Compiles the two named embedded sources and links them. The constructor registers the sources
  // before its first call here.
  GLuint program(const char* vertexName, const char* fragmentName) {
    GLuint p = glCreateProgram();
    for (auto [name, stage] : {std::pair{vertexName, GL_VERTEX_SHADER}, std::pair{fragmentName, GL_FRAGMENT_SHADER}}) {
      const std::string header = ARE::makeShaderHeader(450, "4.50", {});
      const std::string text = ARE::embeddedShaderSource(name);
      // The two strings are compiled as one source, header first. Null lengths mean both end at
      // their terminator, and OpenGL copies them during the call.
      const char* sources[2] = {header.c_str(), text.c_str()};
      GLuint shader = glCreateShader(stage);
      glShaderSource(shader, 2, sources, nullptr);
      glCompileShader(shader);
      glAttachShader(p, shader);
      // The shader is only marked for deletion while attached, so the program can still link it.
      glDeleteShader(shader);
    }
    glLinkProgram(p);
    return p;
  }
  GLuint texture(GLint internalFormat, GLenum format, GLenum type, GLenum attachment) {
    GLuint name;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // These textures have no mipmaps, so the default minifying filter would leave them incomplete;
    // integer formats also require nearest filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, kWidth, kHeight, 0, format, type, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, name, 0);
    return name;
  }
  // Uses a renderbuffer because depth is just tested against here, never sampled. Like texture(),
  // it attaches to the bound framebuffer.
  void depthBuffer(GLuint& name) {
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, name);
  }

  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  GLuint vertexArray = 0, modelProgram = 0, edgeProgram = 0, modelFrame = 0, edgeFrame = 0;
  GLuint normalDepth = 0, color = 0, ids = 0, modelDepth = 0, edge = 0, debug = 0, edgeDepth = 0;
  GLuint buffers[4] = {0, 0, 0, 0};
  // Computed once, since camera and sphere do not move between frames.
  Eigen::Matrix4f mvp;
  std::vector<float> readBack;
};

void BM_EdgeRender_Reference(benchmark::State& state) {
  try {
    // Constructed before the timed loop; a throw from here becomes a skipped benchmark in the
    // handler below.
    BareEdgeRender bare;
    for (auto _ : state) {
      bare.frame();
      benchmark::DoNotOptimize(bare.result());
    }
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}
BENCHMARK(BM_EdgeRender_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
