#pragma once
// Writing of the texture files of one export as a batch: files that are
// copied or encoded quickly are written on the calling thread; KTX2 files,
// whose encoding takes seconds to minutes each, are encoded side by side,
// one thread per file, while the calling thread reports the progress.
#include "texture/TextureWriting.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tsnx::TextureIO {

struct TextureFileJob {
    std::string fileName;
    std::shared_ptr<TextureImage> image;
    int kind = 0;
    bool ktx = false;       // a KTX2 file, encoded single-threaded
    bool allowCopy = true;  // the source file or bytes may be copied unchanged
    // Results.
    bool written = false;
    WrittenImageInfo info;
};

// Writes every job into directory (exportTextureImage). With any KTX2 job,
// the console bar (info level 3) and the progress channel's update lines
// count the KTX2 files done, and a keepalive line follows every ten seconds
// without one; the bar ends at 100 %. Exceptions of the file system from
// copying propagate.
void exportTextureFiles(const std::string& directory, std::vector<TextureFileJob>& jobs);

// Runs encode(0) … encode(count - 1) side by side, one thread per KTX2
// encoding (ktxFileWorkers), with the progress lines exportTextureFiles
// prints; the first exception of an encoding propagates once all are done.
// The images must hold their pixels already: the workers only read them.
void runKtx2Encodings(std::size_t count, const std::function<void(std::size_t)>& encode);

// The number of KTX2 encodings run side by side: the hardware threads, or
// general:maxConcurrentThreads when that is set lower, at least 1 and at
// most the number of files.
unsigned ktxFileWorkers(std::size_t files);

} // namespace tsnx::TextureIO
