#pragma once

// Whole objects to bytes and files and back. Names ending exactly in ".binz"
// hold a zlib-compressed element stream (deflate level 1), every other name
// the element stream itself; a save and a load with the same URI therefore
// agree on compression. Files are reached through the virtual file system, so
// every name is a URI.

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "Base/KRVBase.h"
#include "FileIO/KRVBinarySerializer.h"
#include "Base/KRVException.h"
#include "Base/KRVExport.h"
#include "Base/KRVLog.h"

namespace KRV::BinarySerializerUtils {

/// A file could not be read.
class KW_EXPORT FileNotFoundException : public std::runtime_error {
 public:
  explicit FileNotFoundException(const std::string& message);
  ~FileNotFoundException() override;
};

/// An object that cannot be serialised was handed to the writer.
class KW_EXPORT ObjectNotSerializableException : public InternalError {
 public:
  explicit ObjectNotSerializableException(const std::string& message);
  ~ObjectNotSerializableException() override;
};

/// The whole content of the URI; FileNotFoundException "Could not read file <uri>" when it cannot be read.
KW_EXPORT std::string readFile(const std::string& uri);
/// Writes all bytes (creating missing parent folders); BinarySerializerError
/// "Could not write data to \"<resolved uri>\"" when the write fails.
KW_EXPORT void writeFile(const std::string& bytes, const std::string& uri);
/// False exactly when the name ends with ".binz".
KW_EXPORT bool isUncompressedFileName(const std::string& name);

/// Lets the object read itself.
KW_EXPORT BinarySerializerInputStream& readObject(BinarySerializerInputStream& in, Base& object);
/// Lets the object write itself; ObjectNotSerializableException when its canSerialize() is false.
KW_EXPORT BinarySerializerOutputStream& writeObject(BinarySerializerOutputStream& out, const Base& object);

namespace Detail {
template <typename T>
void writeRecord(BinarySerializerOutputStream& out, const T& object) {
  if constexpr (std::is_base_of_v<Base, T>)
    writeObject(out, object);
  else
    out << object;
}
template <typename T>
void readRecord(BinarySerializerInputStream& in, T& object) {
  if constexpr (std::is_base_of_v<Base, T>)
    readObject(in, object);
  else
    in >> object;
}
}  // namespace Detail

/// The object's record, compressed unless `uncompressed`.
template <typename T>
std::string serialize(const T& object, bool uncompressed) {
  BinarySerializerOutputStream out;
  Detail::writeRecord(out, object);
  if (uncompressed) return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<std::size_t>(out.getSize()));
  return out.getCompressedData();
}

/// Reads the object from `bytes` (compressed unless `uncompressed`); errors pass to the caller.
template <typename T>
void deserialize(T& object, const std::string& bytes, bool uncompressed) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
    throw BinarySerializerError("BinarySerializerUtils: data exceeds 2147483647 bytes");
  BinarySerializerInputStream in;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (uncompressed)
    in.setData(data, static_cast<int32_t>(bytes.size()));
  else
    in.setCompressedData(data, static_cast<int32_t>(bytes.size()));
  Detail::readRecord(in, object);
}

template <typename T>
void writeToFile(const std::string& uri, const T& object) {
  writeFile(serialize(object, isUncompressedFileName(uri)), uri);
}

template <typename T>
void readFromFile(T& object, const std::string& uri) {
  deserialize(object, readFile(uri), isUncompressedFileName(uri));
}

/// A new T read from the URI, or null: a stream or zlib error is logged at
/// ERROR, a file that cannot be read at DEBUG; other errors pass.
template <typename T>
std::unique_ptr<T> read(const std::string& uri) {
  try {
    auto object = std::make_unique<T>();
    readFromFile(*object, uri);
    return object;
  } catch (const BinarySerializerError& e) {
    KRV_LOG(LOG_ERROR, "Source/System/FileIO/BinarySerializerUtils", "BinarySerializerUtils::read(%s): %s\n",
            uri.c_str(), e.what());
  } catch (const FileNotFoundException& e) {
    KRV_LOG(LOG_DEBUG, "Source/System/FileIO/BinarySerializerUtils", "BinarySerializerUtils::read(%s): %s\n",
            uri.c_str(), e.what());
  }
  return nullptr;
}

}  // namespace KRV::BinarySerializerUtils
