#pragma once
// What the mesh file benchmarks share: a dialog service that answers every
// question the same way, and the peak memory a call takes.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace bench_support {

// Answers every question with `answer`; messages go to stderr.
class FixedAnswers : public platform::DialogService {
 public:
  platform::Answer answer = platform::Answer::No;
  void Message(platform::BoxIcon, const std::string& title, const std::string& text) override {
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
  }
  platform::Answer Ask(platform::BoxIcon, const std::string&, const std::string&, bool) override {
    return answer;
  }
  std::optional<std::string> Prompt(const std::string&, const std::string&,
                                    const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> ChooseFiles(const platform::FileRequest&) override { return {}; }
};

inline int64_t StatusKilobytes(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(f, line))
    if (line.compare(0, n, key) == 0) return std::atoll(line.c_str() + n);
  return -1;
}

// Memory the call takes at its peak above what the process held before it.
inline double PeakMegabytesDuring(const std::function<void()>& f) {
  malloc_trim(0);
  const int64_t before = StatusKilobytes("VmRSS:");
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";  // resets the peak (VmHWM) to the current size
  }
  f();
  return double(StatusKilobytes("VmHWM:") - before) / 1024.0;
}

}  // namespace bench_support
