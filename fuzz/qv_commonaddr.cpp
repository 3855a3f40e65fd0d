// Reads arbitrary bytes as a peer's 37-byte common address and as address text; whatever
// reads must write back and read again to the same peer, and every printed form must fit
// the buffer it is given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "online/qvCore/qvCore.h"
#include "online/qvNet/qvCommonAddr.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::StartOnline();
  if (size < 1) {
    return 0;
  }
  uint32_t textSize = data[0];  // printed forms go into a buffer of this size
  const uint8_t* rest = data + 1;
  uint32_t length = static_cast<uint32_t>(size - 1);

  static qvReference<qvCommonAddr> local(new qvCommonAddr(qvAddr("192.168.1.2:3074")));
  qvCommonAddr peer;
  if (peer.deserialize(local, rest, length)) {
    uint8_t again[QV_COMMON_ADDR_SERIALIZED_SIZE];
    if (!peer.serialize(again, sizeof(again))) abort();
    qvCommonAddr back;
    if (!back.deserialize(local, again, sizeof(again))) abort();
    if (!(back == peer) || back.getHash() != peer.getHash() || back.isLoopback() != peer.isLoopback()) abort();
    if (peer.getLocalAddrs().getSize() > QV_COMMON_ADDR_LOCAL_SLOTS) abort();
    char* text = static_cast<char*>(malloc(textSize + 1));
    text[textSize] = 0x5A;  // a guard just past the buffer
    int32_t n = peer.dump(text, textSize);
    if (textSize && (n < 0 || static_cast<uint32_t>(n) >= textSize || strlen(text) != static_cast<size_t>(n))) abort();
    n = peer.toString(text, textSize);
    if (textSize && (n < 0 || static_cast<uint32_t>(n) >= textSize)) abort();
    if (text[textSize] != 0x5A) abort();
    free(text);
  }

  std::string s(reinterpret_cast<const char*>(rest), length);
  s = s.substr(0, strlen(s.c_str()));
  qvAddr addr(s.c_str());
  char printed[QV_ADDR_STRING_SIZE];
  int32_t n = addr.toString(printed, sizeof(printed));
  if (n < 0 || n >= static_cast<int32_t>(sizeof(printed))) abort();
  uint8_t six[QV_ADDR_SERIALIZED_SIZE];
  uint32_t end = 0;
  if (!addr.serialize(six, sizeof(six), 0, &end) || end != sizeof(six)) abort();
  qvAddr read;
  if (!read.deserialize(six, sizeof(six), 0, &end) || !(read == addr)) abort();
  return 0;
}
