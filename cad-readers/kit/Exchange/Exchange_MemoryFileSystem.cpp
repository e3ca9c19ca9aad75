#include "kit/Exchange/Exchange_MemoryFileSystem.h"

#include <OSD_StreamBuffer.hxx>

#include <array>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <istream>
#include <ostream>
#include <streambuf>
#include <utility>

namespace ferrox {

struct Exchange_MemoryFileSystem::File {
  std::string path;
  std::string data;
  // Set once the file has outgrown kMemoryLimit and is on the disk under
  // its path; the path is then the disk's.
  std::atomic<bool> onDisk{false};
};

namespace {

// Appends to a held file through a buffer of its own, so that the writer's
// many small writes are copies into it; the position is the file's size.
// One writer at a time writes a held file (the glTF writer runs under the
// translation lock), so the file's data takes no lock. Past the memory
// limit, what was written moves to the disk under the file's path and the
// rest follows it there, as an unheld file would be written.
class AppendBuffer : public std::streambuf {
public:
  explicit AppendBuffer(std::shared_ptr<Exchange_MemoryFileSystem::File> file) : myFile(std::move(file)) {
    setp(myBuffer.data(), myBuffer.data() + myBuffer.size());
  }
  ~AppendBuffer() override { Drain(); }

protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    if (size > epptr() - pptr()) {
      if (!Drain()) return 0;
      if (size >= static_cast<std::streamsize>(myBuffer.size())) return Put(data, size) ? size : 0;
    }
    traits_type::copy(pptr(), data, static_cast<std::size_t>(size));
    pbump(static_cast<int>(size));
    return size;
  }
  int sync() override {
    if (!Drain()) return -1;
    return myDisk && myDisk->pubsync() != 0 ? -1 : 0;
  }
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    const auto size = static_cast<off_type>(myCount) + (pptr() - pbase());
    // Only the end can be reached: data is appended.
    if (offset == 0 && dir != std::ios_base::beg) return pos_type(size);
    if (dir == std::ios_base::beg && offset == size) return pos_type(size);
    return pos_type(off_type(-1));
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    return seekoff(off_type(position), std::ios_base::beg, which);
  }

private:
  bool Drain() {
    const bool written = Put(pbase(), pptr() - pbase());
    setp(myBuffer.data(), myBuffer.data() + myBuffer.size());
    return written;
  }

  bool Put(const char* data, std::streamsize size) {
    if (size == 0) return true;
    std::string& held = myFile->data;
    if (!myDisk && held.size() + static_cast<std::size_t>(size) > Exchange_MemoryFileSystem::kMemoryLimit) {
      myDisk = std::make_unique<std::filebuf>();
      if (!myDisk->open(myFile->path, std::ios_base::out | std::ios_base::binary | std::ios_base::trunc) ||
          myDisk->sputn(held.data(), static_cast<std::streamsize>(held.size())) !=
              static_cast<std::streamsize>(held.size())) {
        return false;
      }
      std::string().swap(held);
      myFile->onDisk = true;
    }
    if (myDisk) {
      if (myDisk->sputn(data, size) != size) return false;
    } else {
      if (held.capacity() == 0) held.reserve(Exchange_MemoryFileSystem::kMemoryLimit);
      held.append(data, static_cast<std::size_t>(size));
    }
    myCount += static_cast<std::uint64_t>(size);
    return true;
  }

  std::shared_ptr<Exchange_MemoryFileSystem::File> myFile;
  std::unique_ptr<std::filebuf> myDisk;
  std::uint64_t myCount = 0;
  std::array<char, 64 * 1024> myBuffer;
};

// Reads a held file in place, without a copy: the file is not written while
// it is read (the writer reads its scratch file back once it is written).
class ReadBuffer : public std::streambuf {
public:
  explicit ReadBuffer(std::shared_ptr<Exchange_MemoryFileSystem::File> file) : myFile(std::move(file)) {
    char* begin = myFile->data.data();
    setg(begin, begin, begin + myFile->data.size());
  }

protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    const off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
    const off_type target = base + offset;
    if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    return seekoff(off_type(position), std::ios_base::beg, which);
  }

private:
  std::shared_ptr<Exchange_MemoryFileSystem::File> myFile;
};

// Registers the file system while the library is loaded.
struct Registration {
  Handle(Exchange_MemoryFileSystem) fileSystem = new Exchange_MemoryFileSystem();
  Registration() { OSD_FileSystem::AddDefaultProtocol(fileSystem, true); }
  ~Registration() { OSD_FileSystem::RemoveDefaultProtocol(fileSystem); }
};

Registration& TheRegistration() {
  static Registration registration;
  return registration;
}

// Loading the library registers it.
[[maybe_unused]] const Registration& kRegistered = TheRegistration();

}  // namespace

Exchange_MemoryFileSystem& Exchange_MemoryFileSystem::Instance() { return *TheRegistration().fileSystem; }

Exchange_MemoryFileSystem::Held::Held(Exchange_MemoryFileSystem& owner, std::string path)
    : myOwner(&owner), myPath(std::move(path)) {}

Exchange_MemoryFileSystem::Held::Held(Held&& other) noexcept
    : myOwner(std::exchange(other.myOwner, nullptr)), myPath(std::move(other.myPath)) {}

Exchange_MemoryFileSystem::Held::~Held() {
  if (!myOwner) return;
  const std::lock_guard<std::mutex> lock(myOwner->myMutex);
  myOwner->myFiles.erase(myPath);
}

Exchange_MemoryFileSystem::Held Exchange_MemoryFileSystem::Hold(const std::string& path) {
  const std::lock_guard<std::mutex> lock(myMutex);
  auto file = std::make_shared<File>();
  file->path = path;
  myFiles[path] = std::move(file);
  return Held(*this, path);
}

std::shared_ptr<Exchange_MemoryFileSystem::File> Exchange_MemoryFileSystem::Find(
    const TCollection_AsciiString& url) const {
  const std::lock_guard<std::mutex> lock(myMutex);
  const auto found = myFiles.find(std::string_view(url.ToCString(), static_cast<std::size_t>(url.Length())));
  return found == myFiles.end() ? nullptr : found->second;
}

Standard_Boolean Exchange_MemoryFileSystem::IsSupportedPath(const TCollection_AsciiString& url) const {
  const std::shared_ptr<File> file = Find(url);
  return file && !file->onDisk;
}

Standard_Boolean Exchange_MemoryFileSystem::IsOpenIStream(const std::shared_ptr<std::istream>& stream) const {
  const auto held = std::dynamic_pointer_cast<OSD_IStreamBuffer>(stream);
  return held && dynamic_cast<ReadBuffer*>(held->rdbuf()) != nullptr;
}

Standard_Boolean Exchange_MemoryFileSystem::IsOpenOStream(const std::shared_ptr<std::ostream>& stream) const {
  const auto held = std::dynamic_pointer_cast<OSD_OStreamBuffer>(stream);
  return held && dynamic_cast<AppendBuffer*>(held->rdbuf()) != nullptr;
}

std::shared_ptr<std::streambuf> Exchange_MemoryFileSystem::OpenStreamBuffer(const TCollection_AsciiString& url,
                                                                            const std::ios_base::openmode mode,
                                                                            const int64_t offset,
                                                                            int64_t* outBufSize) {
  const std::shared_ptr<File> file = Find(url);
  if (!file || file->onDisk) return nullptr;  // an outgrown file is the disk's
  // Read or written, not both.
  if ((mode & std::ios_base::in) && !(mode & std::ios_base::out)) {
    auto buffer = std::make_shared<ReadBuffer>(file);
    if (outBufSize) *outBufSize = static_cast<int64_t>(file->data.size());
    if (offset != 0 && buffer->pubseekpos(static_cast<std::streamoff>(offset), std::ios_base::in) !=
                           std::streampos(static_cast<std::streamoff>(offset))) {
      return nullptr;
    }
    return buffer;
  }
  if ((mode & std::ios_base::out) && !(mode & std::ios_base::in)) {
    if (!(mode & std::ios_base::app)) file->data.clear();
    return std::make_shared<AppendBuffer>(file);
  }
  return nullptr;
}

}  // namespace ferrox
