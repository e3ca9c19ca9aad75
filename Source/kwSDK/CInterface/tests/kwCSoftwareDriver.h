/* For the C scenarios whose tracker renders through Mesa's software driver. */
#ifndef KW_C_SOFTWARE_DRIVER_H
#define KW_C_SOFTWARE_DRIVER_H

#include <dlfcn.h>
#include <stdio.h>

/* Keeps the driver loaded for the whole process: unloaded with the last EGL
 * display, its static allocations would look like leaks to the leak
 * checker. */
static inline void kwKeepSoftwareDriverLoaded(void) {
  static const char* folders[] = {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib64/dri", "/usr/lib/dri"};
  char path[256];
  size_t i;
  for (i = 0; i < sizeof folders / sizeof folders[0]; ++i) {
    snprintf(path, sizeof path, "%s/swrast_dri.so", folders[i]);
    if (dlopen(path, RTLD_NOW | RTLD_NODELETE | RTLD_LOCAL)) break;
  }
}

#endif
