/*
 * Gathers processor and memory figures into one static record and stops the start-up when the
 * machine falls short. Sys_InitSystemInfo fills the record and Sys_GetSystemInfo hands out a copy,
 * which is all zero before that. The questions and error boxes take their words from the start-up
 * texts, so those must be loaded first or the boxes show bare keys.
 */
#include "core/win/sysinfo.h"

#include <cstring>

#include "core/error.h"
#include "core/strings.h"
#include "core/threads.h"
#include "core/win/msgbox.h"
#include "core/win/startup_texts.h"
#include "platform/process.h"
#include "platform/sysinfo.h"

namespace {
SysInfo s_sysInfo;

// The timer mode the speed measurement runs under (every thread on its own processor).
constexpr int32_t kMeasureTimerMode = 2;

bool AskToGoOn(const char* bodyKey) {
  // Read both texts first: each is a va buffer of this thread.
  char body[2048];
  I_CopyTerminated(body, Sys_GetStartupText(bodyKey), sizeof(body));
  int32_t answer = Sys_MessageBox(body, Sys_GetStartupText("WIN_LOW_MEMORY_TITLE"),
                                  MSGBOX_YESNO | MSGBOX_ICON_WARNING, MSGBOX_ANSWER_YES);
  return answer == MSGBOX_ANSWER_YES;
}
}  // namespace

const char* Sys_GetUnknownCpuName(const char* vendor) {
  if (std::strcmp(vendor, "GenuineIntel") == 0) return "Unknown Intel CPU";
  if (std::strcmp(vendor, "AuthenticAMD") == 0) return "Unknown AMD CPU";
  return "Unknown CPU";
}

void Sys_GetCpuNames(char* vendor, char* brand) {
  // 12 characters of vendor and 48 of brand, each with a terminator.
  Plat_GetCpuVendor(vendor, 13);
  // The vendor is read first because the fallback name is chosen from it.
  if (!Plat_GetCpuBrand(brand, 49) || !brand[0]) I_CopyTerminated(brand, Sys_GetUnknownCpuName(vendor), 49);
}

bool Sys_HasSse() { return Plat_HasSse(); }

uint32_t Sys_EvaluateMemory(const PlatMemoryStatus* status, bool* proceed) {
  *proceed = true;
  // Both limits are strict, so a machine exactly at one is not asked about. A refusal here skips
  // the question about physical memory.
  if (status->availableVirtual < SYS_MIN_VIRTUAL_BYTES && !AskToGoOn("WIN_LOW_MEMORY_BODY")) {
    *proceed = false;
    return 0;
  }
  if (status->totalPhysical < SYS_MIN_PHYSICAL_BYTES && !AskToGoOn("WIN_MINSPEC_RAM_WARN")) {
    *proceed = false;
    return 0;
  }
  // Adding one byte less than a megabyte rounds up: 5 GB gives 5120, and one byte more gives 5121.
  uint64_t mb = (status->totalPhysical + (1024 * 1024 - 1)) / (1024 * 1024);
  return mb > 65536 ? 65536u : static_cast<uint32_t>(mb);
}

uint32_t Sys_CheckMemory() {
  PlatMemoryStatus status{};
  if (!Plat_GetMemoryStatus(&status)) {
    // Nothing to judge by: let the machine run rather than ask about unknown figures.
    status.availableVirtual = SYS_MIN_VIRTUAL_BYTES;
    // Exactly the limits, so neither question comes up; the reported size is then 5120 MB.
    status.totalPhysical = SYS_MIN_PHYSICAL_BYTES;
  }
  bool proceed = true;
  uint32_t mb = Sys_EvaluateMemory(&status, &proceed);
  if (!proceed) Plat_ExitProcess(0);
  return mb;
}

void Sys_MeasureConfiguredSpeed(SysInfo* info) {
  // The lock mode is changed just for the measurement and put back at the end; a return added in
  // between would leave it changed.
  int32_t savedMode = Sys_GetThreadLockMode();
  Sys_SetThreadLockMode(kMeasureTimerMode);
  uint32_t count = Sys_GetCpuCount();
  // Counts 1 to 3 are used as they are; anything else, 0 included, gives 4.
  uint32_t factor = (count >= 1 && count <= 3) ? count : 4;
  int32_t processor = 0;
  if (!Sys_GetSlotProcessor(THREAD_SLOT_MAIN, &processor) || processor < 0) processor = 0;
  uint32_t mhz = Plat_GetProcessorMaxMHz(processor);
  // 3000 MHz gives 6.0 with two processors and 12.0 with eight.
  info->configureGHz = static_cast<double>(mhz) * 0.001 * static_cast<double>(factor);
  Sys_SetThreadLockMode(savedMode);
}

void Sys_InitSystemInfo() {
  s_sysInfo = {};
  s_sysInfo.logicalCpuCount = Sys_GetCpuCount();
  s_sysInfo.physicalCpuCount = s_sysInfo.logicalCpuCount;
  double msPerTick = Sys_GetMillisecondsPerTick();
  // Milliseconds times a million are nanoseconds, and one over the nanoseconds per tick is GHz:
  // 0.0000005 ms per tick is 0.5 ns, so 2.0. A zero tick length gives 0 instead of a division by
  // zero.
  s_sysInfo.cpuGHz = msPerTick > 0 ? 1.0 / (msPerTick * 1000000.0) : 0.0;
  // May end the process here, when the operator declines to go on.
  s_sysInfo.sysMB = Sys_CheckMemory();
  s_sysInfo.SSE = Sys_HasSse() ? 1 : 0;
  Sys_GetCpuNames(s_sysInfo.cpuVendor, s_sysInfo.cpuName);
  Sys_MeasureConfiguredSpeed(&s_sysInfo);
}

void Sys_GetSystemInfo(SysInfo* out) { *out = s_sysInfo; }

bool Sys_CheckProcessorCount(uint32_t count) {
  if (count >= 2) return true;
  char body[2048];
  // Copied out of its va buffer before the title is looked up, as in AskToGoOn.
  I_CopyTerminated(body, Sys_GetStartupText("WIN_MINSPEC_CPU"), sizeof(body));
  Sys_MessageBox(body, Sys_GetStartupText("WIN_ERROR"), MSGBOX_OK | MSGBOX_ICON_ERROR, MSGBOX_ANSWER_OK);
  return false;
}

void Sys_Init() {
  // The timer resolution is already 1 ms here; the system version check is what remains.
  char osName[64];
  int32_t major = 0;
  if (!Plat_GetOsInfo(osName, sizeof(osName), &major)) Sys_Error("Couldn't get OS info");
  if (!Sys_CheckProcessorCount(Sys_GetCpuCount())) Plat_ExitProcess(0);
}
