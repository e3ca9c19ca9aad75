// Bytes taken as a 3DXML file (an in-memory file, so nothing touches the
// disk) go through the archive parser: every entry, every driver, the link
// resolution and a walk over the parsed model. Bad archives must end in the
// reader's exceptions, never in a crash, a hang or an unbounded allocation.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/DS3DXMLBase_VoidEntityVisitor.h"
#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Logger.h"
#include "rm/DS3DXMLRM_Parser.h"

namespace {

struct Quiet : ferrox::Base_Logger::Listener {
  void Log(int, const ferrox::Base_UTF16String&, const ferrox::Base_Logger::Location&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    ferrox::Base_Logger::GlobalInstance().AddListener(std::make_shared<Quiet>());
    return true;
  }();
  (void)quiet;
  const int fd = memfd_create("archive.3dxml", 0);
  if (fd < 0) return 0;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    ferrox::internal::DS3DXMLRM_Parser parser;
    if (auto model = parser.Parse(ferrox::Base_UTF16String(path))) {
      ferrox::internal::DS3DXMLBase_VoidEntityVisitor<true> walk;
      model->Accept(walk);
    }
  } catch (const ferrox::Base_Exception&) {
  }
  close(fd);
  return 0;
}
