#include "usdkit/FileBytes.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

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

} // namespace usdkit
