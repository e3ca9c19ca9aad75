#pragma once

// The render engine's exceptions. Every message is the standard `what` text.

#include <stdexcept>
#include <string>

#include "Base/KRVExport.h"

namespace ARE {

class KW_EXPORT Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message);
};

class KW_EXPORT LoadImageException : public Exception {
 public:
  explicit LoadImageException(const std::string& message);
};

/// "Could not load model <file>: <reason>".
class KW_EXPORT CouldNotLoadModel : public std::runtime_error {
 public:
  CouldNotLoadModel(std::string file, std::string reason);
  std::string file;
  std::string reason;
};

/// "Could not write model <file>: <reason>".
class KW_EXPORT CouldNotWriteModel : public std::runtime_error {
 public:
  CouldNotWriteModel(std::string file, std::string reason);
  std::string file;
  std::string reason;
};

/// "Unsupported extension <extension>".
class KW_EXPORT UnsupportedFileExtension : public std::runtime_error {
 public:
  explicit UnsupportedFileExtension(std::string extension);
  std::string extension;
};

}  // namespace ARE
