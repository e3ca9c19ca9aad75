// The X3D document: header, the appearance of the first material and the
// binary geometry of the first mesh of a flattened copy of the asset.
#include "asset/AssetWarnings.h"
#include "material/ExportTextures.h"
#include "settings/Logging.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "texture/ImageOps.h"
#include "texture/TextureWriting.h"
#include "x3d/X3dFormat.h"

#include <boost/filesystem/path.hpp>

#include <fstream>
#include <iomanip>

namespace tsnx {
namespace {

// Ends inside the open Scene, Shape and Appearance elements. exportX3D closes them itself, with or
// without a material.
const char* const kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE X3D PUBLIC \"ISO//Web3D//DTD X3D 3.0//EN\" \"http://www.web3d.org/specifications/x3d-3.0.dtd\">\n"
    "<X3D xmlns:xsd='http://www.w3.org/2001/XMLSchema-instance' profile='Full' version='3.0' "
    "xsd:noNamespaceSchemaLocation='http://www.web3d.org/specifications/x3d-3.0.xsd'>\n"
    "<Scene>\n"
    "  <Shape>\n"
    "    <Appearance>\n";

// Writes the instance's texture, limited to the kind's resolution, as name
// into directory; false when there is none, the kind is switched off or
// the file cannot be written.
bool writeMap(const Material::InstancePtr& instance, std::int32_t kind, const std::string& directory, const std::string& name) {
    // A limit of 0 or less switches the kind off. It is tested before the cast below, which would
    // turn a negative limit into a huge one.
    const std::int32_t maxSide = getMaxExportResolution(kind);
    if (!instance || !instance->texture || maxSide <= 0) return false;
    const auto limited = ImageOps::limitTextureSide(instance->texture, std::uint64_t(maxSide));
    if (!limited || !limited->image) return false;
    return TextureIO::writeImageFileIn(directory, name, limited->image->image(), kind, nullptr, false);
}

// Both maps are written before any markup, so the document refers only to files that were really
// written.
void writeAppearance(std::ostream& out, const Material& material, const std::string& directory) {
    const Material::InstancePtr normal = material.getNormalTextureInstance();
    const Material::InstancePtr base = material.getTextureInstance(BaseColor);
    const std::string normalName =
        Material::getTextureFileName("material0_", normal ? normal->texture : nullptr, ExportNormal);
    const std::string baseName = Material::getTextureFileName("material0_", base ? base->texture : nullptr, ExportBaseColor);

    const bool normalWritten = writeMap(normal, ExportNormal, directory, normalName);
    // The two maps count differently for the warning: a normal map's transform matters only once
    // its file is written, a base map's as soon as writing is attempted, even if that fails.
    const bool normalMoved = normalWritten && normal->hasTransform();
    const bool baseTried = base && base->texture && getMaxExportResolution(ExportBaseColor) > 0;
    const bool baseWritten = writeMap(base, ExportBaseColor, directory, baseName);
    if ((baseTried && base->hasTransform()) || normalMoved)
        logWarning(1) << "The input asset contains texture transformations. These will be ignored and may result in "
                         "incorrect UV mapping." << std::endl;

    // With a normal map the shader element takes the place of Material, and containerField tells
    // the two images apart. Without one, the base colour image simply follows an empty Material.
    if (normalWritten) {
        out << "         <CommonSurfaceShader normalSpace='TANGENT' specularFactor=\"0 0 0\" shininessFactor=\"0.5\">\n"
            << "                 <ImageTexture containerField='normalTexture' url='" << normalName << "'></ImageTexture>\n";
        if (baseWritten)
            out << "                 <ImageTexture containerField='diffuseTexture' url='" << baseName << "'></ImageTexture>\n";
        out << "          </CommonSurfaceShader>\n";
    } else {
        out << "         <Material></Material>\n";
        if (baseWritten) out << "                 <ImageTexture url='" << baseName << "'></ImageTexture>\n";
    }
}

} // namespace

bool exportX3D(const Asset& input, const std::string& path, const std::string& directory) {
    warnIfMegabyteCompacted(input);
    // Scaling, flattening and the filling in of normals all change the asset, so they work on a
    // deep copy and the input stays as it was.
    Asset asset;
    asset.deepCopy(input);
    const double scaling = getDoubleSetting(DoubleSettingId::ExportScaling)->value;
    if (!(scaling == 1.0)) asset.scale(scaling);
    // Only the first mesh and the first material are written, so flattening must come before
    // either is read.
    asset.flatten(FlattenFullKeepAlpha, FlattenOptions{});
    // Without a mesh the document would point to binary files never written.
    if (asset.meshes.empty() || !asset.meshes.front()) {
        logError(1) << "Writing X3D file failed, missing mesh data." << std::endl;
        return false;
    }

    // Opened only after the mesh check, so an asset without a mesh leaves no file at path.
    std::ofstream out(path);
    if (!out) return false;
    // The format stays set on the stream and also governs the numbers of writeX3DBinaryGeometry: 1
    // is written as 1.0000000000000000000.
    out << std::fixed << std::setprecision(19);
    out << kHeader;
    if (!asset.materials.empty() && asset.materials.front()) {
        const Material first = *asset.materials.front();
        writeAppearance(out, first, directory);
    }
    out << "        </Appearance>\n";
    // The folder name must match the "binGeo/" prefix in the element's attributes. For a path
    // without a folder, such as "a.x3d", the parent is empty and the result is "binGeo".
    const std::string binaryFolder = (boost::filesystem::path(path).parent_path() / "binGeo").string();
    if (!writeX3DBinaryGeometry(out, binaryFolder, asset)) return false;
    out << "    </Shape>\n"
        << "</Scene>\n"
        << "</X3D>";
    // Closing flushes the buffer, so the test below also sees a write that fails only at the end.
    out.close();
    if (!out) {
        logError(1) << "Cannot write to file \"" << path << "\"." << std::endl;
        return false;
    }
    return true;
}

} // namespace tsnx
