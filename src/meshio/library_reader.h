#pragma once
// The library reads (the asset-import library's scenes, VTK's DICOM series)
// run apart, in the project's reader program, which is built with the
// program and lies beside it: a damaged file on which a library crashes,
// aborts, hangs or eats memory ends the reader, not the program and its
// model. The program sends the reader a request (the road and its
// arguments); the reader answers on a pipe: its progress while it reads,
// then one answer, whose arrays the program reads straight into its own.
// The program waits with the event loop running (MeshioGuiHooks.
// wait_for_input) and ends a reader that brings no progress for the time
// limit; the reader holds itself to the memory limit (RLIMIT_AS). A reader
// whose answer was a model waits for the next request, its heap grown as
// the library needs it (a fresh reader pays for every page anew); after any
// other end it is ended and the next read starts a fresh one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/helper_process.h"

inline constexpr const char* kLibraryReaderProgram = "sorvane_reader";
// The roads the reader knows: its first argument.
inline constexpr const char* kReaderRoadAssimp = "assimp";
inline constexpr const char* kReaderRoadDicom = "dicom";

// Defined in a build with AddressSanitizer (gcc's and clang's), under which
// the reader's limits and reports differ.
#if defined(__SANITIZE_ADDRESS__)
#define SORVANE_READER_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORVANE_READER_UNDER_ASAN 1
#endif
#endif

// The reader's exit status when an allocation failed (its memory limit).
inline constexpr int kReaderOutOfMemory = 3;

struct LibraryReaderLimits {
  double idle_seconds;    // time without progress
  uint64_t memory_bytes;  // address space
};
// 60 s, and half of the machine's memory. The environment may set others:
// SORVANE_READER_TIME_LIMIT in seconds, SORVANE_READER_MEMORY_LIMIT in
// megabytes (tests of hangs take seconds).
LibraryReaderLimits ReaderLimits();

// The program's end of one read by the reader.
class LibraryReader {
 public:
  LibraryReader();
  // A reader that was not kept is ended.
  ~LibraryReader();
  // Sends the request (the road and its arguments) to the reader that waits
  // (one of these limits), or to a fresh one.
  bool Start(const char* road, const std::vector<std::string>& arguments);
  // Waits for the answer, with the reader's progress on the progress bar;
  // false when the reader ended without one.
  bool AwaitAnswer();
  // The answer's values, in the order the reader wrote them. Each part of
  // the answer counts as progress.
  template <class T>
  bool Read(T* values, int64_t count) {
    process_->Progressed();
    return count >= 0 && process_->Read(values, sizeof(T) * size_t(count));
  }
  template <class T>
  bool Read(T* value) {
    return Read(value, 1);
  }
  // Takes `bytes` from what the answer may still make the program allocate:
  // no more than the reader itself may hold. False when it would pass that.
  bool Spend(uint64_t bytes);
  // The whole answer was read and gave a model: the reader waits for the
  // next request.
  void Keep();
  // Ends the reader and prints on the console how a read that failed ended.
  void ReportEnd(const char* what);

 private:
  LibraryReaderLimits limits_;
  std::unique_ptr<platform::HelperProcess> process_;
  uint64_t budget_;
  int shown_quarter_ = -1;
  float progress_ = -1.0f;
};

// The reader's end: what it writes on its answer pipe.
class ReaderAnswerWriter {
 public:
  // Progress of the whole read, 0 to 1; only what has grown by a hundredth
  // is written.
  void Progress(float fraction);
  // The answer follows.
  void BeginAnswer();
  template <class T>
  void Write(const T* values, int64_t count) {
    WriteBytes(values, sizeof(T) * size_t(count));
  }
  template <class T>
  void Write(const T& value) {
    WriteBytes(&value, sizeof(T));
  }

 private:
  void WriteBytes(const void* data, size_t size);
  int percent_ = -1;
};

// The reader program's main (its one argument: the memory limit in bytes):
// answers requests until the program closes its end. Returns its exit
// status.
int RunLibraryReader(int argc, char** argv);
