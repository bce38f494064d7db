// The reader program (sorvane_reader), beside the program: the library
// reads run here, apart from the program and its model (library_reader.h).
#include "meshio/library_reader.h"

int main(int argc, char** argv) { return RunLibraryReader(argc, argv); }
