// The IP filter list's text as "g_banIPs" keeps it (a configuration file or the console may
// set it to anything): loaded into masks, written back and loaded again. Nothing may read or
// write outside the list; the written text loads back to the same entries.
//
// Input: the dvar's text (a zero byte ends it).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/dvar.h"
#include "fuzz_support.h"
#include "game/world/g_ip_filter.h"
#include "game/world/g_services.h"
#include "game/world/g_settings.h"

namespace {

std::vector<IPMaskEntry> Listed() {
  std::vector<IPMaskEntry> out;
  for (int32_t i = 0; i < G_IPFilterCount(); ++i) {
    const IPMaskEntry* e = G_IPFilterEntry(i);
    if (!e) abort();
    if (e->compare != 0xFFFFFFFFu) out.push_back(*e);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    fuzzsupport::StartDvars();
    G_RegisterServerDvars();
    ready = true;
  }
  if (size > 20000) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::strlen(text.c_str()));
  Dvar_SetFromString(g_banIPs, text.c_str());
  G_IPFilterLoad();
  if (G_IPFilterCount() < 0 || G_IPFilterCount() > IP_FILTER_MAX) abort();
  const std::vector<IPMaskEntry> first = Listed();
  G_IPFilterSave();
  G_IPFilterLoad();
  const std::vector<IPMaskEntry> again = Listed();
  // The written text may be cut at the dvar's length, never changed.
  if (again.size() > first.size()) abort();
  for (size_t i = 0; i < again.size(); ++i)
    if (again[i].mask != first[i].mask || again[i].compare != first[i].compare) abort();
  const uint8_t probe[4] = {size > 0 ? data[0] : uint8_t{0}, 1, 2, 3};
  G_IPFilterMatches(probe);
  return 0;
}
