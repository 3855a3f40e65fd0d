#pragma once
// Network namespaces made by a test: a "wan" namespace with a bridge, routers with NAT
// (nftables masquerade; port-preserving, or random ports for a symmetric NAT) and hosts
// behind them. Every address is 10.250.x.y and lives only inside these namespaces; all of
// them are removed when the lab ends. Processes run inside with "ip netns exec".
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/spawn.h"

// A started child process with everything it printed so far.
struct QvLabChild {
  explicit QvLabChild(const std::vector<std::string>& args) : out(65536, 0) {
    for (const std::string& a : args) {
      argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    child = Plat_SpawnChild(argv.data(), nullptr);
  }
  ~QvLabChild() {
    if (child) {
      Plat_ReleaseChild(child);
    }
  }
  QvLabChild(const QvLabChild&) = delete;
  QvLabChild& operator=(const QvLabChild&) = delete;
  std::string text() const { return std::string(out.data()); }
  // Reads until the output holds the word and its line end; the rest of that line.
  std::string waitFor(const std::string& word, int tenths = 100) {
    for (int i = 0; child && i < tenths; ++i) {
      std::string t = text();
      size_t at = t.find(word);
      if (at != std::string::npos) {
        size_t end = t.find('\n', at);
        if (end != std::string::npos) {
          return t.substr(at + word.size(), end - at - word.size());
        }
      }
      Plat_ReadChildOutput(child, 100, out.data(), out.size());
    }
    return "";
  }
  int32_t wait(uint32_t ms) {
    int32_t code = -1000;
    bool ended = child && Plat_WaitChild(child, ms, out.data(), out.size(), &code);
    return ended ? code : -1000;
  }
  std::vector<const char*> argv;
  std::vector<char> out;
  PlatChild* child = nullptr;
};

inline int32_t QvLab_Run(const std::vector<std::string>& args, std::string* output) {
  QvLabChild c(args);
  if (!c.child) {
    return -1;
  }
  int32_t code = c.wait(10000);
  if (output) {
    *output = c.text();
  }
  return code;
}

inline std::string QvLab_Tool(const std::vector<const char*>& paths) {
  for (const char* p : paths) {
    if (std::filesystem::exists(p)) {
      return p;
    }
  }
  return "";
}

class QvNatLab {
 public:
  QvNatLab() {
    m_ip = QvLab_Tool({"/usr/sbin/ip", "/sbin/ip", "/bin/ip", "/usr/bin/ip"});
    m_nft = QvLab_Tool({"/usr/sbin/nft", "/sbin/nft", "/usr/bin/nft"});
    m_suffix = DrawSuffix();
  }
  ~QvNatLab() {
    for (auto it = m_namespaces.rbegin(); it != m_namespaces.rend(); ++it) {
      QvLab_Run({m_ip, "netns", "del", *it}, nullptr);
    }
  }
  // Empty when the lab can be built here, else why not.
  std::string unavailable() {
    if (m_ip.empty()) {
      return "no ip tool";
    }
    if (m_nft.empty()) {
      return "no nft tool (apt-get install nftables)";
    }
    return "";
  }
  const std::string& error() const { return m_error; }
  std::string ns(const std::string& base) const { return "qn" + base + m_suffix; }

  bool ip(const std::vector<std::string>& args) {
    std::vector<std::string> all = {m_ip};
    all.insert(all.end(), args.begin(), args.end());
    std::string out;
    if (QvLab_Run(all, &out) != 0) {
      m_error = "ip";
      for (const std::string& a : args) {
        m_error += " " + a;
      }
      m_error += ": " + out;
      return false;
    }
    return true;
  }
  bool exec(const std::string& nsName, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"netns", "exec", nsName};
    all.insert(all.end(), args.begin(), args.end());
    return ip(all);
  }
  bool addNamespace(const std::string& base) {
    if (m_namespaces.empty() && !claimSuffix()) {
      return false;
    }
    if (!ip({"netns", "add", ns(base)})) {
      return false;
    }
    m_namespaces.push_back(ns(base));
    return ip({"-n", ns(base), "link", "set", "lo", "up"});
  }
  // The wan namespace with a bridge holding the given addresses (10.250.1.0/24).
  bool makeWan(const std::vector<std::string>& addrs) {
    if (!addNamespace("w") || !ip({"-n", ns("w"), "link", "add", "br" + m_suffix, "type", "bridge"}) ||
        !ip({"-n", ns("w"), "link", "set", "br" + m_suffix, "up"})) {
      return false;
    }
    for (const std::string& a : addrs) {
      if (!ip({"-n", ns("w"), "addr", "add", a + "/24", "dev", "br" + m_suffix})) {
        return false;
      }
    }
    return true;
  }
  // A router on the wan (wanAddr, 10.250.1.x) with a lan 10.250.<lan>.0/24 holding one host
  // at .2; masquerades the lan, with random ports when symmetric, and drops unsolicited
  // datagrams from the wan as a home router does.
  bool makeNat(const std::string& name, const std::string& wanAddr, int lan, bool symmetric) {
    std::string r = "r" + name, h = "h" + name;
    std::string wanIf = "rw" + name + m_suffix, bridgePort = "bp" + name + m_suffix;
    std::string lanIf = "rl" + name + m_suffix, hostIf = "hl" + name + m_suffix;
    std::string net = "10.250." + std::to_string(lan);
    if (!addNamespace(r) || !addNamespace(h) ||
        !ip({"link", "add", wanIf, "netns", ns(r), "type", "veth", "peer", "name", bridgePort, "netns", ns("w")}) ||
        !ip({"-n", ns("w"), "link", "set", bridgePort, "master", "br" + m_suffix}) ||
        !ip({"-n", ns("w"), "link", "set", bridgePort, "up"}) ||
        !ip({"-n", ns(r), "addr", "add", wanAddr + "/24", "dev", wanIf}) ||
        !ip({"-n", ns(r), "link", "set", wanIf, "up"}) ||
        !ip({"link", "add", lanIf, "netns", ns(r), "type", "veth", "peer", "name", hostIf, "netns", ns(h)}) ||
        !ip({"-n", ns(r), "addr", "add", net + ".1/24", "dev", lanIf}) ||
        !ip({"-n", ns(r), "link", "set", lanIf, "up"}) ||
        !ip({"-n", ns(h), "addr", "add", net + ".2/24", "dev", hostIf}) ||
        !ip({"-n", ns(h), "link", "set", hostIf, "up"}) ||
        !ip({"-n", ns(h), "route", "add", "default", "via", net + ".1"}) ||
        !exec(ns(r), {"/usr/sbin/sysctl", "-qw", "net.ipv4.ip_forward=1"})) {
      return false;
    }
    std::vector<std::vector<std::string>> rules = {
        {"add", "table", "ip", "qvnat"},
        {"add", "chain", "ip", "qvnat", "post", "{ type nat hook postrouting priority 100 ; }"},
        {"add", "rule", "ip", "qvnat", "post", "ip", "saddr", net + ".0/24", "oifname", wanIf, "masquerade"},
        {"add", "chain", "ip", "qvnat", "in", "{ type filter hook input priority 0 ; }"},
        {"add", "rule", "ip", "qvnat", "in", "iifname", wanIf, "ct", "state", "new", "drop"},
    };
    if (symmetric) {
      rules[2].push_back("random");
    }
    for (auto& rule : rules) {
      std::vector<std::string> args = {m_nft};
      args.insert(args.end(), rule.begin(), rule.end());
      if (!exec(ns(r), args)) {
        return false;
      }
    }
    return true;
  }
  // A lan 10.250.<lan>.0/24 on a bridge in the router namespace (the router at .1, which
  // takes SSDP multicast), with hosts at .2, .3 ... in namespaces of their own; listeners
  // also take SSDP multicast (a host that takes it would deliver its own searches to itself).
  bool makeLan(const std::string& router, int lan, const std::vector<std::string>& hosts,
               const std::vector<std::string>& listeners) {
    std::string net = "10.250." + std::to_string(lan);
    std::string br = "bl" + router + m_suffix;
    if (!addNamespace(router) ||
        !ip({"-n", ns(router), "link", "add", br, "type", "bridge", "mcast_snooping", "0"}) ||
        !ip({"-n", ns(router), "link", "set", br, "up"}) ||
        !ip({"-n", ns(router), "addr", "add", net + ".1/24", "dev", br}) ||
        !ip({"-n", ns(router), "addr", "add", "239.255.255.250/32", "dev", br, "autojoin"})) {
      return false;
    }
    int n = 2;
    for (const std::string& h : hosts) {
      std::string port = "p" + h + m_suffix, inside = "e" + h + m_suffix;
      std::string addr = net + "." + std::to_string(n++);
      if (!addNamespace(h) ||
          !ip({"link", "add", port, "netns", ns(router), "type", "veth", "peer", "name", inside, "netns", ns(h)}) ||
          !ip({"-n", ns(router), "link", "set", port, "master", br}) ||
          !ip({"-n", ns(router), "link", "set", port, "up"}) ||
          !ip({"-n", ns(h), "addr", "add", addr + "/24", "dev", inside}) ||
          !ip({"-n", ns(h), "link", "set", inside, "up"}) ||
          !ip({"-n", ns(h), "route", "add", "default", "via", net + ".1"})) {
        return false;
      }
      for (const std::string& l : listeners) {
        if (l == h && !ip({"-n", ns(h), "addr", "add", "239.255.255.250/32", "dev", inside, "autojoin"})) {
          return false;
        }
      }
    }
    return true;
  }
  std::vector<std::string> in(const std::string& base, const std::vector<std::string>& command) const {
    std::vector<std::string> all = {m_ip, "netns", "exec", ns(base)};
    all.insert(all.end(), command.begin(), command.end());
    return all;
  }

 private:
  static std::string DrawSuffix() {
    std::random_device rd;
    return std::to_string(10000 + rd() % 90000);
  }
  // Labs of tests running at the same time may draw the same suffix, and then one would
  // take the other's namespaces. A lab's first namespace, named by the suffix alone, claims
  // it; a suffix already claimed is drawn again.
  bool claimSuffix() {
    for (int attempt = 0; attempt < 20; ++attempt) {
      std::string out;
      if (QvLab_Run({m_ip, "netns", "add", "qn" + m_suffix}, &out) == 0) {
        m_namespaces.push_back("qn" + m_suffix);
        return true;
      }
      if (out.find("File exists") == std::string::npos) {
        m_error = "ip netns add qn" + m_suffix + ": " + out;
        return false;
      }
      m_suffix = DrawSuffix();
    }
    m_error = "no free namespace suffix";
    return false;
  }

  std::string m_ip, m_nft, m_suffix, m_error;
  std::vector<std::string> m_namespaces;
};
