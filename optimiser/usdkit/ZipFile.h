#pragma once
// USDZ packages: zip archives whose entries are stored (no compression, no
// encryption). The reader checks the central directory and every entry's
// range against the archive; the writer aligns each entry's data to 64 bytes
// through the local header's extra field and adds Zip64 records only when
// sizes or offsets need them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace usdkit {

class UsdZipFile {
public:
    struct FileInfo {
        std::uint64_t dataOffset = 0;
        std::uint64_t size = 0;
        std::uint64_t uncompressedSize = 0;
        std::uint32_t crc = 0;
        std::uint16_t compressionMethod = 0;
        bool encrypted = false;
    };
    struct Entry {
        std::string name;
        FileInfo info;
    };

    class Iterator {
    public:
        Iterator(const UsdZipFile* zip, std::size_t index) : zip_(zip), index_(index) {}
        const std::string& operator*() const { return zip_->entries_[index_].name; }
        Iterator& operator++() { ++index_; return *this; }
        bool operator!=(const Iterator& o) const { return index_ != o.index_; }
        // The entry's bytes inside the archive (meaningful for stored entries).
        const char* GetFile() const { return zip_->bytes_.data() + zip_->entries_[index_].info.dataOffset; }
        FileInfo GetFileInfo() const { return zip_->entries_[index_].info; }

    private:
        const UsdZipFile* zip_;
        std::size_t index_;
    };

    // An invalid archive (false IsValid) when the file cannot be read or its
    // directory is malformed; the reason goes to the error sink as "USD: ...".
    static UsdZipFile Open(const std::string& path);
    static UsdZipFile OpenFromMemory(std::shared_ptr<const std::string> bytes, std::string* error);

    bool IsValid() const { return static_cast<bool>(owner_); }
    explicit operator bool() const { return IsValid(); }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, entries_.size()); }
    const std::vector<Entry>& entries() const { return entries_; }
    // What keeps the archive's bytes (and so every entry's) alive.
    const std::shared_ptr<const void>& bytesOwner() const { return owner_; }

private:
    // The archive whose bytes owner keeps alive (a string, or a mapped file).
    static UsdZipFile open(std::shared_ptr<const void> owner, std::string_view bytes, std::string* error);
    std::shared_ptr<const void> owner_;
    std::string_view bytes_;
    std::vector<Entry> entries_;
};

// The archive is written to a new temporary file beside its path, which Save
// renames to the path once every byte is written. A writer dropped before a
// successful Save removes that file, so a failed package leaves nothing behind
// and an earlier file at the path stays as it was.
class UsdZipFileWriter {
public:
    UsdZipFileWriter() = default;
    UsdZipFileWriter(UsdZipFileWriter&& other) noexcept;
    UsdZipFileWriter& operator=(UsdZipFileWriter&& other) noexcept;
    UsdZipFileWriter(const UsdZipFileWriter&) = delete;
    UsdZipFileWriter& operator=(const UsdZipFileWriter&) = delete;
    ~UsdZipFileWriter();

    // Invalid, with the reason reported, when the temporary file cannot be
    // created in the path's folder.
    static UsdZipFileWriter CreateNew(const std::string& path);
    bool IsValid() const { return valid_; }
    explicit operator bool() const { return valid_; }
    // Adds the file at filePath under the archive name (filePath when empty);
    // returns the name used, or "" when the file cannot be read.
    std::string AddFile(const std::string& filePath, const std::string& nameInArchive = "");
    void AddBytes(const std::string& nameInArchive, std::string bytes);
    // Writes the archive and moves it to the path; false, with nothing left
    // behind, when it cannot be written. The writer is spent afterwards.
    bool Save();
    // The archive bytes as Save writes them.
    std::string Serialize() const;

private:
    template <typename Emit>
    void writeArchive(Emit&& emit) const;

    struct Pending {
        std::string name;
        std::string bytes;
    };
    // Closes and removes the temporary file, if it is still there.
    void discard();

    std::string path_;
    std::string tempPath_;
    int fd_ = -1;
    bool valid_ = false;
    std::vector<Pending> files_;
};

} // namespace usdkit
