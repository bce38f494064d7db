#pragma once
// What the System Information window shows of the machine, read the Linux way:
// the processor's CPUID strings (from /proc/cpuinfo, else uname, where there
// is no CPUID), memory from /proc/meminfo and /proc/self/status, and the
// hardware address of the network adapters from /sys/class/net. The parsers
// take the files' text so that they can be tested on fixtures.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The processor's brand string from the extended CPUID leaves 0x80000002 to
// 0x80000004, up to its first zero byte, leading blanks kept; empty without
// extended leaves.
std::string GetCpuBrand();
// The 12 characters of CPUID leaf 0 (EBX, EDX, ECX), for example GenuineIntel.
std::string GetCpuVendor();

// Fallbacks on processors without CPUID: the first "model name" (else
// "Processor", "cpu model", "cpu") and "vendor_id" (else "CPU implementer")
// value of /proc/cpuinfo text; empty when there is none.
std::string CpuInfoBrand(const std::string& cpuinfo);
std::string CpuInfoVendor(const std::string& cpuinfo);

// The system's memory as the Windows extended memory status gives it. The
// page file is the swap space.
struct MemoryStatus {
  int load_percent = 0;  // physical memory in use
  std::uint64_t total_physical = 0;
  std::uint64_t available_physical = 0;
  std::uint64_t total_page_file = 0;
  std::uint64_t available_page_file = 0;
};
// From /proc/meminfo text (values in kB). Without MemAvailable (kernels
// before 3.14) the available memory is MemFree + Buffers + Cached. False when
// MemTotal is missing.
bool ParseMemInfo(const std::string& meminfo, MemoryStatus& status);
bool GetMemoryStatus(MemoryStatus& status);

// The resident set (the working set's counterpart) in bytes from
// /proc/<pid>/status text; 0 when VmRSS is missing.
std::uint64_t ParseResidentBytes(const std::string& proc_status);
std::uint64_t GetProcessWorkingSetBytes();

// A byte count as the window shows it: whole MiB, "%d MB".
std::string FormatMegabytes(std::uint64_t bytes);

// One network interface as the kernel lists it.
struct NetworkAdapter {
  std::string name;
  int index = 0;               // the kernel's interface index (its order)
  int type = 0;                // ARPHRD_* (772 is the loopback)
  std::vector<unsigned char> address;  // the hardware address, may be empty
};
// The interfaces of /sys/class/net in the kernel's order (by index).
std::vector<NetworkAdapter> ListNetworkAdapters(const std::string& sys_class_net = "/sys/class/net");
// The last adapter in the list with a hardware address of six bytes that is
// not all zero (the loopback has none) as "%02X-%02X-%02X-%02X-%02X-%02X";
// empty when there is none.
std::string LastAdapterAddress(const std::vector<NetworkAdapter>& adapters);
std::string GetMacAddress();

// The whole text of a file; empty when it cannot be read.
std::string ReadTextFile(const std::string& path);

}  // namespace platform
