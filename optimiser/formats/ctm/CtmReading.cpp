/*
 * Turns OpenCTM bytes into an asset with one mesh. The path overload reads the file into a buffer
 * and passes it to the memory overload, which runs the header check, lets the library pull the
 * bytes through a callback and then copies the library's arrays into the mesh. Those arrays belong
 * to the library context, so they are copied while it is alive. Failures are logged and returned
 * as false.
 */
#include "ctm/CtmFormat.h"
#include "obj/ModelTextures.h"
#include "obj/SingleMeshAsset.h"
#include "settings/FileHelpers.h"
#include "settings/Logging.h"

#include <openctm.h>

#include <cstring>

namespace tsnx {
namespace {

struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// Hands out at most what is left: with 10 bytes and the position at 8, a request for 4 copies 2
// and returns 2, and later requests return 0. Nothing is copied for a count of 0, so an empty
// input may have a null data pointer.
CTMuint CTMCALL readFromMemory(void* buffer, CTMuint count, void* user) {
    auto& reader = *static_cast<MemoryReader*>(user);
    const std::size_t n = std::min<std::size_t>(count, reader.size - reader.at);
    if (n > 0) std::memcpy(buffer, reader.data + reader.at, n);
    reader.at += n;
    return CTMuint(n);
}

// Frees the library context on every path.
struct Context {
    explicit Context(CTMenum mode) : handle(ctmNewContext(mode)) {}
    ~Context() {
        if (handle) ctmFreeContext(handle);
    }
    // A copy would free the same handle a second time.
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    CTMcontext handle;
};

void readError(const std::string& text) {
    logError(1) << "OpenCTM read error occured: '" << text << "'" << std::endl;
}

// Keeps the trailing slash so that a file name can be appended: "a/b.ctm" gives "a/", and "b.ctm"
// gives an empty string.
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

// The library resets its error when it is read, so each call answers for the library calls made
// since the one before.
bool checkCTMReadError(CTMcontext context) {
    const CTMenum error = ctmGetError(context);
    if (error == CTM_NONE) return true;
    readError(ctmErrorString(error));
    return false;
}

bool importCTM(const std::uint8_t* data, std::size_t size, const std::string& path, Asset& asset) {
    const std::string refusal = checkCTMHeader(data, size);
    if (!refusal.empty()) {
        readError(std::string(ctmErrorString(CTM_BAD_FORMAT)) + ": " + refusal);
        return false;
    }
    Context context(CTM_IMPORT);
    if (!context.handle) {
        readError(ctmErrorString(CTM_OUT_OF_MEMORY));
        return false;
    }
    CTMcontext ctm = context.handle;
    MemoryReader reader{data, size};
    ctmLoadCustom(ctm, readFromMemory, &reader);
    if (!checkCTMReadError(ctm)) return false;

    const CTMuint V = ctmGetInteger(ctm, CTM_VERTEX_COUNT);
    const CTMfloat* vertices = ctmGetFloatArray(ctm, CTM_VERTICES);
    const CTMuint T = ctmGetInteger(ctm, CTM_TRIANGLE_COUNT);
    const CTMuint* indices = ctmGetIntegerArray(ctm, CTM_INDICES);
    const bool hasNormals = ctmGetInteger(ctm, CTM_HAS_NORMALS) == CTM_TRUE;
    const CTMfloat* normals = hasNormals ? ctmGetFloatArray(ctm, CTM_NORMALS) : nullptr;
    const CTMuint attribMaps = ctmGetInteger(ctm, CTM_ATTRIB_MAP_COUNT);
    CTMenum colorMap = CTM_NONE;
    // The loop has no break, so the last map named "Color" wins.
    for (CTMuint i = 0; i < std::min<CTMuint>(attribMaps, 8); ++i) {
        const auto map = CTMenum(CTM_ATTRIB_MAP_1 + i);
        const char* name = ctmGetAttribMapString(ctm, map, CTM_NAME);
        if (name && std::strcmp(name, "Color") == 0) colorMap = map;
    }
    const CTMuint uvMaps = ctmGetInteger(ctm, CTM_UV_MAP_COUNT);
    // The last exit before the asset is changed.
    if (!checkCTMReadError(ctm) || !indices || !vertices) return false;

    const std::shared_ptr<Mesh> mesh = startSingleMeshAsset(asset, path);

    // V and T count whole vertices and triangles of three values each; the products are formed in
    // size_t because the counts are 32 bits wide.
    mesh->positions->vec().assign(vertices, vertices + 3 * std::size_t(V));
    mesh->indices.vec().assign(indices, indices + 3 * std::size_t(T));
    if (normals) {
        mesh->normals.vec().assign(normals, normals + 3 * std::size_t(V));
        // The format stores one normal per vertex, so the triangles index normals and positions
        // alike.
        mesh->normalIndices = mesh->indices;
    }
    if (colorMap != CTM_NONE) {
        if (const CTMfloat* colors = ctmGetFloatArray(ctm, colorMap)) {
            mesh->colors.vec().assign(colors, colors + 4 * std::size_t(V));
        }
    }
    if (uvMaps > 1) {
        logWarning(2) << "You are attempting to load an OpenCTM file with multiple UV maps, that feature is not yet "
                         "supported, all UV maps and textures beyond the first will be ignored."
                      << std::endl;
    }
    if (uvMaps >= 1) {
        if (const CTMfloat* uvs = ctmGetFloatArray(ctm, CTM_UV_MAP_1)) {
            const std::size_t set = mesh->addUVSet();
            mesh->uvSets[set].vec().assign(uvs, uvs + 2 * std::size_t(V));
            mesh->uvIndexSets[set] = mesh->indices;
        }
        const char* fileName = ctmGetUVMapString(ctm, CTM_UV_MAP_1, CTM_FILE_NAME);
        if (fileName && *fileName) {
            // The texture is optional: if it cannot be loaded, the import goes on without it.
            ImportContext textures(directoryOf(path));
            if (auto texture = loadModelTexture(fileName, textures, false)) {
                if (asset.materials.empty()) asset.materials.push_back(std::make_shared<Material>());
                asset.materials.back()->setTexture(BaseColor, texture, 0, TextureTransform());
            }
        }
    }
    // Covers the colour and UV queries; the mesh is already in the asset when this fails.
    return checkCTMReadError(ctm);
}

bool importCTM(const std::string& path, Asset& asset) {
    tsnio::utils::FileBuffer file;
    if (!file.readFile(path) || (file.size > 0 && !file.data)) {
        readError(ctmErrorString(CTM_FILE_ERROR));
        return false;
    }
    return importCTM(file.data.get(), std::size_t(file.size), path, asset);
}

} // namespace tsnx
