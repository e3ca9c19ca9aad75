// OpenCASCADE keeps process-wide registries (the translators' controllers,
// their editors and static parameters, the document drivers) that it never
// frees; LeakSanitizer reports them at exit. OpenCASCADE is not built with
// frame pointers, so their stacks end inside its libraries and can only be
// told by module.
#if defined(KW_TEST_ASAN)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libTKernel.so\n"
         "leak:libTKXSBase.so\n"
         "leak:libTKSTEP.so\n"
         "leak:libTKSTEPBase.so\n"
         "leak:libTKXDESTEP.so\n"
         "leak:libTKXCAF.so\n"
         "leak:libTKVCAF.so\n"
         "leak:libTKIGES.so\n"
         "leak:libTKXDEIGES.so\n";
}
#endif
