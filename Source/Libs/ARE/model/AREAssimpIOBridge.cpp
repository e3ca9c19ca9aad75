/*
 * Lets Assimp do its file access through the engine's IOSystem and IOStream. Open wraps an engine
 * stream and records it in a set shared with the system wrapper, whose destructor deletes what was
 * not closed. Exceptions from Exists, Open and ComparePaths are stored in a shared KeptError,
 * while Assimp sees an ordinary false or null. Files opened for reading are held to a size limit,
 * and during an OBJ import the companion files are checked too.
 */
#include "ARE/model/AREAssimpIOBridge.h"

#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ARE/model/AREImportLimits.h"
#include "ARE/model/AREMaterialLibraryCheck.h"

namespace ARE {

void KeptError::keep(std::exception_ptr caught) {
  // The first error wins; a later one does not replace it.
  if (error) return;
  error = caught;
  try {
    // Rethrowing is the way to reach the message behind an exception_ptr.
    std::rethrow_exception(caught);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "Unknown exception";
  }
}

AssimpIOStreamWrapper::AssimpIOStreamWrapper(std::unique_ptr<ARE::IOStream> stream, std::shared_ptr<OpenStreams> open)
    : stream_(std::move(stream)), open_(std::move(open)) {
  // Without a shared set the stream works untracked, and its owner alone must delete it.
  if (!open_) return;
  const std::lock_guard<std::mutex> lock(open_->mutex);
  open_->streams.insert(this);
}

AssimpIOStreamWrapper::~AssimpIOStreamWrapper() {
  if (!open_) return;
  const std::lock_guard<std::mutex> lock(open_->mutex);
  open_->streams.erase(this);
}

size_t AssimpIOStreamWrapper::Read(void* buffer, size_t size, size_t count) {
  // Guards the division below against zero and the product against wrapping: with size 8, a count
  // of max / 8 + 1 would multiply to 0.
  if (size == 0 || count > std::numeric_limits<size_t>::max() / size) return 0;
  // Counts whole items, as fread does: 10 bytes read at size 4 give 2.
  return stream_->read(buffer, size * count) / size;
}

size_t AssimpIOStreamWrapper::Write(const void* buffer, size_t size, size_t count) {
  if (size == 0 || count > std::numeric_limits<size_t>::max() / size) return 0;
  return stream_->write(buffer, size * count) / size;
}

aiReturn AssimpIOStreamWrapper::Seek(size_t offset, aiOrigin origin) {
  // Any origin other than current or end counts from the start.
  uint32_t engineOrigin = ARE::IOStream::FromStart;
  if (origin == aiOrigin_CUR) engineOrigin = ARE::IOStream::FromCurrent;
  if (origin == aiOrigin_END) engineOrigin = ARE::IOStream::FromEnd;
  return stream_->seek(offset, engineOrigin) ? aiReturn_SUCCESS : aiReturn_FAILURE;
}

size_t AssimpIOStreamWrapper::Tell() const { return stream_->tell(); }

size_t AssimpIOStreamWrapper::FileSize() const { return stream_->fileSize(); }

void AssimpIOStreamWrapper::Flush() { stream_->flush(); }

std::mutex& assimpMutex() {
  static std::mutex mutex;
  return mutex;
}

AssimpIOSystemWrapper::AssimpIOSystemWrapper(std::shared_ptr<ARE::IOSystem> io, std::shared_ptr<KeptError> kept)
    : io_(std::move(io)), kept_(std::move(kept)) {}

AssimpIOSystemWrapper::~AssimpIOSystemWrapper() {
  std::vector<Assimp::IOStream*> left;
  {
    const std::lock_guard<std::mutex> lock(open_->mutex);
    // Copied out because each stream's destructor takes this same mutex and erases itself from the
    // set; deleting under the lock would deadlock.
    left.assign(open_->streams.begin(), open_->streams.end());
  }
  // Each one leaves the set as it is destroyed.
  for (Assimp::IOStream* stream : left) delete stream;
}

bool AssimpIOSystemWrapper::Exists(const char* file) const {
  try {
    return io_->exists(std::string(file ? file : ""));
  } catch (...) {
    kept_->keep(std::current_exception());
    return false;
  }
}

void AssimpIOSystemWrapper::checkMaterialLibraries(const Assimp::Importer* importer, std::string modelPath) {
  // The pointer is not owned, so the importer must outlive later Open calls. Null turns the
  // library check off.
  importer_ = importer;
  modelPath_ = std::move(modelPath);
}

bool AssimpIOSystemWrapper::isObjImportRunning() const {
  if (!importer_) return false;
  // The importer names the importer it chose before that one reads.
  const int chosen = importer_->GetPropertyInteger("importerIndex", -1);
  // An unset property reads as -1 and fails the first test, which also keeps the cast from
  // wrapping.
  return chosen >= 0 && static_cast<size_t>(chosen) == importer_->GetImporterIndex("obj");
}

void AssimpIOSystemWrapper::checkMaterialLibrary(const std::string& name, ARE::IOStream& stream) const {
  std::string text(stream.fileSize(), '\0');
  // Trims the text to what was really read, in case that is less than the reported size.
  text.resize(stream.read(text.data(), text.size()));
  // Rewinds, so that Assimp reads the file from its beginning.
  stream.seek(0, ARE::IOStream::FromStart);
  if (std::optional<std::string> problem = findMaterialLibraryProblem(text)) {
    throw std::runtime_error(*problem + ": " + name);
  }
}

char AssimpIOSystemWrapper::getOsSeparator() const { return io_->getOsSeparator(); }

Assimp::IOStream* AssimpIOSystemWrapper::Open(const char* file, const char* mode) {
  std::string engineMode(mode ? mode : "");
  if (engineMode == "wt") engineMode = "wb";
  try {
    const std::string name(file ? file : "");
    std::unique_ptr<ARE::IOStream> stream = io_->open(name, engineMode);
    if (!stream) return nullptr;
    // A file of exactly the limit passes. This comes before the library check, which loads the
    // whole file into memory.
    if (engineMode == "rb" && stream->fileSize() > kMaxModelFileBytes) {
      throw std::runtime_error("The file " + name + " has " + std::to_string(stream->fileSize()) +
                               " bytes, more than the " + std::to_string(kMaxModelFileBytes) +
                               " a model file may have");
    }
    // During an OBJ import, a file whose name differs from the model path is taken for a material
    // library. The names are compared as exact strings.
    if (engineMode == "rb" && name != modelPath_ && isObjImportRunning()) checkMaterialLibrary(name, *stream);
    return new AssimpIOStreamWrapper(std::move(stream), open_);
  } catch (...) {
    kept_->keep(std::current_exception());
    // The engine stream has been released by its unique_ptr by now, so Assimp just sees a failed
    // open.
    return nullptr;
  }
}

// The destructor also removes the stream from the shared set, so it is not deleted again with the
// system wrapper.
void AssimpIOSystemWrapper::Close(Assimp::IOStream* stream) { delete stream; }

bool AssimpIOSystemWrapper::ComparePaths(const char* one, const char* second) const {
  try {
    return io_->comparePaths(std::string(one ? one : ""), std::string(second ? second : ""));
  } catch (...) {
    kept_->keep(std::current_exception());
    return false;
  }
}

bool AssimpIOSystemWrapper::PushDirectory(const std::string& path) {
  if (path.empty()) return false;
  io_->pushDirectory(path);
  return true;
}

const std::string& AssimpIOSystemWrapper::CurrentDirectory() const { return io_->getCurrentDirectory(); }

size_t AssimpIOSystemWrapper::StackSize() const { return io_->getStackSize(); }

bool AssimpIOSystemWrapper::PopDirectory() { return io_->popDirectory(); }

}  // namespace ARE
