// Settings every OpenGL test process starts with: llvmpipe uses two
// rasteriser threads (the tests run in parallel) and keeps no shader cache
// on disk. The Mesa driver stays loaded for the whole process: it is unloaded
// when the last EGL display is terminated, and the leak checker then finds
// the driver's static allocations unreachable.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

struct GLTestEnvironment {
  GLTestEnvironment() {
    setenv("LP_NUM_THREADS", "2", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib64/dri", "/usr/lib/dri"}) {
      const std::string driver = std::string(folder) + "/swrast_dri.so";
      if (dlopen(driver.c_str(), RTLD_NOW | RTLD_NODELETE | RTLD_LOCAL)) break;
    }
  }
};

const GLTestEnvironment environment;

}  // namespace
