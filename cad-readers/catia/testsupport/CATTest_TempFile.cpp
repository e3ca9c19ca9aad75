/*
 * Puts test data on disk in a fresh folder and removes it again with the object.
 */
#include "testsupport/CATTest_TempFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace ferrox::internal::test {

CATTest_TempFolder::CATTest_TempFolder(const std::string& name)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    // Replaces the six X in place, so the string must be writable and holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder from " + pattern);
    }
    myPath = pattern;
}

CATTest_TempFolder::~CATTest_TempFolder()
{
    // With an error code the removal reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(myPath, ignored);
}

// The folder member is declared before the path, so it exists when the path is built from it.
CATTest_TempFile::CATTest_TempFile(const std::vector<unsigned char>& bytes, const std::string& fileName)
    : myPath((std::filesystem::path(myFolder.Path()) / fileName).string())
{
    std::ofstream out(myPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace ferrox::internal::test
