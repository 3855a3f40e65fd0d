#pragma once
// A running server in the test program: its settings, a map's configstrings, the test game
// module and an online transport that keeps every packet the server sends.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/dvar.h"
#include "net/huffman.h"
#include "net/msg.h"
#include "net/net_pump.h"
#include "net/net_trailer.h"
#include "core/strings.h"
#include "script/script.h"
#include "server/server.h"
#include "server/sv_configstring_keys.h"
#include "server/sv_local.h"
#include "server/sv_snapshot.h"
#include "test_client/test_client_wire.h"
#include "test_game_module.h"
#include "../core/dvar_test_fixture.h"

struct SentPacket {
  NetAddress to;
  std::vector<uint8_t> bytes;  // trailer removed
};

inline std::vector<SentPacket> g_sentPackets;

class ServerFixture : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    Dvar_DefineBool("sv_running", false, DVAR_READONLY, "Server is running");
    Dvar_DefineInt("cl_paused", 0, 0, 2, DVAR_READONLY, "Pause the client");
    Dvar_DefineInt("sv_paused", 0, 0, 2, DVAR_READONLY, "Pause the server");
    Dvar_DefineInt("fixedtime", 0, 0, 1000, 0, "");
    SV_Init();
    // Client slots hold a script object each, as start-up makes the script pools ready.
    Scr_InitVariables();
    static const NetOnlineTransport transport = {Send, Receive, HasHandle, Status};
    NET_SetOnlineTransport(&transport);
    g_sentPackets.clear();
    TestGame_Install();
    std::memset(&svs, 0, sizeof(svs));
    std::memset(&sv, 0, sizeof(sv));
    svs.clientCount = SV_MAX_CLIENTS;
    SV_SetSnapshotRingSizes(8);
    SV_ClearSnapshotRings();
    svs.time = 10000;
    svs.dataChecksum = 0x1234;
    svs.checksumFeed = 0x5a5a;
    Dvar_SetBoolByName("sv_running", true);
    Dvar_SetStringByName("mapname", "mp_sample");
    SV_InitConfigstrings();
    SV_SetServerIdByte(0x10);
    SV_SetConfigstring(CS_SERVERID, "16");
    sv.runState = SS_GAME;
  }
  void TearDown() override {
    SV_ClearConfigstrings();
    std::memset(&svs, 0, sizeof(svs));
    TestGame_Remove();
    NET_SetOnlineTransport(nullptr);
    DvarFixture::TearDown();
  }

  static int32_t Send(int32_t length, const uint8_t* bytes, const NetAddress* to) {
    if (length < NET_TRAILER_SIZE) return -1;
    g_sentPackets.push_back({*to, std::vector<uint8_t>(bytes, bytes + length - NET_TRAILER_SIZE)});
    return length;
  }
  static int32_t Receive(NetAddress*, uint8_t*, int32_t) { return -1; }
  static bool HasHandle(const NetAddress*) { return true; }
  static int32_t Status(const NetAddress*) { return 1; }

  // An online peer address; peers differ by their address handle.
  static NetAddress Peer(int32_t handle, int32_t localId = 0) {
    NetAddress a{};
    a.kind = NA_IP;
    a.ip[0] = 127;
    a.ip[3] = 1;
    a.localId = localId;
    // Past the handle table's size a peer is told apart by its port alone.
    a.handleIndex = handle < NET_NoHandleIndex() ? handle : NET_NoHandleIndex();
    a.port = static_cast<uint16_t>(handle);
    return a;
  }

  // With QZ_WRITE_SV_SEEDS naming a folder, the connected clients' requests that tests deliver
  // ("ihear", "icanthear", "syncData", "stats", as the tests' writers make them) are kept
  // there as seeds of the sv_oob_connected fuzz harness: its selector byte, then the body.
  static void KeepSeed(const std::vector<uint8_t>& bytes) {
    static const char* const requests[4] = {"ihear", "icanthear", "syncData", "stats"};
    const char* folder = std::getenv("QZ_WRITE_SV_SEEDS");
    if (!folder || bytes.size() < 5 || bytes[0] != 0xFF || bytes[1] != 0xFF || bytes[2] != 0xFF || bytes[3] != 0xFF)
      return;
    for (int32_t i = 0; i < 4; ++i) {
      const size_t length = std::strlen(requests[i]);
      if (bytes.size() < 4 + length + 1 || std::memcmp(bytes.data() + 4, requests[i], length + 1) != 0) continue;
      std::vector<uint8_t> seed = {static_cast<uint8_t>(i << 2 | 2)};
      seed.insert(seed.end(), bytes.begin() + 4 + static_cast<std::ptrdiff_t>(length) + 1, bytes.end());
      uint32_t hash = 2166136261u;
      for (uint8_t b : seed) hash = (hash ^ b) * 16777619u;
      char name[64];
      std::snprintf(name, sizeof(name), "/%s_%08x", requests[i], hash);
      std::filesystem::create_directories(std::string(folder) + "/sv_oob_connected");
      if (FILE* f = std::fopen((std::string(folder) + "/sv_oob_connected" + name).c_str(), "wb")) {
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
      }
    }
  }

  // Likewise the userinfo of the connects that tests deliver, quoted as a client's later
  // "userinfo" command carries it: seeds of the sv_userinfo fuzz harness.
  static void KeepUserinfoSeed(const std::vector<uint8_t>& bytes) {
    const char* folder = std::getenv("QZ_WRITE_SV_SEEDS");
    if (!folder || bytes.size() < 13 || std::memcmp(bytes.data() + 4, "connect ", 8) != 0) return;
    const std::string text(bytes.begin() + 12, bytes.end() - 1);
    const size_t quote = text.find('"');
    if (quote == std::string::npos) return;
    const std::string seed = text.substr(quote);
    uint32_t hash = 2166136261u;
    for (char b : seed) hash = (hash ^ static_cast<uint8_t>(b)) * 16777619u;
    char name[64];
    std::snprintf(name, sizeof(name), "/userinfo_%08x", hash);
    std::filesystem::create_directories(std::string(folder) + "/sv_userinfo");
    if (FILE* f = std::fopen((std::string(folder) + "/sv_userinfo" + name).c_str(), "wb")) {
      std::fwrite(seed.data(), 1, seed.size(), f);
      std::fclose(f);
    }
  }

  // And the members' migration replies, each as one record of the sv_migration_replies
  // harness: its selector (the reply, one frame after it), its length and its fields.
  static void KeepMigrationSeed(const std::vector<uint8_t>& bytes) {
    static const char* const replies[5] = {"mrate", "mack", "mhack", "mtoack", "mbndres"};
    const char* folder = std::getenv("QZ_WRITE_SV_SEEDS");
    if (!folder || bytes.size() < 5 || bytes[0] != 0xFF || bytes[1] != 0xFF || bytes[2] != 0xFF || bytes[3] != 0xFF)
      return;
    for (int32_t i = 0; i < 5; ++i) {
      const size_t length = std::strlen(replies[i]);
      if (bytes.size() < 4 + length + 1 || std::memcmp(bytes.data() + 4, replies[i], length + 1) != 0) continue;
      const size_t fields = bytes.size() - 4 - length - 1;
      if (fields > 255) return;
      std::vector<uint8_t> seed = {static_cast<uint8_t>(1 << 5 | i << 2), static_cast<uint8_t>(fields)};
      seed.insert(seed.end(), bytes.end() - static_cast<std::ptrdiff_t>(fields), bytes.end());
      uint32_t hash = 2166136261u;
      for (uint8_t b : seed) hash = (hash ^ b) * 16777619u;
      char name[64];
      std::snprintf(name, sizeof(name), "/%s_%08x", replies[i], hash);
      std::filesystem::create_directories(std::string(folder) + "/sv_migration_replies");
      if (FILE* f = std::fopen((std::string(folder) + "/sv_migration_replies" + name).c_str(), "wb")) {
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
      }
    }
  }

  // And the clients' channel messages (the test client's writer): the acknowledged message
  // number's low bits, then the body after the header, Huffman-decoded, as seeds of the
  // game_client_message harness (whose key matches this fixture's checksum feed).
  static void KeepClientMessageSeed(const std::vector<uint8_t>& bytes) {
    const char* folder = std::getenv("QZ_WRITE_SV_SEEDS");
    constexpr size_t kHeader = 13;
    if (!folder || bytes.size() <= kHeader || (bytes[0] == 0xFF && bytes[1] == 0xFF && bytes[2] == 0xFF && bytes[3] == 0xFF))
      return;
    std::vector<uint8_t> seed(1 + 4096);
    const int32_t decoded = Msg_HuffmanDecodeBytes(bytes.data() + kHeader, seed.data() + 1,
                                                   static_cast<int32_t>(bytes.size() - kHeader), 4096);
    if (decoded <= 0 || bytes[5] > 0x0F || bytes[6] || bytes[7] || bytes[8]) return;
    seed.resize(1 + static_cast<size_t>(decoded));
    seed[0] = bytes[5];
    uint32_t hash = 2166136261u;
    for (uint8_t b : seed) hash = (hash ^ b) * 16777619u;
    char name[64];
    std::snprintf(name, sizeof(name), "/message_%08x", hash);
    std::filesystem::create_directories(std::string(folder) + "/game_client_message");
    if (FILE* f = std::fopen((std::string(folder) + "/game_client_message" + name).c_str(), "wb")) {
      std::fwrite(seed.data(), 1, seed.size(), f);
      std::fclose(f);
    }
  }

  static void Deliver(const NetAddress& from, const std::vector<uint8_t>& bytes) {
    KeepSeed(bytes);
    KeepMigrationSeed(bytes);
    KeepClientMessageSeed(bytes);
    KeepUserinfoSeed(bytes);
    static uint8_t buffer[SV_SCRATCH_MESSAGE_SIZE];
    std::memcpy(buffer, bytes.data(), bytes.size());
    NetMsg msg;
    Msg_Init(&msg, buffer, sizeof(buffer));
    msg.curSize = static_cast<int32_t>(bytes.size());
    SV_HandlePacket(from, &msg);
  }

  // The packets sent to the address since the last call, read by the client.
  static std::vector<TestClient::ServerEvent> Replies(const NetAddress& to, TestClient::Wire* client) {
    std::vector<TestClient::ServerEvent> events;
    std::vector<SentPacket> rest;
    for (SentPacket& p : g_sentPackets) {
      if (NET_AddressesEqualWithPort(&p.to, &to))
        events.push_back(client->Receive(p.bytes.data(), static_cast<int32_t>(p.bytes.size())));
      else
        rest.push_back(p);
    }
    g_sentPackets = rest;
    return events;
  }

  static std::string DefaultUserinfo(int32_t challenge, const std::string& name = "player") {
    return TestClient::Userinfo({{"name", name},
                                 {"protocol", std::to_string(SV_ProtocolVersion())},
                                 {"checksum", std::to_string(svs.dataChecksum)},
                                 {"challenge", std::to_string(challenge)},
                                 {"platsig", std::to_string(SV_PlatformSignature())},
                                 {"statver", "0 0"}});
  }

  // Challenge and connect; the connect's replies.
  std::vector<TestClient::ServerEvent> Connect(const NetAddress& from, TestClient::Wire* client, const std::string& guid,
                                               const std::string& userinfo = "") {
    Deliver(from, TestClient::Wire::GetChallenge(guid));
    auto challenge = Replies(from, client);
    EXPECT_EQ(challenge.size(), 1u);
    int32_t value = challenge.empty() ? 0 : challenge[0].challenge;
    Deliver(from, TestClient::Wire::Connect(guid, userinfo.empty() ? DefaultUserinfo(value) : userinfo));
    return Replies(from, client);
  }

  // Connect, the game state and a first user command: the client plays.
  ServerClient* ConnectActive(const NetAddress& from, TestClient::Wire* client, const std::string& guid) {
    auto replies = Connect(from, client, guid);
    EXPECT_EQ(replies.size(), 1u);
    Deliver(from, client->BuildPacket({}));
    Replies(from, client);
    EXPECT_TRUE(client->gameState().received);
    Deliver(from, client->BuildPacket({{svs.time, 0, 0}}));
    ServerClient* c = SV_FindClientByAddress(&from);
    EXPECT_NE(c, nullptr);
    if (c) {
      EXPECT_EQ(c->state, CS_ACTIVE);
    }
    return c;
  }
};
