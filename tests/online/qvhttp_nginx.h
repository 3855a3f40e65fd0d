#pragma once
// A real HTTP(S) peer for the transfer tests: nginx on a loopback port with its own
// configuration, WebDAV writes and a TLS listener whose certificate comes from a test CA.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

class QvTestNginx {
 public:
  // extraLocations: more location blocks of the plain server (may use PORT, see below).
  explicit QvTestNginx(const std::string& name, const std::string& extraLocations = "") {
    m_root = std::filesystem::temp_directory_path() / ("qz_nginx_" + name + "_" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(m_root / "www");
    std::filesystem::create_directories(m_root / "tmp");
    std::filesystem::create_directories(m_root / "logs");
    if (!makeCertificates()) {
      m_failure = "openssl could not make the test certificates";
      return;
    }
    // Workers of a root master run as another user: they must be able to write the tree.
    std::error_code ec;
    for (const auto& dir : {m_root, m_root / "www", m_root / "tmp", m_root / "logs"})
      std::filesystem::permissions(dir, std::filesystem::perms::all, ec);
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 8 && !m_running; ++attempt) {
      m_port = static_cast<int>(20000 + random() % 30000);
      m_tlsPort = m_port + 1;
      writeConfig(extraLocations);
      std::string command = "nginx -q -p '" + m_root.string() + "/' -c '" + (m_root / "nginx.conf").string() +
                            "' > '" + (m_root / "start.log").string() + "' 2>&1";
      m_running = std::system(command.c_str()) == 0;
    }
    if (!m_running) m_failure = "nginx could not start: " + readFile(m_root / "start.log");
  }

  ~QvTestNginx() {
    if (m_running) {
      // Stops the master whose id this instance's pid file holds, and waits for it.
      std::string command = "nginx -q -s stop -p '" + m_root.string() + "/' -c '" +
                            (m_root / "nginx.conf").string() + "' > /dev/null 2>&1";
      std::system(command.c_str());
      for (int i = 0; i < 100 && std::filesystem::exists(m_root / "nginx.pid"); ++i)
        std::system("sleep 0.05");
    }
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }

  bool running() const { return m_running; }
  const std::string& failure() const { return m_failure; }
  int port() const { return m_port; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  std::string tlsURL(const std::string& host, const std::string& path) const {
    return "https://" + host + ":" + std::to_string(m_tlsPort) + path;
  }
  std::filesystem::path www() const { return m_root / "www"; }
  std::string caFile() const { return (m_root / "ca.pem").string(); }
  std::string otherCAFile() const { return (m_root / "other-ca.pem").string(); }

  void writeFile(const std::string& name, const std::string& content) const {
    std::ofstream out(m_root / "www" / name, std::ios::binary);
    out << content;
  }
  static std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string served(const std::string& name) const { return readFile(m_root / "www" / name); }

 private:
  bool run(const std::string& command) const {
    std::string full = "cd '" + m_root.string() + "' && " + command + " > /dev/null 2>&1";
    return std::system(full.c_str()) == 0;
  }

  bool makeCertificates() const {
    std::ofstream ext(m_root / "server.ext");
    ext << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n";
    ext.close();
    return run("openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=qz-test-ca") &&
           run("openssl req -x509 -newkey rsa:2048 -nodes -keyout other-ca.key -out other-ca.pem -days 2 "
               "-subj /CN=qz-other-ca") &&
           run("openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1") &&
           run("openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
               "-extfile server.ext");
  }

  void writeConfig(const std::string& extraLocations) const {
    std::string extra = extraLocations;
    for (size_t at; (at = extra.find("PORT")) != std::string::npos;) extra.replace(at, 4, std::to_string(m_port));
    std::string root = m_root.string();
    std::ofstream conf(m_root / "nginx.conf");
    conf << "daemon on;\nmaster_process on;\nworker_processes 1;\npid " << root << "/nginx.pid;\n"
         << "error_log " << root << "/logs/error.log warn;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n  access_log off;\n"
         << "  client_body_temp_path " << root << "/tmp/body;\n  proxy_temp_path " << root << "/tmp/proxy;\n"
         << "  fastcgi_temp_path " << root << "/tmp/fcgi;\n  uwsgi_temp_path " << root << "/tmp/uwsgi;\n"
         << "  scgi_temp_path " << root << "/tmp/scgi;\n  client_max_body_size 64m;\n"
         << "  server {\n    listen 127.0.0.1:" << m_port << ";\n    root " << root << "/www;\n"
         << "    location / { dav_methods PUT DELETE COPY MOVE; create_full_put_path on; dav_access user:rw all:rw; }\n"
         << "    location = /echo { return 200 \"$http_x_transactionid|$http_range|$http_x_checksum|"
            "$http_transfer_encoding|$http_host|$http_destination|$http_overwrite\"; }\n"
         << "    location = /missing-code { return 404; }\n"
         << "    location = /empty { return 204; }\n"
         << extra << "  }\n"
         << "  server {\n    listen 127.0.0.1:" << m_tlsPort << " ssl;\n    root " << root << "/www;\n"
         << "    ssl_certificate " << root << "/server.pem;\n    ssl_certificate_key " << root << "/server.key;\n"
         << "  }\n}\n";
  }

  std::filesystem::path m_root;
  int m_port = 0;
  int m_tlsPort = 0;
  bool m_running = false;
  std::string m_failure;
};
