/*
 * Joins the halves of the split uri around the anchor name, which goes in exactly as given; an
 * empty name still adds the underscore.
 */
#include "ModelTracker/KRVAnchorSpecificURI.h"

#include "VFS/VFSPathUtils.h"

namespace KRV {

std::string anchorSpecificURI(const std::string& uri, const std::string& anchorName) {
  const auto [stem, extension] = VFS::splitExtension(uri);
  return stem + "_" + anchorName + extension;
}

}  // namespace KRV
