// Bytes after the first as a file whose extension the first byte picks, in a
// private temporary folder, parsed as the reader parses files.
#include <cstddef>
#include <cstdint>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CATFuzzGuard.h"
#include "model/CATBase_Models.h"
#include "parse/CATRM_Parser.h"

namespace {

const std::string& Folder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "catia-fuzz-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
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
    const std::string path = Folder() + ((data[0] & 1) != 0 ? "/input.CATProduct" : "/input.CATPart");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    CATFuzzRun([&] { CATRM_Parser::Parse(ferrox::Base_UTF16String(path), ferrox::Base_ProgressStatus()); });
    std::filesystem::remove(path);
    return 0;
}
