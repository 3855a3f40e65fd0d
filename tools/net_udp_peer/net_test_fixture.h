#pragma once
// Test fixture for network messaging: fatal errors trapped, a fresh dvar registry with the
// host's query dvars aimed at 127.0.0.1 and any port, the plain socket open, and the UDP
// stand-in installed as the online transport.
#include <gtest/gtest.h>

#include "common/error_trap.h"
#include "core/dvar.h"
#include "net/net_udp.h"
#include "net_udp_peer.h"

class NetSocketFixture : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    Dvar_Shutdown();
    Dvar_Init();
    Dvar_AllowCreation();
    Dvar_SetStringByName("query_address", "127.0.0.1");
    Dvar_SetStringByName("query_port", "0");
    NET_OpenQuerySocket();
    ASSERT_NE(NET_GetQuerySocket(), PLAT_INVALID_SOCKET);
    ASSERT_TRUE(NetUdpTransport_Install());
    ASSERT_TRUE(NetUdpPeer_Open(&peer));
  }
  void TearDown() override {
    NetUdpPeer_Close(&peer);
    NetUdpTransport_Remove();
    NET_CloseQuerySocket();
    Dvar_Shutdown();
    Dvar_Init();
    ErrorTrapFixture::TearDown();
  }

  NetUdpPeer peer{PLAT_INVALID_SOCKET, 0};
};
