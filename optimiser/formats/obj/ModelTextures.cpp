/*
 * Forwards to ImportContext::loadTexture, or with TSN_NO_MODEL_TEXTURE_FILES defined gives a null
 * texture, which callers must expect.
 */
#include "obj/ModelTextures.h"

namespace tsnx {

std::shared_ptr<Texture> loadModelTexture(const std::string& fileName, ImportContext& context, bool dropOpaqueAlpha) {
#ifdef TSN_NO_MODEL_TEXTURE_FILES
    (void)fileName;
    (void)context;
    (void)dropOpaqueAlpha;
    return {};
#else
    return ImportContext::loadTexture(fileName, context, dropOpaqueAlpha);
#endif
}

} // namespace tsnx
