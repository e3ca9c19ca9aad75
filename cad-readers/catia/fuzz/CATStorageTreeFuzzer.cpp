// Bytes as a whole file: the storage tree, then every stream gathered.
#include <cstddef>
#include <cstdint>
#include <span>

#include "CATFuzzGuard.h"
#include "storage/CATRM_FileHelper.h"
#include "storage/CATRM_StgObjectVisitor.h"
#include "storage/CATRM_StgStorage.h"
#include "storage/CATRM_StgStream.h"
#include "storage/CATRM_StgTreeReader.h"

namespace {

using namespace ferrox::internal;

// A visitor handed to the root's Accept, so that the streams the walk visits are gathered from the
// file's bytes. It keeps a view and no copy, so the buffer must outlive it.
class Gatherer : public CATRM_StgObjectVisitor
{
public:
    explicit Gatherer(std::span<const unsigned char> file) : myFile(file) {}
    bool EnterStorage(const CATRM_StgStorage&) override { return true; }
    void LeaveStorage(const CATRM_StgStorage&) override {}
    void VisitStream(const CATRM_StgStream& stream) override
    {
        // The catch covers one stream and not the whole walk: a CATRM_InvalidSource ends here and
        // the walk can go on to the next stream. Any other exception leaves the method.
        try {
            CATRM_FileHelper::GetStreamData(myFile, stream);
        } catch (const CATRM_InvalidSource&) {
        }
    }

private:
    std::span<const unsigned char> myFile;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CATFuzzRun([&] {
        const std::span<const unsigned char> file(data, size);
        if (auto root = CATRM_StgTreeReader::Read(file)) {
            Gatherer gatherer(file);
            root->Accept(gatherer);
        }
    });
    return 0;
}
