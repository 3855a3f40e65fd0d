// Adapter and gateway probes over the platform layer, behind a replaceable probe.
#include "live/live_adapters.h"

#include "online/qvNet/qvNetImpl.h"

namespace {

// Answers adapter address and gateway queries through a replaceable pair of functions, the
// platform's own by default. The first address found is kept until the probe is replaced, while
// the gateway is asked for on each call.
const LiveHostNetworkProbe kMachineProbe = {Plat_ListAdapters, Plat_GetDefaultGateway};
const LiveHostNetworkProbe* s_probe = &kMachineProbe;

bool s_adapterKnown = false;
uint64_t s_hardwareAddress = 0;

// The first byte ends up highest: 0x12, 0x34 with n = 2 gives 0x1234.
uint64_t BigEndian(const uint8_t* bytes, int32_t n) {
  uint64_t value = 0;
  for (int32_t i = 0; i < n; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

// The cache must go with the old probe, or its address would still be returned under the new one.
void Live_SetHostNetworkProbe(const LiveHostNetworkProbe* probe) {
  s_probe = probe ? probe : &kMachineProbe;
  s_adapterKnown = false;
  s_hardwareAddress = 0;
}

bool Live_GetAdapterAddress(int32_t controller, uint32_t* a, uint32_t* b, uint64_t* fullAddress, uint32_t* reserved,
                            uint64_t* hardwareAddress) {
  *a = 0;
  *b = 0;
  *fullAddress = 0;
  *reserved = 0;
  *hardwareAddress = 0;
  if (s_adapterKnown) {
    *hardwareAddress = s_hardwareAddress;
    return true;
  }
  PlatAdapter adapters[PLAT_MAX_ADAPTERS];
  int32_t count = 0;
  // A failure is not cached, so the next call probes again; the outputs stay zero.
  if (!s_probe->listAdapters(adapters, PLAT_MAX_ADAPTERS, &count) || count <= 0) return false;
  // The last adapter listed gives the values.
  for (int32_t i = 0; i < count; ++i) {
    *fullAddress = BigEndian(adapters[i].address, 8);
    *hardwareAddress = BigEndian(adapters[i].address, 6);
  }
  s_hardwareAddress = *hardwareAddress;
  s_adapterKnown = true;
  return true;
}

int32_t vlGetDefaultGateway(qvNetStartParams* params) {
  uint8_t gateway[4];
  // On failure the parameters are left untouched.
  if (!s_probe->defaultGateway(gateway)) return -1;
  params->m_UPnPConfig.gatewayAddr = qvInAddr::fromBytes(gateway);
  return 0;
}
