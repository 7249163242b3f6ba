// sim_certs.h - test certificates made at run time: a CA and a server
// certificate signed by it. Nothing is read from or written to a fixed path.
#pragma once

#include <string>
#include <vector>

namespace zelsim
{

struct CertFiles {
    std::string ca_file;   // PEM, the CA certificate (what a client trusts)
    std::string cert_file; // PEM, the server certificate
    std::string key_file;  // PEM, the server's private key (unencrypted)
};

// Makes a new CA and a server certificate in `dir` (which must exist).
// subjectAltName: each entry of `names` that is an IPv4/IPv6 literal becomes
// an IP entry, every other one a DNS entry. Returns false on any failure.
bool MakeCertificates(const std::string &dir, const std::vector<std::string> &names, CertFiles *out);

// A client certificate (self-signed) and its private key in `dir`, the key
// encrypted with AES-256 under `passphrase` (which must not be empty):
// cert_file, key_file; ca_file stays empty. False on any failure.
bool MakeEncryptedClientKey(const std::string &dir, const std::string &passphrase, CertFiles *out);

// The default names: "localhost", 127.0.0.1 to 127.0.0.5 and ::1.
std::vector<std::string> LocalNames();

} // namespace zelsim
