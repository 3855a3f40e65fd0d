#pragma once
// The host's network adapter address (which identifies the machine in stored player data)
// and its default gateway (for the online layer's port mapping).
#include <cstdint>

#include "platform/net_adapters.h"

struct qvNetStartParams;

// The 48-bit hardware address of the last adapter listed, cached after the first success;
// a and b and the reserved output are always 0.
bool Live_GetAdapterAddress(int32_t controller, uint32_t* a, uint32_t* b, uint64_t* fullAddress, uint32_t* reserved,
                            uint64_t* hardwareAddress);
// 0 with the gateway written into the parameters' port-mapping gateway, or -1.
int32_t vlGetDefaultGateway(qvNetStartParams* params);

// Where the probes read the machine's configuration; tests give their own.
struct LiveHostNetworkProbe {
  bool (*listAdapters)(PlatAdapter* out, int32_t capacity, int32_t* count);
  bool (*defaultGateway)(uint8_t* out);
};
// Null restores the machine's own; the cached adapter address is forgotten either way.
void Live_SetHostNetworkProbe(const LiveHostNetworkProbe* probe);
