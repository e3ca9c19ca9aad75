#include "usdkit/FileBytes.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace usdkit {

bool readWholeFile(const std::string& path, std::string& out, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "'" + path + "' is not a readable file.";
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open '" + path + "'.";
        return false;
    }
    out.clear();
    // One read into a buffer of the file's size; a file that grows meanwhile
    // is read on in blocks.
    struct stat info {};
    std::size_t filled = 0;
    if (::fstat(::fileno(f), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        out.resize(static_cast<std::size_t>(info.st_size));
        filled = std::fread(out.data(), 1, out.size(), f);
        out.resize(filled);
    }
    bool failed = std::ferror(f) != 0;
    if (!failed) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        failed = std::ferror(f) != 0;
    }
    std::fclose(f);
    if (failed) {
        error = "cannot read '" + path + "'.";
        return false;
    }
    return true;
}

FileBytes::~FileBytes() {
    if (mapped_) ::munmap(mapped_, size_);
}

std::shared_ptr<const FileBytes> FileBytes::open(const std::string& path, std::string& error) {
    std::shared_ptr<FileBytes> file(new FileBytes());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "'" + path + "' is not a readable file.";
        return nullptr;
    }
    // Non-blocking, so that a file replaced by a pipe after the check above
    // cannot make the open wait; the type is checked again on the open file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot open '" + path + "'.";
        return nullptr;
    }
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (regular && info.st_size > 0) {
        const auto size = static_cast<std::size_t>(info.st_size);
        void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (at != MAP_FAILED) {
            file->mapped_ = at;
            file->data_ = static_cast<const char*>(at);
            file->size_ = size;
        }
    }
    ::close(fd);
    if (!regular) {
        error = "'" + path + "' is not a readable file.";
        return nullptr;
    }
    if (file->mapped_) return file;
    // Empty, or not mappable (some file systems): read it.
    if (!readWholeFile(path, file->read_, error)) return nullptr;
    file->data_ = file->read_.data();
    file->size_ = file->read_.size();
    return file;
}

} // namespace usdkit
