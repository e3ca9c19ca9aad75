#include "modelg/CATModelG_ExternalRefPath.h"

#include <array>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include "kit/Base/Base_FileSystemHelper.h"
#include "modelg/CATModelG_ProductStructureTree.h"

namespace ferrox::internal {

namespace {

namespace fs = boost::filesystem;

bool IsSeparator(char c)
{
    switch (c) {
    case '|':
    case ';':
    case '<':
    case '>':
    case '"':
    case '\'':
    case '=':
        return true;
    default:
        return false;
    }
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// A field that is a file name of a referable kind: something, then the
// extension with its dot.
bool IsReferableFile(std::string_view field)
{
    static constexpr std::array<std::string_view, 4> theExtensions = {".catpart", ".catproduct", ".cgr",
                                                                      ".catmaterial"};
    for (const std::string_view extension : theExtensions) {
        if (field.size() > extension.size() &&
            EqualsIgnoringAsciiCase(field.substr(field.size() - extension.size()), extension)) {
            return true;
        }
    }
    return false;
}

bool IsRegularFile(const fs::path& path)
{
    boost::system::error_code error;
    return !path.empty() && fs::is_regular_file(fs::status(path, error));
}

Base_UTF16String Found(const fs::path& path)
{
    return Base_FileSystemHelper::FromBoostPath(path);
}

// A regular file of the folder whose name equals the given one ignoring
// ASCII case; empty when none does or the folder cannot be listed.
fs::path FindIgnoringCase(const fs::path& folder, const std::string& name)
{
    boost::system::error_code error;
    const fs::path listed = folder.empty() ? fs::path(".") : folder;
    fs::directory_iterator entry(listed, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const fs::path candidate = entry->path();
        if (EqualsIgnoringAsciiCase(candidate.filename().string(), name) && IsRegularFile(candidate)) {
            return folder / candidate.filename();
        }
    }
    return {};
}

// The folder names of a path, without its root ("//server", "/", a drive
// "Z:") and without empty or "." parts, in order.
std::vector<std::string> Folders(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::path& part : folder) {
        const std::string name = part.string();
        if (name.empty() || name == "." || name == "/" || name.back() == ':' ||
            (name.size() >= 2 && name[0] == '/' && name[1] == '/')) {
            continue;
        }
        names.push_back(name);
    }
    return names;
}

// The stored file's place relative to the product's folder now, where the
// stored folder and the product's saved folder lie under different roots
// (a server share and a mapped drive): the longest run of folder names (ASCII
// case ignored) the two have in common ties them; the stored folders after
// the run, below as many ".." as the saved folder goes on past it, lead to
// the file. Empty when no folder is shared. Ties go to the run that ends
// last in the saved folder, nearest the product.
fs::path RelativeByCommonFolders(const fs::path& stored, const fs::path& saved)
{
    const std::vector<std::string> from = Folders(stored.parent_path());
    const std::vector<std::string> to = Folders(saved);
    std::size_t bestLength = 0;
    std::size_t bestFrom = 0; // one past the run's end in the stored folders
    std::size_t bestTo = 0;   // one past the run's end in the saved folders
    // Run lengths ending at (i, j), one row at a time.
    std::vector<std::size_t> previous(to.size() + 1, 0);
    std::vector<std::size_t> current(to.size() + 1, 0);
    for (std::size_t i = 1; i <= from.size(); ++i) {
        for (std::size_t j = 1; j <= to.size(); ++j) {
            current[j] = EqualsIgnoringAsciiCase(from[i - 1], to[j - 1]) ? previous[j - 1] + 1 : 0;
            if (current[j] > bestLength || (current[j] == bestLength && current[j] > 0 && j > bestTo)) {
                bestLength = current[j];
                bestFrom = i;
                bestTo = j;
            }
        }
        std::swap(previous, current);
    }
    if (bestLength == 0) {
        return {};
    }
    fs::path relative;
    for (std::size_t j = bestTo; j < to.size(); ++j) {
        relative /= "..";
    }
    for (std::size_t i = bestFrom; i < from.size(); ++i) {
        relative /= from[i];
    }
    return relative / stored.filename();
}

} // namespace

std::string_view CATModelG_Helper::ExtractPDMFilePath(std::string_view reference)
{
    std::size_t end = reference.size();
    // Fields from the last to the first; the first referable one wins.
    while (true) {
        std::size_t begin = end;
        while (begin > 0 && !IsSeparator(reference[begin - 1])) {
            --begin;
        }
        const std::string_view field = reference.substr(begin, end - begin);
        if (IsReferableFile(field)) {
            return field;
        }
        if (begin == 0) {
            return reference;
        }
        end = begin - 1;
    }
}

Base_UTF16String CATModelG_Helper::FindExternalRefPath(const CATSchema_SymbolPropertyFilePath& record,
                                                        const CATModelG_Assembly& assembly)
{
    return FindExternalRefPath(record, assembly.productModel);
}

Base_UTF16String CATModelG_Helper::FindExternalRefPath(const CATSchema_SymbolPropertyFilePath& record,
                                                        const CATBase_Model* productModel)
{
    std::string_view stored = record.path;
    if (record.locationKind == CATSchema_SymbolPropertyFilePath::TeamPDM) {
        stored = ExtractPDMFilePath(stored);
    }
    const fs::path path =
        Base_FileSystemHelper::ToBoostPath(Base_FileSystemHelper::ToNativePath(Base_UTF16String(std::string(stored))));
    if (path.empty()) {
        return {};
    }
    // An absolute path as it stands; a relative one against the product's
    // folder only, never the working folder, where a file of the same name
    // would silently replace the part.
    if (path.is_absolute() && IsRegularFile(path)) {
        return Found(path);
    }
    if (productModel == nullptr) {
        return {};
    }
    const fs::path folder = Base_FileSystemHelper::ToBoostPath(productModel->path).parent_path();
    if (path.is_relative() && !folder.empty() && IsRegularFile(folder / path)) {
        return Found(folder / path);
    }
    const CATSchema_DocumentProperty* document = productModel->DocumentProperty();
    if (document != nullptr && !document->symbolProperties.empty() && document->symbolProperties.front()) {
        const fs::path saved = Base_FileSystemHelper::ToBoostPath(Base_FileSystemHelper::ToNativePath(
                                   Base_UTF16String(document->symbolProperties.front()->filePath.path)))
                                   .parent_path();
        const fs::path relative = path.lexically_normal().lexically_relative(saved.lexically_normal());
        if (!relative.empty()) {
            const fs::path candidate = (folder / relative).lexically_normal();
            if (IsRegularFile(candidate)) {
                return Found(candidate);
            }
        }
        const fs::path common = RelativeByCommonFolders(path.lexically_normal(), saved.lexically_normal());
        if (!common.empty()) {
            const fs::path candidate = (folder / common).lexically_normal();
            if (IsRegularFile(candidate)) {
                return Found(candidate);
            }
        }
    }
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") {
        return {};
    }
    if (IsRegularFile(folder / name)) {
        return Found(folder / name);
    }
    const fs::path sameButCase = FindIgnoringCase(folder, name.string());
    return sameButCase.empty() ? Base_UTF16String() : Found(sameButCase);
}

} // namespace ferrox::internal
