// The online transport's per-client crypto for one 50 ms frame with 18 clients: each client
// gets one sealed snapshot (1,100 plaintext bytes) and sends one command datagram
// (120 bytes) that is opened. /wrapper runs qvDTLSData's writer and reader over the crypto
// wrappers (OpenSSL's EVP); /table runs the same steps (SHA-256 IV, AES-128-CBC,
// HMAC-SHA-256 tag) on the cipher library's table-based forms in the same run. Every client has
// its link key of its own, as every association has, so the tag's keyed state is looked up per
// client as on a full server. Before timing, both sides must produce the same datagram bytes.
// "per_client" is the cost (seconds) of one client's frame (target: under 50).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "online/qvCore/qvCrypto/qvTomCrypt.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSData.h"

namespace {

constexpr int kClients = 18;
constexpr uint32_t kSnapshot = 1100;
constexpr uint32_t kCommand = 120;
constexpr uint16_t kVtag = 0x5a17;

std::vector<uint8_t> Payload(uint32_t plain) {
  std::vector<uint8_t> p(2 + plain);
  p[0] = static_cast<uint8_t>(plain);
  p[1] = static_cast<uint8_t>(plain >> 8);
  for (uint32_t i = 0; i < plain; ++i) p[2 + i] = static_cast<uint8_t>(i * 7 + 3);
  return p;
}

// The same datagram from the table-based forms.
uint32_t TableSeal(const uint8_t* key, symmetric_CBC* cbc, int sha, int32_t sequence,
                   const std::vector<uint8_t>& payload, uint8_t* out) {
  uint32_t plain = static_cast<uint32_t>(payload.size() - 2);
  uint32_t padded = qvDTLSData::paddedLength(plain);
  uint32_t total = QV_DTLS_DATA_OVERHEAD + padded;
  qvDTLSData header(kVtag, static_cast<uint16_t>(sequence));
  header.m_length = static_cast<uint16_t>(plain);
  uint32_t at = 0;
  header.serialize(out, QV_DTLS_MAX_DATAGRAM_SIZE, 0, &at);
  uint8_t ivInput[6] = {static_cast<uint8_t>(sequence), static_cast<uint8_t>(sequence >> 8),
                        static_cast<uint8_t>(sequence >> 16), static_cast<uint8_t>(sequence >> 24),
                        static_cast<uint8_t>(kVtag), static_cast<uint8_t>(kVtag >> 8)};
  uint8_t digest[32];
  unsigned long n = sizeof(digest);
  hash_memory(sha, ivInput, sizeof(ivInput), digest, &n);
  memcpy(out + QV_DTLS_DATA_OVERHEAD, payload.data() + 2, plain);
  memset(out + QV_DTLS_DATA_OVERHEAD + plain, 0x01, padded - plain);
  cbc_setiv(digest, 16, cbc);
  cbc_encrypt(out + QV_DTLS_DATA_OVERHEAD, out + QV_DTLS_DATA_OVERHEAD, padded, cbc);
  hmac_state h;
  hmac_init(&h, sha, key, QV_DTLS_KEY_SIZE);
  hmac_process(&h, out, 6);
  hmac_process(&h, out + 14, total - 14);
  n = sizeof(digest);
  hmac_done(&h, digest, &n);
  memcpy(out + 6, digest, QV_DTLS_TAG_SIZE);
  return total;
}

bool TableOpen(const uint8_t* key, symmetric_CBC* cbc, int sha, int32_t sequence, const uint8_t* in, uint32_t size,
               uint8_t* out) {
  hmac_state h;
  uint8_t digest[32];
  unsigned long n = sizeof(digest);
  hmac_init(&h, sha, key, QV_DTLS_KEY_SIZE);
  hmac_process(&h, in, 6);
  hmac_process(&h, in + 14, size - 14);
  hmac_done(&h, digest, &n);
  if (memcmp(digest, in + 6, QV_DTLS_TAG_SIZE) != 0) return false;
  uint8_t ivInput[6] = {static_cast<uint8_t>(sequence), static_cast<uint8_t>(sequence >> 8),
                        static_cast<uint8_t>(sequence >> 16), static_cast<uint8_t>(sequence >> 24),
                        static_cast<uint8_t>(kVtag), static_cast<uint8_t>(kVtag >> 8)};
  n = sizeof(digest);
  hash_memory(sha, ivInput, sizeof(ivInput), digest, &n);
  cbc_setiv(digest, 16, cbc);
  return cbc_decrypt(in + QV_DTLS_DATA_OVERHEAD, out, size - QV_DTLS_DATA_OVERHEAD, cbc) == CRYPT_OK;
}

struct Link {
  uint8_t key[QV_DTLS_KEY_SIZE];
  qvCypherAES aes;
  symmetric_CBC encrypt;
  symmetric_CBC decrypt;
  int sha;
  std::vector<uint8_t> snapshot = Payload(kSnapshot);
  std::vector<uint8_t> command = Payload(kCommand);
  std::vector<uint8_t> commandDatagram;
  explicit Link(int client) {
    for (uint32_t b = 0; b < QV_DTLS_KEY_SIZE; ++b) key[b] = static_cast<uint8_t>(client * 37 + b * 11 + 1);
    qvCryptoRegisterAlgorithms();
    sha = find_hash("sha256");
    aes.init(key, 16);
    uint8_t iv[16] = {};
    cbc_start(find_cipher("aes"), iv, key, 16, 0, &encrypt);
    cbc_start(find_cipher("aes"), iv, key, 16, 0, &decrypt);
    commandDatagram.resize(QV_DTLS_MAX_DATAGRAM_SIZE);
    commandDatagram.resize(TableSeal(key, &encrypt, sha, 7, command, commandDatagram.data()));
    // Both sides must write the same bytes.
    uint8_t a[QV_DTLS_MAX_DATAGRAM_SIZE], b[QV_DTLS_MAX_DATAGRAM_SIZE];
    uint32_t end = 0;
    qvDTLSData data(kVtag, 0);
    bool ok = data.serialize(a, sizeof(a), 0, &end, 9, key, snapshot.data(), static_cast<uint32_t>(snapshot.size()),
                             &aes);
    uint32_t tableEnd = TableSeal(key, &encrypt, sha, 9, snapshot, b);
    if (!ok || end != tableEnd || memcmp(a, b, end) != 0) {
      fprintf(stderr, "the wrapper and the table-based forms write different datagrams\n");
      abort();
    }
  }
};

// One link per client, each with its own key.
Link& TheLink(int client) {
  static std::vector<Link*> links = [] {
    std::vector<Link*> made;
    for (int c = 0; c < kClients; ++c) made.push_back(new Link(c));
    return made;
  }();
  return *links[static_cast<size_t>(client)];
}

void BM_ClientFrames(benchmark::State& state) {
  TheLink(0);
  const bool wrapper = state.range(0) == 0;
  uint8_t out[QV_DTLS_MAX_DATAGRAM_SIZE];
  uint8_t opened[QV_DTLS_MAX_DATAGRAM_SIZE];
  qvSequenceNumber highest(6);
  int32_t sequence = 100;
  for (auto _ : state) {
    for (int c = 0; c < kClients; ++c) {
      Link& link = TheLink(c);
      if (wrapper) {
        qvDTLSData seal(kVtag, 0);
        uint32_t end = 0;
        seal.serialize(out, sizeof(out), 0, &end, sequence, link.key, link.snapshot.data(),
                       static_cast<uint32_t>(link.snapshot.size()), &link.aes);
        qvDTLSData open;
        uint32_t at = 0, length = 0;
        bool ok = open.deserialize(link.commandDatagram.data(), static_cast<uint32_t>(link.commandDatagram.size()), 0,
                                   &at, highest, link.key, opened, sizeof(opened), &length, &link.aes);
        if (!ok) state.SkipWithError("the command datagram did not open");
      } else {
        TableSeal(link.key, &link.encrypt, link.sha, sequence, link.snapshot, out);
        if (!TableOpen(link.key, &link.decrypt, link.sha, 7, link.commandDatagram.data(),
                       static_cast<uint32_t>(link.commandDatagram.size()), opened))
          state.SkipWithError("the command datagram did not open");
      }
      benchmark::DoNotOptimize(out);
      benchmark::DoNotOptimize(opened);
      ++sequence;
    }
  }
  state.SetLabel(wrapper ? "wrapper" : "table");
  state.counters["per_client"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kClients,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

}  // namespace

BENCHMARK(BM_ClientFrames)->Arg(0)->Arg(1)->ArgName("table");
