// Reads arbitrary bytes through every typed reader of the byte buffer, with type checking
// on and off; each value read is written again and must read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "online/qvCore/qvContainers/qvByteBuffer.h"
#include "online/qvCore/qvCore.h"
#include "fuzz_support.h"

namespace {

// Input: byte 0 = mode (bit 0: type-checked) and op count (bits 1-7), then that many op
// bytes, then the buffer's contents.
void RoundTrip(bool checked, int op, const void* value, uint32_t length) {
  // The same write runs twice. Pass 0 goes to a buffer created with size 0, allocateBuffer() runs
  // between the passes, and the bytes read back below are those present after pass 1.
  qvByteBuffer out(0, checked);
  for (int pass = 0; pass < 2; ++pass) {
    bool ok = true;
    // The caller must pass a pointer to the type that op selects here, since nothing checks it.
    // Only cases 8 and 9 use length; the others are called with 0.
    switch (op) {
      case 0: ok = out.writeBool(*static_cast<const bool*>(value)); break;
      case 1: ok = out.writeUInt8(*static_cast<const uint8_t*>(value)); break;
      case 2: ok = out.writeUInt16(*static_cast<const uint16_t*>(value)); break;
      case 3: ok = out.writeInt32(*static_cast<const int32_t*>(value)); break;
      case 4: ok = out.writeUInt32(*static_cast<const uint32_t*>(value)); break;
      case 5: ok = out.writeInt64(*static_cast<const int64_t*>(value)); break;
      case 6: ok = out.writeUInt64(*static_cast<const uint64_t*>(value)); break;
      case 7: ok = out.writeFloat32(*static_cast<const float*>(value)); break;
      case 8: ok = out.writeString(static_cast<const char*>(value), length); break;
      case 9: ok = out.writeBlob(value, length); break;
      default: return;
    }
    if (!ok) {
      return;  // the NaN values cannot be written unchecked
    }
    if (pass == 0 && !out.allocateBuffer()) {
      return;
    }
  }
  if (checked && out.getDataSize() == 1 && out.getData()[0] == QV_TYPE_NAN) {
    return;  // a "no value" is written as NaN, which no typed reader accepts
  }
  // The reader gets the same checked flag as the writer, so both agree on whether type bytes are
  // present.
  qvByteBuffer in(out.getData(), out.getDataSize(), checked);
  bool same = true;
  switch (op) {
    case 0: { bool v; same = in.readBool(&v) && v == *static_cast<const bool*>(value); break; }
    case 1: { uint8_t v; same = in.readUInt8(&v) && v == *static_cast<const uint8_t*>(value); break; }
    case 2: { uint16_t v; same = in.readUInt16(&v) && v == *static_cast<const uint16_t*>(value); break; }
    case 3: { int32_t v; same = in.readInt32(&v) && v == *static_cast<const int32_t*>(value); break; }
    case 4: { uint32_t v; same = in.readUInt32(&v) && v == *static_cast<const uint32_t*>(value); break; }
    case 5: { int64_t v; same = in.readInt64(&v) && v == *static_cast<const int64_t*>(value); break; }
    case 6: { uint64_t v; same = in.readUInt64(&v) && v == *static_cast<const uint64_t*>(value); break; }
    case 7: {
      float v;
      // Bits are compared rather than values: a NaN never equals itself, and == would treat 0.0
      // and -0.0 as the same.
      same = in.readFloat32(&v) && memcmp(&v, value, 4) == 0;
      break;
    }
    case 8: {
      char v[300];
      // The caller's strings take at most 241 bytes with the terminator, so 300 leaves room for
      // them.
      same = in.readString(v, sizeof(v)) && strcmp(v, static_cast<const char*>(value)) == 0;
      break;
    }
    case 9: {
      uint8_t* v = nullptr;
      uint32_t n = 0;
      // The comparison has to come before the deallocation of v, and n == 0 skips memcmp when
      // there may be no block to compare.
      same = in.readBlob(&v, &n) && n == length && (n == 0 || memcmp(v, value, n) == 0);
      qvMemory::deallocate(v);
      break;
    }
  }
  if (!same) {
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::StartOnline();
  if (size < 1) {
    return 0;
  }
  bool checked = data[0] & 1;
  size_t ops = data[0] >> 1;
  // Without this clamp the payload length below would wrap around. With data[0] = 0xFF and size 5,
  // ops drops from 127 to 4 and length is 0.
  if (ops > size - 1) {
    ops = size - 1;
  }
  const uint8_t* program = data + 1;
  const uint8_t* payload = data + 1 + ops;
  uint32_t length = static_cast<uint32_t>(size - 1 - ops);
  qvByteBuffer b(payload, length, checked);
  for (size_t i = 0; i < ops; ++i) {
    uint8_t op = program[i];
    // The low four bits pick the reader and the high four are its argument: op 0x28 gives case 8
    // with op / 16 = 2, so a capacity of 33. A failed read does not end the loop; the next op
    // continues on the same buffer.
    switch (op % 16) {
      case 0: { bool v; if (b.readBool(&v)) RoundTrip(b.isTypeChecked(), 0, &v, 0); break; }
      case 1: { uint8_t v; if (b.readUInt8(&v)) RoundTrip(b.isTypeChecked(), 1, &v, 0); break; }
      case 2: { uint16_t v; if (b.readUInt16(&v)) RoundTrip(b.isTypeChecked(), 2, &v, 0); break; }
      case 3: { int32_t v; if (b.readInt32(&v)) RoundTrip(b.isTypeChecked(), 3, &v, 0); break; }
      case 4: { uint32_t v; if (b.readUInt32(&v)) RoundTrip(b.isTypeChecked(), 4, &v, 0); break; }
      case 5: { int64_t v; if (b.readInt64(&v)) RoundTrip(b.isTypeChecked(), 5, &v, 0); break; }
      case 6: { uint64_t v; if (b.readUInt64(&v)) RoundTrip(b.isTypeChecked(), 6, &v, 0); break; }
      case 7: { float v; if (b.readFloat32(&v)) RoundTrip(b.isTypeChecked(), 7, &v, 0); break; }
      case 8: {
        char s[256];
        uint32_t capacity = 1 + op / 16 * 16;  // 1 .. 241
        if (b.readString(s, capacity)) {
          // The last byte of the capacity must be zero even after a shorter string, which also
          // keeps the strlen below inside s.
          if (s[capacity - 1] != 0) abort();
          RoundTrip(b.isTypeChecked(), 8, s, static_cast<uint32_t>(strlen(s)) + 1);
        }
        break;
      }
      case 9: {
        uint8_t blob[64];
        uint32_t n = op / 16 * 4;  // 0 .. 60
        // readBlob takes the capacity in n and overwrites it with a length, so the original is
        // kept to check the result, after a failed read too.
        uint32_t capacity = n;
        if (b.readBlob(blob, &n)) {
          if (n > capacity) abort();
          RoundTrip(b.isTypeChecked(), 9, blob, n);
        } else if (n > capacity) {
          abort();
        }
        break;
      }
      case 10: {
        uint8_t* blob = nullptr;
        uint32_t n = 0;
        if (b.readBlob(&blob, &n)) {
          // A blob cannot be longer than the whole payload it was read from, whatever length its
          // header claims.
          if (n > length) abort();
          RoundTrip(b.isTypeChecked(), 9, blob, n);
        }
        qvMemory::deallocate(blob);
        break;
      }
      case 11: {
        uint32_t n = 0;
        // The cast selects the overload that takes a destination buffer, not the allocating one
        // used in case 10.
        b.readBlob(static_cast<void*>(nullptr), &n);
        break;
      }
      case 12: {
        uint32_t count = 0;
        b.readArrayStart(op / 16, &count);
        break;
      }
      case 13: b.readArrayEnd(); break;
      case 14: b.readDataType(op / 16); break;
      case 15: {
        uint8_t raw[16];
        // At most 15 bytes are asked for, which fits raw.
        b.read(raw, op / 16);
        break;
      }
    }
    // This holds after each op, whether its read succeeded or failed.
    if (b.getReadOffset() > b.getSize()) abort();
  }
  return 0;
}
