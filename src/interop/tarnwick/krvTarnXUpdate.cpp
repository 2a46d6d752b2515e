// Downloads and the local updater.
//
// UpdateResource fetches a zip archive over verified HTTPS (size-capped), takes its only file, or among
// several the one named as the target file (folders ignored: no entry name places a file elsewhere),
// and replaces the target atomically: a failed, partial or refused download leaves the old file as it was.
//
// RequestAutoUpdaterLocal asks the update service of this machine, over plain HTTP on the loopback
// interface only. versao, documento and pid go as query parameters; the content goes as the body, or
// as the query parameter "conteudo" of a GET. The reply is untrusted: size-capped, read as text.
#include "interop/tarnwick/krvTarnX.h"

#include <sys/stat.h>
#include <zip.h>

#include <memory>
#include <string>
#include <vector>

#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/glue/krvCurl.h"

namespace krv {

namespace {

// A servers file is some tens of kilobytes; these caps only stop a runaway download or zip bomb.
constexpr std::size_t MaxDownloadBytes = std::size_t{16} << 20;
constexpr std::size_t MaxEntryBytes = std::size_t{16} << 20;
constexpr std::size_t MaxUpdaterReply = std::size_t{1} << 20;

struct ZipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct ZipSourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};
struct CurlUrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
// A libzip error record, released however the opening ends.
struct TZipError {
  zip_error_t Error;
  TZipError() { zip_error_init(&Error); }
  ~TZipError() { zip_error_fini(&Error); }
  TZipError(const TZipError&) = delete;
  TZipError& operator=(const TZipError&) = delete;
};

// The last component of a name, with "/" or "\" as separators.
std::string BaseName(const std::string& name) {
  const auto p = name.find_last_of("/\\");
  return p == std::string::npos ? name : name.substr(p + 1);
}

// The archive's own name from the address ("nfeServidoresProd" of ".../nfeServidoresProd.zip").
std::string ArchiveStem(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  std::string name = BaseName(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string Download(const std::string& url, const TTarnHttpSettings& http) {
  tarn::TCurlTransfer transfer(url, "https", http.TimeOut > 0 ? http.TimeOut : tarn::DefaultTimeOutMs,
                               MaxDownloadBytes);
  CURL* h = transfer.get();
  transfer.UseTls(http.ArquivoCadeiaCertificados);
  transfer.UseProxy(http.Proxy, http.ProxyUser, http.ProxyPassword);
  tarn::CurlSet(h, CURLOPT_FOLLOWLOCATION, 1L);
  tarn::CurlSet(h, CURLOPT_REDIR_PROTOCOLS_STR, std::string("https"));
  tarn::CurlSet(h, CURLOPT_MAXREDIRS, 5L);
  if (curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxDownloadBytes)) != CURLE_OK)
    throw ETarnwickException("A biblioteca de comunicação recusou o limite de tamanho do download");

  const CURLcode code = transfer.Perform();
  const std::string why = code == CURLE_OK ? std::string() : transfer.ErrorText(code);
  if (transfer.Body().Overflow || code == CURLE_FILESIZE_EXCEEDED)
    throw ETarnwickException(rtl::Format("O arquivo de %s excede o tamanho máximo de %d bytes",
                                         {url, static_cast<long long>(MaxDownloadBytes)}));
  if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE)
    throw ETarnwickException(rtl::Format("Certificado do servidor de %s não é confiável: %s", {url, why}));
  if (code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING)
    throw ETarnwickException(rtl::Format("O download de %s foi interrompido: %s", {url, why}));
  if (code != CURLE_OK) throw ETarnwickException(rtl::Format("Falha ao baixar %s: %s", {url, why}));
  const long status = transfer.ResponseCode();
  if (status != 200)
    throw ETarnwickException(
        rtl::Format("Falha ao baixar %s: o servidor respondeu HTTP %d", {url, static_cast<int>(status)}));
  return transfer.TakeBody();
}

// The bytes of the archive's only file entry, or of the one among several whose name (folders ignored,
// case ignored) is one of `names`.
std::string ExtractEntry(const std::string& archive, const std::vector<std::string>& names, const std::string& url) {
  TZipError ze;
  std::unique_ptr<zip_source_t, ZipSourceFree> src(
      zip_source_buffer_create(archive.data(), archive.size(), 0, &ze.Error));
  if (!src) throw ETarnwickException("Memória insuficiente para abrir o arquivo zip");
  std::unique_ptr<zip_t, ZipDiscard> zip(zip_open_from_source(src.get(), ZIP_RDONLY, &ze.Error));
  if (!zip) {
    const std::string reason = zip_error_strerror(&ze.Error);
    throw ETarnwickException(rtl::Format("O arquivo baixado de %s não é um zip válido: %s", {url, reason}));
  }
  src.release();  // the archive holds it now

  // The file entries (folders left out) with their names.
  std::vector<std::pair<zip_int64_t, std::string>> files;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), 0);
    if (!raw) continue;
    const std::string name = raw;
    if (name.empty() || name.back() == '/' || name.back() == '\\') continue;  // a folder
    files.emplace_back(i, name);
  }
  // An archive of one file is that file, whatever its name there; among several the name decides.
  zip_int64_t found = files.size() == 1 ? files.front().first : -1;
  for (const auto& [i, name] : files) {
    if (files.size() == 1) break;
    bool wanted = false;
    for (const auto& n : names) wanted = wanted || rtl::SameText(BaseName(name), n);
    if (!wanted) continue;
    if (found >= 0)
      throw ETarnwickException(rtl::Format("O arquivo zip de %s tem mais de um arquivo %s", {url, names.front()}));
    found = i;
  }
  if (found < 0)
    throw ETarnwickException(rtl::Format("O arquivo zip de %s não contém o arquivo %s", {url, names.front()}));

  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(found), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
      st.size > MaxEntryBytes)
    throw ETarnwickException(rtl::Format("O arquivo %s dentro do zip de %s excede o tamanho máximo de %d bytes",
                                         {names.front(), url, static_cast<long long>(MaxEntryBytes)}));
  std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(found), 0));
  if (!file)
    throw ETarnwickException(
        rtl::Format("Não foi possível ler %s do zip de %s: %s", {names.front(), url, zip_strerror(zip.get())}));
  // The declared size is not trusted: the read itself stops past the cap; libzip checks the CRC at the end.
  std::string data;
  char buf[65536];
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buf, sizeof buf);
    if (n < 0)
      throw ETarnwickException(rtl::Format("O arquivo %s do zip de %s está corrompido: %s",
                                           {names.front(), url, zip_file_strerror(file.get())}));
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
    if (data.size() > MaxEntryBytes)
      throw ETarnwickException(rtl::Format("O arquivo %s dentro do zip de %s excede o tamanho máximo de %d bytes",
                                           {names.front(), url, static_cast<long long>(MaxEntryBytes)}));
  }
  if ((st.valid & ZIP_STAT_SIZE) && data.size() != st.size)
    throw ETarnwickException(rtl::Format("O arquivo %s do zip de %s está incompleto", {names.front(), url}));
  return data;
}

bool IsLoopbackHost(const std::string& host) {
  return host == "127.0.0.1" || rtl::SameText(host, "localhost") || host == "[::1]";
}

std::string UrlPart(CURLU* u, CURLUPart part) {
  char* raw = nullptr;
  const CURLUcode rc = curl_url_get(u, part, &raw, 0);
  const tarn::CurlTextPtr value(raw);
  return rc == CURLUE_OK && value ? std::string(value.get()) : std::string();
}

void AppendQuery(CURLU* u, const std::string& name, const std::string& value) {
  const std::string pair = name + "=" + value;
  if (curl_url_set(u, CURLUPART_QUERY, pair.c_str(), CURLU_APPENDQUERY | CURLU_URLENCODE) != CURLUE_OK)
    throw ETarnwickException("Memória insuficiente para a requisição de atualização");
}

}  // namespace

void TkrvTarnX::UpdateResource(const std::string& aUrlResource, const std::string& aResourceFilename) {
  const std::string url = rtl::Trim(aUrlResource);
  if (!rtl::StartsText("https://", url))
    throw ETarnwickException(rtl::Format("Endereço de download recusado: somente https é aceito (%s)", {url}));
  const std::string target = rtl::ResolvePath(rtl::Trim(aResourceFilename));
  const std::string targetName = rtl::ExtractFileName(target);
  if (targetName.empty())
    throw ETarnwickException(rtl::Format("Arquivo de destino do download inválido: %s", {aResourceFilename}));

  // The entry is the target's name, or the archive's own name with the target's extension (a host may
  // keep the file under another name than the maker's).
  std::vector<std::string> names{targetName};
  const std::string fromUrl = ArchiveStem(url) + rtl::ExtractFileExt(targetName);
  if (!rtl::SameText(fromUrl, targetName) && !ArchiveStem(url).empty()) names.push_back(fromUrl);

  const std::string data = ExtractEntry(Download(url, FHttpSettings), names, url);

  unsigned mode = 0644;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  try {
    rtl::WriteFileAtomic(target, data, mode);
  } catch (const rtl::Exception& e) {
    throw ETarnwickException(rtl::Format("Falha ao gravar o arquivo %s: %s", {target, e.Message()}));
  }
}

std::string TkrvTarnX::RequestAutoUpdaterLocal(const std::string& aVersao, const std::string& aDocumento,
                                               const std::string& aContent, const std::string& aMethod,
                                               const std::string& aURL, int aTimeout, int aPid) {
  const std::string address = rtl::Trim(aURL);
  std::unique_ptr<CURLU, CurlUrlFree> u(curl_url());
  if (!u) throw ETarnwickException("Memória insuficiente para a requisição de atualização");
  if (curl_url_set(u.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
    throw ETarnwickException(rtl::Format("Endereço do serviço de atualização inválido: %s", {address}));
  // The service runs on this machine; nothing of the request may leave it.
  if (!rtl::SameText(UrlPart(u.get(), CURLUPART_SCHEME), "http") || !IsLoopbackHost(UrlPart(u.get(), CURLUPART_HOST)))
    throw ETarnwickException(
        rtl::Format("O serviço de atualização deve estar nesta máquina (http://127.0.0.1): %s", {address}));
  const std::string method = rtl::UpperCase(rtl::Trim(aMethod));
  if (method != "GET" && method != "POST" && method != "PUT")
    throw ETarnwickException(rtl::Format("Método da requisição de atualização não suportado: %s", {aMethod}));

  AppendQuery(u.get(), "versao", aVersao);
  AppendQuery(u.get(), "documento", aDocumento);
  AppendQuery(u.get(), "pid", std::to_string(aPid));
  if (method == "GET") AppendQuery(u.get(), "conteudo", aContent);
  const std::string url = UrlPart(u.get(), CURLUPART_URL);

  tarn::TCurlTransfer transfer(url, "http", aTimeout > 0 ? aTimeout : tarn::DefaultTimeOutMs, MaxUpdaterReply);
  CURL* h = transfer.get();
  tarn::CurlSet(h, CURLOPT_FOLLOWLOCATION, 0L);
  tarn::TCurlList headers;
  if (method != "GET") {
    headers.Append("Content-Type: text/plain; charset=utf-8");
    headers.Append("Expect:");
    tarn::CurlSet(h, CURLOPT_POSTFIELDS, aContent);
    tarn::CurlSet(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(aContent.size()));
    if (method == "PUT") tarn::CurlSet(h, CURLOPT_CUSTOMREQUEST, std::string("PUT"));
  }
  tarn::CurlSetPtr(h, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode code = transfer.Perform();
  if (transfer.Body().Overflow)
    throw ETarnwickException(rtl::Format("A resposta do serviço de atualização excede o tamanho máximo de %d bytes",
                                         {static_cast<long long>(MaxUpdaterReply)}));
  if (code != CURLE_OK)
    throw ETarnwickException(
        rtl::Format("O serviço de atualização local não respondeu (%s): %s", {address, transfer.ErrorText(code)}));
  const long status = transfer.ResponseCode();
  if (status < 200 || status > 299)
    throw ETarnwickException(
        rtl::Format("O serviço de atualização local respondeu HTTP %d", {static_cast<int>(status)}));

  std::string reply = rtl::EnsureUtf8(transfer.Body().Data);
  std::erase(reply, '\0');
  return rtl::Trim(reply);
}

}  // namespace krv
