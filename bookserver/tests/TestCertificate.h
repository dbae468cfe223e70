// A self-signed certificate for the tests of TLS, made in-process with the system's libcrypto:
// issued to 127.0.0.1 and localhost (or the names given), valid for a day, written with its key
// as PEM files into a folder, the key readable by its owner alone.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <utility>

namespace kv::test {

struct TTestCertificate {
    QString CertFile;
    QString KeyFile;

    // Name: the stem of "<Name>.crt" and "<Name>.key" in Folder; AltNames: whom it is for;
    // RsaBits: an RSA key of so many bits (a slow signature) instead of a P-256 one.
    TTestCertificate(const QString& Folder, const QString& Name,
                     const char* AltNames = "IP:127.0.0.1,DNS:localhost", unsigned RsaBits = 0)
        : CertFile(QDir(Folder).filePath(Name + QStringLiteral(".crt"))),
          KeyFile(QDir(Folder).filePath(Name + QStringLiteral(".key"))) {
        static std::atomic<long> serial{1};
        EVP_PKEY* key = RsaBits ? EVP_RSA_gen(RsaBits) : EVP_EC_gen("P-256");
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("zezer test"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
        const std::pair<int, const char*> extensions[] = {
            {NID_basic_constraints, "critical,CA:TRUE"},
            {NID_subject_key_identifier, "hash"},
            {NID_subject_alt_name, AltNames},
        };
        for (const auto& [nid, value] : extensions) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            X509_add_ext(cert, extension, -1);
            X509_EXTENSION_free(extension);
        }
        X509_sign(cert, key, EVP_sha256());
        BIO* certPem = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(certPem, cert);
        BIO* keyPem = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(keyPem, key, nullptr, nullptr, 0, nullptr, nullptr);
        Write(CertFile, certPem,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                  QFileDevice::ReadOther);
        Write(KeyFile, keyPem, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        BIO_free(certPem);
        BIO_free(keyPem);
        X509_free(cert);
        EVP_PKEY_free(key);
    }

private:
    static void Write(const QString& fileName, BIO* pem, QFileDevice::Permissions permissions) {
        char* data = nullptr;
        const long size = BIO_get_mem_data(pem, &data);
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.setPermissions(permissions);
        file.write(data, size);
    }
};

} // namespace kv::test
