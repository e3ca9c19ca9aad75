#pragma once
// Whole-file reads for layers and packages: one sized read of a regular file,
// or a read-only mapping of it that lives as long as its holder.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace usdkit {

// The bytes of the regular file at path; false with a reason in error when it
// is not a regular file or cannot be read. Devices and pipes are refused, so
// a reference to one cannot block or grow without end.
bool readWholeFile(const std::string& path, std::string& out, std::string& error);

// The bytes of a regular file, mapped read-only where the system allows it
// (no copy, and no fresh memory to fault in), else read once. The bytes stay
// valid while the object lives.
class FileBytes {
public:
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();
    std::string_view bytes() const { return {data_, size_}; }

    // The file at path, or null with the reason readWholeFile gives in error.
    static std::shared_ptr<const FileBytes> open(const std::string& path, std::string& error);

private:
    FileBytes() = default;
    const char* data_ = "";
    std::size_t size_ = 0;
    void* mapped_ = nullptr; // the mapping to release, when the bytes are mapped
    std::string read_;       // the bytes, when they were read
};

} // namespace usdkit
