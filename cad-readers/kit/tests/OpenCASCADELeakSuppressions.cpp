// OpenCASCADE keeps process-wide registries (the translators' controllers,
// their editors and static parameters, the document drivers) that it never
// frees; LeakSanitizer reports them at exit. OpenCASCADE is not built with
// frame pointers, so their stacks end inside its libraries and can only be
// told by module. Its arrays (NCollection_Array1) keep their data pointer
// shifted by the lower bound, one element before the block for the usual
// 1-based arrays, so LeakSanitizer finds no pointer to the arrays of the
// curves and polygons those registries still hold (the IGES translator's
// session keeps the last file's geometry) and reports them as direct leaks
// from the geometry toolkits.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FERROX_LEAK_SUPPRESSIONS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FERROX_LEAK_SUPPRESSIONS 1
#endif

#if defined(FERROX_LEAK_SUPPRESSIONS)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libTKernel.so\n"
         "leak:libTKXSBase.so\n"
         "leak:libTKSTEP.so\n"
         "leak:libTKSTEPBase.so\n"
         "leak:libTKXDESTEP.so\n"
         "leak:libTKXCAF.so\n"
         "leak:libTKVCAF.so\n"
         "leak:libTKIGES.so\n"
         "leak:libTKXDEIGES.so\n"
         "leak:libTKMath.so\n"
         "leak:libTKG2d.so\n"
         "leak:libTKG3d.so\n";
}
#endif
