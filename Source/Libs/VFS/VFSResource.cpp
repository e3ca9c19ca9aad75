/*
 * Binds a URI to its scheme and forwards reads, writes and stream requests to it. Reads and
 * streams pass the original URI, whereas writes pass the resolved one.
 */
#include "VFS/VFSResource.h"

#include "VFS/VFSContext.h"

namespace VFS {

Resource::Resource(Context& context, const URI& uri_) : uri(uri_) {
  // A URI without a scheme, such as a plain path, is served by "file".
  const std::string schemeName = uri.getScheme().empty() ? std::string("file") : uri.getScheme();
  scheme = context.getScheme(schemeName);
  if (scheme) resolvedURI = scheme->resolve(uri);
}

const std::string& Resource::getData(bool* ok) {
  if (!scheme) {
    if (ok) *ok = false;
    return data;
  }
  if (dataLoaded) {
    if (ok) *ok = true;
    return data;
  }
  // A failed read leaves dataLoaded false, so the next call asks the scheme again.
  data = scheme->getData(uri, &dataLoaded);
  if (ok) *ok = dataLoaded;
  return data;
}

bool Resource::setData(const std::string& content) {
  if (!scheme || !resolvedURI) return false;
  try {
    return scheme->setData(*resolvedURI, content);
  } catch (const std::bad_optional_access&) {
    return false;
  }
}

std::shared_ptr<std::istream> Resource::open() {
  if (!scheme) return nullptr;
  std::shared_ptr<std::istream> stream = scheme->open(uri);
  if (!stream || !stream->good()) return nullptr;
  return stream;
}

}  // namespace VFS
