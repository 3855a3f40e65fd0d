#include "online/qvLobby/qvLobbyEventHandler.h"

#include <cstring>

void qvLobbyEventHandler::onChannelMembership(const qvChannelInfo& channel, const qvChannelUser& user, bool joined) {
  char name[64];
  memcpy(name, user.userName, sizeof(name));
  name[sizeof(name) - 1] = 0;
  onChannelMembershipChanged(channel.channelID, user.userID, name, joined);
}
