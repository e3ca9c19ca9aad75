// Bytes as a storage kind, a stored reference and the path the referring
// product was saved as, resolved against a small sandbox folder (files, a
// folder and a FIFO under reference-like names), together with the PDM
// scanner. Only regular files may come back, and the scanner's answer is a
// piece of its input.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "CATFuzzGuard.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "modelg/CATModelG_ExternalRefPath.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Sandbox()
{
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "catia-extref-fuzz-XXXXXX").string();
        const fs::path root(mkdtemp(pattern.data()));
        fs::create_directories(root / "x/sub");
        std::ofstream(root / "x/p.CATPart") << "p";
        std::ofstream(root / "x/sub/q.CATProduct") << "q";
        fs::create_directories(root / "x/d.CATPart");
        ::mkfifo((root / "x/f.CATPart").c_str(), 0600);
        return root;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ferrox::internal;
    if (size < 1) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = rest.find('\0');
    const std::string stored(rest.substr(0, split));
    const std::string saved(split == std::string_view::npos ? std::string_view() : rest.substr(split + 1));

    const std::string_view scanned = CATModelG_Helper::ExtractPDMFilePath(stored);
    if (scanned.data() < stored.data() || scanned.data() + scanned.size() > stored.data() + stored.size()) {
        std::abort();
    }

    CATFuzzRun([&] {
        auto document = std::make_unique<CATSchema_DocumentProperty>();
        if ((data[0] & 4) != 0) {
            auto self = std::make_unique<CATSchema_SymbolProperty>();
            self->filePath.path = saved;
            document->symbolProperties.push_back(std::move(self));
        }
        CATBase_ProductModel product(std::move(document));
        product.path = (Sandbox() / "x/top.CATProduct").string();
        CATSchema_SymbolPropertyFilePath record;
        record.path = stored;
        record.locationKind = data[0] & 3;
        const ferrox::Base_UTF16String found =
            CATModelG_Helper::FindExternalRefPath(record, (data[0] & 8) != 0 ? nullptr : &product);
        if (found.Length() != 0) {
            std::error_code error;
            if (!fs::is_regular_file(fs::status(ferrox::Base_FileSystemHelper::ToBoostPath(found).string(), error))) {
                std::abort();
            }
        }
    });
    return 0;
}
