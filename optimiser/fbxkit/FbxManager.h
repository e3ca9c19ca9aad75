#pragma once
// The entry objects of the FBX layer: the manager that owns every object,
// the importer that reads a file into a scene, and the scene operations
// (triangulation, scene check) the import runs.
#include "fbxkit/FbxScene.h"

#include <memory>
#include <string>
#include <vector>

namespace fbxkit {

class FbxIOSettings;

class FbxStatus {
public:
    const char* GetErrorString() const { return text.c_str(); }
    void set(const std::string& why) { text = why; }
    std::string text;
};

class FbxManager {
public:
    static FbxManager* Create();
    // Frees every object of the layer made through this manager, and the
    // manager.
    void Destroy();
    void SetIOSettings(FbxIOSettings* settings) { ioSettings = settings; }
    FbxIOSettings* GetIOSettings() const { return ioSettings; }
    // The newest version the layer reads: 7.7.0.
    static void GetFileFormatVersion(int& major, int& minor, int& revision);

    template <typename T>
    T* make() {
        auto object = std::make_unique<T>();
        T* raw = object.get();
        objects.push_back(std::move(object));
        return raw;
    }

    std::vector<std::unique_ptr<FbxObject>> objects;
    FbxIOSettings* ioSettings = nullptr;

private:
    FbxManager() = default;
    ~FbxManager() = default;
};

class FbxIOSettings : public FbxObject {
public:
    static FbxIOSettings* Create(FbxManager* manager, const char* settingsName);
};

class FbxImporter : public FbxObject {
public:
    static FbxImporter* Create(FbxManager* manager, const char* importerName);
    // Reads the file's bytes; fails only when it cannot be read. The format
    // is detected (fileFormat -1).
    bool Initialize(const char* path, int fileFormat = -1, FbxIOSettings* settings = nullptr);
    // The bytes are binary or ASCII FBX.
    bool IsFBX() const;
    void GetFileVersion(int& major, int& minor, int& revision) const;
    // Parses the file into the scene: false with the reason in GetStatus.
    bool Import(FbxScene* scene, bool nonBlocking = false);
    FbxStatus& GetStatus() { return status; }
    // Frees the importer's file bytes (the object itself goes with its manager).
    void Destroy();

    FbxManager* manager = nullptr;
    std::vector<std::uint8_t> bytes;
    FbxStatus status;
    std::uint32_t version = 0;
};

// Parses bytes into a scene (what FbxImporter::Import does with its file).
bool importFbxBytes(FbxManager* manager, FbxScene* scene, const std::uint8_t* data, std::size_t size,
                    std::string& error);

class FbxGeometryConverter {
public:
    explicit FbxGeometryConverter(FbxManager* manager) : manager_(manager) {}
    // Triangulates every mesh of the scene in place: convex polygons by a fan
    // from the first corner, others by ear clipping in their best-fit plane.
    // Polygons of fewer than three corners are dropped with their element
    // entries.
    bool Triangulate(FbxScene* scene, bool replace, bool legacy = false);

private:
    FbxManager* manager_;
};

// Triangulates one mesh (see FbxGeometryConverter::Triangulate).
void triangulateMesh(FbxMesh& mesh);

class FbxSceneCheckUtility {
public:
    enum ECheckMode : int {
        eCkeckCycles = 1,
        eCheckAnimationEmpyLayers = 2,
        eCheckAnimatioCurveData = 4,
        eCheckGeometryData = 8,
        eCheckOtherData = 16,
    };
    FbxSceneCheckUtility(FbxScene* scene, FbxStatus* status, std::vector<std::string>* details)
        : scene_(scene), status_(status), details_(details) {}
    // Runs the checks of the mode's bits; false when any found a fault,
    // with one detail text per fault.
    bool Validate(int mode);

private:
    FbxScene* scene_;
    FbxStatus* status_;
    std::vector<std::string>* details_;
};

} // namespace fbxkit
