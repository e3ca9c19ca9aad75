/*
 * Draws mesh instances with OpenGL into an offscreen float framebuffer and reads the pixels back
 * as a reference image. The constructor opens a windowless EGL display, makes a context current
 * and links one shader program, leaving a message in failure_ when a step fails. Each draw then
 * flattens the instances into world-space triangles grouped by material, builds the camera matrix
 * on the CPU and issues one draw call per group. The context is made current only in the
 * constructor, so draws must run on that thread while it is still current. The destructor releases
 * whatever the constructor got as far as creating.
 */
#include "ReferenceRaster.h"

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace tsnx::test {
namespace {

using Vec3 = std::array<double, 3>;

// Right-handed, so x cross y gives z; swapping the arguments flips the result, which matters for
// face normals and for the camera's right vector.
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A zero vector comes back unchanged instead of as NaN, so a triangle without area gets a zero
// face normal.
Vec3 normalised(const Vec3& v) {
    const double l = std::sqrt(dot(v, v));
    return l > 0 ? Vec3{v[0] / l, v[1] / l, v[2] / l} : v;
}

// Positions and normals arrive already in world space, so a single matrix is enough and the normal
// passes through untouched.
const char* const kVertexShader = R"(#version 150 core
in vec3 position;
in vec3 normal;
in vec2 uv;
uniform mat4 viewProjection;
out vec3 vNormal;
out vec2 vUV;
void main() {
    vNormal = normal;
    vUV = uv;
    gl_Position = viewProjection * vec4(position, 1.0);
}
)";

// Mode 1 maps each camera-space component of the normal from [-1, 1] to [0, 1], so a normal
// pointing straight at the viewer gives (0.5, 0.5, 1). The normal is renormalised because
// interpolation shortens it. Otherwise the result is the factor times the texel raised to 2.2: a
// stored 0.5 multiplies the factor by about 0.218. The opaque test reads factor.a, not the
// product, so an opaque material ignores the alpha of its texture.
const char* const kFragmentShader = R"(#version 150 core
in vec3 vNormal;
in vec2 vUV;
uniform int mode;
uniform vec4 factor;
uniform int textured;
uniform sampler2D baseTexture;
uniform mat2 uvMatrix;
uniform vec2 uvOffset;
uniform vec3 right;
uniform vec3 up;
uniform vec3 back;
out vec4 colour;
void main() {
    if (mode == 1) {
        vec3 n = normalize(vNormal);
        colour = vec4(0.5 * dot(n, right) + 0.5, 0.5 * dot(n, up) + 0.5, 0.5 * dot(n, back) + 0.5, 1.0);
        return;
    }
    vec4 c = factor;
    float alpha = factor.a;
    if (textured != 0) {
        vec4 t = texture(baseTexture, uvMatrix * vUV + uvOffset);
        c.rgb *= pow(t.rgb, vec3(2.2));
        alpha *= t.a;
    }
    // -1 marks an opaque material.
    colour = vec4(c.rgb, factor.a == -1.0 ? 1.0 : alpha);
}
)";

// One interleaved vertex as it is copied into the buffer. The attribute pointers in draw take
// their offsets, component counts and stride from this struct, so a changed field needs a matching
// change there.
struct Corner {
    float position[3];
    float normal[3];
    float uv[2];
};

// An unlisted code falls back to repeating.
GLint wrapOf(std::int32_t code) {
    switch (code) {
    case tsn::WrapClamp: return GL_CLAMP_TO_EDGE;
    case tsn::WrapMirror: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}

// Uploads a texture view as it is stored: level 0 only, bilinear, the
// view's wrap codes; rows reordered so that GL row 0 is texel row 0.
GLuint uploadTexture(const tsn::TextureView& view) {
    struct Layout {
        GLint internal;
        GLenum format, type;
    };
    // Indexed directly by the view's format code, so the entries must stay in the order of the
    // codes 0 to 5 and the range check below must grow with the table.
    static const Layout layouts[] = {{GL_R8, GL_RED, GL_UNSIGNED_BYTE},  {GL_R32F, GL_RED, GL_FLOAT},
                                     {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE}, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
                                     {GL_RGB32F, GL_RGB, GL_FLOAT},       {GL_RGBA32F, GL_RGBA, GL_FLOAT}};
    // 0 is never a real texture name; draw takes it to mean untextured and shows the plain factor.
    if (view.format < 0 || view.format > 5 || !view.data || view.width == 0 || view.height == 0) return 0;
    const Layout& layout = layouts[view.format];
    const std::size_t row = std::size_t(view.width) * tsn::bytesPerTexel(view.format);
    std::vector<unsigned char> bytes(row * std::size_t(view.height));
    const auto* source = static_cast<const unsigned char*>(view.data);
    for (std::size_t y = 0; y < view.height; ++y) {
        // Without directRows the rows are stored in reverse: with height 4, row 0 is copied from
        // stored row 3.
        const std::size_t stored = view.directRows ? y : std::size_t(view.height) - 1 - y;
        std::memcpy(bytes.data() + y * row, source + stored * row, row);
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The copied rows have no padding. Under GL's default alignment of 4, a three-texel RGB8 row
    // of 9 bytes would be read as 12 and the image would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, layout.internal, GLsizei(view.width), GLsizei(view.height), 0, layout.format,
                 layout.type, bytes.data());
    // The default minifying filter reads mipmaps; with only level 0 uploaded, the texture would be
    // incomplete and would not sample its data.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapOf(view.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapOf(view.wrapT));
    return texture;
}

// Returns the shader even when it did not compile; the failure then surfaces when the program is
// linked. The log is written only on failure, so a shader that compiles afterwards does not erase
// the message.
GLuint compile(GLenum kind, const char* text, std::string& log) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buffer[1024] = {};
        glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
        log = buffer;
    }
    return shader;
}

} // namespace

// The handles start at their "none" values, which is how the destructor tells how far construction
// got.
struct ReferenceRaster::State {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint program = 0;
};

ReferenceRaster::ReferenceRaster() : state_(std::make_unique<State>()) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        failure_ = "EGL has no eglGetPlatformDisplayEXT";
        return;
    }
    // The surfaceless platform needs no window system, so this works on a machine without a
    // display server.
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        failure_ = "no surfaceless EGL display could be initialised";
        return;
    }
    // Stored only once initialised, so the destructor never terminates a display that did not come
    // up.
    state_->display = display;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // The order matters: EGL creates OpenGL ES contexts unless the API is bound first. The context
    // is stored inside the condition, so if making it current fails, the destructor still destroys
    // it. With no surface there is no default framebuffer to draw to, hence the one built in draw.
    if (!eglBindAPI(EGL_OPENGL_API) ||
        (state_->context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes)) ==
            EGL_NO_CONTEXT ||
        !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, state_->context)) {
        failure_ = "no OpenGL 3.2 core context could be made current";
        return;
    }
    std::string log;
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader, log);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader, log);
    state_->program = glCreateProgram();
    glAttachShader(state_->program, vs);
    glAttachShader(state_->program, fs);
    // Locations take effect at the next link, so they are bound before it. The numbers 0, 1 and 2
    // are the ones draw enables and points into Corner.
    glBindAttribLocation(state_->program, 0, "position");
    glBindAttribLocation(state_->program, 1, "normal");
    glBindAttribLocation(state_->program, 2, "uv");
    glLinkProgram(state_->program);
    // Attached shaders are only marked for deletion here and go away with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(state_->program, GL_LINK_STATUS, &linked);
    if (!linked) failure_ = "the reference shaders did not build: " + log;
}

ReferenceRaster::~ReferenceRaster() {
    if (state_->display == EGL_NO_DISPLAY) return;
    if (state_->context != EGL_NO_CONTEXT) {
        // Deleting the program needs its context current, so this comes before the context is
        // released and destroyed.
        if (state_->program) glDeleteProgram(state_->program);
        eglMakeCurrent(state_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(state_->display, state_->context);
    }
    eglReleaseThread();
    eglTerminate(state_->display);
}

RasterImage ReferenceRaster::draw(const tsn::MeshRecordList& meshes, const tsn::InstanceRecordList& instances,
                                  const tsn::RenderMaterialSet& materials, const tsn::RayCamera& camera, int width,
                                  int height, RasterMode mode) {
    RasterImage image;
    if (!available() || width <= 0 || height <= 0) return image;

    // Triangle soups in world space, one per material.
    std::map<std::int64_t, std::vector<Corner>> soups;
    // Starts inverted so that the first corner sets both ends. The box grows only from triangles
    // that are really drawn, and later sets the depth range.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const tsn::InstanceRecord& instance = instances.at(i);
        if (instance.meshIndex < 0 || std::size_t(instance.meshIndex) >= meshes.size()) continue;
        const tsn::MeshRecord& mesh = meshes.at(std::size_t(instance.meshIndex));
        if (!mesh.indices || !mesh.positions) continue;
        // Column-major, with the translation in m[12] to m[14]; a below is the same block indexed
        // as [row][column].
        const double* m = instance.transform;
        // Normal matrix: the transposed inverse of the upper 3 x 3 block
        // (cofactors; the determinant's scale drops out on normalising).
        const double a[3][3] = {{m[0], m[4], m[8]}, {m[1], m[5], m[9]}, {m[2], m[6], m[10]}};
        double cof[3][3];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                // Cyclic indices carry the cofactor's sign without a separate factor: r = 0, c = 1
                // gives a[1][2] * a[2][0] - a[1][0] * a[2][2].
                const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
                cof[r][c] = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
            }
        }
        // Expansion along the first row. It is negative when the transform mirrors, for example -1
        // for a scale of (-1, 1, 1).
        const double det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];
        const bool mirrored = det < 0;
        auto world = [&](std::uint32_t v) {
            const double* p = mesh.positions->data() + 3 * std::size_t(v);
            return Vec3{m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                        m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
        };
        const std::size_t triangles = mesh.indices->size() / 3;
        for (std::size_t t = 0; t < triangles; ++t) {
            std::int64_t material = mesh.materialIndex;
            // A per-face material overrides the mesh's; faces past the end of a shorter list keep
            // the mesh's.
            if (mesh.faceMaterials && t < mesh.faceMaterials->size()) material = (*mesh.faceMaterials)[t];
            // Materials with a nonzero shading flag are left out altogether, so they neither cover
            // pixels nor widen the box.
            if (material >= 0 && std::size_t(material) < materials.flags.size() &&
                materials.flags.at(std::size_t(material)).shading != 0) {
                continue;
            }
            const tsn::TextureBinding* binding = material >= 0 && std::size_t(material) < materials.baseColor.size()
                                                     ? &materials.baseColor.at(std::size_t(material))
                                                     : nullptr;
            // Stays null without a binding or for a set index of 8 or more; the corners then keep
            // uv (0, 0).
            const tsn::UVPair* uvs = binding && binding->uvSet < 8 ? &mesh.uvSets[binding->uvSet] : nullptr;
            int order[3] = {0, 1, 2};
            // Mirroring reverses the winding. Swapping two corners restores it, so that back-face
            // culling still drops the right side and the face normal below points outward.
            if (mirrored) std::swap(order[1], order[2]);
            Vec3 p[3];
            for (int k = 0; k < 3; ++k) p[k] = world((*mesh.indices)[3 * t + std::size_t(order[k])]);
            const Vec3 face = normalised(cross({p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]},
                                               {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]}));
            // Keyed by the raw index, so faces with a negative or out-of-range material get a
            // group of their own and are drawn without a binding.
            std::vector<Corner>& soup = soups[material];
            for (int k = 0; k < 3; ++k) {
                // Goes through the same swapped order as the positions, so each normal and uv
                // stays with its own corner.
                const std::size_t entry = 3 * t + std::size_t(order[k]);
                Corner corner{};
                for (int c = 0; c < 3; ++c) {
                    corner.position[c] = float(p[k][std::size_t(c)]);
                    lo[c] = std::min(lo[c], p[k][std::size_t(c)]);
                    hi[c] = std::max(hi[c], p[k][std::size_t(c)]);
                }
                // The flat face normal serves corners that have no stored normal.
                Vec3 n = face;
                if (mesh.normals && mesh.normalIndices && entry < mesh.normalIndices->size()) {
                    const double* s = mesh.normals->data() + 3 * std::size_t((*mesh.normalIndices)[entry]);
                    n = normalised({cof[0][0] * s[0] + cof[0][1] * s[1] + cof[0][2] * s[2],
                                    cof[1][0] * s[0] + cof[1][1] * s[1] + cof[1][2] * s[2],
                                    cof[2][0] * s[0] + cof[2][1] * s[1] + cof[2][2] * s[2]});
                    // The cofactors are the inverse transpose times the determinant, so a negative
                    // determinant turns the normal around. For a scale of (-1, 1, 1) the cofactors
                    // are diag(1, -1, -1): the normal (0, 0, 1) becomes (0, 0, -1) and is turned
                    // back here.
                    if (det < 0) n = {-n[0], -n[1], -n[2]};
                }
                for (int c = 0; c < 3; ++c) corner.normal[c] = float(n[std::size_t(c)]);
                if (uvs && uvs->indices && uvs->values && entry < uvs->indices->size()) {
                    // Values lie in pairs: index 3 reads values 6 and 7, and checking u + 1 covers
                    // both.
                    const std::size_t u = 2 * std::size_t((*uvs->indices)[entry]);
                    if (u + 1 < uvs->values->size()) {
                        corner.uv[0] = float((*uvs->values)[u]);
                        corner.uv[1] = float((*uvs->values)[u + 1]);
                    }
                }
                soup.push_back(corner);
            }
        }
    }

    // The camera: world to camera rows right, up, back; a perspective
    // projection whose near and far planes bracket the scene's box.
    const Vec3 forward = {camera.direction[0], camera.direction[1], camera.direction[2]};
    const Vec3 up = {camera.up[0], camera.up[1], camera.up[2]};
    const Vec3 back = {-forward[0], -forward[1], -forward[2]};
    // Not normalised, so the camera's up must be a unit vector perpendicular to its direction;
    // otherwise the image would be scaled or skewed.
    const Vec3 right = cross(up, back);
    const Vec3 eye = {camera.position[0], camera.position[1], camera.position[2]};
    double nearest = 1e300, farthest = 0;
    // The bits of k pick a corner of the box: k = 5 takes the high x, the low y and the high z.
    // Depth is measured along the view direction, not as distance from the eye.
    for (int k = 0; k < 8; ++k) {
        const Vec3 corner = {(k & 1 ? hi : lo)[0] - eye[0], (k & 2 ? hi : lo)[1] - eye[1], (k & 4 ? hi : lo)[2] - eye[2]};
        const double z = dot(corner, forward);
        nearest = std::min(nearest, z);
        farthest = std::max(farthest, z);
    }
    // The near plane must stay positive even when the box reaches behind the camera. Depths 4 to
    // 10 give planes at 2 and 20.001; depths -1 to 10 give a near plane at 0.01.
    const double zNear = std::max(nearest * 0.5, 1e-3 * farthest);
    const double zFar = farthest * 2.0 + 1e-3;
    // The field of view is vertical; the width follows from the aspect ratio.
    const double f = 1.0 / std::tan(camera.fieldOfView * 0.5);
    const double aspect = double(width) / double(height);
    // Column-major like the view matrix below. The -1 puts the distance in front of the camera
    // into w, since the camera looks along its negative z axis.
    const double proj[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (zFar + zNear) / (zNear - zFar), -1,
                             0, 0, 2 * zFar * zNear / (zNear - zFar), 0};
    const double view[16] = {right[0], up[0], back[0], 0, right[1], up[1], back[1], 0, right[2], up[2], back[2], 0,
                             -dot(right, eye), -dot(up, eye), -dot(back, eye), 1};
    float viewProjection[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double s = 0;
            // Projection times view, so the view applies first; summed in double and rounded to
            // float once.
            for (int k = 0; k < 4; ++k) s += proj[4 * k + r] * view[4 * c + k];
            viewProjection[4 * c + r] = float(s);
        }
    }

    GLuint framebuffer = 0, colour = 0, depth = 0, vao = 0, vbo = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    // Float storage keeps the colours from being clamped or rounded to 8 bits before the
    // comparison.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32F, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    // When the framebuffer is incomplete, drawing is skipped and the image keeps no pixels, but
    // the clean-up below still runs.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glViewport(0, 0, width, height);
        // Alpha 0 marks pixels that no triangle covers.
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glFrontFace(GL_CCW);
        glCullFace(GL_BACK);
        // The uniform calls below act on the program in use, so this has to come first.
        glUseProgram(state_->program);
        const GLuint program = state_->program;
        glUniformMatrix4fv(glGetUniformLocation(program, "viewProjection"), 1, GL_FALSE, viewProjection);
        glUniform1i(glGetUniformLocation(program, "mode"), mode == RasterMode::ViewNormals ? 1 : 0);
        glUniform1i(glGetUniformLocation(program, "baseTexture"), 0);
        glUniform3f(glGetUniformLocation(program, "right"), float(right[0]), float(right[1]), float(right[2]));
        glUniform3f(glGetUniformLocation(program, "up"), float(up[0]), float(up[1]), float(up[2]));
        glUniform3f(glGetUniformLocation(program, "back"), float(back[0]), float(back[1]), float(back[2]));
        // A core profile context has no default vertex array, so one must be bound before any
        // attribute is set up.
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        // The map runs in ascending material index. As the depth test is strict, of two surfaces
        // at equal depth the one with the lower index stays.
        for (const auto& [material, soup] : soups) {
            const tsn::TextureBinding* binding = material >= 0 && std::size_t(material) < materials.baseColor.size()
                                                     ? &materials.baseColor.at(std::size_t(material))
                                                     : nullptr;
            const bool doubleSided = material >= 0 && std::size_t(material) < materials.flags.size() &&
                                     materials.flags.at(std::size_t(material)).doubleSided != 0;
            // Set both ways for each group, because the state carries over from the previous one.
            if (doubleSided) {
                glDisable(GL_CULL_FACE);
            } else {
                glEnable(GL_CULL_FACE);
            }
            GLuint texture = 0;
            if (binding) {
                glUniform4f(glGetUniformLocation(program, "factor"), float(binding->value[0]), float(binding->value[1]),
                            float(binding->value[2]), float(binding->value[3]));
                texture = binding->view.data ? uploadTexture(binding->view) : 0;
                const float matrix[4] = {float(binding->view.uvMatrix[0]), float(binding->view.uvMatrix[1]),
                                         float(binding->view.uvMatrix[2]), float(binding->view.uvMatrix[3])};
                // Passed without transposing, so the four values are read as columns: the new u is
                // uvMatrix[0] * u + uvMatrix[2] * v plus the offset.
                glUniformMatrix2fv(glGetUniformLocation(program, "uvMatrix"), 1, GL_FALSE, matrix);
                glUniform2f(glGetUniformLocation(program, "uvOffset"), float(binding->view.uvOffset[0]),
                            float(binding->view.uvOffset[1]));
            } else {
                // Without a binding the base colour mode writes black with alpha 0, the same as
                // the background; the normals mode ignores the factor and still writes alpha 1.
                glUniform4f(glGetUniformLocation(program, "factor"), 0, 0, 0, 0);
            }
            glUniform1i(glGetUniformLocation(program, "textured"), texture ? 1 : 0);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, texture);
            // Replaces the contents left by the previous group, so one buffer serves them all.
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(soup.size() * sizeof(Corner)), soup.data(), GL_STREAM_DRAW);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Corner), reinterpret_cast<void*>(offsetof(Corner, position)));
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Corner), reinterpret_cast<void*>(offsetof(Corner, normal)));
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Corner), reinterpret_cast<void*>(offsetof(Corner, uv)));
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(soup.size()));
            if (texture) glDeleteTextures(1, &texture);
        }
        glFinish();
        image.width = width;
        image.height = height;
        image.pixels.assign(4 * std::size_t(width) * std::size_t(height), 0.0f);
        // A row of RGBA floats is 16 bytes per pixel, so alignment 4 adds no padding and the rows
        // fill the vector exactly.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // GL returns the bottom row first, so row 0 of the image is the bottom of the view.
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, image.pixels.data());
    }
    // Both names are still 0 if the framebuffer was incomplete.
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &depth);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
    return image;
}

} // namespace tsnx::test
