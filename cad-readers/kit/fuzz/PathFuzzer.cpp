// Bytes as a path through the name functions and the native form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_UTF16String.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ferrox::Base_Helper;
  using ferrox::Base_UTF16String;
  const Base_UTF16String path =
      ferrox::Base_FileSystemHelper::FromBoostPath(std::string(reinterpret_cast<const char*>(data), size));
  const Base_UTF16String name = Base_Helper::FileName(path);
  const Base_UTF16String dir = Base_Helper::FileDir(path);
  const Base_UTF16String extension = Base_Helper::Extension(path);
  const Base_UTF16String base = Base_Helper::BaseName(path);
  const Base_UTF16String native = ferrox::Base_FileSystemHelper::ToNativePath(path);
  if (native.Length() != path.Length()) std::abort();
  if (native.View().find(u'\\') != std::u16string_view::npos) std::abort();

  const std::u16string_view view = path.View();
  const std::size_t separator = view.find_last_of(u"/\\");
  if (separator != std::u16string_view::npos) {
    // FileDir, the separator and FileName rebuild the path.
    const Base_UTF16String rebuilt = dir + Base_UTF16String(view.substr(separator, 1)) + name;
    if (!(rebuilt == path)) std::abort();
  } else if (!(name == path) || !dir.IsEmpty()) {
    std::abort();
  }
  // BaseName, a dot and Extension rebuild FileName when it has a dot.
  if (name.View().find(u'.') != std::u16string_view::npos) {
    if (!(base + "." + extension == name)) std::abort();
  } else if (!extension.IsEmpty() || !(base == name)) {
    std::abort();
  }
  return 0;
}
