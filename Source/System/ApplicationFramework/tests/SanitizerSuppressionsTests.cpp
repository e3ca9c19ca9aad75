// Thread-sanitizer suppressions of this test program. OpenCV's image encoder
// initialises GDAL, whose own mutexes are taken in both orders inside
// libgdal; the frame writer encodes on its background thread, where the
// sanitizer reports that inversion. It lies entirely inside the library.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() { return "deadlock:libgdal.so\n"; }
