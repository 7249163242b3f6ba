// sim_certs.cpp - a throw-away CA and server certificate (EC P-256, valid
// from one hour ago for two days) for loopback tests.
#include "sim_certs.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdio>
#include <memory>

namespace zelsim
{
namespace
{

// Builds X.509 certificates in memory with OpenSSL and writes them out as PEM. NewCert fills in an
// unsigned certificate, AddExt appends extensions to it, and the two public makers sign it last,
// because a signature covers what was set before it. MakeCertificates ends with a CA and a leaf
// signed by the CA's key; MakeEncryptedClientKey ends with a self-signed certificate and a
// passphrase-protected key. Keys and certificates sit in unique_ptr aliases, so an early return
// releases them.
struct KeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509 *c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Key NewKey()
{
    return Key(EVP_EC_gen("P-256"));
}

bool IsIp(const std::string &s)
{
    unsigned char buf[16];
    return inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

bool AddExt(X509 *cert, X509 *issuer, int nid, const std::string &value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Extension values can refer to these certificates: "hash" digests the subject's public key,
    // and "keyid:always" copies the issuer's key identifier.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext == nullptr) {
        return false;
    }
    // Position -1 appends. X509_add_ext stores a copy, so ext is freed here whether or not it
    // succeeded.
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

Cert NewCert(EVP_PKEY *key, const std::string &cn, X509 *issuer, EVP_PKEY *issuer_key)
{
    Cert cert(X509_new());
    unsigned char serial[8];
    if (!cert || RAND_bytes(serial, sizeof(serial)) != 1) {
        return nullptr;
    }
    // With the top bit clear the serial stays below 2^63 and fits eight octets without an extra
    // sign octet: a first byte of 0xFF becomes 0x7F.
    serial[0] &= 0x7F;
    BIGNUM *bn = BN_bin2bn(serial, sizeof(serial), nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Versions count from zero, so 2 means X.509 v3, the version that permits extensions.
    X509_set_version(cert.get(), 2);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(cn.c_str()),
                               -1, -1, 0);
    // Without an issuer the certificate names itself as issuer, as a root or self-signed one must.
    X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
    (void)issuer_key;
    return cert;
}

bool WritePem(const std::string &path, X509 *cert, EVP_PKEY *key)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    // A non-null cert selects the certificate and key is ignored; otherwise the key is written
    // without a cipher, so unencrypted.
    bool ok = cert != nullptr ? PEM_write_X509(f, cert) == 1
                              : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose comes first so the file is closed even after a failed write. Its result counts
    // because buffered data may reach the disk only now.
    return std::fclose(f) == 0 && ok;
}

std::string SanText(const std::vector<std::string> &names)
{
    std::string san;
    for (const std::string &n : names) {
        if (!san.empty()) {
            san += ",";
        }
        // {"localhost", "::1"} becomes "DNS:localhost,IP:::1".
        san += (IsIp(n) ? "IP:" : "DNS:") + n;
    }
    return san;
}

} // namespace

bool MakeEncryptedClientKey(const std::string &dir, const std::string &passphrase, CertFiles *out)
{
    Key key = NewKey();
    if (!key || passphrase.empty()) {
        return false;
    }
    Cert cert = NewCert(key.get(), "zel_sim client", nullptr, nullptr);
    if (!cert || X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        return false;
    }
    out->ca_file.clear();
    out->cert_file = dir + "/client.pem";
    out->key_file = dir + "/client.key";
    FILE *f = std::fopen(out->key_file.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    auto *pass = reinterpret_cast<unsigned char *>(const_cast<char *>(passphrase.c_str()));
    bool ok = PEM_write_PrivateKey(f, key.get(), EVP_aes_256_cbc(), pass, static_cast<int>(passphrase.size()),
                                   nullptr, nullptr) == 1;
    return std::fclose(f) == 0 && ok && WritePem(out->cert_file, cert.get(), nullptr);
}

std::vector<std::string> LocalNames()
{
    return {"localhost", "127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "::1"};
}

bool MakeCertificates(const std::string &dir, const std::vector<std::string> &names, CertFiles *out)
{
    Key ca_key = NewKey();
    Key key = NewKey();
    if (!ca_key || !key || names.empty()) {
        return false;
    }
    Cert ca = NewCert(ca_key.get(), "zel_sim test CA", nullptr, nullptr);
    // The subject key identifier has to be in the CA before the leaf is built, since the leaf's
    // authority key identifier is taken from it.
    if (!ca || !AddExt(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExt(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !AddExt(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
        X509_sign(ca.get(), ca_key.get(), EVP_sha256()) == 0) {
        return false;
    }
    Cert cert = NewCert(key.get(), names.front(), ca.get(), ca_key.get());
    if (!cert || !AddExt(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !AddExt(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment") ||
        !AddExt(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
        !AddExt(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
        !AddExt(cert.get(), ca.get(), NID_subject_alt_name, SanText(names)) ||
        X509_sign(cert.get(), ca_key.get(), EVP_sha256()) == 0) {
        return false;
    }
    out->ca_file = dir + "/ca.pem";
    out->cert_file = dir + "/server.pem";
    out->key_file = dir + "/server.key";
    return WritePem(out->ca_file, ca.get(), nullptr) && WritePem(out->cert_file, cert.get(), nullptr) &&
           WritePem(out->key_file, nullptr, key.get());
}

} // namespace zelsim
