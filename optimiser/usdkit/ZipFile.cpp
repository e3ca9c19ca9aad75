/*
 * Reads the directory of a zip archive held in memory and builds new archives whose entries are
 * stored uncompressed. On the reading side, a file or a shared string becomes a byte view plus an
 * owner that keeps it alive, and the directory is parsed once into entries holding offsets into
 * that view. On the writing side, files are queued in memory and one layout routine emits the
 * archive front to back, either into a string or into a temporary file. That temporary file is
 * created beside the target at the start and renamed over it at the end, so the target path stays
 * untouched until a save succeeds.
 */
#include "usdkit/ZipFile.h"

#include "usdkit/Diagnostics.h"
#include "usdkit/FileBytes.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace usdkit {
namespace {

// Little-endian reads with no bounds check, so callers must know that the bytes exist. The
// unsigned char casts keep bytes from 0x80 up from sign-extending; bytes 34 12 (hex) give 0x1234.
std::uint16_t u16(std::string_view d, std::uint64_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8));
}
std::uint32_t u32(std::string_view d, std::uint64_t at) { return u16(d, at) | (static_cast<std::uint32_t>(u16(d, at + 2)) << 16); }
std::uint64_t u64(std::string_view d, std::uint64_t at) { return u32(d, at) | (static_cast<std::uint64_t>(u32(d, at + 4)) << 32); }

// Appends the low 16 bits of v, low byte first; higher bits are dropped, which put32 relies on for
// its halves.
void put16(std::string& o, std::uint32_t v) {
    o += static_cast<char>(v & 0xFF);
    o += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& o, std::uint32_t v) {
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}
void put64(std::string& o, std::uint64_t v) {
    put32(o, static_cast<std::uint32_t>(v));
    put32(o, static_cast<std::uint32_t>(v >> 32));
}

// Returns false so that a caller can set the message and leave in one statement; error may be
// null.
bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Reads the central directory of data into entries.
bool readDirectory(std::string_view d, std::vector<UsdZipFile::Entry>& entries, std::string* error) {
    const std::uint64_t n = d.size();
    if (n < 22) return fail(error, "the zip archive is too short.");
    // End of central directory: last 22 bytes plus up to 65535 of comment.
    std::uint64_t eocd = UINT64_MAX;
    std::uint64_t lowest = n > 22 + 65535 ? n - 22 - 65535 : 0;
    // Searches backwards, so the last signature in the archive wins. Starting one too high and
    // decrementing in the condition lets the unsigned index reach lowest, even 0, without wrapping
    // inside the body.
    for (std::uint64_t at = n - 22 + 1; at-- > lowest;)
        if (u32(d, at) == 0x06054b50) {
            eocd = at;
            break;
        }
    if (eocd == UINT64_MAX) return fail(error, "no zip end-of-directory record.");
    std::uint64_t count = u16(d, eocd + 10);
    std::uint64_t dirSize = u32(d, eocd + 12);
    std::uint64_t dirOffset = u32(d, eocd + 16);
    // An all-ones field means the real value may be in the Zip64 record, found through the 20-byte
    // locator directly before the end record. Without a locator the short fields stand as they
    // are, so a count of 65535 is then taken literally.
    if ((count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF) && eocd >= 20 &&
        u32(d, eocd - 20) == 0x07064b50) {
        std::uint64_t z64 = u64(d, eocd - 20 + 8);
        if (z64 > n || n - z64 < 56 || u32(d, z64) != 0x06064b50) return fail(error, "malformed Zip64 directory record.");
        count = u64(d, z64 + 32);
        dirSize = u64(d, z64 + 40);
        dirOffset = u64(d, z64 + 48);
    }
    // Compared by subtraction because dirOffset + dirSize could wrap when both come from 64-bit
    // fields.
    if (dirOffset > n || dirSize > n - dirOffset) return fail(error, "the zip directory lies outside the archive.");
    // An entry takes at least 46 bytes, so a 460-byte directory can hold at most 10. This bounds
    // the reserve below by the archive's real size.
    if (count > dirSize / 46) return fail(error, "the zip directory's entry count does not fit its size.");
    entries.clear();
    entries.reserve(count);
    std::uint64_t at = dirOffset, dirEnd = dirOffset + dirSize;
    for (std::uint64_t i = 0; i < count; ++i) {
        // at never passes dirEnd, since the length check further down covers the whole entry
        // before at advances; the subtraction therefore cannot wrap.
        if (dirEnd - at < 46 || u32(d, at) != 0x02014b50) return fail(error, "malformed zip directory entry.");
        UsdZipFile::Entry e;
        std::uint16_t flags = u16(d, at + 8);
        e.info.compressionMethod = u16(d, at + 10);
        e.info.encrypted = (flags & 1) != 0;
        e.info.crc = u32(d, at + 16);
        std::uint64_t csize = u32(d, at + 20), usize = u32(d, at + 24);
        std::uint64_t nameLen = u16(d, at + 28), extraLen = u16(d, at + 30), commentLen = u16(d, at + 32);
        std::uint64_t local = u32(d, at + 42);
        if (dirEnd - at - 46 < nameLen + extraLen + commentLen) return fail(error, "malformed zip directory entry.");
        e.name = d.substr(at + 46, nameLen);
        // Zip64 extra field: the values stored as all ones follow in order.
        std::uint64_t x = at + 46 + nameLen, xEnd = x + extraLen;
        while (xEnd - x >= 4) {
            std::uint16_t id = u16(d, x), len = u16(d, x + 2);
            // A block longer than what is left ends the scan but does not reject the entry.
            if (xEnd - x - 4 < len) break;
            if (id == 1) {
                std::uint64_t y = x + 4, yEnd = y + len;
                // Consumes eight bytes only for a value that is all ones, so the order of the
                // calls matters. If only local is all ones, the first eight bytes belong to it,
                // and the two sizes pass through unchanged.
                auto take = [&](std::uint64_t& v) {
                    if (v == 0xFFFFFFFF && yEnd - y >= 8) {
                        v = u64(d, y);
                        y += 8;
                    }
                };
                take(usize);
                take(csize);
                take(local);
            }
            x += 4 + len;
        }
        at += 46 + nameLen + extraLen + commentLen;
        if (local > n || n - local < 30 || u32(d, local) != 0x04034b50) return fail(error, "malformed zip local header of '" + e.name + "'.");
        // The name and extra lengths are read again from the local header because they can differ
        // from the directory's. Archives written here show it: their padding block is in the local
        // header only.
        std::uint64_t dataStart = local + 30 + u16(d, local + 26) + static_cast<std::uint64_t>(u16(d, local + 28));
        // Guarantees that size bytes from dataOffset lie inside the view. The uncompressed size is
        // kept as declared.
        if (dataStart > n || csize > n - dataStart) return fail(error, "the data of '" + e.name + "' lies outside the archive.");
        e.info.dataOffset = dataStart;
        e.info.size = csize;
        e.info.uncompressedSize = usize;
        entries.push_back(std::move(e));
    }
    return true;
}

} // namespace

UsdZipFile UsdZipFile::open(std::shared_ptr<const void> owner, std::string_view bytes, std::string* error) {
    UsdZipFile zip;
    // A failed parse may leave the entries read so far, hence the clear. A null owner fails
    // without setting error.
    if (!owner || !readDirectory(bytes, zip.entries_, error)) {
        zip.entries_.clear();
        return zip;
    }
    zip.owner_ = std::move(owner);
    zip.bytes_ = bytes;
    return zip;
}

UsdZipFile UsdZipFile::OpenFromMemory(std::shared_ptr<const std::string> bytes, std::string* error) {
    // The view is taken before bytes is moved from. It stays valid because moving the pointer does
    // not move the string.
    const std::string_view view = bytes ? std::string_view(*bytes) : std::string_view();
    return open(std::move(bytes), view, error);
}

UsdZipFile UsdZipFile::Open(const std::string& path) {
    std::string error;
    std::shared_ptr<const FileBytes> file = FileBytes::open(path, error);
    if (!file) {
        reportError("USD: cannot open '" + path + "'.");
        return UsdZipFile();
    }
    // Must come before the move below, which leaves file null.
    const std::string_view view = file->bytes();
    UsdZipFile zip = open(std::move(file), view, &error);
    if (!zip.IsValid()) reportError("USD: '" + path + "': " + error);
    return zip;
}

UsdZipFileWriter::UsdZipFileWriter(UsdZipFileWriter&& other) noexcept
    : path_(std::move(other.path_)), tempPath_(std::move(other.tempPath_)), fd_(other.fd_), valid_(other.valid_),
      files_(std::move(other.files_)) {
    // The source gives up the descriptor and temporary name, so its destructor neither closes nor
    // deletes what now belongs here.
    other.fd_ = -1;
    other.valid_ = false;
    other.tempPath_.clear();
}

UsdZipFileWriter& UsdZipFileWriter::operator=(UsdZipFileWriter&& other) noexcept {
    if (this != &other) {
        // Drops this writer's own unfinished file first; without the self-check above,
        // self-assignment would delete the file it is meant to keep.
        discard();
        path_ = std::move(other.path_);
        tempPath_ = std::move(other.tempPath_);
        fd_ = other.fd_;
        valid_ = other.valid_;
        files_ = std::move(other.files_);
        other.fd_ = -1;
        other.valid_ = false;
        other.tempPath_.clear();
    }
    return *this;
}

UsdZipFileWriter::~UsdZipFileWriter() { discard(); }

// Closes and deletes the temporary file if there is one. It can be called repeatedly, since it
// resets the fields it tests.
void UsdZipFileWriter::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
    valid_ = false;
}

UsdZipFileWriter UsdZipFileWriter::CreateNew(const std::string& path) {
    UsdZipFileWriter w;
    w.path_ = path;
    // A name of its own beside the path, created exclusively (never an
    // existing file or link), with the permissions a new file gets.
    std::random_device random;
    for (int attempt = 0; attempt < 64 && w.fd_ < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof(suffix), ".tmp-%08x", static_cast<unsigned>(random()));
        const std::string candidate = path + suffix;
        w.fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // tempPath_ is set only for a file this call created, so discard cannot delete one that
        // was there before. A name already taken leads to another try, while other errors end the
        // loop.
        if (w.fd_ >= 0) w.tempPath_ = candidate;
        else if (errno != EEXIST) break;
    }
    w.valid_ = w.fd_ >= 0;
    if (!w.valid_) reportError("USD: cannot create '" + path + "'.");
    return w;
}

// Reads the file at once, so later changes to it do not reach the package. Returns the name used
// in the archive, or an empty string with nothing queued when reading fails.
std::string UsdZipFileWriter::AddFile(const std::string& filePath, const std::string& nameInArchive) {
    std::string bytes, error;
    if (!readWholeFile(filePath, bytes, error)) {
        reportError("USD: cannot read '" + filePath + "' for the package.");
        return "";
    }
    std::string name = nameInArchive.empty() ? filePath : nameInArchive;
    files_.push_back({name, std::move(bytes)});
    return name;
}

void UsdZipFileWriter::AddBytes(const std::string& nameInArchive, std::string bytes) {
    files_.push_back({nameInArchive, std::move(bytes)});
}

// The archive in order, handed to emit piece by piece: each entry's local
// header and bytes, then the central directory and the end records.
template <typename Emit>
void UsdZipFileWriter::writeArchive(Emit&& emit) const {
    std::string dir;
    std::uint64_t written = 0;
    auto put = [&](const std::string& piece) {
        emit(piece.data(), piece.size());
        written += piece.size();
    };
    for (const auto& f : files_) {
        std::uint64_t local = written;
        // The checksum goes into the header ahead of the data, so it is computed first. zlib takes
        // lengths as uInt, hence pieces of at most 1 GiB.
        std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
        for (std::size_t at = 0; at < f.bytes.size();) {
            uInt chunk = static_cast<uInt>(std::min<std::size_t>(f.bytes.size() - at, 1u << 30));
            crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(f.bytes.data() + at), chunk));
            at += chunk;
        }
        std::uint64_t size = f.bytes.size();
        // 0xFFFFFFFF itself marks a Zip64 value, so a size or offset equal to it already needs the
        // long form.
        bool zip64 = size >= 0xFFFFFFFF || local >= 0xFFFFFFFF;
        std::size_t headerEnd = local + 30 + f.name.size() + (zip64 ? 20 : 0);
        // Makes the entry's data start on a multiple of 64. With local 0 and an 8-character name,
        // headerEnd is 38, plus 4 is 42, so pad is 22 and the data starts at 64.
        std::size_t pad = (64 - (headerEnd + 4) % 64) % 64; // padding extra block has a 4-byte header
        std::string h;
        put32(h, 0x04034b50);
        put16(h, zip64 ? 45 : 20);
        put16(h, 0);
        put16(h, 0); // stored
        put16(h, 0);
        put16(h, 0x21); // 1980-01-01, fixed so that packages are reproducible
        put32(h, crc);
        put32(h, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(size));
        put32(h, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(size));
        put16(h, static_cast<std::uint32_t>(f.name.size()));
        put16(h, static_cast<std::uint32_t>((zip64 ? 20 : 0) + 4 + pad));
        h += f.name;
        if (zip64) {
            put16(h, 1);
            put16(h, 16);
            put64(h, size);
            put64(h, size);
        }
        put16(h, 0x1986); // padding block
        put16(h, static_cast<std::uint32_t>(pad));
        h.append(pad, '\0');
        put(h);
        put(f.bytes);
        std::string c;
        put32(c, 0x02014b50);
        put16(c, zip64 ? 45 : 20);
        put16(c, zip64 ? 45 : 20);
        put16(c, 0);
        put16(c, 0);
        put16(c, 0);
        put16(c, 0x21);
        put32(c, crc);
        put32(c, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(size));
        put32(c, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(size));
        put16(c, static_cast<std::uint32_t>(f.name.size()));
        put16(c, zip64 ? 28 : 0);
        put16(c, 0);
        put16(c, 0);
        put16(c, 0);
        put32(c, 0);
        put32(c, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(local));
        c += f.name;
        // Both sizes and then the offset, the order in which readDirectory takes them; all three
        // 32-bit fields above are all ones to match.
        if (zip64) {
            put16(c, 1);
            put16(c, 24);
            put64(c, size);
            put64(c, size);
            put64(c, local);
        }
        dir += c;
    }
    std::uint64_t dirOffset = written;
    put(dir);
    std::string out;
    std::uint64_t count = files_.size();
    bool zip64 = count >= 0xFFFF || dirOffset >= 0xFFFFFFFF || dir.size() >= 0xFFFFFFFF;
    if (zip64) {
        // written already includes the directory here, so this is where the Zip64 record starts;
        // the locator below points back to it.
        std::uint64_t z64 = written;
        put32(out, 0x06064b50);
        // The record's length without its signature and this field: 56 - 12 = 44.
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, count);
        put64(out, count);
        put64(out, dir.size());
        put64(out, dirOffset);
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, z64);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // When one value needs Zip64, all of these fields are set to all ones, and the reader takes
    // all three from the long record.
    put16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
    put16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
    put32(out, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(dir.size()));
    put32(out, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(dirOffset));
    put16(out, 0);
    put(out);
}

std::string UsdZipFileWriter::Serialize() const {
    // Room for the whole archive at once: each file, its two headers with
    // their Zip64 fields and padding, and the end records.
    std::size_t total = 200;
    // The 256 covers at most 117 bytes of local header (30 + 20 + 4 + 63) and 74 of directory
    // entry (46 + 28), names apart. The end records take at most 98 of the 200.
    for (const auto& f : files_) total += f.bytes.size() + 2 * f.name.size() + 256;
    std::string out;
    out.reserve(total);
    writeArchive([&](const char* data, std::size_t size) { out.append(data, size); });
    return out;
}

// Works once: the writer is no longer valid afterwards, whether it succeeded or not. The queued
// files are left in place.
bool UsdZipFileWriter::Save() {
    if (!valid_) return false;
    // Written as it is laid out, without a copy of the whole archive.
    bool written = true;
    writeArchive([&](const char* data, std::size_t size) {
        // write may accept only part of a piece, so the rest is retried. After a failure written
        // stays false and later pieces are skipped.
        while (written && size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                written = false;
                break;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    });
    const int fd = fd_;
    // Cleared before closing so that discard cannot close the same descriptor again.
    fd_ = -1;
    // close comes first in the expression so that it runs even after a failed write; an error it
    // reports also prevents the rename.
    written = ::close(fd) == 0 && written;
    if (!written || std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        discard();
        reportError("USD: cannot write '" + path_ + "'.");
        return false;
    }
    // The temporary name no longer refers to this writer's file, so the destructor must not unlink
    // it.
    tempPath_.clear();
    valid_ = false;
    return true;
}

} // namespace usdkit
