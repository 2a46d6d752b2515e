// The reference the signing benchmarks are measured against: the plain loop an application writes on
// xmlsec1 and its OpenSSL backend. The key and certificate are read once; each signature parses the
// template, registers its Id attributes, signs with a copy of the key in a new context and writes the
// document out. Runs for the given seconds and prints "<signatures> <seconds>".
// Run: build/bench/xmlsec_loop <template.xml> <key.pem> <cert.pem> <seconds>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool SignOnce(const std::string& aTemplate, xmlSecKeyPtr aKey) {
  xmlDocPtr doc = xmlReadMemory(aTemplate.data(), static_cast<int>(aTemplate.size()), nullptr, "UTF-8", XML_PARSE_NONET);
  if (!doc) return false;
  const xmlChar* ids[] = {BAD_CAST "Id", nullptr};
  xmlSecAddIDs(doc, xmlDocGetRootElement(doc), ids);
  xmlNodePtr sig = xmlSecFindNode(xmlDocGetRootElement(doc), xmlSecNodeSignature, xmlSecDSigNs);
  xmlSecDSigCtxPtr ctx = sig ? xmlSecDSigCtxCreate(nullptr) : nullptr;
  bool ok = false;
  if (ctx) {
    ctx->signKey = xmlSecKeyDuplicate(aKey);
    ok = ctx->signKey && xmlSecDSigCtxSign(ctx, sig) >= 0;
    xmlSecDSigCtxDestroy(ctx);
  }
  xmlChar* out = nullptr;
  int size = 0;
  if (ok) xmlDocDumpMemory(doc, &out, &size);
  xmlFree(out);
  xmlFreeDoc(doc);
  return ok && size > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s template.xml key.pem cert.pem seconds\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string tmpl = text.str();
  const double seconds = std::atof(argv[4]);

  xmlInitParser();
  if (xmlSecInit() < 0 || xmlSecOpenSSLAppInit(nullptr) < 0 || xmlSecOpenSSLInit() < 0) return 1;
  xmlSecKeyPtr key = xmlSecOpenSSLAppKeyLoad(argv[2], xmlSecKeyDataFormatPem, nullptr, nullptr, nullptr);
  if (!key || xmlSecOpenSSLAppKeyCertLoad(key, argv[3], xmlSecKeyDataFormatPem) < 0) return 1;

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  long count = 0;
  double elapsed = 0;
  do {
    if (!SignOnce(tmpl, key)) return 1;
    ++count;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < seconds);
  std::printf("%ld %.6f\n", count, elapsed);

  xmlSecKeyDestroy(key);
  xmlSecOpenSSLShutdown();
  xmlSecOpenSSLAppShutdown();
  xmlSecShutdown();
  return 0;
}
