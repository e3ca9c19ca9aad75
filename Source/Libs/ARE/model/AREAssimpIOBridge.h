#pragma once

// Makes an engine IOSystem usable as Assimp's file interface, so that Assimp
// reads and writes the model file and its side files only through it.
//
// No exception crosses Assimp: what the engine IO system throws in Open or
// Exists is caught, the first one is kept in the shared KeptError, and Assimp
// gets a null stream or false. The loader and writer rethrow it afterwards.
//
// Some of Assimp's importers (glTF among them) leave a stream open when they
// give up on a file; every stream the bridge opened and Assimp did not close
// is closed when the bridge is destroyed, together with its importer. A file
// larger than kMaxModelFileBytes is refused at opening (AREImportLimits.h).
// While the importer's OBJ importer reads a model, every other file it opens
// is one of the model's material libraries, and is checked before Assimp
// reads it (AREMaterialLibraryCheck.h).

#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>
#include <assimp/IOSystem.hpp>

#include "ARE/AREIOSystem.h"

namespace ARE {

/// Held around every Assimp import and export: this Assimp's importers share
/// static buffers (a file name copied into one, for example), so two loads at
/// once on different threads race inside the library.
std::mutex& assimpMutex();

/// The first exception the engine IO system threw during one import or export.
struct KeptError {
  std::exception_ptr error;
  std::string text;
  void keep(std::exception_ptr caught);
};

/// The streams of one bridge that are still open. Assimp closes a stream
/// either through the bridge or by deleting it; each stream leaves the set
/// when it is destroyed.
struct OpenStreams {
  std::mutex mutex;
  std::set<Assimp::IOStream*> streams;
};

class AssimpIOStreamWrapper : public Assimp::IOStream {
 public:
  explicit AssimpIOStreamWrapper(std::unique_ptr<ARE::IOStream> stream,
                                 std::shared_ptr<OpenStreams> open = nullptr);
  ~AssimpIOStreamWrapper() override;
  size_t Read(void* buffer, size_t size, size_t count) override;
  size_t Write(const void* buffer, size_t size, size_t count) override;
  aiReturn Seek(size_t offset, aiOrigin origin) override;
  size_t Tell() const override;
  size_t FileSize() const override;
  void Flush() override;

 private:
  std::unique_ptr<ARE::IOStream> stream_;
  std::shared_ptr<OpenStreams> open_;
};

class AssimpIOSystemWrapper : public Assimp::IOSystem {
 public:
  AssimpIOSystemWrapper(std::shared_ptr<ARE::IOSystem> io, std::shared_ptr<KeptError> kept);
  /// Closes the streams Assimp left open.
  ~AssimpIOSystemWrapper() override;
  AssimpIOSystemWrapper(const AssimpIOSystemWrapper&) = delete;
  AssimpIOSystemWrapper& operator=(const AssimpIOSystemWrapper&) = delete;
  bool Exists(const char* file) const override;
  char getOsSeparator() const override;
  /// Checks the material libraries that `importer`'s OBJ importer opens while
  /// it reads the model `modelPath`.
  void checkMaterialLibraries(const Assimp::Importer* importer, std::string modelPath);

  /// The mode "wt" is handed on as "wb": text and binary mode are the same here.
  /// A file read with more than kMaxModelFileBytes bytes is refused: the error
  /// is kept and Assimp gets no stream; so is a material library that
  /// does not pass its check.
  Assimp::IOStream* Open(const char* file, const char* mode = "rb") override;
  void Close(Assimp::IOStream* stream) override;
  bool ComparePaths(const char* one, const char* second) const override;
  bool PushDirectory(const std::string& path) override;
  const std::string& CurrentDirectory() const override;
  size_t StackSize() const override;
  bool PopDirectory() override;

 private:
  bool isObjImportRunning() const;
  /// Throws when the material library does not pass its check; leaves the
  /// stream at its start.
  void checkMaterialLibrary(const std::string& name, ARE::IOStream& stream) const;

  std::shared_ptr<ARE::IOSystem> io_;
  std::shared_ptr<KeptError> kept_;
  std::shared_ptr<OpenStreams> open_ = std::make_shared<OpenStreams>();
  const Assimp::Importer* importer_ = nullptr;
  std::string modelPath_;
};

}  // namespace ARE
