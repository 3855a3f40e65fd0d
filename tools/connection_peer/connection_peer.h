#pragma once
// A test peer of the connection layer over a real UDP socket and a socket router. It
// either accepts connections with a connection store, checks the messages that arrive and
// then shuts the store down in order, or connects with a unicast connection (starting the
// set-up again when it fails) and sends numbered reliable and unreliable messages.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "online/qvNet/qvSecurityID.h"
#include "online/qvSocket/qvSecurityKeyMap.h"

struct QzConnectionPeerOptions {
  std::string listen = "127.0.0.1:0";  // the socket's address; port 0: any
  std::string connectTo;               // empty: accept with a store
  uint8_t id[QV_SECURITY_ID_SIZE] = {};
  uint8_t key[QV_SECURITY_KEY_SIZE] = {};
  int reliable = 200;
  int unreliable = 100;
  double seconds = 30.0;
  // Share (in percent) of outgoing datagrams the socket holds back and sends after the
  // next one, so that they arrive out of order.
  int reorderPercent = 0;
  uint32_t seed = 1;
};

// What the accepting side saw.
struct QzConnectionPeerResult {
  int reliableReceived = 0;
  int unreliableReceived = 0;
  bool reliableInOrderAndIntact = true;
  bool unreliableInOrderAndIntact = true;
  bool shutdownClean = false;  // the store removed the connection as disconnected
  bool storeStopped = false;   // the store went back to its first state
  // The sending side: everything handed to the connection, and the connection closed.
  int reliableSent = 0;
  int unreliableSent = 0;
  bool closed = false;
  bool allAcked = false;
  uint32_t datagramsHeldBack = 0;
};

// The message bytes of one numbered message, as the sender writes and the receiver checks
// them (byte part; the bit part carries the number again).
std::vector<uint8_t> QzConnectionPeer_Payload(bool reliable, uint32_t index);

class QzConnectionPeer {
 public:
  explicit QzConnectionPeer(const QzConnectionPeerOptions& options);
  ~QzConnectionPeer();
  QzConnectionPeer(const QzConnectionPeer&) = delete;
  QzConnectionPeer& operator=(const QzConnectionPeer&) = delete;

  // Binds the socket and starts the router (and the store); false with the reason.
  bool start(std::string* why);
  uint16_t getPort() const;
  // Runs the role until it is done or the time is up; true when everything was right.
  bool run();
  const QzConnectionPeerResult& getResult() const;

  // Called with every event line (also kept in lines()).
  std::function<void(const std::string&)> onLine;
  const std::vector<std::string>& lines() const { return m_lines; }

 private:
  struct Impl;
  void emit(const std::string& line);
  bool runAccept();
  bool runConnect();
  // Registers the remote address and starts the router's link to it.
  bool connectRouter();

  std::unique_ptr<Impl> m_impl;
  std::vector<std::string> m_lines;
};
