#pragma once
// What the lobby service needs to log in: filled by the caller, copied by the service.
#include <cstdint>

constexpr uint32_t QV_AUTH_TICKET_SIZE = 128;

struct qvAuthInfo {
  uint32_t identifier;
  uint32_t ivSeed;  // sent only when task messages are encrypted
  uint8_t ticket[QV_AUTH_TICKET_SIZE];  // opaque; never logged
  uint8_t sessionKey[24];  // key of the connection's cipher and of its tags
};
