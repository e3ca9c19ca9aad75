// Writing one block of program data to a file.
#include "settings/Logging.h"
#include "web/WebViewer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tsnx {

// Reports at most one error line per call: a failed open or close returns at once, and a short
// write is reported only when the close succeeded.
void writeFileData(const std::string& path, const void* data, std::uint64_t length) {
    const auto fail = [&](int error) {
        logError(1) << "Unable to write file \"" << path << "\": " << std::strerror(error) << std::endl;
    };
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail(errno);
    const bool written = length == 0 || std::fwrite(data, 1, std::size_t(length), file) == length;
    // Taken before fclose, which may itself change errno.
    const int writeError = errno;
    // Buffered bytes may reach the disk only here, so a full disk can first show as a failed
    // close.
    if (std::fclose(file) != 0) return fail(errno);
    if (!written) fail(writeError ? writeError : EIO);
}

} // namespace tsnx
