/*
 * Draws an asset into image files and undoes the changes that this needed. A caller constructs a
 * RenderContext, fills in its views, calls prepareAssetForRendering, then renderViews, then
 * restoreAssetAfterRendering. The context carries the state between these steps: the scene lists
 * and materials to draw, and the record of which attributes were added and which materials were
 * swapped. renderViews does not restore the asset itself, so the last step is needed after a
 * failed render as well.
 */
#include "operations/RenderOperation.h"

#include "asset/Asset.h"
#include "asset/BoundingBox.h"
#include "facade/RenderScenes.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "render/Shading.h"
#include "settings/Logging.h"
#include "settings/Progress.h"
#include "settings/Settings.h"
#include "texture/TextureWriting.h"

#include <cmath>
#include <filesystem>

namespace tsnx {
namespace {

// Releases the render scene on every exit path.
struct RenderSceneGuard {
    // The handle is no sign of ownership, as 0 is just its starting value; built decides whether
    // there is something to release.
    std::uint32_t handle = 0;
    bool built = false;
    ~RenderSceneGuard() {
        if (built) tsn::releaseRenderScene(handle);
    }
};

// Gives the separate binding arrays as one list so they can be looped over. The list is a
// per-thread static: the next call on the same thread overwrites it, and its pointers lead into m,
// so use it at once and not after m is gone.
tsn::TextureBindingArray* const* bindingArrays(tsn::RenderMaterialSet& m) {
    static thread_local tsn::TextureBindingArray* arrays[18];
    tsn::TextureBindingArray* list[18] = {&m.baseColor,    &m.normal,       &m.emissive,
                                          &m.metallic,     &m.roughness,    &m.occlusion,
                                          &m.clearcoat,    &m.clearcoatRoughness, &m.clearcoatNormal,
                                          &m.transmission, &m.thickness,    &m.attenuationDistance,
                                          &m.attenuationColor, &m.sheenColor, &m.sheenRoughness,
                                          &m.specular,     &m.specularColor, &m.ior};
    for (int i = 0; i < 18; ++i) arrays[i] = list[i];
    return arrays;
}

struct Background {
    int mode = 0;
    double lineColour[4] = {0.2, 0.2, 0.2, 1};
    bool vignette = false;
};

// Mode 0 is the transparent background and also what an unknown word falls back to, after a
// warning. Lines are dark (0.2) by default and light (0.8) on black, where dark ones would hardly
// show; their alpha stays 1.
Background readBackground() {
    const std::string text = getStringSetting(StringSettingId::RenderingBackground)->value;
    Background b;
    if (text == "transparent") return b;
    if (text == "black") {
        b.mode = 1;
        for (int i = 0; i < 3; ++i) b.lineColour[i] = 0.8;
    } else if (text == "white") {
        b.mode = 2;
    } else if (text == "vignette") {
        b.mode = 2;
        b.vignette = true;
    } else if (text == "gradientGray") {
        b.mode = 3;
    } else {
        logWarning(2) << "Unknown background setting \"" << text << "\" for image rendering. Using default background."
                      << std::endl;
    }
    return b;
}

void fillBackground(std::vector<float>& pixels, std::int32_t width, std::int32_t height, int mode) {
    for (std::int32_t row = 0; row < height; ++row) {
        // Rows are stored top first; k counts from the last row.
        const std::int32_t k = height - 1 - row;
        // With 5 rows, row 0 gets 0.9, row 2 gets 0.8 and row 4 gets 0.7. The product with 0.2
        // comes first, so the division is done in double and does not truncate. A single row takes
        // 0.7 because height - 1 would be a zero divisor.
        const float grey = height > 1 ? float(0.7 + 0.2 * k / (height - 1)) : 0.7f;
        for (std::int32_t x = 0; x < width; ++x) {
            // The index is computed in size_t, as 4 * width * height can exceed 32 bits for large
            // images.
            float* p = &pixels[4 * (std::size_t(row) * std::size_t(width) + std::size_t(x))];
            switch (mode) {
            case 1: p[0] = p[1] = p[2] = 0.0f, p[3] = 1.0f; break;
            case 2: p[0] = p[1] = p[2] = p[3] = 1.0f; break;
            case 3: p[0] = p[1] = p[2] = grey, p[3] = 1.0f; break;
            default: p[0] = p[1] = p[2] = p[3] = 0.0f; break;
            }
        }
    }
}

} // namespace

RenderContext::RenderContext() {
    // The lists are created here because prepareAssetForRendering hands them to the asset to fill
    // and may append the ground plane.
    meshes.create();
    instances.create();
    // The order is minimum x, y, z, then maximum x, y, z; the plane's corners are read from these
    // positions.
    boundingBox = {BoundingBox::kEmptyMin, BoundingBox::kEmptyMin, BoundingBox::kEmptyMin,
                   -BoundingBox::kEmptyMin, -BoundingBox::kEmptyMin, -BoundingBox::kEmptyMin};
    const IntSetting* w = getIntSetting(IntSettingId::RenderingImageWidth);
    const IntSetting* h = getIntSetting(IntSettingId::RenderingImageHeight);
    width = w->value;
    if (width < w->minValue) {
        logWarning(2) << "Specified image width is smaller than 1px - setting to 2048px now." << std::endl;
        width = 2048;
    }
    height = h->value < h->minValue ? 2048 : h->value;
    shadingMode = readShadingMode();
}

// Unlike the background setting, an unknown word is accepted without a warning.
std::int32_t readShadingMode() {
    const std::string text = getStringSetting(StringSettingId::RenderingShadingMode)->value;
    if (text == "wireframe") return 0;
    if (text == "flat") return 1;
    if (text == "diffuse") return 2;
    if (text == "vs_normals") return 4;
    return 3;
}

std::int32_t normalMapUVSet(Asset& asset, std::size_t m) {
    if (m >= asset.meshes.size() || !asset.meshes[m]) return -1;
    std::vector<std::int32_t> used;
    asset.meshes[m]->collectMaterialIndices(used);
    for (std::int32_t index : used) {
        if (index < 0 || std::size_t(index) >= asset.materials.size() || !asset.materials[std::size_t(index)]) continue;
        const Material& material = *asset.materials[std::size_t(index)];
        // The material order weighs more than the slot: a clearcoat normal in the first material
        // wins over a normal map in the second.
        for (AttributeSlot slot : {TSNormal, ClearcoatNormal}) {
            const auto instance = material.getTextureInstance(slot);
            if (instance) return instance->texCoordSet();
        }
    }
    return -1;
}

// Adds one more material at the end for the ground plane, so it must run after the asset's own
// materials are in the set. Empty binding arrays stay empty; the others grow by one entry, in step
// with the flags.
void appendGroundMaterialBindings(tsn::RenderMaterialSet& materials) {
    tsn::MaterialFlags flags;
    flags.doubleSided = 1;
    flags.shading = 1;
    materials.flags.append(flags);
    tsn::TextureBindingArray* const* arrays = bindingArrays(materials);
    for (int i = 0; i < 18; ++i) {
        if (arrays[i]->empty()) continue;
        tsn::TextureBinding binding;
        binding.value[3] = 1.0;
        arrays[i]->append(binding);
    }
}

void applyVignette(tsn::TextureView& image) {
    const std::uint32_t channels = tsn::channelCount(image.format);
    if ((image.format != tsn::RGB32F && image.format != tsn::RGBA32F) || image.width < 5 || image.height < 5 ||
        !image.data)
        return;
    float* pixels = static_cast<float*>(image.data);
    const float cy = float(image.height) / 2.0f, cx = float(image.width) / 2.0f;
    // Half the diagonal, so pixel (0, 0) is at distance ratio 1 and becomes exactly the 0.8 grey.
    const float radius = std::sqrt(cx * cx + cy * cy);
    for (std::uint64_t i = 0; i < image.height; ++i) {
        for (std::uint64_t j = 0; j < image.width; ++j) {
            const float dx = float(j) - cx, dy = float(i) - cy;
            const float w = std::pow(std::sqrt(dx * dx + dy * dy) / radius, 3.0f);
            float* p = pixels + channels * (i * image.width + j);
            // Halfway to the corner the weight is 0.5 cubed, 0.125, so white goes from 1.0 to
            // 0.975. Three channels are changed while the step is the channel count, which leaves
            // alpha alone.
            for (int c = 0; c < 3; ++c) p[c] = p[c] + w * (0.8f - p[c]);
        }
    }
}

// Changes the asset first and builds the render data from it afterwards: attributes and converted
// materials must be in place before toCoreScene and toRenderMaterials read them. What was changed
// is noted in the context, by mesh and material index, so neither list may be reordered before the
// restore.
void prepareAssetForRendering(Asset& asset, std::int32_t shadingMode, bool dropShadow, RenderContext& context) {
    context.addedAttributes.assign(asset.meshes.size(), {false, false});
    if (shadingMode == tsn::Diffuse || shadingMode == tsn::Pbr || shadingMode == tsn::ViewNormals) {
        for (std::size_t m = 0; m < asset.meshes.size(); ++m) {
            if (!asset.meshes[m]) continue;
            Mesh& mesh = *asset.meshes[m];
            if (mesh.normals.empty() || mesh.normalIndices.empty()) {
                mesh.ensureNormals();
                context.addedAttributes[m].first = true;
            }
            if (mesh.tangents.empty() || mesh.bitangents.empty() || mesh.tangentIndices.empty()) {
                const std::int32_t set = normalMapUVSet(asset, m);
                // Without a normal map there is no UV set to build tangents from, so none are
                // made.
                if (set >= 0) {
                    mesh.ensureTangents(std::size_t(set));
                    context.addedAttributes[m].second = true;
                }
            }
        }
    }
    context.savedMaterials.assign(asset.materials.size(), nullptr);
    for (std::size_t i = 0; i < asset.materials.size(); ++i) {
        const auto& material = asset.materials[i];
        if (!material || material->hasMetallicRoughness() || !material->isSpecularGlossiness()) continue;
        // The slot gets a new converted object and the old one is not edited, so other holders of
        // that material do not see the conversion. The restore puts back this copy, not the
        // original object.
        context.savedMaterials[i] = std::make_shared<Material>(*material);
        auto converted = std::make_shared<Material>(*material);
        converted->convertSpecGlossToMetalRough(true);
        asset.materials[i] = converted;
    }
    asset.toCoreScene(context.meshes, context.instances, {}, -1);
    asset.toRenderMaterials(context.materials);
    BoundingBox box;
    asset.boundingBox(box);
    for (int i = 0; i < 3; ++i) {
        context.boundingBox[std::size_t(i)] = box.min[std::size_t(i)];
        context.boundingBox[std::size_t(i) + 3] = box.max[std::size_t(i)];
    }
    // The shadow plane belongs to the physically based mode alone; in the other modes the context
    // has no ground plane.
    if (shadingMode != tsn::Pbr || !dropShadow) return;
    appendGroundMaterialBindings(context.materials);
    const auto& b = context.boundingBox;
    // The plane reaches 5 percent past the box on each side: x from 0 to 10 gives -0.5 to 10.5. It
    // lies 0.0001 of the box height above the box's floor. The context's box itself is not
    // widened.
    const double ex = 0.05 * (b[3] - b[0]), ez = 0.05 * (b[5] - b[2]);
    const double x0 = b[0] - ex, x1 = b[3] + ex, z0 = b[2] - ez, z1 = b[5] + ez;
    const double h = b[1] + 0.0001 * (b[4] - b[1]);
    auto plane = std::make_shared<Mesh>();
    *plane->positions = tsn::DoubleVector{x0, h, z0, x0, h, z1, x1, h, z1, x1, h, z0};
    // Both triangles wind so that their geometric normal points to +y, matching the normals given
    // below.
    plane->indices = tsn::UIntVector{0, 1, 3, 1, 2, 3};
    plane->normals = tsn::DoubleVector{0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    plane->normalIndices = plane->indices;
    // One past the asset's last material, the place of the entry added by
    // appendGroundMaterialBindings.
    plane->materialIndex = std::int32_t(asset.materials.size());
    // The context keeps the plane alive after this function returns, as the record below is filled
    // from it.
    context.groundPlane = plane;
    tsn::MeshRecord record;
    plane->fillAttributeView(record);
    context.meshes.append(record);
    tsn::InstanceRecord instance;
    // Read after the append, so size - 1 is the plane's own record.
    instance.meshIndex = std::int32_t(context.meshes.size() - 1);
    context.instances.append(instance);
}

// Builds the scene once and reuses one pixel buffer for the views. An error returns at once:
// images already written stay on disk and the listener is not told to finish.
tsn::Status renderViews(RenderContext& context, ProgressListener* listener) {
    if (context.views.empty()) return tsn::Status();
    const Background background = readBackground();
    tsn::RayCamera camera;
    camera.fieldOfView = double(context.fieldOfView);
    camera.lineWidthFactor = 1.0;
    for (int i = 0; i < 4; ++i) camera.lineColor[i] = background.lineColour[i];
    // A setting of 0 or less still gives one sample; cast unclamped, a negative one would become a
    // huge count.
    camera.sampleCount = std::uint32_t(std::max(1, getIntSetting(IntSettingId::RenderingSampleCount)->value));
    const std::size_t pixelCount = std::size_t(context.width) * std::size_t(context.height);
    std::vector<float> pixels(4 * pixelCount, 0.0f);
    tsn::TextureView image;
    image.width = std::uint64_t(context.width);
    image.height = std::uint64_t(context.height);
    image.format = tsn::RGBA32F;
    // The renderer's row 0 is the bottom of the view; the image writer
    // writes the stored rows in order, top row first, so the rows are stored
    // bottom-up.
    image.directRows = 0;
    // A raw pointer into the vector, which must therefore not be resized while views are drawn.
    image.data = pixels.data();

    RenderSceneGuard scene;
    tsn::Status status = tsn::buildRenderScene(context.meshes, context.instances, scene.handle);
    // Set before the status is tested, so the handle is released after a failed build too.
    scene.built = true;
    if (!status.ok()) return status;
    tsn::RenderTarget target;
    target.view = &image;
    target.shadingMode = context.shadingMode;
    target.faceMode = getBoolSetting(BoolSettingId::RenderingShowBackFaces)->value ? 2 : 0;
    if (listener) listener->setRange(0.0, 100.0);
    ProgressBarUpdateFunc progress(listener);
    const bool single = context.views.size() == 1;
    const std::size_t n = context.views.size();
    for (std::size_t k = 0; k < n; ++k) {
        const RenderView& view = context.views[k];
        for (int i = 0; i < 3; ++i) {
            camera.position[i] = view.eye[std::size_t(i)];
            camera.direction[i] = view.direction[std::size_t(i)];
            camera.up[i] = view.up[std::size_t(i)];
            camera.lightDirection[i] = -view.direction[std::size_t(i)];
        }
        // Needed for each view, since the buffer still holds the previous image.
        fillBackground(pixels, context.width, context.height, background.mode);
        status = tsn::renderImages(scene.handle, context.materials, target, camera,
                                   single && listener ? &progress : nullptr);
        if (!status.ok()) return status;
        if (background.vignette) applyVignette(image);
        // If fileName is an absolute path, the path operator drops the output directory and uses
        // fileName alone.
        const std::string path = context.outputDirectory.empty()
                                     ? view.fileName
                                     : (std::filesystem::path(context.outputDirectory) / view.fileName).string();
        if (!TextureIO::writeImageFile(path, image, 0, nullptr, false)) {
            return tsn::Status(tsn::Status::Error, "Unable to write image file \"" + path + "\".");
        }
        // Several views report by view: with 4 of them 0, 25, 50 and 75, then finish. A single
        // view gets its progress from the renderer instead.
        if (listener && !single) listener->update(double(k) / double(n) * 100.0);
    }
    if (listener) listener->finish();
    return tsn::Status();
}

// The size checks make this harmless on a context that was not prepared, and clearing the records
// makes a second call do nothing. The context's mesh, instance and material lists stay as they
// are.
void restoreAssetAfterRendering(Asset& asset, RenderContext& context) {
    for (std::size_t m = 0; m < asset.meshes.size() && m < context.addedAttributes.size(); ++m) {
        if (!asset.meshes[m]) continue;
        Mesh& mesh = *asset.meshes[m];
        if (context.addedAttributes[m].first) {
            mesh.removeNormals();
            mesh.removeTangents();
        } else if (context.addedAttributes[m].second) {
            mesh.removeTangents();
        }
    }
    for (std::size_t i = 0; i < asset.materials.size() && i < context.savedMaterials.size(); ++i) {
        if (context.savedMaterials[i]) asset.materials[i] = context.savedMaterials[i];
    }
    context.savedMaterials.clear();
    context.addedAttributes.clear();
    context.groundPlane.reset();
}

} // namespace tsnx
