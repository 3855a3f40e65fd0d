// DATA decryption of arbitrary bytes under a fixed link key: refused or delivered within
// the output's bounds, in place or into a separate buffer. The bytes also serve as a
// payload: what the writer makes, the reader must give back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "online/qvCore/qvCore.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSData.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::StartOnline();
  if (size < 1 || size > 4096) {
    return 0;
  }
  static const uint8_t key[QV_DTLS_KEY_SIZE] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4, 6, 2, 6, 4};
  static qvCypherAES cipher;
  static bool keyed = cipher.init(key, 16);
  if (!keyed) abort();
  const uint32_t capacityChoice = data[0];
  const uint8_t* rest = data + 1;
  const uint32_t n = static_cast<uint32_t>(size - 1);

  // As received: in place in the receive buffer.
  uint8_t buffer[4096 + 64];
  memcpy(buffer, rest, n);
  qvSequenceNumber highest(static_cast<int32_t>(capacityChoice * 300));
  qvDTLSData in;
  uint32_t end = 0;
  uint32_t outLength = 0;
  if (in.deserialize(buffer, n, 0, &end, highest, key, buffer, sizeof(buffer), &outLength, &cipher)) {
    if (outLength > sizeof(buffer) || outLength < 2u + in.m_length) abort();
  } else if (outLength != 0 || end != 0) {
    abort();
  }
  // Into a separate, possibly too small output.
  uint8_t output[2048];
  uint32_t capacity = capacityChoice * 8 < sizeof(output) ? capacityChoice * 8 : sizeof(output);
  qvDTLSData separate;
  if (separate.deserialize(rest, n, 0, &end, highest, key, output, capacity, &outLength, &cipher)) {
    if (outLength > capacity) abort();
  }

  // The bytes as a payload (UInt16 length first): a round trip through writer and reader.
  uint8_t datagram[QV_DTLS_MAX_DATAGRAM_SIZE];
  qvDTLSData out(static_cast<uint16_t>(capacityChoice * 257), 0);
  int32_t sequence = static_cast<int32_t>(capacityChoice) + 1;
  if (out.serialize(datagram, sizeof(datagram), 0, &end, sequence, key, rest, n, &cipher)) {
    if (end > sizeof(datagram)) abort();
    qvDTLSData back;
    uint32_t backEnd = 0;
    uint8_t plain[QV_DTLS_MAX_DATAGRAM_SIZE + 32];
    if (!back.deserialize(datagram, end, 0, &backEnd, qvSequenceNumber(sequence - 1), key, plain, sizeof(plain),
                          &outLength, &cipher)) {
      abort();
    }
    if (outLength != n || memcmp(plain, rest, n) != 0 || back.m_sequence.getValue() != sequence) abort();
  }
  return 0;
}
