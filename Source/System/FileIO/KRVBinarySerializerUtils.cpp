/*
 * Moves whole objects' bytes between the virtual file system and the element streams. The save and
 * load templates in the header call down into it: the file name decides on compression, the object
 * reads or writes its own record, and the bytes pass through a resource looked up in the shared
 * context. Failures become exception types that the header's null-returning loader tells apart.
 */
#include "FileIO/KRVBinarySerializerUtils.h"

#include "FileIO/KRVFileSystemUtils.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSResource.h"
#include "VFS/VFSURI.h"

namespace KRV::BinarySerializerUtils {

FileNotFoundException::FileNotFoundException(const std::string& message) : std::runtime_error(message) {}
FileNotFoundException::~FileNotFoundException() = default;

ObjectNotSerializableException::ObjectNotSerializableException(const std::string& message) : InternalError(message) {}
ObjectNotSerializableException::~ObjectNotSerializableException() = default;

std::string readFile(const std::string& uri) {
  std::shared_ptr<VFS::Resource> resource;
  try {
    resource = getVFSContext()->getResource(VFS::URI(uri));
  } catch (const VFS::Exception&) {
    throw FileNotFoundException("Could not read file " + uri);
  } catch (const VFS::URI::InvalidURI&) {
    throw FileNotFoundException("Could not read file " + uri);
  }
  bool ok = false;
  const std::string& content = resource->getData(&ok);
  if (!ok) throw FileNotFoundException("Could not read file " + uri);
  return content;
}

void writeFile(const std::string& bytes, const std::string& uri) {
  // The folder must exist before the resource is written; errors from this step and the lookup
  // pass on unconverted.
  FileSystemUtils::createParentDirectories(uri);
  std::shared_ptr<VFS::Resource> resource = getVFSContext()->getResource(VFS::URI(uri));
  if (!resource->setData(bytes))
    throw BinarySerializerError("Could not write data to \"" + resource->getResolvedURI().toString() + "\"");
}

bool isUncompressedFileName(const std::string& name) {
  static const std::string suffix = ".binz";
  // The size test comes first because the unsigned subtraction would wrap for shorter names. For
  // "a.binz", 6 - 5 = 1, and the five characters from there match, giving false.
  return !(name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0);
}

BinarySerializerInputStream& readObject(BinarySerializerInputStream& in, Base& object) {
  object.readBinary(in);
  return in;
}

BinarySerializerOutputStream& writeObject(BinarySerializerOutputStream& out, const Base& object) {
  // Checked before anything is written, so a refused object adds no bytes to the stream.
  if (!object.canSerialize()) throw ObjectNotSerializableException("Base object is not serializable\n");
  object.writeBinary(out);
  return out;
}

}  // namespace KRV::BinarySerializerUtils
