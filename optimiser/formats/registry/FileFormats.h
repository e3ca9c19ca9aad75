#pragma once
// The registered model file formats. Formats this program never writes (or
// reads) answer code 4 with their own refusal.
#include "registry/FileFormat.h"

namespace tsnx {

// A format this build cannot read: the import logs "Build does not support
// <label> import." and fails like a reader that returned false; export is
// refused with exportRefusal.
class UnsupportedFileFormat : public IFileFormat {
public:
    tsn::Status importFile(const std::string& path, Asset& asset) override;
    tsn::Status exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                           const std::string& extension, tsn::Metrics* metrics) override;

protected:
    std::string importLabel;
    std::string exportRefusal;
};

class FileFormat_GLTF : public IFileFormat {
public:
    FileFormat_GLTF();
    tsn::Status importFile(const std::string& path, Asset& asset) override;
    tsn::Status exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                           const std::string& extension, tsn::Metrics* metrics) override;
};
class FileFormat_GLB : public IFileFormat {
public:
    FileFormat_GLB();
    tsn::Status importFile(const std::string& path, Asset& asset) override;
    tsn::Status importStream(Asset& asset) override;
    tsn::Status exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                           const std::string& extension, tsn::Metrics* metrics) override;
};
class FileFormat_OBJ : public IFileFormat {
public:
    FileFormat_OBJ();
    tsn::Status importFile(const std::string& path, Asset& asset) override;
    tsn::Status exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                           const std::string& extension, tsn::Metrics* metrics) override;
};
class FileFormat_PLY : public IFileFormat {
public:
    FileFormat_PLY();
    tsn::Status importFile(const std::string& path, Asset& asset) override;
    tsn::Status exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                           const std::string& extension, tsn::Metrics* metrics) override;
};
class FileFormat_STL : public IFileFormat {
public:
    FileFormat_STL();
    tsn::Status importFile(const std::string& path, Asset& asset) override;
    tsn::Status exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                           const std::string& extension, tsn::Metrics* metrics) override;
};
class FileFormat_CTM : public IFileFormat {
public:
    FileFormat_CTM();
    tsn::Status importFile(const std::string& path, Asset& asset) override;
    tsn::Status exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                           const std::string& extension, tsn::Metrics* metrics) override;
};
// USD layers and USDZ packages, through the optimiser's own USD layer.
class FileFormat_USDZ : public IFileFormat {
public:
    FileFormat_USDZ();
    tsn::Status importFile(const std::string& path, Asset& asset) override;
    tsn::Status exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                           const std::string& extension, tsn::Metrics* metrics) override;
};
class FileFormat_USD : public IFileFormat {
public:
    FileFormat_USD();
    tsn::Status importFile(const std::string& path, Asset& asset) override;
    tsn::Status exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                           const std::string& extension, tsn::Metrics* metrics) override;
};
// Import through the project's own FBX layer; export is refused.
class FileFormat_FBX : public UnsupportedFileFormat {
public:
    FileFormat_FBX();
    tsn::Status importFile(const std::string& path, Asset& asset) override;
};
class FileFormat_X3D : public IFileFormat {
public:
    FileFormat_X3D();
    tsn::Status importFile(const std::string& path, Asset& asset) override;
    tsn::Status exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                           const std::string& extension, tsn::Metrics* metrics) override;
};
// The optimiser's own cache file: the whole asset in one archive.
class FileFormat_TSNCache : public IFileFormat {
public:
    FileFormat_TSNCache();
    // Code 4 "Cannot open TSNCache file ..." for a file that cannot be
    // opened, the cache reading's statuses otherwise.
    tsn::Status importFile(const std::string& path, Asset& asset) override;
    // Writes basePath + ".tsncache"; code 4 "Cannot write TSNCache file ..."
    // when it cannot be created or written, and then no file is left.
    tsn::Status exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                           const std::string& extension, tsn::Metrics* metrics) override;
};
class FileFormat_STEP : public UnsupportedFileFormat { public: FileFormat_STEP(); };
class FileFormat_IGES : public UnsupportedFileFormat { public: FileFormat_IGES(); };
class FileFormat_JT : public UnsupportedFileFormat { public: FileFormat_JT(); };

} // namespace tsnx
