// The heap around the asset-import bridge's PLY benchmark: reads the grid
// that bench_3ds_assimp_import writes (run it once first) in the order given
// by the first argument, one letter a step (S the bridge in this process, A
// aiImportFile with the bridge's flags, R ResetSystem, T malloc_trim), and
// prints for each step its wall and CPU time, minor page faults, and glibc's
// heap (arena, free bytes, top chunk, break). A second argument of 1 sets
// the benchmark's 4 MiB mmap threshold. Example: build/bench/assimp_heap_probe SASASRSR 1
#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "meshio/assimp_io.h"
#include "meshio/bench_support.h"
#include "model/model_lifecycle.h"

int main(int argc, char** argv) {
  static bench_support::FixedAnswers answers;
  platform::InstallDialogService(&answers);
  const std::string path = "/tmp/sorvane-3ds-bench/grid.ply";
  if (argc > 2 && std::atoi(argv[2])) mallopt(M_MMAP_THRESHOLD, 4 << 20);
  const char* order = argc > 1 ? argv[1] : "SASASA";
  for (const char* c = order; *c; ++c) {
    rusage r0, r1;
    getrusage(RUSAGE_SELF, &r0);
    timespec c0, c1;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    auto t0 = std::chrono::steady_clock::now();
    if (*c == 'S')
      ImportWithAssimpInProcess(path);
    else if (*c == 'A') {
      const aiScene* s = aiImportFile(path.c_str(), kAssimpImportFlags);
      aiReleaseImport(s);
    } else if (*c == 'R')
      ResetSystem(true);
    else if (*c == 'T')
      malloc_trim(0);
    auto t1 = std::chrono::steady_clock::now();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    getrusage(RUSAGE_SELF, &r1);
    struct mallinfo2 mi = mallinfo2();
    std::fprintf(stderr,
                 "%c wall %7.0f ms cpu %7.0f ms minflt %7ld arena %7.1f MB free %7.1f MB keep "
                 "%7.1f top %p\n",
                 *c, std::chrono::duration<double, std::milli>(t1 - t0).count(),
                 (c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6,
                 r1.ru_minflt - r0.ru_minflt, mi.arena / 1048576.0, mi.fordblks / 1048576.0,
                 mi.keepcost / 1048576.0, sbrk(0));
  }
}
