/*
 * Writes an asset as one OpenCTM mesh. All preparation happens on a deep copy, which is flattened
 * and, where needed, brought to one normal and one UV pair per vertex, because the format has a
 * single index list. A library context then receives method, level, mesh, UV map and comment, with
 * the error state checked between the steps, and is streamed into a file opened here. The base
 * colour texture is written before the UV map is added, since the map stores its file name.
 */
#include "asset/AssetWarnings.h"
#include "ctm/CtmFormat.h"
#include "material/ExportTextures.h"
#include "settings/Logging.h"
#include "settings/Settings.h"
#include "texture/ImageOps.h"
#include "texture/TextureWriting.h"

#include <openctm.h>

#include <cstdio>
#include <vector>

namespace tsnx {
namespace {

struct Context {
    explicit Context(CTMenum mode) : handle(ctmNewContext(mode)) {}
    ~Context() {
        if (handle) ctmFreeContext(handle);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    CTMcontext handle;
};

// With an element size of 1, fwrite returns the number of bytes written, which is the unit the
// library counts in.
CTMuint CTMCALL writeToFile(const void* buffer, CTMuint count, void* user) {
    return CTMuint(std::fwrite(buffer, 1, count, static_cast<std::FILE*>(user)));
}

void writeError(const char* text) {
    logError(1) << "OpenCTM write error occured: '" << text << "'" << std::endl;
}

// The library's own saving does not report a file it cannot create, so the
// file is opened, written and closed here and each step checked.
bool saveCTM(CTMcontext ctm, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        writeError(ctmErrorString(CTM_FILE_ERROR));
        return false;
    }
    ctmSaveCustom(ctm, writeToFile, file);
    // The stream's error flag has to be read before fclose ends the stream. fclose flushes what is
    // still buffered, so a full disk may show only in its result.
    const bool written = !std::ferror(file);
    const bool closed = std::fclose(file) == 0;
    // Checked after closing, so that the file is closed on this path too.
    if (!checkCTMWriteError(ctm)) return false;
    if (!written || !closed) {
        writeError(ctmErrorString(CTM_FILE_ERROR));
        return false;
    }
    return true;
}

struct CtmArrays {
    std::vector<CTMfloat> positions, normals, uvs;
    std::vector<CTMuint> indices;
};

// Takes the first mesh only and narrows its doubles to floats. Normals and UVs are left out unless
// their counts match the positions: 12 position values go with 12 normal values and 8 UV values.
void gatherCTMArrays(const Asset& asset, CtmArrays& out) {
    if (asset.meshes.empty()) return;
    const Mesh& mesh = *asset.meshes.front();
    const std::vector<double>& positions = mesh.positions->vec();
    out.positions.assign(positions.begin(), positions.end());
    out.indices.assign(mesh.indices.begin(), mesh.indices.end());
    if (mesh.normals.size() == positions.size()) out.normals.assign(mesh.normals.begin(), mesh.normals.end());
    if (const tsn::DoubleVector* uvs = mesh.getUVSet(0); uvs && positions.size() / 3 == uvs->size() / 2) {
        out.uvs.assign(uvs->begin(), uvs->end());
    }
}

// Tells by the counts whether the mesh already has one normal and one UV pair per vertex; missing
// normals or UVs are fine as well.
bool isPerVertex(const Mesh& mesh) {
    const std::size_t values = mesh.positions->size();
    if (!mesh.normals.empty() && mesh.normals.size() != values) return false;
    const tsn::DoubleVector* uvs = mesh.getUVSet(0);
    return !uvs || uvs->empty() || uvs->size() / 2 == values / 3;
}

// The base colour texture of the first material, written beside the file;
// its file name, or "" when none was written.
std::string writeBaseColorTexture(const Asset& copy, const std::string& directory) {
    // The caller makes sure that there is a material, as front() needs one.
    const Material::InstancePtr instance = copy.materials.front()->getTextureInstance(BaseColor);
    if (!instance || !instance->texture) return {};
    const std::string fileName = Material::getTextureFileName(Material::makeIndexPrefix(0), instance->texture,
                                                              ExportBaseColor);
    const std::int32_t resolution = getMaxExportResolution(ExportBaseColor);
    // A limit below 1 means that no base colour texture is exported.
    if (resolution < 1) return {};
    const auto fitted = ImageOps::limitTextureSide(instance->texture, std::uint64_t(resolution));
    if (!fitted || !fitted->image) return {};
    const bool written =
        TextureIO::writeImageFileIn(directory, fileName, fitted->image->image(), ExportBaseColor, nullptr, false);
    if (instance->hasTransform()) {
        logWarning(2) << "The input asset contains texture transformations. These will be ignored and may result in "
                         "incorrect UV mapping.\n";
    }
    // An empty name after a failed write keeps the UV map from naming a file that was not written.
    return written ? fileName : std::string();
}

} // namespace

bool checkCTMWriteError(CTMcontext context) {
    const CTMenum error = ctmGetError(context);
    if (error == CTM_NONE) return true;
    writeError(ctmErrorString(error));
    return false;
}

bool exportCTM(const Asset& asset, const std::string& path, const std::string& directory, int method, int level) {
    warnIfMegabyteCompacted(asset);
    Asset copy;
    copy.deepCopy(asset);
    copy.bakeRootTransform(true);
    copy.flatten(FlattenFullKeepAlpha, FlattenOptions{});
    // validateMeshes runs only for a mesh whose counts do not match, and the export stops only if
    // it fails.
    if (!copy.meshes.empty() && !isPerVertex(*copy.meshes.front()) && !copy.validateMeshes(false)) {
        logError(1) << "An error occurred during data preparation for the CTM export. Cannot proceed." << std::endl;
        return false;
    }
    if (getBoolSetting(BoolSettingId::ExportOptimizeFaceOrder)->value) copy.optimizeVertexCache();

    Context context(CTM_EXPORT);
    if (!context.handle) {
        writeError(ctmErrorString(CTM_OUT_OF_MEMORY));
        return false;
    }
    CTMcontext ctm = context.handle;
    if (!checkCTMWriteError(ctm)) return false;
    // Any other method leaves the library's default in place.
    if (method == 2) ctmCompressionMethod(ctm, CTM_METHOD_MG2);
    else if (method == 0) ctmCompressionMethod(ctm, CTM_METHOD_RAW);
    if (!checkCTMWriteError(ctm)) return false;
    ctmCompressionLevel(ctm, CTMuint(level));
    if (!checkCTMWriteError(ctm)) return false;

    // The library keeps pointers to these arrays and reads them when saving, so they must live,
    // unchanged, until saveCTM returns.
    CtmArrays arrays;
    gatherCTMArrays(copy, arrays);
    const auto V = CTMuint(arrays.positions.size() / 3);
    ctmDefineMesh(ctm, arrays.positions.data(), V, arrays.indices.data(), CTMuint(arrays.indices.size() / 3),
                  arrays.normals.empty() ? nullptr : arrays.normals.data());
    if (!checkCTMWriteError(ctm)) return false;

    // UVs are exported only together with a written texture. The warning comes first, so it
    // appears even when no texture is written.
    if (!arrays.uvs.empty() && arrays.uvs.size() / 2 == V && !copy.materials.empty()) {
        logWarning(2) << "You are exporting a model with material(s) as a .ctm file. This format does not support "
                         "materials. Export is limited to UV map + base color texture of first material."
                      << std::endl;
        const std::string fileName = writeBaseColorTexture(copy, directory);
        if (!fileName.empty()) {
            const CTMenum map = ctmAddUVMap(ctm, arrays.uvs.data(), "baseColor", fileName.c_str());
            if (!checkCTMWriteError(ctm) || map == CTM_NONE) return false;
        }
    }
    ctmFileComment(ctm, "Created with Tessoran.");
    if (!checkCTMWriteError(ctm)) return false;
    return saveCTM(ctm, path);
}

} // namespace tsnx
