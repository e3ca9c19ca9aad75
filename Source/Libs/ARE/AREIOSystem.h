#pragma once

// The engine's abstract file interface: every model file, texture and binary
// model folder is read and written through an IOSystem and the streams it
// opens. The SDK implements it over its virtual file system.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Base/KRVExport.h"

namespace ARE {

class KW_EXPORT IOStream {
 public:
  /// Seek origins.
  enum Origin : uint32_t { FromStart = 0, FromEnd = 1, FromCurrent = 2 };

  virtual ~IOStream();
  /// Returns the bytes read.
  virtual size_t read(void* buffer, size_t bytes) = 0;
  /// Returns the bytes written.
  virtual size_t write(const void* buffer, size_t bytes) = 0;
  virtual bool seek(size_t offset, uint32_t origin) = 0;
  virtual size_t tell() = 0;
  virtual size_t fileSize() = 0;
  virtual void flush() = 0;
};

class KW_EXPORT IOSystem {
 public:
  virtual ~IOSystem();
  virtual bool exists(const std::string& name) = 0;
  virtual std::string getExtension(const std::string& name) = 0;
  /// The directory part of the name, resolved against the current directory.
  virtual std::string getDirectory(const std::string& name) = 0;
  virtual std::string joinPath(const std::string& directory, const std::string& name) = 0;
  virtual char getOsSeparator() = 0;
  /// Mode "rb" reads, "wb" writes; null when the name cannot be opened.
  virtual std::unique_ptr<IOStream> open(const std::string& name, const std::string& mode) = 0;
  virtual bool comparePaths(const std::string& a, const std::string& b) = 0;
  /// The directory stack is the IO system's current directory: loaders push
  /// the model's folder while they resolve the files it refers to.
  virtual void pushDirectory(const std::string& directory) = 0;
  /// False when the stack was empty.
  virtual bool popDirectory() = 0;
  virtual size_t getStackSize() = 0;
  virtual const std::string& getCurrentDirectory() = 0;
};

}  // namespace ARE
