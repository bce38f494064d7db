#include "meshio/library_reader.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "meshio/assimp_io.h"
#include "meshio/state.h"
#include "meshio/vtk_import.h"
#include "model/progress.h"

#if defined(__SANITIZE_ADDRESS__)
#define SORVANE_READER_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORVANE_READER_UNDER_ASAN 1
#endif
#endif

namespace {

constexpr double kIdleSeconds = 60.0;
constexpr char kProgressTag = 'P';
constexpr char kAnswerTag = 'A';

double PositiveFromEnvironment(const char* name, double otherwise) {
  const char* text = std::getenv(name);
  if (!text || !*text) return otherwise;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  return end && *end == '\0' && value > 0 && std::isfinite(value) ? value : otherwise;
}

uint64_t MachineMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? uint64_t(pages) * uint64_t(page) : uint64_t(4) << 30;
}

// The reader's address space. Under AddressSanitizer, whose shadow memory
// alone passes any such limit, the sanitizer's own limit stands in
// (hard_rss_limit_mb in ASAN_OPTIONS, as scripts/fuzz.sh sets it).
void LimitMemory(uint64_t bytes) {
#ifndef SORVANE_READER_UNDER_ASAN
  const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
  setrlimit(RLIMIT_AS, &limit);
#else
  (void)bytes;
#endif
}

// An allocation the limit refused ends the reader: the libraries would take
// the exception for a file they cannot read and answer "nothing read".
[[noreturn]] void OutOfMemory() { _exit(kReaderOutOfMemory); }

}  // namespace

LibraryReaderLimits ReaderLimits() {
  LibraryReaderLimits limits;
  limits.idle_seconds = PositiveFromEnvironment("SORVANE_READER_TIME_LIMIT", kIdleSeconds);
  const double megabytes = PositiveFromEnvironment("SORVANE_READER_MEMORY_LIMIT", 0.0);
  limits.memory_bytes =
      megabytes > 0 ? uint64_t(megabytes * 1024.0 * 1024.0) : MachineMemory() / 2;
  return limits;
}

LibraryReader::LibraryReader()
    : process_(ReaderLimits().idle_seconds, MeshioGuiHooks.wait_for_input),
      budget_(ReaderLimits().memory_bytes) {}

bool LibraryReader::Start(const char* road, const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {road, std::to_string(ReaderLimits().memory_bytes)};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return process_.Start(platform::HelperProgramPath(kLibraryReaderProgram), all);
}

bool LibraryReader::AwaitAnswer() {
  for (;;) {
    char tag = 0;
    if (!process_.Read(&tag, 1)) return false;
    if (tag == kAnswerTag) {
      process_.Progressed();
      return true;
    }
    float fraction = 0;
    if (tag != kProgressTag || !process_.Read(&fraction, sizeof fraction)) return false;
    // Only progress that grows keeps the reader's time running: a reader
    // that says the same again and again is not reading.
    if (!(fraction > progress_) || fraction > 1.0f) continue;
    progress_ = fraction;
    process_.Progressed();
    // The bar's coarse steps (quarters of ProgressUpdate's total).
    const int quarter = int(fraction * 4.0f);
    if (quarter > shown_quarter_) {
      shown_quarter_ = quarter;
      ProgressUpdate(quarter * 5000, 20000.0f);
    }
  }
}

bool LibraryReader::Spend(uint64_t bytes) {
  if (bytes > budget_) return false;
  budget_ -= bytes;
  return true;
}

void LibraryReader::ReportEnd(const char* what) {
  std::printf("The reader of %s ended (%s).\n", what, process_.End().c_str());
  std::fflush(stdout);
}

void ReaderAnswerWriter::Progress(float fraction) {
  const int percent = int(fraction * 100.0f);
  if (percent <= percent_ || percent > 100) return;
  percent_ = percent;
  WriteBytes(&kProgressTag, 1);
  WriteBytes(&fraction, sizeof fraction);
}

void ReaderAnswerWriter::BeginAnswer() { WriteBytes(&kAnswerTag, 1); }

void ReaderAnswerWriter::WriteBytes(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(platform::kHelperAnswerFd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(1);  // the program no longer listens
    p += n;
    size -= size_t(n);
  }
}

int RunLibraryReader(int argc, char** argv) {
  // A reader outlives no program: it is killed when the program ends.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1 || argc < 3) return 2;
  const std::string road = argv[1];
  LimitMemory(std::strtoull(argv[2], nullptr, 10));
  std::set_new_handler(OutOfMemory);
  ReaderAnswerWriter out;
  int status = 2;
  if (road == kReaderRoadAssimp && argc == 4)
    status = AnswerAssimpScene(argv[3], out);
  else if (road == kReaderRoadDicom && argc == 5)
    status = AnswerDicomSurface(argv[3], std::strtof(argv[4], nullptr), out);
  // The answer is out: nothing of the libraries needs tearing down.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}
