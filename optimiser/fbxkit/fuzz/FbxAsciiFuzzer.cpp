// ASCII FBX text (a header block is supplied when the input lacks one)
// through the reader and the scene layer.
#include "fbxkit/fuzz/FbxFuzzScene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fbxkit::looksLikeAsciiFbx(data, size)) {
        fbxkit::fuzz::runScene(data, size);
        return 0;
    }
    std::string text = "FBXHeaderExtension: {\n FBXVersion: 7400\n}\n";
    text.append(reinterpret_cast<const char*>(data), size);
    fbxkit::fuzz::runScene(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return 0;
}
