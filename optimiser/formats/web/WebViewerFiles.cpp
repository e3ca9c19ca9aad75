// The fixed files of the viewer folder, embedded at build time
// (WebViewerData.S).
#include "settings/FileHelpers.h"
#include "web/WebViewer.h"


extern "C" {
// The arrays are declared without a bound, so sizeof cannot give their length and each block
// brings a second symbol with its size. For index_html the pair is tsnWebBlock_index_html and
// tsnWebBlock_index_html_size, and the embedded data has to define both under these unmangled
// names.
#define TSN_WEB_BLOCK(name)                                                                                            \
    extern const unsigned char tsnWebBlock_##name[];                                                                   \
    extern const std::uint64_t tsnWebBlock_##name##_size;
TSN_WEB_BLOCK(index_html)
TSN_WEB_BLOCK(viewer_js)
TSN_WEB_BLOCK(babylon_js)
TSN_WEB_BLOCK(pep_js)
TSN_WEB_BLOCK(environment_dds)
TSN_WEB_BLOCK(license_txt)
TSN_WEB_BLOCK(readme_txt)
#undef TSN_WEB_BLOCK
}

namespace tsnx {

bool writeWebViewerFiles(const std::string& folder) {
    // The results are not checked: if a folder cannot be made, each file below it fails to open in
    // writeFileData and gets its own error line, while the remaining files are still written.
    tsnio::utils::ensureDirectory(folder + "/scripts");
    tsnio::utils::ensureDirectory(folder + "/images");
    struct Entry {
        const char* path;
        const unsigned char* data;
        std::uint64_t size;
    };
    // Each path starts with a slash because it is appended directly to folder.
    const Entry entries[] = {
        {"/index.html", tsnWebBlock_index_html, tsnWebBlock_index_html_size},
        {"/scripts/viewer.js", tsnWebBlock_viewer_js, tsnWebBlock_viewer_js_size},
        {"/scripts/babylon.js", tsnWebBlock_babylon_js, tsnWebBlock_babylon_js_size},
        {"/scripts/pep.min.js", tsnWebBlock_pep_js, tsnWebBlock_pep_js_size},
        {"/images/environment.dds", tsnWebBlock_environment_dds, tsnWebBlock_environment_dds_size},
        {"/LICENSE.txt", tsnWebBlock_license_txt, tsnWebBlock_license_txt_size},
        {"/README.txt", tsnWebBlock_readme_txt, tsnWebBlock_readme_txt_size},
    };
    for (const Entry& entry : entries) writeFileData(folder + entry.path, entry.data, entry.size);
    return true;
}

} // namespace tsnx
