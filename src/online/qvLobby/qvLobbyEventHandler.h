#pragma once
// Receiver of the lobby server's push messages; every operation has a default body, so an
// application overrides only what it uses. Records and strings are valid during the call
// only, except those passed by value.
#include <cstdint>

#include "online/qvLobby/qvLobbyRecords.h"
#include "online/qvLobby/qvMatchMaking/qvMatchMakingInfo.h"
#include "online/qvLobby/qvNamedID.h"

class qvLobbyEventHandler {
 public:
  virtual ~qvLobbyEventHandler() {}
  virtual void onPushKind4(uint64_t id, const char* name, bool flag) {}
  virtual void onPushKind11(uint64_t firstID, const char* firstName, uint64_t secondID, const char* secondName,
                            bool flag) {}
  virtual void onPushKind13(uint64_t id, const char* name, const uint8_t* data, uint32_t length, uint64_t extra) {}
  virtual void onChannelMembership(const qvChannelInfo& channel, const qvChannelUser& user, bool joined);
  virtual void onChannelMembershipChanged(uint64_t channelID, uint64_t userID, const char* name, bool joined) {}
  virtual void onPushKind7(uint64_t secondID, uint64_t firstID, const char* name, uint32_t value, const uint8_t* data,
                           uint32_t length) {}
  virtual void onChannelUserPromoted(const qvChannelInfo& channel, const qvChannelUser& first,
                                     const qvChannelUser& second) {}
  virtual void onChannelUserKicked(const qvChannelInfo& channel, const qvChannelUser& first,
                                   const qvChannelUser& second, uint32_t value, bool flag) {}
  virtual void onPushKind15(uint64_t id, const char* name, const uint8_t* data, uint32_t length, uint64_t secondID) {}
  virtual void onSessionInvite(const qvSessionInvite& invite) {}
  virtual void onSessionIDInvite(uint64_t id, qvSessionID sessionID) {}
  virtual void onPushKind2() {}
  virtual void onPushKind3() {}
  virtual void onPushKind1() {}
  virtual void onPushKind18() {}
  virtual void onMultipleLogons(uint64_t value) {}
  virtual void onPushKind30(uint64_t a, uint32_t b, int64_t c) {}
  virtual void onPushKind41(uint64_t value) {}
  virtual void onPushKind38(uint64_t value) {}
  virtual void onMultipleLogonsNotice(qvNamedID id) {}
  virtual void onPushKind43(qvNamedID id) {}
  virtual void onTextMessage(uint64_t id, const char* name, const uint8_t* data, uint32_t length) {}
};
