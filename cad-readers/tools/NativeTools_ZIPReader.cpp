/*
 * Reads ZIP archives, from a path or from memory, through a minizip handle. Both constructors open
 * the handle and walk the central directory once, summing the declared sizes and recording where
 * each name first lies. GetEntry jumps to a recorded position, while ExtractAll walks the
 * directory again; both then let ReadCurrent check and inflate the selected entry. CurrentName and
 * ReadCurrent act on whatever entry was selected last, so selecting comes first. An archive
 * without entries is kept as a null handle with an empty index.
 */
#include "tools/NativeTools_ZIPReader.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_Logger.h"
#include "tools/NativeTools_ZIPReadingError.h"

namespace ferrox::internal {

namespace {

// One read call carries at most this much, so no count exceeds 32 bits.
constexpr unsigned ReadChunk = 1u << 20;

[[noreturn]] void Fail(const std::string& text) {
  throw NativeTools_ZIPReadingError(Base_UTF16String(text));
}

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

void Warn(const std::string& text) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (logger.CanAccept(Base_Logger::Warning)) {
    logger.ForcedLog(Base_Logger::Warning, Base_UTF16String(text), {__FILE__, __func__, __LINE__});
  }
}

// A name that cannot leave the folder it is extracted into.
bool IsSafeEntryName(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  // A backslash separates folders on Windows, and a NUL would cut the name short where it is
  // passed on as a C string.
  if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  // Compares whole components, so "a/../b" is refused while "a..b/c" passes. After a trailing
  // slash start equals the size, which compare still accepts as the position of an empty
  // component.
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// Whether the bytes are an archive without entries: nothing but the end
// record (with its comment), which minizip refuses to open.
bool IsEmptyArchive(const std::uint8_t* data, std::size_t size) {
  // The end record has 22 fixed bytes and a comment whose length is a 16-bit field, so alone it
  // spans 22 to 65557 bytes.
  if (size < 22 || size > 22 + 0xFFFF) return false;
  auto get16 = [&](std::size_t o) { return static_cast<unsigned>(data[o] | (data[o + 1] << 8)); };
  if (!(data[0] == 'P' && data[1] == 'K' && data[2] == 5 && data[3] == 6)) return false;
  for (std::size_t o = 4; o < 20; ++o) {
    if (data[o] != 0) return false;  // disks, counts, directory size and offset all zero
  }
  // The comment length at offset 20 must account for every remaining byte: a 5-byte comment needs
  // a 27-byte file.
  return 22 + get16(20) == size;
}

bool IsEmptyArchiveFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // One byte more than the longest end record, so a longer file yields 65558 bytes and fails the
  // size check instead of passing as a cut-off record. A file that cannot be opened gives a count
  // of 0 and is not taken for an empty archive.
  std::vector<std::uint8_t> bytes(22 + 0xFFFF + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return IsEmptyArchive(bytes.data(), static_cast<std::size_t>(in.gcount()));
}

}  // namespace

// The archive bytes of the in-memory constructor, read through minizip's
// file-function table.
struct NativeTools_ZIPReader::MemorySource {
  const std::uint8_t* Data = nullptr;
  std::uint64_t Size = 0;
  std::uint64_t Position = 0;

  static voidpf Open(voidpf opaque, const void*, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    // The source doubles as its own stream: opening rewinds it, and Close has nothing to release
    // because the reader owns it.
    auto* self = static_cast<MemorySource*>(opaque);
    self->Position = 0;
    return self;
  }
  static uLong Read(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* self = static_cast<MemorySource*>(stream);
    // A request past the end is shortened: with 10 bytes left, asking for 64 returns 10, and at
    // the end 0.
    std::uint64_t left = self->Position < self->Size ? self->Size - self->Position : 0;
    uLong count = static_cast<uLong>(std::min<std::uint64_t>(left, size));
    // memcpy needs valid pointers even for zero bytes, hence the test.
    if (count > 0) std::memcpy(buffer, self->Data + self->Position, count);
    self->Position += count;
    return count;
  }
  static uLong Write(voidpf, voidpf, const void*, uLong) { return 0; }
  static ZPOS64_T Tell(voidpf, voidpf stream) { return static_cast<MemorySource*>(stream)->Position; }
  static long Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* self = static_cast<MemorySource*>(stream);
    std::uint64_t base = 0;
    switch (origin) {
      case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
      case ZLIB_FILEFUNC_SEEK_CUR: base = self->Position; break;
      case ZLIB_FILEFUNC_SEEK_END: base = self->Size; break;
      default: return -1;
    }
    // Compared by subtraction so that base + offset cannot wrap. The end itself is a valid
    // position: with Size 100, seeking from the end by 0 gives 100, by 1 fails.
    if (offset > self->Size || base > self->Size - offset) return -1;
    self->Position = base + offset;
    return 0;
  }
  static int Close(voidpf, voidpf) { return 0; }
  static int Error(voidpf, voidpf) { return 0; }
};

NativeTools_ZIPReader::NativeTools_ZIPReader(const Base_UTF16String& path) {
  const std::string utf8 = path.ToUTF8().String();
  // minizip opens by path in the blocking mode: a named pipe, a device or a
  // folder is refused first.
  if (const std::string failure = Base_FileSystemHelper::RegularFileFailure(path);
      !failure.empty() && Base_FileSystemHelper::FileExists(path)) {
    // A path that does not exist is not refused here; it ends in the plain message below once
    // unzOpen64 has failed.
    Fail("Cannot open " + Quoted(utf8) + " as a ZIP archive: " + failure + ".");
  }
  myHandle = unzOpen64(utf8.c_str());
  // A null handle can mean an archive without entries as well as an unreadable file, so the bytes
  // are looked at again. Returning leaves the handle null, which EnumerateEntries and ExtractAll
  // test for and DoesExist never touches, since the index is empty.
  if (!myHandle && IsEmptyArchiveFile(utf8)) return;
  if (!myHandle) Fail("Cannot open " + Quoted(utf8) + " as a ZIP archive.");
  try {
    IndexEntries();
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the handle is closed here.
    unzClose(myHandle);
    throw;
  }
}

NativeTools_ZIPReader::NativeTools_ZIPReader(const std::uint8_t* data, std::size_t size)
    : myMemory(new MemorySource{data, size, 0}) {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = &MemorySource::Open;
  functions.zread_file = &MemorySource::Read;
  functions.zwrite_file = &MemorySource::Write;
  functions.ztell64_file = &MemorySource::Tell;
  functions.zseek64_file = &MemorySource::Seek;
  functions.zclose_file = &MemorySource::Close;
  functions.zerror_file = &MemorySource::Error;
  // Handed back to Open as its first argument, which is how the static functions find this source.
  functions.opaque = myMemory;
  // "memory" is a mere label; Open ignores the name.
  myHandle = unzOpen2_64("memory", &functions);
  if (!myHandle && IsEmptyArchive(data, size)) return;
  if (!myHandle) {
    delete myMemory;
    Fail("Cannot open 'memory' as a ZIP archive.");
  }
  try {
    IndexEntries();
  } catch (...) {
    // The handle goes first, because unzClose still passes the source to its close function.
    unzClose(myHandle);
    delete myMemory;
    throw;
  }
}

NativeTools_ZIPReader::~NativeTools_ZIPReader() {
  if (myHandle) unzClose(myHandle);
  delete myMemory;
}

// Refuses an archive whose entries claim more than 4 GiB together, before any
// entry is read. A walk that ends early on a damaged directory is reported by
// EnumerateEntries; every entry read later still meets the per-entry caps.
// The same walk records where the first entry of each name lies: minizip's own
// search cannot find names of 256 bytes or more.
void NativeTools_ZIPReader::IndexEntries() {
  std::uint64_t total = 0;
  for (int status = unzGoToFirstFile(myHandle); status == UNZ_OK; status = unzGoToNextFile(myHandle)) {
    std::uint64_t size = 0;
    std::string name;
    // Only an unreadable record ends the walk quietly, and the names indexed so far stay readable.
    // The size refusal lies outside this try, so it reaches the caller.
    try {
      name = CurrentName(nullptr, &size, nullptr, nullptr);
    } catch (const NativeTools_ZIPReadingError&) {
      return;
    }
    // Clamping each size to one byte over the cap keeps a declared size near 2^64 from wrapping
    // the total back under it; the sum never exceeds 2^33 + 1. Two entries of 2 GiB make exactly 4
    // GiB and pass here, though ReadCurrent refuses each of them.
    total += std::min<std::uint64_t>(size, MaxArchiveSize + 1);
    if (total > MaxArchiveSize) Fail("ZIP archive would inflate to more than 4 GiB.");
    unz64_file_pos position{};
    if (unzGetFilePos64(myHandle, &position) != UNZ_OK) return;
    // emplace leaves an existing key alone, so a repeated name keeps its first position.
    myPositions.emplace(std::move(name), Position{position.pos_in_zip_directory, position.num_of_file});
  }
}

// The current entry's name, read in full whatever its length, and the fields
// that decide whether and how it is read.
std::string NativeTools_ZIPReader::CurrentName(std::uint64_t* compressedSize, std::uint64_t* uncompressedSize,
                                               unsigned long* method, unsigned long* flag) const {
  unz_file_info64 info{};
  // The first call passes no name buffer and learns the length; the second fills a string of
  // exactly that length.
  if (unzGetCurrentFileInfo64(myHandle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    Fail("Cannot read the information of a ZIP entry.");
  }
  std::string name(info.size_filename, '\0');
  if (!name.empty() &&
      unzGetCurrentFileInfo64(myHandle, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK) {
    Fail("Cannot read the information of a ZIP entry.");
  }
  if (compressedSize) *compressedSize = info.compressed_size;
  if (uncompressedSize) *uncompressedSize = info.uncompressed_size;
  if (method) *method = info.compression_method;
  if (flag) *flag = info.flag;
  return name;
}

std::vector<std::string> NativeTools_ZIPReader::EnumerateEntries() {
  std::vector<std::string> names;
  if (!myHandle) return names;  // an archive without entries
  int status = unzGoToFirstFile(myHandle);
  if (status != UNZ_OK) return names;
  while (status == UNZ_OK) {
    names.push_back(CurrentName(nullptr, nullptr, nullptr, nullptr));
    status = unzGoToNextFile(myHandle);
  }
  // Only the end-of-list status means a complete walk. Any other would leave a partial list that
  // looks whole, so it throws.
  if (status != UNZ_END_OF_LIST_OF_FILE) {
    Fail("ZIP archive's central directory is damaged after entry " + std::to_string(names.size()) + ".");
  }
  return names;
}

// A true result also leaves the entry selected in the handle, which GetEntry relies on. The method
// is const although it moves minizip's position.
bool NativeTools_ZIPReader::DoesExist(const std::string& name) const {
  const auto found = myPositions.find(name);
  if (found == myPositions.end()) return false;
  unz64_file_pos position{found->second.Directory, found->second.Number};
  return unzGoToFilePos64(myHandle, &position) == UNZ_OK;
}

std::vector<std::uint8_t> NativeTools_ZIPReader::GetEntry(const std::string& name) const {
  if (!DoesExist(name)) return {};
  return ReadCurrent(name);
}

// Reads the entry at the current position after checking what it declares.
std::vector<std::uint8_t> NativeTools_ZIPReader::ReadCurrent(const std::string& name) const {
  std::uint64_t compressed = 0, size = 0;
  unsigned long method = 0, flag = 0;
  CurrentName(&compressed, &size, &method, &flag);
  const std::string quoted = Quoted(name);
  if (flag & 1u) Fail("ZIP entry " + quoted + " is encrypted; encrypted archives are not supported.");
  if (method != 0 && method != Z_DEFLATED) {
    Fail("ZIP entry " + quoted + " uses compression method " + std::to_string(method) +
         "; only stored and deflated entries are read.");
  }
  if (method == 0 && compressed != size) Fail("ZIP entry " + quoted + " is stored with two different sizes.");
  // For 100 compressed bytes the limit is 1032 * 100 + 1024 = 104224, and even 0 compressed bytes
  // may claim 1024. The first comparison keeps the product from overflowing; a compressed size too
  // large for it skips the ratio and is left to the 1 GiB cap.
  if (method == Z_DEFLATED && compressed <= (UINT64_MAX - 1024) / MaxDeflateRatio &&
      size > MaxDeflateRatio * compressed + 1024) {
    Fail("ZIP entry " + quoted + " claims " + std::to_string(size) + " bytes from " + std::to_string(compressed) +
         " compressed bytes.");
  }
  if (size > MaxEntrySize) Fail("ZIP entry " + quoted + " is larger than 1 GiB.");

  if (unzOpenCurrentFile(myHandle) != UNZ_OK) Fail("Cannot open ZIP entry " + quoted + ".");
  std::vector<std::uint8_t> bytes;
  try {
    // Inside the try, so that a failed allocation also closes the entry.
    bytes.resize(size);
    std::uint64_t done = 0;
    while (done < size) {
      const unsigned ask = static_cast<unsigned>(std::min<std::uint64_t>(size - done, ReadChunk));
      const int got = unzReadCurrentFile(myHandle, bytes.data() + done, ask);
      if (got < 0) Fail("Cannot read ZIP entry " + quoted + ".");
      // Zero means the data ended before the declared size; without this the loop would never
      // finish.
      if (got == 0) {
        Fail("ZIP entry " + quoted + " holds " + std::to_string(done) + " of its " + std::to_string(size) +
             " bytes.");
      }
      done += static_cast<std::uint64_t>(got);
    }
  } catch (...) {
    unzCloseCurrentFile(myHandle);
    throw;
  }
  // minizip compares the checksum at closing, and only once the entry was read to its end, which
  // the loop has ensured.
  const int closed = unzCloseCurrentFile(myHandle);
  if (closed == UNZ_CRCERROR) Fail("ZIP entry " + quoted + " is damaged (checksum mismatch).");
  if (closed != UNZ_OK) Fail("Cannot read ZIP entry " + quoted + ".");
  return bytes;
}

// A failure throws at the entry it meets; files written before it stay in the folder.
void NativeTools_ZIPReader::ExtractAll(const Base_UTF16String& folder) const {
  const boost::filesystem::path root = Base_FileSystemHelper::ToBoostPath(folder);
  auto createFolders = [](const boost::filesystem::path& path) {
    try {
      boost::filesystem::create_directories(path);
    } catch (const boost::filesystem::filesystem_error& error) {
      Fail("Cannot create the folder " + path.string() + " due to: " + error.code().message());
    }
  };
  createFolders(root);
  if (!myHandle) return;
  std::set<std::string> written;
  for (int status = unzGoToFirstFile(myHandle); status == UNZ_OK; status = unzGoToNextFile(myHandle)) {
    const std::string name = CurrentName(nullptr, nullptr, nullptr, nullptr);
    if (!IsSafeEntryName(name)) {
      Warn("ZIP entry " + Quoted(name) + " has an unsafe name and is not extracted.");
      continue;
    }
    if (!written.insert(name).second) continue;  // the first of equal names wins
    const boost::filesystem::path target = root / name;
    if (name.back() == '/') {
      createFolders(target);
      continue;
    }
    // An archive need not list its folders: "a/b.txt" may come without "a/".
    createFolders(target.parent_path());
    // Read before the target is opened, so a damaged entry throws without creating or truncating a
    // file. Reading does not move the walk, which continues from this entry.
    const std::vector<std::uint8_t> bytes = ReadCurrent(name);
    boost::filesystem::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Tested after close, because the last buffered bytes are written only then; a target that
    // could not be opened shows up here too.
    if (out.fail()) Fail("Cannot write the file " + target.string());
  }
}

}  // namespace ferrox::internal
