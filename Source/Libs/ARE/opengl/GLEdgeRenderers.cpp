/*
 * Draws models into a set of textures and finds edges in them with a second, full-screen pass;
 * both renderer classes forward to one GLEdgeRendering each. A render call checks the ids, packs
 * the settings and runs the model pass, the occluder pass if there is one, and the edge pass,
 * which samples what the earlier passes wrote. The output flags decide which passes and targets
 * are drawn, and the getters return null for outputs that are not enabled. Flags must therefore be
 * set before render for the getters to give results of that render.
 */
#include "ARE/opengl/GLEdgeRenderers.h"

#include <exception>
#include <initializer_list>
#include <vector>

#include "ARE/ARELog.h"
#include "ARE/opengl/GLImageRenderers.h"

namespace ARE {

namespace {

const SourceLocation kResizeLocation{"Source/Libs/ARE/opengl/GLEdgeRenderers.cpp", 88};

// The order is fixed by the accessors: the model pass is first and the edge pass last. Index 1 is
// the occluder pass only when occluding is true; otherwise the list has two entries and index 1 is
// the edge pass.
std::vector<std::shared_ptr<GLRenderPass>> makeEdgePasses(const std::shared_ptr<GLDevice>& device,
                                                          unsigned long width, unsigned long height, bool verify,
                                                          bool occluding) {
  std::vector<std::shared_ptr<GLRenderPass>> passes = {createNormalDepthColorRenderPass(device, width, height)};
  if (occluding) passes.push_back(createNormalDepthColorRenderPass(device, width, height));
  passes.push_back(createEdgeRenderPass(device, width, height, occluding, verify));
  return passes;
}

constexpr uint32_t kAllOutputs = EdgeRenderer::EdgeDepth | EdgeRenderer::NormalsAndDepth |
                                 EdgeRenderer::EdgeDebugImage | EdgeRenderer::ModelIDs;

// True only if all bits of flags are set: with EdgeDepth and ModelIDs enabled, asking for
// EdgeDepth | EdgeDebugImage gives false. Asking for 0 gives true.
bool hasEvery(uint32_t outputs, uint32_t flags) { return (outputs & flags) == flags; }

// The colour Laplacian of 8-bit colours is at most 4√3 ≈ 6.9282 long; from
// this threshold on (a margin above any rounding of the shader's length) the
// colour test cannot fire, and the passes leave the colour out.
constexpr float kUnreachableColourEdgeThreshold = 6.93f;

// The program index of each pass's variant without colour.
constexpr size_t kWithoutColour = 1;

// Draws only into the colour attachments of `drawn`; the others keep what
// they hold.
void selectDrawBuffers(std::initializer_list<GLenum> drawn) {
  const std::vector<GLenum> buffers(drawn);
  glDrawBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
}

}  // namespace

std::atomic<uint64_t> GLEdgeRendering::madeCount{0};

// The passes are made while drawer is initialised, so the samplers can be set in the body. The
// texture units chosen here, 0 for normals, 1 for colour and 2 for occluder normals, must match
// those performShaderOnTexture binds.
GLEdgeRendering::GLEdgeRendering(std::shared_ptr<GLDevice> device, unsigned long width, unsigned long height,
                                 bool verify, bool occludingPasses)
    : occluding(occludingPasses), drawer(width, height, device, makeEdgePasses(device, width, height, verify,
                                                                                 occludingPasses)) {
  setSampler(device, modelPass(), "diffuseTexture", 0);
  if (occluding) setSampler(device, occluderPass(), "diffuseTexture", 0);
  // Sampler uniforms belong to a program, so each of the edge pass's two variants needs its own
  // setting.
  for (size_t program : {size_t(0), kWithoutColour}) {
    setSampler(device, edgePass(), "normalTexture", 0, program);
    if (occluding) setSampler(device, edgePass(), "occlusionNormalTexture", 2, program);
  }
  setSampler(device, edgePass(), "colorTexture", 1);
  device->runOnThread([&] {
    glGenBuffers(1, &quadBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(float) * quadVertices.size(), quadVertices.data(), GL_STATIC_DRAW);
  });
  // Reached only when everything above succeeded, so failed constructions are not counted.
  ++madeCount;
}

// Runs before the drawer member is destroyed, so the device is still there to delete the buffer on
// its command thread.
GLEdgeRendering::~GLEdgeRendering() {
  drawer.getDevice()->runOnThread([&] {
    glDeleteBuffers(1, &quadBuffer);
    glFinish();
  });
}

// Everything is posted as one function, so the passes follow each other on the command thread.
// modelIds must hold an id for each model, as the loop indexes both lists together.
void GLEdgeRendering::render(const Settings& settings, const std::vector<Model>& models,
                             const std::vector<ModelID>& modelIds, const std::vector<Model>* occluders) {
  const std::shared_ptr<GLDevice>& device = drawer.getDevice();
  device->runOnThread([&] {
    const auto& passes = drawer.getRenderPasses();
    // Either bit is enough here, unlike hasEvery: both images come from the same edge pass.
    const bool edges = settings.outputs & (EdgeRenderer::EdgeDepth | EdgeRenderer::EdgeDebugImage);
    // The colour target is read by the edge pass's colour test alone.
    const bool colour = edges && !(settings.colorEdgeThreshold >= kUnreachableColourEdgeThreshold);
    // Program and draw buffers are chosen together: without colour, attachment 1 is neither
    // written nor cleared. A threshold of 6.93 or more selects this; NaN fails the comparison in
    // the negated test and so keeps the colour test on.
    drawer.useRenderPass(passes[0], colour ? 0 : kWithoutColour);
    selectDrawBuffers({GL_COLOR_ATTACHMENT0, colour ? GLenum(GL_COLOR_ATTACHMENT1) : GLenum(GL_NONE),
                       GL_COLOR_ATTACHMENT2});
    drawer.clear(settings.clearColor);
    device->setResolution(drawer.getWidth(), drawer.getHeight());
    // The drawer writes each id through a GPU item made on first use; the
    // caller's ids are const, so their values are drawn through copies.
    std::vector<ModelID> ids;
    // Growing the vector would move ids that were already drawn, while their GPU items are created
    // from the id's address. Reserving first keeps the addresses stable.
    ids.reserve(models.size());
    for (size_t i = 0; i < models.size(); ++i) {
      ids.emplace_back(modelIds[i].getID());
      drawer.drawNode(models[i], ids.back(), settings.view, settings.projection);
    }
    device->swapWindowBuffers();

    // The occluder image is an output of its own: it is drawn for flag 2
    // too, so that it never shows the previous render's occluders.
    // Only its normals and distances are read.
    if (occluders && (edges || (settings.outputs & EdgeRenderer::NormalsAndDepth))) {
      // An empty list still binds and clears the pass, which removes the occluders of the render
      // before. With ModelIDs as the only output this block is skipped and the image stays as it
      // was.
      drawer.useRenderPass(passes[1], kWithoutColour);
      selectDrawBuffers({GL_COLOR_ATTACHMENT0, GL_NONE, GL_NONE});
      drawer.clear(settings.clearColor);
      ModelID occluderID(0);
      for (const Model& occluder : *occluders) {
        // Binding the pass again keeps its contents and its draw buffer list, since both belong to
        // the framebuffer.
        drawer.useRenderPass(passes[1], kWithoutColour);
        drawer.drawNode(occluder, occluderID, settings.view, settings.projection);
      }
      device->swapWindowBuffers();
    }
    if (edges) performShaderOnTexture(settings, colour);
  });
}

// Turns an exception from a pass into a logged false, so callers must check the result.
bool GLEdgeRendering::resize(unsigned long width, unsigned long height) {
  try {
    drawer.resize(width, height);
    return true;
  } catch (const std::exception& error) {
    log(1, &kResizeLocation, "Could not resize an edge renderer to %lux%lu: %s\n", width, height, error.what());
    return false;
  }
}

void GLEdgeRendering::performShaderOnTexture(const Settings& settings, bool colour) {
  const std::shared_ptr<GLDevice>& device = drawer.getDevice();
  device->runOnThread([&] {
    // Activating the program refreshes the locations, so it has to come before the uniforms below
    // are set.
    drawer.useRenderPass(drawer.getRenderPasses().back(), colour ? 0 : kWithoutColour);
    // The debug image is drawn only when it is an output of this render.
    const bool debug = settings.outputs & EdgeRenderer::EdgeDebugImage;
    selectDrawBuffers({GL_COLOR_ATTACHMENT0, debug ? GLenum(GL_COLOR_ATTACHMENT1) : GLenum(GL_NONE)});
    const GLProgramLocations& locations = device->getLocations();
    // A location of −1 is ignored by glUniform, so a variant lacking one of these thresholds needs
    // no test.
    glUniform1f(locations.normalThreshold, settings.normalThreshold);
    glUniform1f(locations.zLaplaceThreshold, settings.laplaceThreshold);
    glUniform1f(locations.colorEdgeThreshold, settings.colorEdgeThreshold);
    // The step from one pixel to the next as a fraction of the image: at 640×480 it is 0.0015625
    // by about 0.00208.
    glUniform2f(locations.inverseSize, 1.0f / static_cast<float>(drawer.getWidth()),
                1.0f / static_cast<float>(drawer.getHeight()));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, modelPass().getTextureID(0));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, modelPass().getTextureID(1));
    // Only the occluding renderer has an occluder pass; in the plain one occluderPass() would
    // return the edge pass itself.
    if (occluding) {
      glActiveTexture(GL_TEXTURE2);
      glBindTexture(GL_TEXTURE_2D, occluderPass().getTextureID(0));
    }
    // The rectangle covers every pixel once: the pass needs no clear, and
    // it has no depth target.
    const GLuint position = static_cast<GLuint>(locations.position);
    glEnableVertexAttribArray(position);
    // Must be bound before glVertexAttribPointer, which records the current buffer and reads its
    // null pointer as offset 0. The 12 floats are six corners of two values each, forming two
    // triangles from −1 to 1.
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glDisableVertexAttribArray(position);
    // Makes unit 0 active again, so that later texture binds do not land on the unit used last.
    glActiveTexture(GL_TEXTURE0);
    device->swapWindowBuffers();
  });
}

// Both renderers: getters read back only the outputs that are enabled.

#define KW_GL_EDGE_GETTERS(Class)                                                                         \
  float* Class::getNormalsAndDepth() {                                                                    \
    return isOutputEnabled(NormalsAndDepth) ? rendering.modelPass().getData<float>(0) : nullptr;           \
  }                                                                                                       \
  float* Class::getEdgeDepth() {                                                                          \
    return isOutputEnabled(EdgeDepth) ? rendering.edgePass().getData<float>(0) : nullptr;                  \
  }                                                                                                       \
  unsigned char* Class::getEdgeDebugImage() {                                                             \
    return isOutputEnabled(EdgeDebugImage) ? rendering.edgePass().getData<unsigned char>(1) : nullptr;     \
  }                                                                                                       \
  uint32_t* Class::getModelIDs() {                                                                        \
    return isOutputEnabled(ModelIDs) ? rendering.modelPass().getData<uint32_t>(3) : nullptr;               \
  }                                                                                                       \
  bool Class::copyOutput(uint32_t flag, void* destination, size_t bytes) {                                \
    if (!isOutputEnabled(flag)) return false;                                                             \
    if (flag == EdgeDepth) return rendering.edgePass().readInto(0, destination, bytes);                   \
    if (flag == NormalsAndDepth) return rendering.modelPass().readInto(0, destination, bytes);            \
    if (flag == ModelIDs) return rendering.modelPass().readInto(3, destination, bytes);                   \
    return false;                                                                                         \
  }                                                                                                       \
  void Class::setOutputs(uint32_t flags) {                                                                \
    if (outputs != flags) outputs = flags;                                                                \
  }                                                                                                       \
  bool Class::isOutputEnabled(uint32_t flags) const { return hasEvery(outputs, flags); }

// The index given to getData and readInto is not an attachment number: ids are read at 3, although
// the model pass draws to colour attachments 0 to 2. copyOutput compares the flag as a whole, so a
// combination of flags gives false even when all are enabled, and so does EdgeDebugImage, which is
// available through its getter only.
KW_GL_EDGE_GETTERS(GLPlainEdgeRenderer)
KW_GL_EDGE_GETTERS(GLOccludingEdgeRenderer)
#undef KW_GL_EDGE_GETTERS

GLPlainEdgeRenderer::GLPlainEdgeRenderer(std::shared_ptr<GLDevice> device, unsigned long width,
                                         unsigned long height, bool verifyLaplaceResult)
    : PlainEdgeRenderer(verifyLaplaceResult), rendering(device, width, height, verifyLaplaceResult, false) {
  // All outputs start enabled; setOutputs narrows them so that render can leave work out.
  outputs = kAllOutputs;
}

void GLPlainEdgeRenderer::render(const std::vector<Model>& models, const std::vector<ModelID>& modelIds) {
  // Comes before any drawing, because the render loop reads modelIds at each model's index.
  checkModelIDs(models, modelIds);
  // Settings holds a pointer and references into this renderer, not copies. That works because
  // runOnThread waits, so the temporary outlives the drawing.
  rendering.render({clearColor, viewMatrix, projectionMatrix, laplaceThreshold, normalThreshold, colorEdgeThreshold,
                    outputs},
                   models, modelIds, nullptr);
}

GLOccludingEdgeRenderer::GLOccludingEdgeRenderer(std::shared_ptr<GLDevice> device, unsigned long width,
                                                 unsigned long height, bool verifyLaplaceResult)
    : OccludingEdgeRenderer(verifyLaplaceResult), rendering(device, width, height, verifyLaplaceResult, true) {
  outputs = kAllOutputs;
}

void GLOccludingEdgeRenderer::render(const std::vector<Model>& models, const std::vector<ModelID>& modelIds,
                                     const std::vector<Model>& occluders) {
  checkModelIDs(models, modelIds);
  // The address is non-null even for an empty list, so the occluder image is still cleared when an
  // enabled output needs it.
  rendering.render({clearColor, viewMatrix, projectionMatrix, laplaceThreshold, normalThreshold, colorEdgeThreshold,
                    outputs},
                   models, modelIds, &occluders);
}

// Shares the NormalsAndDepth flag with the model pass's image, so the two are switched on and off
// together.
float* GLOccludingEdgeRenderer::getOccluderNormalsAndDepth() {
  return isOutputEnabled(NormalsAndDepth) ? rendering.occluderPass().getData<float>(0) : nullptr;
}

}  // namespace ARE
