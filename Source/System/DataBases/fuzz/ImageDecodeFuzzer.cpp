// Image files come from hosts, recordings and configuration folders: any
// bytes must decode into an image or be refused (InternalError from
// decodeImage, false from ImageIO::load), whatever the OpenCV decoders make
// of them. The first byte picks the target pixel type.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageCodec.h"
#include "DataBases/KRVImageIO.h"
#include "TestSupport/KRVFuzzScratch.h"

namespace {

// OpenCV's decoders allocate the picture a header declares before reading its
// pixels, up to their own limit of 2^30 pixels. The codec refuses anymap
// headers whose samples cannot follow them, but a compressed format's header
// of a few bytes may still ask for 3 GiB (4 GiB for the four-channel copy)
// that the failed read frees again without touching, so those allocations are
// expected here; what the pixels really fill still counts against the RSS
// limit.
std::vector<std::string> arguments;
std::vector<char*> argumentPointers;

template <typename T>
void decodeInto(const char* data, size_t size) {
  T image;
  try {
    KRV::decodeImage(data, static_cast<unsigned int>(size), image);
  } catch (const KRV::InternalError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  arguments.assign(*argv, *argv + *argc);
  arguments.emplace_back("-malloc_limit_mb=4200");
  for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
  argumentPointers.push_back(nullptr);
  *argc = static_cast<int>(arguments.size());
  *argv = argumentPointers.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const KRV::Testing::FuzzScratch scratch("kw_fuzz_image_");
  static const std::string path = scratch.file("image");
  static bool quiet = [] {
    KRV::Log::the().setListener([](const char*, int) {});
    return true;
  }();
  (void)quiet;
  if (size < 1) return 0;
  const char* bytes = reinterpret_cast<const char*>(data) + 1;
  const size_t length = size - 1;
  switch (data[0] % 4) {
    case 0: decodeInto<KRV::ImageGREY>(bytes, length); break;
    case 1: decodeInto<KRV::ImageBGR>(bytes, length); break;
    case 2: decodeInto<KRV::ImageRGBA>(bytes, length); break;
    default: {
      std::ofstream(path, std::ios::binary).write(bytes, static_cast<std::streamsize>(length));
      KRV::ImageRGB image;
      KRV::ImageIO::load(path, image);
    }
  }
  return 0;
}
