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
#include <string>
#include <vector>

#include "meshio/assimp_io.h"
#include "meshio/state.h"
#include "meshio/vtk_import.h"
#include "model/progress.h"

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

namespace {

// The reader that answered its last request with a model, waiting for the
// next, and the memory limit it was started with.
struct WaitingReader {
  std::unique_ptr<platform::HelperProcess> process;
  uint64_t memory_bytes = 0;
};
WaitingReader& Waiting() {
  static WaitingReader waiting;
  return waiting;
}

// A request: the number of its words, then each word's length and bytes.
bool SendRequest(platform::HelperProcess& process, const std::vector<std::string>& words) {
  std::string request;
  auto put = [&](uint32_t n) { request.append(reinterpret_cast<const char*>(&n), sizeof n); };
  put(uint32_t(words.size()));
  for (const std::string& w : words) {
    put(uint32_t(w.size()));
    request += w;
  }
  return process.Send(request.data(), request.size());
}

bool ReadExactly(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

// The reader's end of a request; false when the program closed its end.
bool ReceiveRequest(std::vector<std::string>* words) {
  uint32_t count = 0;
  if (!ReadExactly(STDIN_FILENO, &count, sizeof count)) return false;
  words->assign(count, std::string());
  for (std::string& w : *words) {
    uint32_t length = 0;
    if (!ReadExactly(STDIN_FILENO, &length, sizeof length)) return false;
    w.resize(length);
    if (length && !ReadExactly(STDIN_FILENO, &w[0], length)) return false;
  }
  return true;
}

}  // namespace

LibraryReader::LibraryReader() : limits_(ReaderLimits()), budget_(limits_.memory_bytes) {}

LibraryReader::~LibraryReader() = default;

bool LibraryReader::Start(const char* road, const std::vector<std::string>& arguments) {
  WaitingReader& waiting = Waiting();
  if (waiting.process && waiting.memory_bytes == limits_.memory_bytes &&
      waiting.process->Running())
    process_ = std::move(waiting.process);
  waiting.process.reset();
  if (!process_) {
    process_ = std::make_unique<platform::HelperProcess>();
    if (!process_->Start(platform::HelperProgramPath(kLibraryReaderProgram),
                         {std::to_string(limits_.memory_bytes)}))
      return false;
  }
  process_->SetWaiting(limits_.idle_seconds, MeshioGuiHooks.wait_for_input);
  std::vector<std::string> words = {road};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return SendRequest(*process_, words);
}

bool LibraryReader::AwaitAnswer() {
  for (;;) {
    char tag = 0;
    if (!process_->Read(&tag, 1)) return false;
    if (tag == kAnswerTag) {
      process_->Progressed();
      return true;
    }
    float fraction = 0;
    if (tag != kProgressTag || !process_->Read(&fraction, sizeof fraction)) return false;
    // Only progress that grows keeps the reader's time running: a reader
    // that says the same again and again is not reading.
    if (!(fraction > progress_) || fraction > 1.0f) continue;
    progress_ = fraction;
    process_->Progressed();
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

void LibraryReader::Keep() {
  Waiting().process = std::move(process_);
  Waiting().memory_bytes = limits_.memory_bytes;
}

void LibraryReader::ReportEnd(const char* what) {
  const std::string how = process_ ? process_->End() : std::string("not started");
  std::printf("The reader of %s ended (%s).\n", what, how.c_str());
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
  if (getppid() == 1 || argc != 2) return 2;
  LimitMemory(std::strtoull(argv[1], nullptr, 10));
  std::set_new_handler(OutOfMemory);
  std::vector<std::string> request;
  while (ReceiveRequest(&request)) {
    ReaderAnswerWriter out;
    // The request taken: the time without progress starts after the
    // reader's own start.
    out.Progress(0.0f);
    if (request.size() == 2 && request[0] == kReaderRoadAssimp)
      AnswerAssimpScene(request[1], out);
    else if (request.size() == 3 && request[0] == kReaderRoadDicom)
      AnswerDicomSurface(request[1], std::strtof(request[2].c_str(), nullptr), out);
    else
      break;
    std::fflush(stdout);
  }
  // Nothing of the libraries needs tearing down.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(0);
}
