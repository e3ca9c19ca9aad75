/*
 * Builds the message texts of the engine's exceptions; the file and extension errors also keep
 * their parts as fields, so a handler need not parse the text.
 */
#include "ARE/AREException.h"

#include <utility>

namespace ARE {

Exception::Exception(const std::string& message) : std::runtime_error(message) {}

LoadImageException::LoadImageException(const std::string& message) : Exception(message) {}

// The base class is initialised first, so the message is complete before the strings are moved
// into the fields.
CouldNotLoadModel::CouldNotLoadModel(std::string file_, std::string reason_)
    : std::runtime_error("Could not load model " + file_ + ": " + reason_),
      file(std::move(file_)),
      reason(std::move(reason_)) {}

CouldNotWriteModel::CouldNotWriteModel(std::string file_, std::string reason_)
    : std::runtime_error("Could not write model " + file_ + ": " + reason_),
      file(std::move(file_)),
      reason(std::move(reason_)) {}

UnsupportedFileExtension::UnsupportedFileExtension(std::string extension_)
    : std::runtime_error("Unsupported extension " + extension_), extension(std::move(extension_)) {}

}  // namespace ARE
