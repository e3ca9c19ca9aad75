#pragma once

#include <string>
#include <vector>

namespace ferrox::internal::test {

// A file of the given bytes in a private temporary folder, removed with the
// object. The name keeps the extension given, so parsers pick it by type.
class CATTest_TempFile
{
public:
    CATTest_TempFile(const std::vector<unsigned char>& bytes, const std::string& fileName);
    ~CATTest_TempFile();
    CATTest_TempFile(const CATTest_TempFile&) = delete;
    CATTest_TempFile& operator=(const CATTest_TempFile&) = delete;

    const std::string& Path() const { return myPath; }

private:
    std::string myFolder;
    std::string myPath;
};

} // namespace ferrox::internal::test
