// The packet trailer check on arbitrary datagrams: never reads outside the datagram, and
// whatever it accepts is exactly what the writer makes of the payload and its two ids.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/net_trailer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // Exact-size copy so that any overread is caught.
  std::vector<uint8_t> datagram(data, data + size);
  NetTrailerInfo info;
  const int32_t length = static_cast<int32_t>(size);
  if (NET_CheckTrailer(datagram.data(), length, &info)) {
    if (length < NET_TRAILER_SIZE || info.payloadLength != length - NET_TRAILER_SIZE) abort();
    if (info.sourceId < 0 || info.sourceId > 15 || info.targetLocalId < 0 || info.targetLocalId > 15) abort();
    std::vector<uint8_t> rebuilt(datagram.begin(), datagram.begin() + info.payloadLength);
    rebuilt.resize(size);
    NET_WriteTrailer(rebuilt.data(), info.payloadLength, info.sourceId, info.targetLocalId);
    if (rebuilt != datagram) abort();
  }
  // Every payload with a freshly written trailer is accepted.
  std::vector<uint8_t> sealed(data, data + size);
  sealed.resize(size + NET_TRAILER_SIZE);
  int32_t source = size > 0 ? data[0] & 15 : 0;
  NET_WriteTrailer(sealed.data(), length, source, 2);
  NetTrailerInfo again;
  if (!NET_CheckTrailer(sealed.data(), length + NET_TRAILER_SIZE, &again)) abort();
  if (again.payloadLength != length || again.sourceId != source || again.targetLocalId != 2) abort();
  return 0;
}
