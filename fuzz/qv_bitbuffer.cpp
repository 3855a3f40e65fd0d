// Reads arbitrary bytes through the bit buffer's readers, taking the type-check bit from
// the data or not; values read are written again and must read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "online/qvCore/qvContainers/qvBitBuffer.h"
#include "online/qvCore/qvCore.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::StartOnline();
  if (size < 2) {
    return 0;
  }
  // Byte 0: bit 0 = the data carries the type-check bit, bits 1-7 = op count; then ops,
  // then the stream. Byte 1 trims the stream's last bits.
  bool hasFlag = data[0] & 1;
  size_t ops = data[0] >> 1;
  if (ops > size - 2) {
    ops = size - 2;
  }
  const uint8_t* program = data + 2;
  const uint8_t* payload = data + 2 + ops;
  size_t bytes = size - 2 - ops;
  uint32_t numBits = static_cast<uint32_t>(bytes * 8);
  if (numBits >= 8) {
    numBits -= data[1] % 8;
  }
  qvBitBuffer b(payload, numBits, hasFlag);
  for (size_t i = 0; i < ops; ++i) {
    uint8_t op = program[i];
    uint32_t before = b.getReadPosition();
    switch (op % 8) {
      case 0: {
        bool v;
        if (b.readBool(&v)) {
          qvBitBuffer w(8, b.isTypeChecked());
          w.writeBool(v);
          qvBitBuffer r(w.getData(), w.getNumBits(), true);
          bool back;
          if (!r.readBool(&back) || back != v) abort();
        }
        break;
      }
      case 1: {
        uint32_t v;
        if (b.readUInt32(&v)) {
          qvBitBuffer w(8, b.isTypeChecked());
          w.writeUInt32(v);
          qvBitBuffer r(w.getData(), w.getNumBits(), true);
          uint32_t back;
          if (!r.readUInt32(&back) || back != v) abort();
        }
        break;
      }
      case 2: {
        int32_t v;
        b.readInt32(&v);
        break;
      }
      case 3: {
        uint32_t min = op / 8;
        uint32_t max = min + (op * 37u) % 100000u;
        uint32_t v;
        if (b.readRangedUInt32(&v, min, max, (op & 0x80) != 0)) {
          if (v < min || v > max) abort();
        }
        break;
      }
      case 4: {
        uint8_t raw[40];
        memset(raw, 0, sizeof(raw));
        uint32_t n = op / 8 * 10 % 320;
        if (b.readBits(raw, n) && n % 8) {
          if (raw[n / 8] >> (n % 8)) abort();  // unused high bits are zero
        }
        break;
      }
      case 5: b.readDataType(op / 8 % 32); break;
      case 6: b.setTypeCheck(!b.isTypeChecked()); break;
      case 7: {
        uint8_t raw[4] = {op, op, op, op};
        b.writeBits(raw, op / 8);
        break;
      }
    }
    if (b.getReadPosition() > b.getNumBits() || (b.getReadPosition() < before)) abort();
    if (b.getNumBits() > b.getDataSize() * 8) abort();
  }
  return 0;
}
