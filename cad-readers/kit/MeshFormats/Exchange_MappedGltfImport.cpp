#include "kit/MeshFormats/Exchange_MappedGltfImport.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include <boost/filesystem/path.hpp>

#include "asset/Asset.h"
#include "gltf/GltfImport.h"

namespace ferrox {

namespace {

// A read-only mapping of a whole regular file, unmapped when it goes. Its
// pages are those of the file system cache, faulted in at once: nothing is
// copied and no buffer is allocated for the file. The mapping is used only
// while the document is parsed (the parser copies the data it keeps).
class MappedFile {
public:
  explicit MappedFile(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
      return;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
      const auto size = static_cast<std::size_t>(status.st_size);
      void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
      if (address != MAP_FAILED) {
        myAddress = address;
        mySize = size;
      }
    }
    ::close(descriptor);
  }
  ~MappedFile() {
    if (myAddress != nullptr) {
      ::munmap(myAddress, mySize);
    }
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const std::uint8_t* Bytes() const { return static_cast<const std::uint8_t*>(myAddress); }
  std::size_t Size() const { return mySize; }

private:
  void* myAddress = nullptr;
  std::size_t mySize = 0;
};

}  // namespace

std::optional<tsn::Status> Exchange_ImportMappedGltf(const tsnx::IFileFormat& format, const std::string& path,
                                                     bool glb, tsnx::Asset& asset) {
  const MappedFile file(path);
  if (file.Bytes() == nullptr) {
    return std::nullopt;
  }
  const std::string folder = boost::filesystem::path(path).parent_path().string();
  // The statuses of the registry's glTF door and of its steps after reading.
  if (!tsnx::importGLTFFromMemory(file.Bytes(), file.Size(), asset, glb, folder, true)) {
    return tsn::Status(4, "Reading file failed for unknown reason.");
  }
  if (!tsnx::postProcessImport(format, asset)) {
    return tsn::Status(4, "Basic consistency checks failed.");
  }
  return tsn::Status();
}

}  // namespace ferrox
