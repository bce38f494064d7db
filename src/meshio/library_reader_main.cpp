// The reader program (sorvane_reader), beside the program: the library
// reads run here, apart from the program and its model (library_reader.h).
#include "meshio/library_reader.h"

#ifdef SORVANE_READER_UNDER_ASAN
// Under the sanitizer (the fuzz targets, the sanitizer tests) a library's
// crash on a damaged file is an expected end of the reader, not a finding:
// its report needs no symbolized stack, whose lookup costs seconds a crash.
// ASAN_OPTIONS may still ask for one.
extern "C" const char* __asan_default_options() { return "symbolize=0"; }
#endif

int main(int argc, char** argv) { return RunLibraryReader(argc, argv); }
