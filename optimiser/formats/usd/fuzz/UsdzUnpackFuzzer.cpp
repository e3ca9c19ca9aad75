// USDZ packages from arbitrary bytes through the import, which filters the
// entry names and unpacks the rest: every file it makes lies inside the
// import's temporary folder, and nothing is left once the asset is gone.
//
// All of it happens inside one scratch folder made for the run: the package
// file, and the system temporary folder (TMPDIR) the import's folders are
// made in, a few levels down, so that a name escaping the folder by some
// ".." elements would still land in the scratch folder and be found. The
// scratch folder is removed when the run ends or a fault is found (a
// sanitizer's report ends the process without it, and leaves the folder).
#include "asset/Asset.h"
#include "obj/fuzz/FuzzQuietLog.h"
#include "settings/TempFolder.h"
#include "usd/UsdFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path root;    // made for the run, removed at exit
    fs::path temp;    // the TMPDIR of the run, some levels below root
    fs::path package; // the input as a file
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

// Reports the fault and ends the run; libFuzzer keeps the input. The scratch
// folder goes first, with whatever the import left in it.
[[noreturn]] void fault(const std::string& what, const fs::path& path) {
    std::fprintf(stderr, "USDZ unpacking: %s: %s\n", what.c_str(), path.c_str());
    std::error_code ignored;
    if (!scratch().root.empty()) fs::remove_all(scratch().root, ignored);
    std::abort();
}

// Whether path is folder or lies below it, compared element by element.
bool within(const fs::path& path, const fs::path& folder) {
    const fs::path p = path.lexically_normal(), f = folder.lexically_normal();
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue; // a trailing separator
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

// Every entry of the scratch folder is the package, a folder on the way to
// the temporary folder, the temporary folder's own contents (the import's
// private folder) or, when unpacked is given, lies inside it.
void checkScratch(const fs::path* unpacked) {
    const Scratch& s = scratch();
    std::error_code error;
    for (fs::recursive_directory_iterator it(s.root, error), end; !error && it != end; it.increment(error)) {
        const fs::path& p = it->path();
        if (p == s.package) continue;
        if (within(s.temp, p)) continue; // the chain down to the temporary folder
        if (unpacked && within(p, *unpacked)) continue;
        if (p.parent_path() == s.temp && it->is_directory()) continue; // the process's private folder
        fault(unpacked ? "a file outside the import's folder" : "a file left after the import", p);
    }
    if (error) fault("the scratch folder cannot be read (" + error.message() + ")", s.root);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TSN_USD_PLUGINS", TSN_USD_PLUGIN_DIR, 1);
    tsnx::fuzz::quietLog();
    Scratch& s = scratch();
    std::string pattern = (fs::temp_directory_path() / "tsn-usdz-unpack-XXXXXX").string();
    if (!mkdtemp(pattern.data())) fault("no scratch folder", pattern);
    s.root = pattern;
    s.temp = s.root / "a" / "b" / "c" / "d" / "tmp";
    s.package = s.root / "input.usdz";
    fs::create_directories(s.temp);
    // The import's temporary folders are made below the scratch folder.
    setenv("TMPDIR", s.temp.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(scratch().root, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Scratch& s = scratch();
    {
        std::ofstream out(s.package, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) fault("the package cannot be written", s.package);
    }
    {
        tsnx::Asset asset;
        tsnx::importUSDZ(s.package.string(), asset);
        auto folder = std::static_pointer_cast<tsnio::utils::TempFolder>(asset.sourcePackage);
        if (folder) {
            const fs::path unpacked = folder->filePath();
            if (!within(unpacked, s.temp)) fault("the import's folder is not below TMPDIR", unpacked);
            for (const std::string& file : folder->files)
                if (!within(file, unpacked) || fs::path(file).lexically_normal() == unpacked.lexically_normal())
                    fault("an entry path outside the import's folder", file);
            checkScratch(&unpacked);
        } else {
            checkScratch(nullptr);
        }
    }
    checkScratch(nullptr);
    return 0;
}
