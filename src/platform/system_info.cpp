/*
 * Gathers processor, memory and network-adapter details as text and numbers. On x86 the processor
 * strings come straight from CPUID; elsewhere they come from /proc/cpuinfo through FirstValue,
 * falling back to uname's machine name. Memory and resident size are read from /proc text with
 * KilobyteValue, and the adapter list reads one folder per interface under /sys/class/net, which
 * LastAdapterAddress then searches from the end.
 */
#include "platform/system_info.h"

#include <dirent.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define SORVANE_HAS_CPUID 1
#endif

namespace platform {
namespace {

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r\n";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// The value of the first "key : value" line whose key is one of the names.
std::string FirstValue(const std::string& text, std::initializer_list<const char*> keys) {
  // Keys are tried in the given order over the whole text, so a later "model name" line beats an
  // earlier "Processor" line; a key must match exactly after trimming.
  for (const char* wanted : keys) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      if (Trim(line.substr(0, colon)) == wanted) return Trim(line.substr(colon + 1));
    }
  }
  return {};
}

// The number of a "Key:   1234 kB" line of /proc/meminfo or /proc/<pid>/status.
bool KilobyteValue(const std::string& text, const char* key, std::uint64_t& bytes) {
  const std::string prefix = std::string(key) + ":";
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // The prefix includes the colon, so "MemTotal" never matches a longer key; sscanf skips the
    // blanks, and "MemTotal:   16384 kB" gives 16384 * 1024 = 16777216 bytes.
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    unsigned long long kb = 0;
    if (std::sscanf(line.c_str() + prefix.size(), "%llu", &kb) != 1) return false;
    bytes = static_cast<std::uint64_t>(kb) * 1024u;
    return true;
  }
  return false;
}

#ifndef SORVANE_HAS_CPUID
std::string MachineName() {
  utsname u{};
  return uname(&u) == 0 ? std::string(u.machine) : std::string();
}
#endif

}  // namespace

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string CpuInfoBrand(const std::string& cpuinfo) {
  return FirstValue(cpuinfo, {"model name", "Processor", "cpu model", "cpu"});
}

std::string CpuInfoVendor(const std::string& cpuinfo) {
  return FirstValue(cpuinfo, {"vendor_id", "CPU implementer"});
}

std::string GetCpuBrand() {
#ifdef SORVANE_HAS_CPUID
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Leaf 0x80000000 returns the highest extended leaf in EAX; without its top bit set there are no
  // extended leaves.
  __cpuid(0x80000000u, a, b, c, d);
  const unsigned highest = a;
  char brand[64] = {};
  if (!(highest & 0x80000000u)) return {};
  for (unsigned leaf = 0x80000000u; leaf <= highest; ++leaf) {
    __cpuid(leaf, a, b, c, d);
    if (leaf >= 0x80000002u && leaf <= 0x80000004u) {
      const unsigned regs[4] = {a, b, c, d};
      // Each of the three brand leaves gives 16 bytes (EAX, EBX, ECX, EDX), filling bytes 0 to 47
      // of the zeroed 64-byte buffer, so a zero byte always ends the string.
      std::memcpy(brand + 16 * (leaf - 0x80000002u), regs, 16);
    }
  }
  return std::string(brand);
#else
  std::string brand = CpuInfoBrand(ReadTextFile("/proc/cpuinfo"));
  return brand.empty() ? MachineName() : brand;
#endif
}

std::string GetCpuVendor() {
#ifdef SORVANE_HAS_CPUID
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(0u, a, b, c, d);
  char vendor[13] = {};
  // The vendor text lies in EBX, EDX, ECX in that order; the thirteenth byte stays zero as
  // terminator.
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  return std::string(vendor);
#else
  std::string vendor = CpuInfoVendor(ReadTextFile("/proc/cpuinfo"));
  return vendor.empty() ? MachineName() : vendor;
#endif
}

bool ParseMemInfo(const std::string& meminfo, MemoryStatus& status) {
  // Reset first, so a false return leaves every field zero.
  status = MemoryStatus();
  std::uint64_t total = 0, available = 0;
  if (!KilobyteValue(meminfo, "MemTotal", total) || total == 0) return false;
  if (!KilobyteValue(meminfo, "MemAvailable", available)) {
    std::uint64_t free_bytes = 0, buffers = 0, cached = 0;
    KilobyteValue(meminfo, "MemFree", free_bytes);
    KilobyteValue(meminfo, "Buffers", buffers);
    KilobyteValue(meminfo, "Cached", cached);
    available = free_bytes + buffers + cached;
  }
  // Clamping keeps total - available from wrapping and load_percent within 0 to 100: total 8000 kB
  // with 2000 kB available gives 6000 * 100 / 8000 = 75.
  available = std::min(available, total);
  status.total_physical = total;
  status.available_physical = available;
  status.load_percent = static_cast<int>((total - available) * 100u / total);
  // A missing swap line leaves its field at the zero set by the reset.
  KilobyteValue(meminfo, "SwapTotal", status.total_page_file);
  KilobyteValue(meminfo, "SwapFree", status.available_page_file);
  return true;
}

bool GetMemoryStatus(MemoryStatus& status) {
  return ParseMemInfo(ReadTextFile("/proc/meminfo"), status);
}

std::uint64_t ParseResidentBytes(const std::string& proc_status) {
  std::uint64_t bytes = 0;
  return KilobyteValue(proc_status, "VmRSS", bytes) ? bytes : 0;
}

std::uint64_t GetProcessWorkingSetBytes() {
  return ParseResidentBytes(ReadTextFile("/proc/self/status"));
}

std::string FormatMegabytes(std::uint64_t bytes) {
  char text[32];
  // Shifting by 20 truncates to whole MiB: 1572864 bytes (1.5 MiB) shows as "1 MB".
  std::snprintf(text, sizeof text, "%d %s", static_cast<int>(bytes >> 20), "MB");
  return text;
}

std::vector<NetworkAdapter> ListNetworkAdapters(const std::string& sys_class_net) {
  std::vector<NetworkAdapter> adapters;
  DIR* dir = opendir(sys_class_net.c_str());
  if (!dir) return adapters;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string base = sys_class_net + "/" + entry->d_name + "/";
    NetworkAdapter a;
    a.name = entry->d_name;
    a.index = std::atoi(Trim(ReadTextFile(base + "ifindex")).c_str());
    a.type = std::atoi(Trim(ReadTextFile(base + "type")).c_str());
    const std::string text = Trim(ReadTextFile(base + "address"));
    // The address file holds two hex digits per byte joined by ':', so each byte starts three
    // characters after the last; the first pair that does not parse ends the list, and an empty
    // file leaves it empty.
    for (std::size_t i = 0; i < text.size(); i += 3) {
      unsigned byte = 0;
      if (std::sscanf(text.c_str() + i, "%2x", &byte) != 1) break;
      a.address.push_back(static_cast<unsigned char>(byte));
    }
    adapters.push_back(std::move(a));
  }
  closedir(dir);
  // An unreadable ifindex gives index 0; the stable sort keeps such entries in readdir order.
  std::stable_sort(adapters.begin(), adapters.end(),
                   [](const NetworkAdapter& l, const NetworkAdapter& r) { return l.index < r.index; });
  return adapters;
}

std::string LastAdapterAddress(const std::vector<NetworkAdapter>& adapters) {
  // Walking from the end makes the qualifying adapter with the highest index win.
  for (auto it = adapters.rbegin(); it != adapters.rend(); ++it) {
    const auto& mac = it->address;
    if (mac.size() != 6 || std::all_of(mac.begin(), mac.end(), [](unsigned char b) { return b == 0; }))
      continue;
    char text[24];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
  }
  return {};
}

std::string GetMacAddress() { return LastAdapterAddress(ListNetworkAdapters()); }

}  // namespace platform
