/*
 * Tests the system-information helpers: the CPU vendor and brand, memory figures, this process's
 * resident size and the network adapters. The parsers take text directly, so most tests feed fixed
 * kernel-style strings instead of reading /proc. On x86 the cpuid results are compared with a
 * separate read through the compiler's helper, and two tests also query the live system.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

using platform::MemoryStatus;
using platform::NetworkAdapter;

#if defined(__i386__) || defined(__x86_64__)
// An independent read of the same registers through the compiler's helper.
TEST(SystemInfo, CpuidStringsEqualAnIndependentRead) {
  // Leaf 0 spreads the 12-byte vendor name over EBX, EDX and ECX, in that order; the zeroed 13th
  // byte ends the string.
  unsigned a, b, c, d;
  ASSERT_TRUE(__get_cpuid(0, &a, &b, &c, &d));
  char vendor[13] = {};
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  EXPECT_EQ(platform::GetCpuVendor(), vendor);

  char brand[49] = {};
  // Without extended leaves up to 0x80000004 the brand stays empty, and an empty brand is then
  // what the helper is expected to return.
  if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000004u) {
    for (unsigned i = 0; i < 3; ++i) {
      ASSERT_TRUE(__get_cpuid(0x80000002u + i, &a, &b, &c, &d));
      const unsigned regs[4] = {a, b, c, d};
      // Each of the three leaves gives 16 bytes, 48 in all, and the 49th byte stays zero.
      std::memcpy(brand + 16 * i, regs, 16);
    }
  }
  EXPECT_EQ(platform::GetCpuBrand(), brand);
  EXPECT_FALSE(platform::GetCpuVendor().empty());
}
#endif

// Virtual machines may show a kernel "model name" other than the brand
// string, so the fallback is tested on fixtures of its own.
TEST(SystemInfo, CpuInfoFallbackReadsTheFirstProcessor) {
  const std::string x86 =
      "processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: 25\n"
      "model name\t: AMD EPYC 7B13 64-Core Processor\n\nprocessor\t: 1\n"
      "vendor_id\t: Other\nmodel name\t: Second\n";
  // Only the first processor block counts, so the second block's "Second" and "Other" are ignored.
  EXPECT_EQ(platform::CpuInfoBrand(x86), "AMD EPYC 7B13 64-Core Processor");
  EXPECT_EQ(platform::CpuInfoVendor(x86), "AuthenticAMD");

  const std::string arm =
      "processor\t: 0\nBogoMIPS\t: 48.00\nCPU implementer\t: 0x41\nCPU part\t: 0xd08\n";
  EXPECT_EQ(platform::CpuInfoBrand(arm), "");
  // With no vendor_id line the vendor comes from "CPU implementer", and with no "model name" line
  // the brand is empty.
  EXPECT_EQ(platform::CpuInfoVendor(arm), "0x41");
  // A "Processor" line is accepted as the brand when there is no "model name" line.
  EXPECT_EQ(platform::CpuInfoBrand("Processor\t: ARMv7 Processor rev 4 (v7l)\n"),
            "ARMv7 Processor rev 4 (v7l)");
  EXPECT_EQ(platform::CpuInfoBrand(""), "");
}

TEST(SystemInfo, MemInfoGivesTheMemoryStatusInMegabytes) {
  // 8 GiB of memory, 6 GiB available, 2 GiB of swap with 512 MiB used.
  const std::string meminfo =
      "MemTotal:        8388608 kB\nMemFree:         1048576 kB\n"
      "MemAvailable:    6291456 kB\nBuffers:          102400 kB\nCached:          2097152 kB\n"
      "SwapCached:            0 kB\nSwapTotal:       2097152 kB\nSwapFree:        1572864 kB\n";
  MemoryStatus s;
  ASSERT_TRUE(platform::ParseMemInfo(meminfo, s));
  // Each kB figure divided by 1024 gives MB: 8388608 kB becomes 8192 MB.
  EXPECT_EQ(platform::FormatMegabytes(s.total_physical), "8192 MB");
  EXPECT_EQ(platform::FormatMegabytes(s.available_physical), "6144 MB");
  EXPECT_EQ(platform::FormatMegabytes(s.total_page_file), "2048 MB");
  // SwapFree is the page file that is still available: 1572864 kB becomes 1536 MB.
  EXPECT_EQ(platform::FormatMegabytes(s.available_page_file), "1536 MB");
  // The load is the used share of the total: (8192 - 6144) / 8192 = 25 percent.
  EXPECT_EQ(s.load_percent, 25);
}

TEST(SystemInfo, WithoutMemAvailableFreeBuffersAndCacheAreAvailable) {
  const std::string meminfo =
      "MemTotal:        4194304 kB\nMemFree:          524288 kB\n"
      "Buffers:          524288 kB\nCached:          1048576 kB\n";
  MemoryStatus s;
  ASSERT_TRUE(platform::ParseMemInfo(meminfo, s));
  // Without MemAvailable, free memory plus buffers plus cache is counted: 524288 + 524288 +
  // 1048576 kB = 2048 MB, which makes the load (4096 - 2048) / 4096 = 50 percent.
  EXPECT_EQ(platform::FormatMegabytes(s.available_physical), "2048 MB");
  EXPECT_EQ(s.load_percent, 50);
  // With no SwapTotal line the page-file total stays zero.
  EXPECT_EQ(s.total_page_file, 0u);
  // Without MemTotal the parse fails.
  EXPECT_FALSE(platform::ParseMemInfo("MemFree: 12 kB\n", s));
}

TEST(SystemInfo, LargeCountsStayExactIn64Bits) {
  // 64 TiB: past every 32-bit count of bytes and of kilobytes times 1024.
  EXPECT_EQ(platform::FormatMegabytes(70368744177664ull), "67108864 MB");
  // Only VmRSS is read, and its kB value is multiplied by 1024; VmData is ignored.
  EXPECT_EQ(platform::ParseResidentBytes("Name:\tsorvane\nVmRSS:\t  123456 kB\nVmData: 1 kB\n"),
            123456ull * 1024);
  EXPECT_EQ(platform::ParseResidentBytes("Name:\tsorvane\n"), 0u);
  EXPECT_GT(platform::GetProcessWorkingSetBytes(), 0u);
}

TEST(SystemInfo, TheMacLineShowsTheLastAdapterWithAnAddress) {
  const std::vector<NetworkAdapter> adapters = {
      {"lo", 1, 772, {0, 0, 0, 0, 0, 0}},
      {"eth0", 2, 1, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
      {"wlan0", 3, 1, {0xa4, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5}},
      {"tun0", 4, 65534, {}},
  };
  // tun0 has no address, so the last adapter that has one is wlan0, written as uppercase hex pairs
  // joined by dashes.
  EXPECT_EQ(platform::LastAdapterAddress(adapters), "A4-B1-C2-D3-E4-F5");
  // Neither lo nor tun0 has an address to show, so the line is empty.
  EXPECT_EQ(platform::LastAdapterAddress({adapters[0], adapters[3]}), "");
  EXPECT_EQ(platform::LastAdapterAddress({}), "");
}

TEST(SystemInfo, AdaptersComeInTheKernelsOrder) {
  const auto adapters = platform::ListNetworkAdapters();
  for (std::size_t i = 1; i < adapters.size(); ++i)
    EXPECT_LT(adapters[i - 1].index, adapters[i].index);
  // An unreadable source path gives an empty list, not an error.
  EXPECT_TRUE(platform::ListNetworkAdapters("/nonexistent").empty());
}

}  // namespace
