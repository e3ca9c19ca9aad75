#pragma once

#include <string>
#include <vector>

namespace ferrox::internal::test {

// A private folder under the system's temporary folder (made by mkdtemp, so
// runs of the tests from several build trees at once never share one),
// removed with everything in it when the object goes.
class CATTest_TempFolder
{
public:
    explicit CATTest_TempFolder(const std::string& name = "catia-test");
    ~CATTest_TempFolder();
    CATTest_TempFolder(const CATTest_TempFolder&) = delete;
    CATTest_TempFolder& operator=(const CATTest_TempFolder&) = delete;

    const std::string& Path() const { return myPath; }

private:
    std::string myPath;
};

// A file of the given bytes in a private temporary folder, removed with the
// object. The name keeps the extension given, so parsers pick it by type.
class CATTest_TempFile
{
public:
    CATTest_TempFile(const std::vector<unsigned char>& bytes, const std::string& fileName);

    const std::string& Path() const { return myPath; }

private:
    CATTest_TempFolder myFolder;
    std::string myPath;
};

} // namespace ferrox::internal::test
