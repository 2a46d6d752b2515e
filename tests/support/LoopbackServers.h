// The loopback test servers of tests/support (Python scripts), started on a free port of 127.0.0.1 and
// stopped by the destructor. Each records what it received in a private folder of its own, which the
// test reads back as JSON texts.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace krv::test {

// One server process: the script binds port 0, prints "PORT <n>", and runs until stopped.
class TLoopbackProcess {
public:
  TLoopbackProcess(const std::string& script, const std::vector<std::string>& args);
  ~TLoopbackProcess();
  TLoopbackProcess(const TLoopbackProcess&) = delete;
  TLoopbackProcess& operator=(const TLoopbackProcess&) = delete;

  int Port() const { return FPort; }
  void Stop();

private:
  int FPid = -1;
  int FPort = 0;
};

// Starts a server that works in its own folder (script of tests/support, or a path relative to it); the
// folder is removed when the server does not start.
std::unique_ptr<TLoopbackProcess> StartRecording(const std::string& script, const std::vector<std::string>& args,
                                                 const std::string& folder);

struct TSmtpServerOptions {
  std::string Mode = "plain";         // "plain", "starttls" or "implicit"
  std::string CertFile, KeyFile;      // PEM, for the TLS modes
  std::string User, Password, Token;  // a login is demanded before MAIL when User is set
  int DropConnections = 0;            // the first N connections are closed without a greeting
};

// tests/support/smtp_server.py
class TSmtpTestServer {
public:
  explicit TSmtpTestServer(const TSmtpServerOptions& options);
  ~TSmtpTestServer();
  TSmtpTestServer(const TSmtpTestServer&) = delete;
  TSmtpTestServer& operator=(const TSmtpTestServer&) = delete;

  int Port() const { return FProcess->Port(); }
  // The recorded messages in arrival order (JSON objects: envelope, headers, body, attachments).
  std::vector<std::string> Messages() const;
  // One JSON object per session event (connect, command, auth with the secret received, message, ...).
  std::vector<std::string> Events() const;

private:
  std::string FFolder;
  std::unique_ptr<TLoopbackProcess> FProcess;
};

struct THttpsServerOptions {
  std::string CertFile, KeyFile;  // PEM
  bool Plain = false;             // plain HTTP (the local update service)
  std::string OAuthConfig;        // JSON text of the token endpoint; empty for none
};

// tests/support/https_server.py
class THttpsTestServer {
public:
  explicit THttpsTestServer(const THttpsServerOptions& options);
  ~THttpsTestServer();
  THttpsTestServer(const THttpsTestServer&) = delete;
  THttpsTestServer& operator=(const THttpsTestServer&) = delete;

  int Port() const { return FProcess->Port(); }
  // "https://127.0.0.1:<port>" + path (or "http://" for a plain server).
  std::string Url(const std::string& path) const;
  // Folder whose files are served under /files/ (and "updater-reply", the update service's reply).
  const std::string& Root() const { return FRoot; }
  // One JSON object per request received (method, path, headers, body).
  std::vector<std::string> Requests() const;

private:
  std::string FFolder, FRoot;
  bool FPlain = false;
  std::unique_ptr<TLoopbackProcess> FProcess;
};

}  // namespace krv::test
