#pragma once

#include <istream>
#include <memory>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox {

// Gives a reader the input streams of a document held elsewhere than in
// files: the main document by its path and the documents it refers to by
// theirs. No reader of this kit reads from one (their slot answers false).
class FERROX_EXPORT Base_StreamProviderFactory {
public:
  virtual ~Base_StreamProviderFactory();

  // A stream of the document at the path, or null when there is none.
  virtual std::shared_ptr<std::istream> CreateStream(const Base_UTF16String& path) = 0;
};

}  // namespace ferrox
