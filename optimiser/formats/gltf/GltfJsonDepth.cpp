// A scan of a glTF document's JSON text for its nesting depth, before any
// parser (all of which descend recursively) sees it.
#include "gltf/GltfImport.h"

namespace tsnx {

bool gltfJsonDepthWithin(const std::uint8_t* text, std::size_t size, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t c = text[i];
        if (inString) {
            if (c == '\\') ++i; // the escaped character cannot end the string
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

} // namespace tsnx
