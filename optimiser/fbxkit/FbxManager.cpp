/*
 * Loads an FBX file into memory, has its bytes parsed into a scene, and runs triangulation and the
 * scene check over the result. The importer's byte buffer links its steps: Initialize fills it,
 * the format test and Import read it, and Destroy empties it, so Import belongs between those two.
 * Objects made here live in the manager's object list, which the converter and the checker also
 * walk, picking out one scene's meshes or layers by dynamic type. Destroying the manager ends the
 * life of that whole list.
 */
#include "fbxkit/FbxManager.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fbxkit {

FbxManager* FbxManager::Create() { return new FbxManager(); }

void FbxManager::Destroy() { delete this; }

void FbxManager::GetFileFormatVersion(int& major, int& minor, int& revision) {
    major = 7;
    minor = 7;
    revision = 0;
}

FbxIOSettings* FbxIOSettings::Create(FbxManager* manager, const char* settingsName) {
    if (!manager) return nullptr;
    FbxIOSettings* settings = manager->make<FbxIOSettings>();
    settings->name = settingsName ? settingsName : "";
    return settings;
}

FbxImporter* FbxImporter::Create(FbxManager* manager, const char* importerName) {
    if (!manager) return nullptr;
    FbxImporter* importer = manager->make<FbxImporter>();
    importer->manager = manager;
    importer->name = importerName ? importerName : "";
    return importer;
}

bool FbxImporter::Initialize(const char* path, int, FbxIOSettings*) {
    bytes.clear();
    // A version of 0 stands for unknown: it stays so when the bytes match neither format or an
    // ASCII head has no version entry, and the call still succeeds.
    version = 0;
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!in) {
        status.set(std::string("cannot open file '") + (path ? path : "") + "'");
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg gives -1 when the position cannot be had, which would turn into a huge size in the
    // resize below.
    if (length < 0) {
        status.set(std::string("cannot read file '") + path + "'");
        return false;
    }
    bytes.resize(std::size_t(length));
    if (length > 0) in.read(reinterpret_cast<char*>(bytes.data()), length);
    if (!in) {
        status.set(std::string("cannot read file '") + path + "'");
        return false;
    }
    if (looksLikeBinaryFbx(bytes.data(), bytes.size())) {
        // The binary header holds its version as a 32-bit little-endian number at offset 23.
        // memcpy avoids an unaligned read and takes the bytes in host order.
        std::memcpy(&version, bytes.data() + 23, 4);
    } else if (looksLikeAsciiFbx(bytes.data(), bytes.size())) {
        // "FBXVersion: 7400" in the header extension near the start.
        const std::size_t window = bytes.size() < 65536 ? bytes.size() : 65536;
        // The copy into a string ends in a null character, so strtoul cannot run past the window.
        // The 11 skips the length of "FBXVersion:".
        const std::string head(reinterpret_cast<const char*>(bytes.data()), window);
        const std::size_t at = head.find("FBXVersion:");
        if (at != std::string::npos) version = std::uint32_t(std::strtoul(head.c_str() + at + 11, nullptr, 10));
    }
    return true;
}

bool FbxImporter::IsFBX() const {
    return looksLikeBinaryFbx(bytes.data(), bytes.size()) || looksLikeAsciiFbx(bytes.data(), bytes.size());
}

void FbxImporter::GetFileVersion(int& major, int& minor, int& revision) const {
    // 7400 splits into 7, 4 and 0; an unknown version gives 0, 0, 0.
    major = int(version / 1000);
    minor = int(version / 100 % 10);
    revision = int(version % 100);
}

bool FbxImporter::Import(FbxScene* scene, bool) {
    if (!scene) {
        status.set("no scene to import into");
        return false;
    }
    std::string error;
    const bool ok = importFbxBytes(manager, scene, bytes.data(), bytes.size(), error);
    if (!ok) status.set(error);
    return ok;
}

void FbxImporter::Destroy() {
    bytes.clear();
    bytes.shrink_to_fit();
}

bool FbxGeometryConverter::Triangulate(FbxScene* scene, bool, bool) {
    if (!scene || !manager_) return false;
    // The list holds objects of all scenes and types, so both the type and the owning scene are
    // tested.
    for (const auto& o : manager_->objects)
        if (auto* mesh = dynamic_cast<FbxMesh*>(o.get()); mesh && mesh->scene == scene) triangulateMesh(*mesh);
    return true;
}

bool FbxSceneCheckUtility::Validate(int mode) {
    if (!scene_) return false;
    std::vector<std::string> found;
    // Faults noted while reading are kept in one list without a kind, so any one of these three
    // bits brings in all of them.
    if (mode & (eCheckAnimatioCurveData | eCheckGeometryData | eCheckOtherData))
        found.insert(found.end(), scene_->readDetails.begin(), scene_->readDetails.end());
    if (mode & eCheckAnimationEmpyLayers) {
        for (const auto& o : scene_->manager->objects) {
            auto* layer = dynamic_cast<FbxAnimLayer*>(o.get());
            if (!layer || layer->scene != scene_) continue;
            bool any = false;
            // A layer counts as empty when no curve node points to it; the link is held by the
            // node, hence the scan over all objects.
            for (const auto& c : scene_->manager->objects)
                if (auto* curveNode = dynamic_cast<FbxAnimCurveNode*>(c.get()); curveNode && curveNode->layer == layer)
                    any = true;
            if (!any) found.push_back("animation layer '" + layer->name + "' is empty");
        }
    }
    // Details are appended to what the caller already has, and the status text is left alone when
    // nothing was found.
    if (details_) details_->insert(details_->end(), found.begin(), found.end());
    if (!found.empty() && status_) status_->set("the scene check found " + std::to_string(found.size()) + " faults");
    return found.empty();
}

} // namespace fbxkit
