/*
 * Seals short texts with AES-256-GCM under a key kept in a file, and opens them again. A sealed
 * value is kPrefix followed by the Base64 of version byte, nonce, ciphertext and tag, and both
 * directions compute the same offsets from the size constants. The key is read from its file on
 * each call and held only for that call. Sealing creates the key file when there is none; opening
 * never does, since a new key could not decrypt an old value. Failures of the key file, the random
 * generator or the cipher surface as ETarnwickException.
 */
#include "interop/tarnwick/krvCrypt.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "rtl/Paths.h"
#include "rtl/System.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/krvCodec.h"
#include "interop/tarnwick/krvTarnError.h"

namespace krv::tarncrypt {

namespace {

// First byte of each payload. Open refuses any other value, so a change of layout or cipher needs
// a new number and a branch that still reads this one.
constexpr unsigned char kVersion = 1;
constexpr std::size_t kKeySize = 32;
// The default nonce length of GCM in OpenSSL, which is why neither direction sets a length;
// another size would need that extra call.
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

// The key is wiped from memory when it goes out of scope.
struct TKey {
  std::array<unsigned char, kKeySize> Bytes{};
  ~TKey() { OPENSSL_cleanse(Bytes.data(), Bytes.size()); }
};

struct FreeCipherCtx { void operator()(EVP_CIPHER_CTX* p) const noexcept { EVP_CIPHER_CTX_free(p); } };
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, FreeCipherCtx>;

// Owns one descriptor and closes it on every exit, exceptions included. A negative value, from a
// failed open, is held but not closed.
class TFd {
public:
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd() { if (FFd >= 0) ::close(FFd); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }

private:
  int FFd;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

ETarnwickException KeyFileError(const std::string& path, const std::string& what) {
  return ETarnwickException("Arquivo de chave de proteção " + path + " " + what);
}

// Reads the key file: 64 hexadecimal digits (blanks and line breaks around them ignored).
bool ReadKey(const std::string& path, TKey& key) {
  // Only a missing file answers false, which lets Seal create one. Anything else, a symbolic link
  // as the last path component included, throws, so a key that exists but cannot be read is never
  // taken for absent.
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.Get() < 0) {
    if (errno == ENOENT) return false;
    throw KeyFileError(path, std::string("não pode ser lido: ") + std::strerror(errno));
  }
  struct stat st {};
  // Asked of the open descriptor, not the path, so the answer is about the very file that is read
  // next.
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 1024)
    throw KeyFileError(path, "inválido.");
  std::array<char, 1025> buf{};
  ssize_t got = 0, r;
  while ((r = ::read(fd.Get(), buf.data() + got, buf.size() - 1 - static_cast<std::size_t>(got))) > 0) got += r;
  std::size_t digits = 0;
  int high = -1;
  bool ok = true;
  for (ssize_t i = 0; i < got && ok; ++i) {
    const char c = buf[static_cast<std::size_t>(i)];
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
    const int v = HexValue(c);
    if (v < 0 || digits >= 2 * kKeySize) { ok = false; break; }
    // The first digit of a pair waits in high until the second arrives: for "4f", 4 waits, then (4
    // << 4) | 15 stores 0x4F at index 1 / 2 = 0.
    if (high < 0) high = v;
    else { key.Bytes[digits / 2] = static_cast<unsigned char>((high << 4) | v); high = -1; }
    ++digits;
  }
  // The text is the key in another form, so it is wiped before the check below can throw.
  OPENSSL_cleanse(buf.data(), buf.size());
  if (!ok || digits != 2 * kKeySize) throw KeyFileError(path, "inválido.");
  return true;
}

// Creates the key file exclusively; when another process created it first, its key is used.
void CreateKey(const std::string& path, TKey& key) {
  const std::string folder = rtl::ExtractFilePath(path);
  if (!folder.empty() && !rtl::DirectoryExists(folder) && !rtl::ForceDirectories(folder, 0700))
    throw KeyFileError(path, "não pode ser criado: pasta inacessível.");
  if (RAND_bytes(key.Bytes.data(), static_cast<int>(key.Bytes.size())) != 1)
    throw ETarnwickException("Falha ao gerar a chave de proteção.");
  // O_EXCL makes creation the deciding step between processes: one succeeds, and the others get
  // EEXIST and replace the key they generated with the one in the file.
  TFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, rtl::kPrivateFileMode));
  if (fd.Get() < 0) {
    if (errno == EEXIST && ReadKey(path, key)) return;
    throw KeyFileError(path, std::string("não pode ser criado: ") + std::strerror(errno));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::array<char, 2 * kKeySize + 1> text{};
  for (std::size_t i = 0; i < kKeySize; ++i) {
    text[2 * i] = kHex[key.Bytes[i] >> 4];
    text[2 * i + 1] = kHex[key.Bytes[i] & 15];
  }
  text[2 * kKeySize] = '\n';
  // The umask can narrow the mode given to open, so fchmod sets it exactly. The fsync comes before
  // the key is used, so that no value is sealed under a key that has not reached the disk. A short
  // write counts as a failure.
  const bool written = ::fchmod(fd.Get(), rtl::kPrivateFileMode) == 0 &&
                       ::write(fd.Get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       ::fsync(fd.Get()) == 0;
  OPENSSL_cleanse(text.data(), text.size());
  // A partial file left behind would make each later ReadKey throw instead of reporting the key as
  // missing.
  if (!written) {
    ::unlink(path.c_str());
    throw KeyFileError(path, "não pode ser gravado.");
  }
}

// Authenticated along with the ciphertext but not stored in the payload. Seal and Open must pass
// the same bytes; changing them makes existing values impossible to open. The size leaves out the
// terminating null.
const unsigned char* Aad() { return reinterpret_cast<const unsigned char*>("quelbix-setting"); }
constexpr int kAadSize = 15;

}  // namespace

// The environment variable replaces the default location; set but empty, it counts as unset.
std::string KeyFilePath() {
  const std::string env = rtl::GetEnv("QUELBIX_KEY_FILE");
  if (!env.empty()) return rtl::FixSeparators(env);
  return rtl::HomeConfigDir() + "quelbix/settings.key";
}

std::string Seal(std::string_view plain) {
  const std::string path = KeyFilePath();
  TKey key;
  if (!ReadKey(path, key)) CreateKey(path, key);

  // GCM keeps the length of the text: 5 bytes give 1 + 12 + 5 + 16 = 34, or 48 Base64 characters
  // after the prefix.
  std::string payload(1 + kNonceSize + plain.size() + kTagSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(payload.data());
  p[0] = kVersion;
  unsigned char* nonce = p + 1;
  unsigned char* data = nonce + kNonceSize;
  unsigned char* tag = data + plain.size();
  // A fresh nonce for each value is essential: repeating one under the same key breaks GCM. It
  // also makes two seals of the same text differ.
  if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) throw ETarnwickException("Falha ao proteger o valor.");

  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  const bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.Bytes.data(), nonce) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, Aad(), kAadSize) == 1 &&
      EVP_EncryptUpdate(ctx.get(), data, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), data + len, &len) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) == 1;
  if (!ok) throw ETarnwickException("Falha ao proteger o valor.");
  return std::string(kPrefix) + tarncodec::Base64Encode(payload);
}

std::string Open(std::string_view sealed) {
  const ETarnwickException invalid(
      "Não foi possível decifrar o valor protegido: ele foi alterado ou não pertence à chave desta instalação.");
  if (sealed.substr(0, kPrefix.size()) != kPrefix) throw invalid;
  std::string payload;
  // The length check admits an empty text (29 bytes) and keeps the subtraction for dataSize below
  // from wrapping around. A malformed value is refused before the key file is touched.
  if (!tarncodec::Base64Decode(sealed.substr(kPrefix.size()), payload) ||
      payload.size() < 1 + kNonceSize + kTagSize || static_cast<unsigned char>(payload[0]) != kVersion)
    throw invalid;

  const std::string path = KeyFilePath();
  TKey key;
  if (!ReadKey(path, key))
    throw KeyFileError(path, "não encontrado: o valor protegido não pode ser decifrado.");

  auto* p = reinterpret_cast<unsigned char*>(payload.data());
  unsigned char* nonce = p + 1;
  unsigned char* data = nonce + kNonceSize;
  const std::size_t dataSize = payload.size() - 1 - kNonceSize - kTagSize;
  unsigned char* tag = data + dataSize;
  std::string plain(dataSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());

  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  int len = 0, finalLen = 0;
  // The tag has to be set before the final call, which compares it; until that succeeds, plain
  // holds unverified text.
  const bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.Bytes.data(), nonce) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, Aad(), kAadSize) == 1 &&
      EVP_DecryptUpdate(ctx.get(), out, &len, data, static_cast<int>(dataSize)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), out + len, &finalLen) == 1;
  // A wrong key and altered data both end here with the same message, and the unverified text is
  // wiped first.
  if (!ok) {
    OPENSSL_cleanse(plain.data(), plain.size());
    throw invalid;
  }
  return plain;
}

}  // namespace krv::tarncrypt
