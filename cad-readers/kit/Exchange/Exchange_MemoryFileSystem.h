#pragma once

#include <OSD_FileSystem.hxx>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kit/Base/Base_Export.h"

namespace ferrox {

// An OpenCASCADE file system that keeps the files it is told to hold in
// memory: a writer whose scratch file is written and then read back whole
// (the binary data of a .glb) is spared the file's creation, its
// flushes (each position query of a file stream writes its buffer out and
// seeks), its reading back and its removal. It answers only for the paths
// held (Hold), so every other path goes on to the next file system.
// A held file that outgrows kMemoryLimit moves to the disk under its path
// (from then on the disk's, read and removed there), so that the memory it
// takes stays small beside what the writer holds.
// Registered first among OpenCASCADE's default file systems when the library
// is loaded, before any thread can open a file through them.
class FERROX_EXPORT Exchange_MemoryFileSystem : public OSD_FileSystem {
  DEFINE_STANDARD_RTTI_INLINE(Exchange_MemoryFileSystem, OSD_FileSystem)

public:
  static constexpr std::size_t kMemoryLimit = std::size_t(1) << 20;

  // The registered instance.
  static Exchange_MemoryFileSystem& Instance();

  // Keeps `path` in memory from now until the returned object is destroyed,
  // which drops what was written to it; an empty file until written.
  class FERROX_EXPORT Held {
  public:
    Held(Held&& other) noexcept;
    Held& operator=(Held&&) = delete;
    ~Held();

  private:
    friend class Exchange_MemoryFileSystem;
    Held(Exchange_MemoryFileSystem& owner, std::string path);
    Exchange_MemoryFileSystem* myOwner;
    std::string myPath;
  };
  [[nodiscard]] Held Hold(const std::string& path);

  Standard_Boolean IsSupportedPath(const TCollection_AsciiString& url) const override;
  Standard_Boolean IsOpenIStream(const std::shared_ptr<std::istream>& stream) const override;
  Standard_Boolean IsOpenOStream(const std::shared_ptr<std::ostream>& stream) const override;
  std::shared_ptr<std::streambuf> OpenStreamBuffer(const TCollection_AsciiString& url,
                                                   const std::ios_base::openmode mode, const int64_t offset,
                                                   int64_t* outBufSize) override;

  // A held file's content.
  struct File;

private:
  std::shared_ptr<File> Find(const TCollection_AsciiString& url) const;

  mutable std::mutex myMutex;
  std::map<std::string, std::shared_ptr<File>, std::less<>> myFiles;
};

}  // namespace ferrox
