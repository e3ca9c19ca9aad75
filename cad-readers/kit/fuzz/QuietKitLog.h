// The fuzz targets' kit log: a listener that drops every message, installed
// once per process, so that the kit's warnings on hostile input do not fill
// the fuzzer's output.
#pragma once

#include <memory>

#include "kit/Base/Base_Logger.h"

namespace ferrox_fuzz {

class QuietListener : public ferrox::Base_Logger::Listener {
public:
  void Log(int, const ferrox::Base_UTF16String&, const ferrox::Base_Logger::Location&) override {}
};

// Installs the quiet listener on the first call; later calls do nothing.
inline void QuietKitLog() {
  static const bool installed = [] {
    ferrox::Base_Logger::GlobalInstance().AddListener(std::make_shared<QuietListener>());
    return true;
  }();
  (void)installed;
}

}  // namespace ferrox_fuzz
