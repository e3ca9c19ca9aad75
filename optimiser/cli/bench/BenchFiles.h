#pragma once
// Files and peer tools of the command-line benchmarks: scratch paths that
// carry the process id, generated models written once per process, and the
// gltf-transform command line from the project's npm tools
// (TSN_NODE_MODULES_DIR).
#include "KwBenchProcess.h"
#include "gltf/GltfExport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace tsnbench {

inline std::string scratchFile(const std::string& stem, const std::string& extension = ".glb") {
    return (std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(::getpid()) + extension)).string();
}

// A model written once per process as GLB, made in a child so that its
// working memory does not raise the peak resident size the children report.
// The path does not exist when the model could not be written.
struct ModelFile {
    ModelFile(const std::string& stem, const std::function<tsnx::Asset()>& make) : path(scratchFile(stem)) {
        const pid_t child = ::fork();
        if (child == 0) {
            const tsnx::Asset asset = make();
            ::_exit(tsnx::exportGLTF(asset, path, "", true, false, tsnx::GeoCompressionOptions()) ? 0 : 1);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::filesystem::remove(path);
    }
    ~ModelFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    ModelFile(const ModelFile&) = delete;
    ModelFile& operator=(const ModelFile&) = delete;
    std::string path;
};

inline std::string cliScript() { return std::string(TSN_NODE_MODULES_DIR) + "/@gltf-transform/cli/bin/cli.js"; }

// The node program that runs gltf-transform, or empty where it does not run.
inline std::string gltfTransform() {
    const std::string node = kwbench::findProgram("node");
    if (node.empty() || !std::filesystem::exists(cliScript())) return "";
    // The command line loads its image module at start; where that fails the peer does not run at all.
    kwbench::ChildUsage ignored;
    return kwbench::runQuietly(node, {cliScript(), "--version"}, ignored) == 0 ? node : "";
}

// The size of a file in bytes, or -1 when it cannot be read.
inline double fileBytes(const std::string& path) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    return error ? -1.0 : double(bytes);
}

} // namespace tsnbench
