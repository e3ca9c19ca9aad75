#include "testsupport/CATTest_TempFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace ferrox::internal::test {

CATTest_TempFile::CATTest_TempFile(const std::vector<unsigned char>& bytes, const std::string& fileName)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "catia-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    myFolder = pattern;
    myPath = (std::filesystem::path(myFolder) / fileName).string();
    std::ofstream out(myPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

CATTest_TempFile::~CATTest_TempFile()
{
    std::error_code ignored;
    std::filesystem::remove_all(myFolder, ignored);
}

} // namespace ferrox::internal::test
