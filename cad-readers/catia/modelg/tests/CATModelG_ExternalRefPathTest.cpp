// Locating the files a product refers to: stored paths written on Windows or
// here, the layout the product was saved in, the file name beside the
// product, its case-insensitive match, and only regular files; the PDM
// reference scanner against the pattern it stands for.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "modelg/CATModelG_ExternalRefPath.h"

namespace ferrox::internal {
namespace {

namespace fs = std::filesystem;

// Runs FindExternalRefPath against real files in throwaway folders and compares ExtractPDMFilePath
// with a regular expression. The path tests create a Sandbox, put part files in it, describe a
// product with Product() and look a stored path up with Find(), where an empty result means
// nothing was found. A product has two locations, the one it has now inside the sandbox and the
// one recorded when it was saved, and the lookup uses the difference between them. The product
// file itself is never written, since only its path matters here.
class Sandbox
{
public:
    Sandbox()
    {
        // The process id keeps test processes running at the same time apart, and the counter
        // keeps the sandboxes of one process apart.
        static int theCount = 0;
        root = fs::temp_directory_path() / ("cat-extref-" + std::to_string(::getpid()) + "-" + std::to_string(++theCount));
        fs::create_directories(root / "x");
    }
    ~Sandbox()
    {
        // The error_code overload reports failure without throwing, as an exception leaving a
        // destructor would end the test program.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string File(const std::string& relative) const
    {
        const fs::path path = root / relative;
        // Missing parent folders are made first, because ofstream creates the file but not its
        // folders. "x/sub/p.CATPart" therefore needs no other setup.
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "data";
        return path.string();
    }
    fs::path root;
};

// Builds a product that sits at path now and was saved as savedAs. An empty savedAs adds no symbol
// property at all, so the document then carries no saved location, rather than an empty one.
std::unique_ptr<CATBase_ProductModel> Product(const std::string& path, const std::string& savedAs)
{
    auto document = std::make_unique<CATSchema_DocumentProperty>();
    if (!savedAs.empty()) {
        auto self = std::make_unique<CATSchema_SymbolProperty>();
        self->filePath.path = savedAs;
        document->symbolProperties.push_back(std::move(self));
    }
    auto product = std::make_unique<CATBase_ProductModel>(std::move(document));
    product->path = path;
    return product;
}

// The kind decides how the stored text is read: the same "pdm;..." string is found as kPDM and not
// found as kFile. The result is turned into UTF-8 so that it compares directly with std::string
// paths.
std::string Find(const std::string& stored, std::uint32_t kind, const CATBase_Model* product)
{
    CATSchema_SymbolPropertyFilePath record;
    record.path = stored;
    record.locationKind = kind;
    return CATModelG_Helper::FindExternalRefPath(record, product).ToUTF8().String();
}

constexpr std::uint32_t kFile = CATSchema_SymbolPropertyFilePath::File;
constexpr std::uint32_t kPDM = CATSchema_SymbolPropertyFilePath::TeamPDM;

TEST(CATModelG_FindExternalRefPath, CandidatesInOrder)
{
    // One lookup: the stored path and its kind, the product's saved path, and the files on disk.
    // Where present lists two files, both are possible answers and found tells which must win.
    struct Case
    {
        const char* what;
        std::string stored;
        std::uint32_t kind;
        std::string savedAs;
        std::vector<std::string> present;  // relative to the sandbox
        std::string found;                 // relative to the sandbox; "" missing
    };
    // In "saved layout", /a/sub/p.CATPart seen from /a is sub/p.CATPart, so with the product now
    // in x the answer is x/sub/p.CATPart, ahead of x/p.CATPart. For \\srv\share\data\work\parts
    // and Z:\Data\Work\asm the shared folders are data\work in either case, which gives
    // ../parts/p.CATPart from x, that is parts/p.CATPart. With no shared folder, x/p.CATPart wins
    // even though x/parts/p.CATPart exists.
    const std::vector<Case> cases = {
        {"saved layout", "/a/sub/p.CATPart", kFile, "/a/top.CATProduct", {"x/sub/p.CATPart", "x/p.CATPart"},
         "x/sub/p.CATPart"},
        {"file name beside", "/a/sub/p.CATPart", kFile, "/a/top.CATProduct", {"x/p.CATPart"}, "x/p.CATPart"},
        {"nothing there", "/a/sub/p.CATPart", kFile, "/a/top.CATProduct", {}, ""},
        {"Windows path, saved layout", "C:\\a\\sub\\p.CATPart", kFile, "C:\\a\\top.CATProduct", {"x/sub/p.CATPart"},
         "x/sub/p.CATPart"},
        {"upwards through ..", "C:\\work\\proj\\Pin.CATPart", kFile, "C:\\work\\proj\\sub\\Sub.CATProduct",
         {"Pin.CATPart"}, "Pin.CATPart"},
        {"UNC path", "\\\\srv\\share\\p.CATPart", kFile, "C:\\a\\top.CATProduct", {"x/p.CATPart"}, "x/p.CATPart"},
        {"UNC path, product saved on a mapped drive: the common folders", "\\\\srv\\share\\work\\parts\\p.CATPart",
         kFile, "Z:\\work\\top.CATProduct", {"x/parts/p.CATPart", "x/p.CATPart"}, "x/parts/p.CATPart"},
        {"common folders, the part in a sibling folder", "\\\\srv\\share\\data\\work\\parts\\p.CATPart", kFile,
         "Z:\\Data\\Work\\asm\\top.CATProduct", {"parts/p.CATPart"}, "parts/p.CATPart"},
        {"no common folder: the file name only", "\\\\srv\\share\\parts\\p.CATPart", kFile,
         "Z:\\work\\top.CATProduct", {"x/parts/p.CATPart", "x/p.CATPart"}, "x/p.CATPart"},
        {"relative stored path, beside the product", "sub\\p.CATPart", kFile, "C:\\a\\top.CATProduct",
         {"x/sub/p.CATPart"}, "x/sub/p.CATPart"},
        {"name in another case", "C:\\a\\P.CATPART", kFile, "C:\\a\\top.CATProduct", {"x/p.CATPart"},
         "x/p.CATPart"},
        {"PDM reference", "pdm;id=7;C:\\a\\p.CATPart;rev=B", kPDM, "C:\\a\\top.CATProduct", {"x/p.CATPart"},
         "x/p.CATPart"},
        {"PDM text as a file path", "pdm;id=7;C:\\a\\p.CATPart;rev=B", kFile, "C:\\a\\top.CATProduct",
         {"x/p.CATPart"}, ""},
        {"no saved path: the file name only", "C:\\a\\sub\\p.CATPart", kFile, "", {"x/sub/p.CATPart", "x/p.CATPart"},
         "x/p.CATPart"},
        {"a stored name that is no file name", "C:\\a\\..", kFile, "C:\\a\\top.CATProduct", {"x/p.CATPart"}, ""},
        {"empty", "", kFile, "C:\\a\\top.CATProduct", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new sandbox per case keeps the files of one case from answering the lookup of the
        // next.
        const Sandbox box;
        for (const std::string& file : c.present) {
            box.File(file);
        }
        // Products found in the case "upwards": the product sits in x/sub.
        const bool upwards = c.stored.find("proj") != std::string::npos;
        // For "upwards" the step from the saved product to the part is ../Pin.CATPart, so from sub
        // it ends at Pin.CATPart in the sandbox root. The folder sub is not created, and the
        // expected string has no "..", so the result has to come back with the ".." already folded
        // away.
        const auto product =
            Product((box.root / (upwards ? "sub/Sub.CATProduct" : "x/top.CATProduct")).string(), c.savedAs);
        // An empty found has to stay empty: joined to the root it would give the root folder's
        // path instead of "not found".
        const std::string expected = c.found.empty() ? "" : (box.root / c.found).string();
        EXPECT_EQ(Find(c.stored, c.kind, product.get()), expected);
    }
}

// A stored path that exists wins over a file of the same name beside the product, here
// x/p.CATPart. It also works with no product at all, as the second lookup passes nullptr.
TEST(CATModelG_FindExternalRefPath, AnExistingStoredPathIsUsedUnchanged)
{
    const Sandbox box;
    const std::string elsewhere = box.File("elsewhere/p.CATPart");
    box.File("x/p.CATPart");
    const auto product = Product((box.root / "x/top.CATProduct").string(), "C:\\a\\top.CATProduct");
    EXPECT_EQ(Find(elsewhere, kFile, product.get()), elsewhere);
    EXPECT_EQ(Find(elsewhere, kFile, nullptr), elsewhere);
}

// A relative stored path is looked up beside the product only: a file of
// that name in the working folder is never taken for the part.
TEST(CATModelG_FindExternalRefPath, ARelativePathNeverResolvesAgainstTheWorkingFolder)
{
    const Sandbox box;
    box.File("cwd/p.CATPart");
    box.File("cwd/sub/q.CATPart");
    const fs::path before = fs::current_path();
    // The working folder belongs to the whole process. The results are therefore collected first,
    // and the old folder is restored before they are checked and before the sandbox is removed.
    fs::current_path(box.root / "cwd");
    const auto product = Product((box.root / "x/top.CATProduct").string(), "C:\\a\\top.CATProduct");
    const std::string alone = Find("p.CATPart", kFile, product.get());
    const std::string nested = Find("sub/q.CATPart", kFile, product.get());
    const std::string withoutProduct = Find("p.CATPart", kFile, nullptr);
    // The counterpart to the empty results: once the file exists beside the product, the same
    // stored name is found, so the earlier misses come from where the file was.
    box.File("x/p.CATPart");
    const std::string beside = Find("p.CATPart", kFile, product.get());
    fs::current_path(before);
    EXPECT_EQ(alone, "");
    EXPECT_EQ(nested, "");
    EXPECT_EQ(withoutProduct, "");
    EXPECT_EQ(beside, (box.root / "x/p.CATPart").string());
}

TEST(CATModelG_FindExternalRefPath, OnlyRegularFilesCount)
{
    const Sandbox box;
    const auto product = Product((box.root / "x/top.CATProduct").string(), "C:\\a\\top.CATProduct");
    // A folder bearing the part's name exists at the candidate path, so a check for mere existence
    // would accept it.
    fs::create_directories(box.root / "x/p.CATPart");
    EXPECT_EQ(Find("C:\\a\\p.CATPart", kFile, product.get()), "");
    // The folder has to go first, since mkfifo fails when the name is taken.
    fs::remove(box.root / "x/p.CATPart");
    // A named pipe exists but is no regular file, and opening one to read can block until a writer
    // appears. ASSERT stops here on failure, because the next lookups would otherwise pass simply
    // for want of any file.
    ASSERT_EQ(::mkfifo((box.root / "x/p.CATPart").c_str(), 0600), 0);
    EXPECT_EQ(Find("C:\\a\\p.CATPart", kFile, product.get()), "");
    // The pipe, and then a device, given as the stored path itself: the rule for existing stored
    // paths holds for regular files only.
    EXPECT_EQ(Find((box.root / "x/p.CATPart").string(), kFile, product.get()), "");
    EXPECT_EQ(Find("/dev/zero", kFile, product.get()), "");
    // A link to a regular file is followed.
    const std::string target = box.File("real.CATPart");
    fs::create_symlink(target, box.root / "x/q.CATPart");
    // The path returned is that of the link beside the product, not of its target.
    EXPECT_EQ(Find("C:\\a\\q.CATPart", kFile, product.get()), (box.root / "x/q.CATPart").string());
}

TEST(CATModelG_ExtractPDMFilePath, AgreesWithThePattern)
{
    // The leading .* is greedy, so the last piece that qualifies wins: "a.CATPart|b.CATProduct|c"
    // gives b.CATProduct, while "a.CATPart|b.txt" falls back to a.CATPart. A piece needs at least
    // one character before the extension, so "x=.cgr" has no match but "x=..cgr;" gives "..cgr".
    // The extension must be followed by a separator or the end, which rules out
    // "name.CATPart.bak".
    const std::regex pattern(R"(^(?:.*[|;<>"'=])?([^|;<>"'=]+\.(?:catpart|catproduct|cgr|catmaterial))(?:[|;<>"'=].*)?$)",
                             std::regex::icase | std::regex::ECMAScript);
    const std::vector<std::string> references = {
        "pdm;id=7;C:\\a\\p.CATPart;rev=B",
        "C:\\a\\p.CATPart",
        "no file here",
        "",
        "a.CATPart|b.CATProduct|c",
        "a.CATPart|b.txt",
        "x=.cgr",
        ".CATPart",
        "x=..cgr;",
        "<ref \"D:\\m\\steel.CATMaterial\">",
        "A.catpart'B.CatProduct'",
        "p.CATPartX;q.CGR",
        "p.CATPar",
        "||;;==",
        "name.CATPart.bak",
        "x;y.catmaterial=",
    };
    for (const std::string& reference : references) {
        SCOPED_TRACE(reference);
        std::smatch match;
        // Without a match the whole reference is expected back, not an empty string.
        const std::string expected = std::regex_match(reference, match, pattern) ? match[1].str() : reference;
        // The view points into reference, so it is valid only while that string lives; the bounds
        // checked below depend on this.
        const std::string_view found = CATModelG_Helper::ExtractPDMFilePath(reference);
        EXPECT_EQ(std::string(found), expected);
        // Always a piece of the reference itself.
        EXPECT_GE(found.data(), reference.data());
        EXPECT_LE(found.data() + found.size(), reference.data() + reference.size());
    }
}

// The first text has 65536 separators before the name, the second as many letters with neither
// separator nor extension. The latter comes back whole, like any reference without a match.
TEST(CATModelG_ExtractPDMFilePath, LongReferencesInOnePass)
{
    std::string reference(64 * 1024, ';');
    reference += "p.CATPart";
    EXPECT_EQ(CATModelG_Helper::ExtractPDMFilePath(reference), "p.CATPart");
    const std::string none(64 * 1024, 'a');
    EXPECT_EQ(CATModelG_Helper::ExtractPDMFilePath(none).size(), none.size());
}

} // namespace
} // namespace ferrox::internal
