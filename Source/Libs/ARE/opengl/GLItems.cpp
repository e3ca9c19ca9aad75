/*
 * Mirrors model records into OpenGL buffers, textures and uniforms. Items hold their device
 * weakly, and their OpenGL calls go through runOnThread of a device that is still alive; without
 * one they do nothing. updateBuffers brings the OpenGL side up to date and belongs before
 * drawTriangles, which draws whatever the buffers hold. Uniforms land in the program in use at
 * that moment, so the program has to be selected before appearance and model id are updated.
 */
#include "ARE/opengl/GLItems.h"

#include "ARE/opengl/GLDevice.h"
#include "ARE/opengl/GLDrawer.h"

namespace ARE {

namespace {

// Setting a uniform with no program in use is an OpenGL error; name 0 means that none is.
bool programIsCurrent() {
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  return program != 0;
}

// Index data passes through GL_ARRAY_BUFFER too: a buffer object has no fixed kind, and this
// leaves the element-array binding alone. glBufferData replaces the whole store, so new data may
// differ in size from the old.
void upload(GLuint buffer, const void* data, size_t bytes) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
}

// glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at that moment, so the bind
// comes first. Stride 0 means tightly packed: with 3 components, vertex 2 starts at byte 24.
void enableAttribute(GLint location, GLuint buffer, GLint components) {
  glEnableVertexAttribArray(static_cast<GLuint>(location));
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glVertexAttribPointer(static_cast<GLuint>(location), components, GL_FLOAT, GL_FALSE, 0, nullptr);
}

}  // namespace

// weak_from_this gives a lockable reference only when a shared_ptr already owns the device.
GLShape::GLShape(GLDevice* glDevice, Shape* shape) : GPUShape(shape), device(glDevice->weak_from_this()) {
  glDevice->runOnThread([&] {
    GLuint buffers[4];
    glGenBuffers(4, buffers);
    positionBuffer = buffers[0], indexBuffer = buffers[1], normalBuffer = buffers[2];
    textureCoordinateBuffer = buffers[3];
  });
}

GLShape::~GLShape() {
  if (auto owner = device.lock()) owner->runOnThread([&] {
    const GLuint buffers[4] = {positionBuffer, indexBuffer, normalBuffer, textureCoordinateBuffer};
    glDeleteBuffers(4, buffers);
    glFinish();
  });
}

// An unchanged shape returns before any OpenGL call. Absent normals or coordinates leave their
// buffers as they were; drawTriangles repeats the same has-tests, so old contents of those two are
// not drawn.
void GLShape::updateBuffers(Drawer*) {
  const Shape* shape = getCPUItem();
  auto owner = device.lock();
  if (!shape || !owner || !needsUpload()) return;
  owner->runOnThread([&] {
    upload(positionBuffer, shape->getVertexData(), shape->getVertexBytes());
    if (shape->hasTriangleIndices()) upload(indexBuffer, shape->getTriangleIndexData(), shape->getTriangleIndexBytes());
    if (shape->hasNormals()) upload(normalBuffer, shape->getNormalData(), shape->getNormalBytes());
    const GLint textureCoordinate = owner->getLocations().textureCoordinate;
    if (shape->hasTextureCoordinates())
      upload(textureCoordinateBuffer, shape->getTextureCoordinateData(), shape->getTextureCoordinateBytes());
    else if (textureCoordinate != -1)
      glVertexAttrib2f(static_cast<GLuint>(textureCoordinate), 0.0f, 0.0f);
    markUploaded();
  });
}

void GLShape::drawTriangles(Drawer*) {
  const Shape* shape = getCPUItem();
  auto owner = device.lock();
  if (!shape || !owner) return;
  owner->runOnThread([&] {
    const GLProgramLocations& locations = owner->getLocations();
    enableAttribute(locations.position, positionBuffer, 3);
    const bool normals = shape->hasNormals() && locations.normal >= 0;
    const bool coordinates = shape->hasTextureCoordinates() && locations.textureCoordinate >= 0;
    if (normals) enableAttribute(locations.normal, normalBuffer, 3);
    if (coordinates)
      enableAttribute(locations.textureCoordinate, textureCoordinateBuffer, 2);
    else if (locations.textureCoordinate >= 0)
      // Drawing with an enabled array leaves the constant value undefined.
      glVertexAttrib2f(static_cast<GLuint>(locations.textureCoordinate), 0.0f, 0.0f);
    // Front-face order is context-wide state, so each shape sets its own.
    glFrontFace(shape->getWinding() ? GL_CCW : GL_CW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    // The count is in indices, not triangles: two triangles take 6. The null pointer means offset
    // 0 in the bound index buffer.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(shape->getTriangleIndexCount()), GL_UNSIGNED_INT, nullptr);
    // An array left enabled would make a later shape without normals or coordinates fetch from
    // this shape's buffers.
    if (coordinates) glDisableVertexAttribArray(static_cast<GLuint>(locations.textureCoordinate));
    if (normals) glDisableVertexAttribArray(static_cast<GLuint>(locations.normal));
    glDisableVertexAttribArray(static_cast<GLuint>(locations.position));
  });
}

GLAppearance::GLAppearance(GLDevice* glDevice, Appearance* appearance)
    : GPUItem<Appearance>(appearance), device(glDevice->weak_from_this()) {}

// needsUpload is not consulted: uniform values belong to a program, so another program needs them
// even when the appearance is unchanged.
void GLAppearance::updateBuffers(Drawer* drawer) {
  Appearance* appearance = getCPUItem();
  auto owner = device.lock();
  if (!appearance || !owner) return;
  owner->runOnThread([&] {
    if (!programIsCurrent()) return;
    const GLProgramLocations& locations = owner->getLocations();
    if (locations.ambientUni != -1) glUniform3fv(locations.ambientUni, 1, appearance->getAmbientColor());
    if (locations.diffuseUni != -1) glUniform3fv(locations.diffuseUni, 1, appearance->getDiffuseColor());
    if (locations.specularUni != -1) glUniform3fv(locations.specularUni, 1, appearance->getSpecularColor());
    if (locations.textureCoordinate != -1) appearance->getTexture().getGPUItem(owner)->updateBuffers(drawer);
    markUploaded();
  });
}

GLTexture::GLTexture(GLDevice* glDevice, Texture* texture)
    : GPUItem<Texture>(texture), device(glDevice->weak_from_this()) {
  glDevice->runOnThread([&] {
    glGenTextures(1, &textureName);
    glBindTexture(GL_TEXTURE_2D, textureName);
    // Repeating keeps only the fractional part of a coordinate: 1.25 samples like 0.25.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Only level 0 gets an image, while the default minifying filter expects mipmaps; without
    // GL_LINEAR the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  });
}

GLTexture::~GLTexture() {
  if (auto owner = device.lock()) owner->runOnThread([&] {
    glDeleteTextures(1, &textureName);
    glFinish();
  });
}

void GLTexture::updateBuffers(Drawer*) {
  const Texture* texture = getCPUItem();
  auto owner = device.lock();
  if (!texture || !owner) return;
  owner->runOnThread([&] {
    if (needsUpload()) {
      const Image& image = texture->getImage();
      glBindTexture(GL_TEXTURE_2D, textureName);
      // Reads four bytes per pixel, so a 256 × 256 image must supply 262144 bytes.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image.getWidth()),
                   static_cast<GLsizei>(image.getHeight()), 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
      glBindTexture(GL_TEXTURE_2D, 0);
      markUploaded();
    }
    // Bound on every call, not just after an upload, since another texture may have taken unit 0
    // in between.
    bindTexture(GL_TEXTURE0);
  });
}

void GLTexture::bindTexture(GLenum unit) {
  auto owner = device.lock();
  if (!owner) return;
  owner->runOnThread([&] {
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, textureName);
  });
}

GLModelID::GLModelID(GLDevice* glDevice, ModelID* modelID)
    : GPUItem<ModelID>(modelID), device(glDevice->weak_from_this()) {}

void GLModelID::updateBuffers(Drawer* drawer) {
  const ModelID* modelID = getCPUItem();
  if (!modelID) return;
  // The id is a uniform of the program being drawn with: it goes to the
  // drawer's device, which is not this item's when the item was made after a
  // device reset for a renderer that still holds the old device.
  auto* glDrawer = dynamic_cast<GLDrawer*>(drawer);
  // A null drawer, or one that is not a GLDrawer, falls back to the item's own device.
  std::shared_ptr<GLDevice> target = glDrawer ? glDrawer->getDevice() : device.lock();
  if (!target) return;
  target->runOnThread([&] {
    const GLint location = target->getLocations().modelID;
    if (location == -1 || !programIsCurrent()) return;
    glUniform1ui(location, modelID->getID());
    markUploaded();
  });
}

}  // namespace ARE
