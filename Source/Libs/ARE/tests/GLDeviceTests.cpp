/*
 * Runs the OpenGL device and its render passes against real off-screen contexts. Tests that only
 * read shaders or build passes share the process-wide device, while those that tear a device down,
 * replace its version text or use OpenGL ES make their own, so the shared one keeps its state. Log
 * output is captured before the calls under test, so that both expected messages and unexpected
 * ones can be checked.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "ARE/opengl/GLDevice.h"
#include "ARE/opengl/GLRenderPass.h"
#include "ARE/opengl/GLShaderHeader.h"
#include "GLTestLog.h"

using namespace ARE;

namespace {

std::shared_ptr<GLDevice> processDevice() { return std::dynamic_pointer_cast<GLDevice>(Device::get(0)); }

/// An EGL window whose context reports another GLSL version text.
class VersionTextWindow : public EGLWindow {
 public:
  explicit VersionTextWindow(std::string text) : text(std::move(text)) {}
  std::string shadingLanguageVersion() const override { return text; }

 private:
  std::string text;
};

// There are two failure values: getShader gives 0 for an unknown key, and loadShader gives all
// bits set when the source file can't be opened.
bool validShader(GLuint shader) { return shader != 0 && shader != 0xFFFFFFFFu; }

}  // namespace

TEST(GLShaderHeader, VersionTextParsing) {
  // A version counts only with a digit before the point and two after it: "4.50" gives 4 * 100 +
  // 50 = 450, but "4.5" gives 0 rather than 405 or 450. Text before or after the number is
  // skipped, and 0 stands for no version found.
  const std::pair<const char*, int> cases[] = {
      {"4.50", 450}, {"1.20", 120}, {"OpenGL ES GLSL ES 3.20", 320}, {"4.10 NVIDIA", 410},
      {"", 0},       {"4", 0},      {"x.yz", 0},                      {".50", 0},
      {"4.5", 0},    {"4.5x", 0},
  };
  for (auto [text, version] : cases) EXPECT_EQ(parseGLSLVersion(text), version) << '"' << text << '"';
}

TEST(GLShaderHeader, HeaderLines) {
  // The profile word depends on the version: 330 and 410 get "core", 150 gets none, and an OpenGL
  // ES text gets "es" plus a default float precision. Defines follow one per line in the order
  // given.
  EXPECT_EQ(makeShaderHeader(410, "4.10", {"VERIFY_LAPLACE_RESULT"}),
            "#version 410 core\n#define VERIFY_LAPLACE_RESULT\n");
  EXPECT_EQ(makeShaderHeader(300, "OpenGL ES GLSL ES 3.00", {}), "#version 300 es\nprecision highp float;\n");
  EXPECT_EQ(makeShaderHeader(150, "1.50", {}), "#version 150\n");
  EXPECT_EQ(makeShaderHeader(330, "3.30", {"A", "B"}), "#version 330 core\n#define A\n#define B\n");
}

TEST(GLDevice, ProcessDeviceIsDesktopOpenGLWithEveryShaderCompiled) {
  GLTest::CapturedLog log;
  std::shared_ptr<GLDevice> device = processDevice();
  ASSERT_TRUE(device);
  EXPECT_EQ(device->getType(), 2u);
  EXPECT_EQ(device->getGLSLVersion(), 450);
  EXPECT_EQ(Device::get(2), device);  // the wanted type counts only when the device is made
  EXPECT_EQ(Device::get(1), device);
  // This count is repeated in the deinit and OpenGL ES tests, so adding or removing a shader means
  // changing it in all of them.
  ASSERT_EQ(device->getShaders().size(), 17u);
  for (const auto& [key, shader] : device->getShaders()) EXPECT_TRUE(validShader(shader)) << key;
  EXPECT_TRUE(log.messages().empty());
}

TEST(GLDevice, MissingShadersAreLogged) {
  GLTest::CapturedLog log;
  std::shared_ptr<GLDevice> device = processDevice();
  // Both start at 1, which is neither expected result, so a lambda that never ran would fail the
  // checks below.
  GLuint missing = 1, unknownKey = 1;
  // The shader calls go through the device's own thread. The results are captured by reference and
  // read right afterwards, so this relies on runOnThread returning only once the lambda is done.
  device->runOnThread([&] {
    missing = device->loadShader("source/opengl/shader/NoSuchShader.glsl", GL_VERTEX_SHADER, {});
    unknownKey = device->getShader("no such key");
  });
  EXPECT_EQ(missing, 0xFFFFFFFFu);
  EXPECT_EQ(unknownKey, 0u);
  auto messages = log.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].level, 1u);
  EXPECT_EQ(messages[0].text,
            "Impossible to open source/opengl/shader/NoSuchShader.glsl. Are you in the right directory ? Don't forget "
            "to read the FAQ !\n");
  // File and line are compared exactly, so a change in what the log call reports fails here even
  // if the text stays the same.
  EXPECT_EQ(messages[0].line, 235u);
  EXPECT_EQ(messages[1].text, "Shader no such key not found\n");
  EXPECT_EQ(messages[1].file, "Source/Libs/ARE/source/opengl/GLDevice.h");
  EXPECT_EQ(messages[1].line, 244u);
}

TEST(GLDevice, ActiveProgramLocations) {
  std::shared_ptr<GLDevice> device = processDevice();
  auto depth = createDepthRenderPass(device, 8, 8);
  // The locations belong to the active program, so the program must be set before they are read.
  // They are copied into l, which has to be fetched again after the switch to the edge program
  // below.
  device->setActiveProgram(depth->getProgram());
  GLProgramLocations l = device->getLocations();
  EXPECT_GE(l.position, 0);
  EXPECT_GE(l.modelViewProjection, 0);
  // OpenGL reports -1 for a name that the linked program does not use, so these are inputs the
  // depth program does without.
  for (GLint absent : {l.normal, l.textureCoordinate, l.normalMatrix, l.modelID, l.modelView, l.ambientUni,
                       l.normalThreshold, l.inverseSize, l.zLaplaceThreshold, l.colorEdgeThreshold})
    EXPECT_EQ(absent, -1);
  auto edge = createEdgeRenderPass(device, 8, 8, false, false);
  device->setActiveProgram(edge->getProgram());
  l = device->getLocations();
  for (GLint present : {l.position, l.normalThreshold, l.inverseSize, l.zLaplaceThreshold, l.colorEdgeThreshold})
    EXPECT_GE(present, 0);
}

TEST(GLDevice, DeinitAndSetCurrentMakeTheShadersAgain) {
  // A device of its own, because deinit empties the shader table that other tests read from the
  // process device.
  GLDevice device(OpenGLESVersion::Desktop);
  device.deinit();
  EXPECT_FALSE(device.isInitialized());
  EXPECT_TRUE(device.getShaders().empty());
  device.deinit();  // a second deinit does nothing
  device.setCurrent();
  EXPECT_TRUE(device.isInitialized());
  EXPECT_EQ(device.getShaders().size(), 17u);
  device.setCurrent();  // initialised: nothing to do
  EXPECT_EQ(device.getShaders().size(), 17u);
}

TEST(GLDevice, TooOldGLSLVersionFailsTheSetUp) {
  try {
    // The window only overrides the reported text, so the version check can be reached on a
    // machine with a recent driver. "1.20" parses to 120, below the minimum of 130.
    GLDevice device(OpenGLESVersion::Desktop, std::make_shared<VersionTextWindow>("1.20"));
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "The available GLSL version 120 is too small. At least 130 is required");
  }
  // This text holds no number at all. Only the exception type is checked, not its message.
  EXPECT_THROW({ GLDevice device(OpenGLESVersion::Desktop, std::make_shared<VersionTextWindow>("unknown")); },
               std::runtime_error);
}

TEST(GLDevice, OpenGLESVariantCompilesEveryShader) {
  GLTest::CapturedLog log;
  GLDevice device(OpenGLESVersion::ES3);
  EXPECT_EQ(device.getType(), 3u);
  EXPECT_EQ(device.getGLSLVersion(), 320);
  EXPECT_EQ(makeShaderHeader(device.getGLSLVersion(), device.getGLSLVersionText(), {}),
            "#version 320 es\nprecision highp float;\n");
  ASSERT_EQ(device.getShaders().size(), 17u);
  for (const auto& [key, shader] : device.getShaders()) EXPECT_TRUE(validShader(shader)) << key;
  for (const GLTest::LoggedMessage& m : log.messages()) ADD_FAILURE() << m.text;
}

TEST(GLRenderPass, RecipesAreCompleteAndReadBackTheirSizes) {
  GLTest::CapturedLog log;
  std::shared_ptr<GLDevice> device = processDevice();
  const unsigned long w = 640, h = 480;
  auto color = createColorRenderPass(device, w, h);
  auto depth = createDepthRenderPass(device, w, h);
  auto normalDepthColor = createNormalDepthColorRenderPass(device, w, h);
  auto uv = createUVRenderPass(device, w, h);
  for (bool occlusion : {false, true})
    for (bool verify : {false, true}) EXPECT_TRUE(createEdgeRenderPass(device, w, h, occlusion, verify));

  color->getData<unsigned char>(0);
  // 640 * 480 * 4 = 1228800, one byte for each of four channels.
  EXPECT_EQ(color->getSubBuffers()[0].data.size(), 1228800u);
  uv->getData<float>(0);
  EXPECT_EQ(uv->getSubBuffers()[0].data.size(), w * h * 3 * sizeof(float));
  depth->getData<float>(0);
  EXPECT_EQ(depth->getSubBuffers()[0].data.size(), w * h * sizeof(float));
  EXPECT_NE(normalDepthColor->getData<unsigned int>(3), nullptr);
  // Sub-buffer 3 holds one 4-byte unsigned integer per pixel.
  EXPECT_EQ(normalDepthColor->getSubBuffers()[3].data.size(), w * h * 4);
  try {
    // Index 4 is one past the last sub-buffer of this pass, and asking for it throws instead of
    // returning null.
    normalDepthColor->getData<float>(4);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Invalid Argument Exception: Tried to get unavailable GLSubBuffer");
  }
  // Texture and sub-buffer indices differ: texture 1 is sub-buffer 2 here. An index without a
  // texture, such as 3 or 32, gives 0 and logs nothing.
  EXPECT_EQ(normalDepthColor->getTextureID(1), normalDepthColor->getSubBuffers()[2].name);
  EXPECT_NE(normalDepthColor->getTextureID(1), 0u);
  EXPECT_EQ(normalDepthColor->getTextureID(3), 0u);
  EXPECT_EQ(normalDepthColor->getTextureID(32), 0u);
  EXPECT_TRUE(log.messages().empty());
}

TEST(GLRenderPass, ConstructionErrors) {
  std::shared_ptr<GLDevice> device = processDevice();
  const GLuint vertex = device->getShader("source/opengl/shader/DepthVertexShader.glsl");
  const GLuint fragment = device->getShader("source/opengl/shader/DepthFragmentShader.glsl");
  try {
    // Each case spoils one argument and keeps the ones checked earlier valid, so the message shows
    // which stage refused: buffer type, framebuffer completeness or program linking.
    GLRenderPass pass(device, 4, 4, {{static_cast<GLBufferTypes>(5), GL_COLOR_ATTACHMENT0}}, vertex, fragment);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Problem: GLSubBufferType not supported");
  }
  try {
    GLRenderPass pass(device, 4, 4, {}, vertex, fragment);  // no attachment at all
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Problem: FrameBuffer incomplete");
  }
  try {
    // A shader whose source was missing: the table holds all bits set.
    GLRenderPass pass(device, 4, 4, {{GLBufferTypes::R32F, GL_COLOR_ATTACHMENT0}}, 0xFFFFFFFFu, 0xFFFFFFFFu);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    // rfind with position 0 is a starts-with test, which leaves the rest of the message free to
    // vary.
    EXPECT_EQ(std::string(error.what()).rfind("Problem while linking one Program", 0), 0u) << error.what();
  }
}

TEST(GLRenderPass, OpenGLESVariantLacksTheRGB32FTarget) {
  auto device = std::make_shared<GLDevice>(OpenGLESVersion::ES3);
  EXPECT_TRUE(createNormalDepthColorRenderPass(device, 16, 16));
  // The UV pass stores three 32-bit floats per pixel, a format OpenGL ES does not offer as a
  // colour target, so creation throws. The normal and depth pass above works on the same device.
  EXPECT_THROW(createUVRenderPass(device, 16, 16), std::runtime_error);
}
