#pragma once
// Moving the hold of one script-string user to another.
#include <cstdint>

// Every string held by fromUser is held by toUser instead.
void ScrStr_TransferUser(uint32_t fromUser, uint32_t toUser);
