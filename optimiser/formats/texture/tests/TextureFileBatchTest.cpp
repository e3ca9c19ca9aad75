// The texture files of one export written as a batch: KTX2 files encoded side
// by side, the rest on the calling thread, with the progress of the KTX2
// files on the console bar and the progress channel.
#include "settings/Logging.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "testsupport/CapturedLog.h"
#include "texture/Ktx2Encoding.h"
#include "texture/TextureFileBatch.h"
#include "texture/TextureWriting.h"
#include "testsupport/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tsnx {
namespace {

// Lets progressTarget, a plain function, reach the stream of the running test. It must be set
// before the target "capture" is resolved and cleared before that stream goes away.
std::ostringstream* progressLines = nullptr;
std::ostream& progressTarget(const std::string& target) {
    return target == "capture" ? static_cast<std::ostream&>(*progressLines) : nullStream();
}

// Fills a square RGB image with values that wrap at 256. The seed is the step between neighbouring
// bytes, so different seeds give different pictures and a mix-up between files would show.
std::shared_ptr<TextureImage> batchGradient(std::uint32_t side, std::uint32_t seed) {
    auto image = std::make_shared<TextureImage>(side, side, TextureImage::RGB8, TextureImage::kFormatMask);
    auto* p = static_cast<std::uint8_t*>(image->imageNoLoad().data);
    for (std::uint32_t i = 0; i < side * side * 3; ++i) p[i] = std::uint8_t(i * seed + i / 7);
    return image;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TextureFileBatch, KtxFilesAreEncodedSideBySideWithProgress) {
    const tsnx::test::ScratchDirectory scratch("texture_batch");
    const std::string folder = scratch.file("batch");
    std::filesystem::remove_all(folder);
    std::ostringstream lines;
    progressLines = &lines;
    setLogTargetResolver(&progressTarget);
    setProgressLogTarget("capture");
    test::CapturedLog log;

    std::vector<TextureIO::TextureFileJob> jobs;
    // Job 2 is the one PNG among three KTX2 files, and job 1 alone has kind 4, so the batch has to
    // keep format and kind with the right file.
    for (std::uint32_t k = 0; k < 4; ++k) {
        TextureIO::TextureFileJob job;
        job.fileName = "t" + std::to_string(k) + (k == 2 ? ".png" : ".ktx2");
        job.image = batchGradient(32, k + 1);
        job.kind = k == 1 ? 4 : 0;
        job.ktx = k != 2;
        job.allowCopy = !job.ktx;
        jobs.push_back(job);
    }
    TextureIO::exportTextureFiles(folder, jobs);
    // Taken down in this order so that the channel no longer points at "capture" when the resolver
    // and the pointer go. The stream itself is still read below.
    setProgressLogTarget("none");
    setLogTargetResolver(nullptr);
    progressLines = nullptr;

    for (const auto& job : jobs) {
        EXPECT_TRUE(job.written) << job.fileName;
        EXPECT_GT(job.info.storedSize, 0u) << job.fileName;
        // Each file is what encoding it alone on one thread writes.
        const std::string written = fileText(folder + "/" + job.fileName);
        std::vector<std::uint8_t> alone;
        if (job.ktx) {
            ASSERT_TRUE(TextureIO::encodeKtx2ToBuffer(alone, job.image->image(), job.kind, false, true));
            // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message.
            EXPECT_TRUE(written == std::string(alone.begin(), alone.end())) << job.fileName;
        }
    }
    // Three KTX2 files: the progress channel counts them in thirds.
    EXPECT_EQ(lines.str(), "update \"33\"\nupdate \"66\"\nupdate \"100\"\n");
    std::filesystem::remove_all(folder);
}

TEST(TextureFileBatch, WorkersFollowTheThreadSetting) {
    // No files still gives one worker, so the result can be used as a thread count or divisor as
    // it is.
    EXPECT_EQ(TextureIO::ktxFileWorkers(0), 1u);
    EXPECT_EQ(TextureIO::ktxFileWorkers(1), 1u);
    // The number of files does not lift the count above the hardware threads. hardware_concurrency
    // may return 0 when it is unknown, hence the lower bound of 1.
    EXPECT_LE(TextureIO::ktxFileWorkers(1000), std::max(1u, std::thread::hardware_concurrency()));
    setIntSetting(IntSettingId::GeneralMaxConcurrentThreads, 2);
    EXPECT_EQ(TextureIO::ktxFileWorkers(5), std::min(2u, std::max(1u, std::thread::hardware_concurrency())));
    // The setting is global; left at 2 it would limit the tests that run afterwards.
    setIntSetting(IntSettingId::GeneralMaxConcurrentThreads, 0);
}

} // namespace
} // namespace tsnx
