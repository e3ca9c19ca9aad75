/*
 * Prints an image size as width, " x " and height for logs and messages.
 */
#include "DataBases/Camera/KRVResolution.h"

#include <ostream>

namespace KRV {

std::ostream& operator<<(std::ostream& out, const Resolution& resolution) {
  return out << resolution.getWidth() << " x " << resolution.getHeight();
}

}  // namespace KRV
