// SignXmlById: the enveloped XML-DSig of the NF-e standard, made with xmlsec1's OpenSSL backend.
// C14N 1.0, RSA-SHA1, SHA-1 digest, the leaf certificate; the Signature goes right after the signed
// element in the form <Signature xmlns="http://www.w3.org/2000/09/xmldsig#">, with no line breaks
// anywhere (the authorities refuse formatting characters between tags).
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <xmlsec/base64.h>
#include <xmlsec/errors.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "rtl/Format.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnX.h"
#include "interop/tarnwick/glue/krvCredential.h"
#include "interop/tarnwick/glue/krvTarnXState.h"
#include "interop/tarnwick/glue/krvXmlDoc.h"

namespace krv {

namespace {

const xmlChar kDsigNs[] = "http://www.w3.org/2000/09/xmldsig#";

thread_local std::string tLastXmlSecError;

void CaptureXmlSecError(const char*, int, const char* func, const char* errorObject, const char* errorSubject,
                        int reason, const char* msg) {
  // Keep the first error of a failed call: later ones only report the failure climbing up.
  if (!tLastXmlSecError.empty()) return;
  const char* text = xmlSecErrorsGetMsg(static_cast<xmlSecSize>(reason));
  tLastXmlSecError = std::string(text ? text : "erro") + (msg && *msg ? std::string(" (") + msg + ")" : "");
  (void)func;
  (void)errorObject;
  (void)errorSubject;
}

void InitXmlSec() {
  static std::once_flag once;
  std::call_once(once, [] {
    // libxml2 itself (parser globals, the entity loader that never goes to the network) is set up by the
    // one path every XML user of this library takes; xmlsec comes on top of it.
    tarnxml::InitLibXml();
    if (xmlSecInit() < 0 || xmlSecCheckVersion() != 1 || xmlSecOpenSSLAppInit(nullptr) < 0 ||
        xmlSecOpenSSLInit() < 0)
      throw ETarnwickException("Não foi possível iniciar a biblioteca de assinatura (xmlsec)");
    xmlSecErrorsSetCallback(&CaptureXmlSecError);  // after xmlSecInit, which installs its own
    // Base64 values and the template on one line each: no formatting characters in the document.
    // (A line size of 0 is refused by the KeyInfo writer; this one is never reached.)
    xmlSecBase64SetDefaultLineSize(1 << 24);
    xmlSecSetDefaultLineFeed(BAD_CAST "");
  });
}

struct DSigCtxFree {
  void operator()(xmlSecDSigCtx* c) const { xmlSecDSigCtxDestroy(c); }
};
struct ParserCtxtFree {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};
struct NodeFree {  // a node linked nowhere
  void operator()(xmlNode* n) const { xmlFreeNode(n); }
};
// The object's key lent to one signing context: the context frees its signKey when it is destroyed, so the
// key is taken back first. Declared after the context, it is gone before the context, whatever path leaves.
class TLentKey {
public:
  TLentKey(xmlSecDSigCtx& aCtx, xmlSecKeyPtr aKey) : FCtx(aCtx) { FCtx.signKey = aKey; }
  ~TLentKey() { FCtx.signKey = nullptr; }
  TLentKey(const TLentKey&) = delete;
  TLentKey& operator=(const TLentKey&) = delete;

private:
  xmlSecDSigCtx& FCtx;
};
struct KeyDataFree {
  void operator()(xmlSecKeyData* d) const { xmlSecKeyDataDestroy(d); }
};
using NodePtr = std::unique_ptr<xmlNode, NodeFree>;

tarnxml::XmlDocPtr ParseDocument(const std::string& xml) {
  const std::unique_ptr<xmlParserCtxt, ParserCtxtFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw ETarnwickException("Memória insuficiente para assinar o XML");
  // No network, no DTD loading, no entity expansion; blanks kept as they stand.
  tarnxml::XmlDocPtr doc(xmlCtxtReadMemory(ctxt.get(), xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) {
    const xmlError* err = xmlCtxtGetLastError(ctxt.get());
    std::string why = err && err->message ? rtl::Format("%s (linha %d)", {std::string(err->message), err->line})
                                          : std::string("documento vazio");
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    throw ETarnwickException("XML inválido para assinatura: " + rtl::StringReplace(why, "\n", " "));
  }
  return doc;
}

// The elements whose attribute Id has the value, in document order.
void FindById(xmlNode* node, const std::string& id, std::vector<xmlAttr*>& found) {
  for (xmlNode* n = node; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    for (xmlAttr* a = n->properties; a; a = a->next) {
      if (a->ns == nullptr && xmlStrEqual(a->name, BAD_CAST "Id")) {
        const tarnxml::XmlCharPtr v(xmlNodeListGetString(n->doc, a->children, 1));
        if (v && id == reinterpret_cast<const char*>(v.get())) found.push_back(a);
      }
    }
    FindById(n->children, id, found);
  }
}

xmlNode* NextElement(xmlNode* n) {
  for (n = n->next; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) return n;
  return nullptr;
}

bool IsSignature(xmlNode* n) {
  return n && xmlStrEqual(n->name, BAD_CAST "Signature") && n->ns && xmlStrEqual(n->ns->href, kDsigNs);
}

std::shared_ptr<void> MakeSignKey(const tarn::TCredential& cred) {
  if (EVP_PKEY_get_base_id(cred.Key.get()) != EVP_PKEY_RSA)
    throw ETarnwickException("A chave do certificado não é RSA: " + cred.SubjectName);
  // Each handle is held until the one that adopts it has taken it.
  EVP_PKEY_up_ref(cred.Key.get());
  tarn::EvpPkeyPtr pkey(cred.Key.get());
  std::unique_ptr<xmlSecKeyData, KeyDataFree> value(xmlSecOpenSSLEvpKeyAdopt(pkey.get()));
  if (!value) throw ETarnwickException("Não foi possível preparar a chave de assinatura");
  pkey.release();
  std::shared_ptr<void> key(xmlSecKeyCreate(), [](void* k) { xmlSecKeyDestroy(static_cast<xmlSecKeyPtr>(k)); });
  auto* k = static_cast<xmlSecKeyPtr>(key.get());
  if (!k || xmlSecKeySetValue(k, value.get()) < 0)
    throw ETarnwickException("Não foi possível preparar a chave de assinatura");
  value.release();
  return key;
}

// The certificate in DER, in base64 on one line: only the leaf goes into KeyInfo, as the standard asks.
std::string CertificateBase64(const tarn::TCredential& cred) {
  unsigned char* der = nullptr;
  const int size = i2d_X509(cred.Cert.get(), &der);
  if (size <= 0) throw ETarnwickException("Não foi possível preparar o certificado da assinatura");
  std::string text(static_cast<std::size_t>(4 * ((size + 2) / 3)), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), der, size);
  OPENSSL_free(der);
  return text;
}

std::string Serialize(xmlDoc* doc) {
  std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buf(xmlBufferCreate(), &xmlBufferFree);
  std::unique_ptr<xmlSaveCtxt, decltype(&xmlSaveClose)> save(
      xmlSaveToBuffer(buf.get(), "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML), &xmlSaveClose);
  if (!buf || !save) throw ETarnwickException("Memória insuficiente para assinar o XML");
  // Node by node: saving the document would add a line break after its root.
  for (xmlNode* n = doc->children; n; n = n->next) xmlSaveTree(save.get(), n);
  xmlSaveFlush(save.get());
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buf.get())),
                     static_cast<size_t>(xmlBufferLength(buf.get())));
}

}  // namespace

std::string TkrvTarnX::SignXmlById(const std::string& aXml, const std::string& aId) {
  return SignElementById(aXml, FSignerSettings.ElementToSign, aId);
}

std::string TkrvTarnX::SignElementById(const std::string& aXml, const std::string& aElementToSign,
                                       const std::string& aId) {
  InitXmlSec();
  tLastXmlSecError.clear();
  if (aId.empty()) throw ETarnwickException("Id do elemento a assinar não informado");

  const TTarnSignerSettings& s = FSignerSettings;
  tarn::TCredentialPtr cred = State().Credentials.Resolve(
      tarn::TCertRef{s.CertificateKind, s.CertificatePath, s.CertificateName, s.CertificatePassword, s.PIN},
      CertificateStoreDir());
  tarn::CheckValidity(*cred);
  if (State().SignCredential != cred) {
    State().SignKey = MakeSignKey(*cred);
    State().SignCertificate = CertificateBase64(*cred);
    State().SignCredential = cred;
  }

  const tarnxml::XmlDocPtr doc = ParseDocument(aXml);
  std::vector<xmlAttr*> found;
  FindById(xmlDocGetRootElement(doc.get()), aId, found);
  if (found.empty()) throw ETarnwickException(rtl::Format("Elemento com Id \"%s\" não encontrado no XML", {aId}));
  if (found.size() > 1) throw ETarnwickException(rtl::Format("Id \"%s\" repetido no XML", {aId}));
  xmlAttr* idAttr = found.front();
  xmlNode* target = idAttr->parent;
  if (!aElementToSign.empty() && !xmlStrEqual(target->name, BAD_CAST aElementToSign.c_str()))
    throw ETarnwickException(rtl::Format("O elemento com Id \"%s\" é %s, não %s",
                                         {aId, std::string(reinterpret_cast<const char*>(target->name)),
                                          aElementToSign}));
  if (target == xmlDocGetRootElement(doc.get()))
    throw ETarnwickException(rtl::Format("O elemento com Id \"%s\" não pode ser a raiz do XML", {aId}));
  if (!xmlAddID(nullptr, doc.get(), BAD_CAST aId.c_str(), idAttr))
    throw ETarnwickException(rtl::Format("Id \"%s\" inválido para assinatura", {aId}));

  // Signing again replaces the old signature instead of adding a second one.
  if (xmlNode* old = NextElement(target); IsSignature(old)) {
    xmlUnlinkNode(old);
    NodePtr gone(old);
  }

  NodePtr created(
      xmlSecTmplSignatureCreate(doc.get(), xmlSecTransformInclC14NId, xmlSecOpenSSLTransformRsaSha1Id, nullptr));
  if (!created || !xmlAddNextSibling(target, created.get()))
    throw ETarnwickException("Não foi possível montar a assinatura");
  xmlNode* sig = created.release();  // the document holds it now
  const std::string uri = "#" + aId;
  xmlNode* ref = xmlSecTmplSignatureAddReference(sig, xmlSecOpenSSLTransformSha1Id, nullptr, BAD_CAST uri.c_str(), nullptr);
  if (!ref || !xmlSecTmplReferenceAddTransform(ref, xmlSecTransformEnvelopedId) ||
      !xmlSecTmplReferenceAddTransform(ref, xmlSecTransformInclC14NId))
    throw ETarnwickException("Não foi possível montar a assinatura");

  std::unique_ptr<xmlSecDSigCtx, DSigCtxFree> ctx(xmlSecDSigCtxCreate(nullptr));
  if (!ctx) throw ETarnwickException("Memória insuficiente para assinar o XML");
  // Signing only reads the key (the signature transform takes its own reference to the private key), and
  // the key belongs to this object, which one thread uses at a time: no copy per signature.
  const TLentKey lent(*ctx, static_cast<xmlSecKeyPtr>(State().SignKey.get()));
  if (xmlSecDSigCtxSign(ctx.get(), sig) < 0 || ctx->status != xmlSecDSigStatusSucceeded) {
    std::string why = tLastXmlSecError.empty() ? std::string("erro desconhecido") : tLastXmlSecError;
    throw ETarnwickException("Falha ao assinar o XML: " + why);
  }
  // KeyInfo is not signed: it carries the certificate as it was encoded once for this key.
  xmlNode* keyInfo = xmlNewChild(sig, sig->ns, BAD_CAST "KeyInfo", nullptr);
  xmlNode* x509 = keyInfo ? xmlNewChild(keyInfo, sig->ns, BAD_CAST "X509Data", nullptr) : nullptr;
  if (!x509 || !xmlNewTextChild(x509, sig->ns, BAD_CAST "X509Certificate", BAD_CAST State().SignCertificate.c_str()))
    throw ETarnwickException("Não foi possível montar a assinatura");
  return Serialize(doc.get());
}

}  // namespace krv
