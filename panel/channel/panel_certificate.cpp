/*
 * Makes an RSA key in a named key container, signs a certificate with it and ties the two together
 * by name, so that Schannel can find the private key from the certificate context. The
 * constructor's order matters: key and certificate first, then the release of the provider, then
 * the context with its link to the container. The fingerprint comes last, from the context's
 * encoded bytes. The container lasts as long as the object, whose destructor deletes it.
 */
#include "panel_certificate.h"

#include <bcrypt.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace channel {

namespace {

// RSA: Wine's Schannel client takes no other key kind.
constexpr DWORD KEY_BITS = 2048;
// Creating the container, linking it to the certificate and deleting it must all name this same
// provider and type. PROV_RSA_AES also brings the SHA-256 that the signature needs.
constexpr wchar_t PROVIDER[] = MS_ENH_RSA_AES_PROV_W;
constexpr DWORD PROVIDER_TYPE = PROV_RSA_AES;
// DER's NULL: Chromium refuses RSA algorithm identifiers without it.
BYTE der_null[] = {0x05, 0x00};

[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string(what) + " failed: error " + std::to_string(GetLastError()));
}

// The handle is an integer, carried as a pointer so that unique_ptr can own it; raw() turns it
// back.
struct ProviderReleaser {
    void operator()(void *provider) const { CryptReleaseContext(reinterpret_cast<HCRYPTPROV>(provider), 0); }
};
using unique_provider = std::unique_ptr<void, ProviderReleaser>;

HCRYPTPROV raw(const unique_provider &provider)
{
    return reinterpret_cast<HCRYPTPROV>(provider.get());
}

std::vector<BYTE> encoded_name(const wchar_t *name)
{
    // The first call only asks for the size, the second fills the buffer and reports what it
    // wrote.
    DWORD size = 0;
    if (!CertStrToNameW(X509_ASN_ENCODING, name, CERT_X500_NAME_STR, nullptr, nullptr, &size, nullptr)) {
        fail("CertStrToName");
    }
    std::vector<BYTE> bytes(size);
    if (!CertStrToNameW(X509_ASN_ENCODING, name, CERT_X500_NAME_STR, nullptr, bytes.data(), &size, nullptr)) {
        fail("CertStrToName");
    }
    bytes.resize(size);
    return bytes;
}

FILETIME days_from_now(int days)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value{{now.dwLowDateTime, now.dwHighDateTime}};
    // FILETIME counts steps of 100 ns, 10,000,000 to the second: one day is 864,000,000,000 steps,
    // and a negative count of days goes back.
    value.QuadPart += static_cast<LONGLONG>(days) * 24 * 3600 * 10'000'000LL;
    return {value.LowPart, value.HighPart};
}

std::vector<BYTE> signed_certificate(HCRYPTPROV provider)
{
    DWORD key_info_size = 0;
    if (!CryptExportPublicKeyInfo(provider, AT_KEYEXCHANGE, X509_ASN_ENCODING, nullptr, &key_info_size)) {
        fail("CryptExportPublicKeyInfo");
    }
    std::vector<BYTE> key_info_bytes(key_info_size);
    // The structure's pointers lead into the same buffer, so key_info_bytes must live until the
    // certificate is signed; the copy in info shares them.
    auto *key_info = reinterpret_cast<CERT_PUBLIC_KEY_INFO *>(key_info_bytes.data());
    if (!CryptExportPublicKeyInfo(provider, AT_KEYEXCHANGE, X509_ASN_ENCODING, key_info, &key_info_size)) {
        fail("CryptExportPublicKeyInfo");
    }
    key_info->Algorithm.Parameters = {sizeof der_null, der_null};

    std::vector<BYTE> name = encoded_name(L"CN=kestrova-panel");
    BYTE serial[16];
    if (BCryptGenRandom(nullptr, serial, sizeof serial, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0) fail("BCryptGenRandom");
    serial[15] &= 0x7F;  // a positive serial number (little-endian: the last byte is the highest)

    CRYPT_ALGORITHM_IDENTIFIER signature{const_cast<char *>(szOID_RSA_SHA256RSA), {sizeof der_null, der_null}};
    CERT_INFO info{};
    info.dwVersion = CERT_V3;
    info.SerialNumber = {sizeof serial, serial};
    info.SignatureAlgorithm = signature;
    info.Issuer = {static_cast<DWORD>(name.size()), name.data()};
    // Issuer and subject are the same name, as in any self-signed certificate; both point at the
    // bytes of `name`.
    info.Subject = info.Issuer;
    // From yesterday, so that a peer's clock a little behind still takes it.
    info.NotBefore = days_from_now(-1);
    info.NotAfter = days_from_now(30);
    info.SubjectPublicKeyInfo = *key_info;

    DWORD size = 0;
    if (!CryptSignAndEncodeCertificate(provider, AT_KEYEXCHANGE, X509_ASN_ENCODING, X509_CERT_TO_BE_SIGNED, &info,
                                       &signature, nullptr, nullptr, &size)) {
        fail("CryptSignAndEncodeCertificate");
    }
    std::vector<BYTE> certificate(size);
    if (!CryptSignAndEncodeCertificate(provider, AT_KEYEXCHANGE, X509_ASN_ENCODING, X509_CERT_TO_BE_SIGNED, &info,
                                       &signature, nullptr, certificate.data(), &size)) {
        fail("CryptSignAndEncodeCertificate");
    }
    certificate.resize(size);
    return certificate;
}

}  // namespace

sdp::Fingerprint certificate_fingerprint(PCCERT_CONTEXT certificate)
{
    sdp::Fingerprint fingerprint{};
    BCRYPT_ALG_HANDLE sha256 = nullptr;
    NTSTATUS status = BCryptOpenAlgorithmProvider(&sha256, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (status >= 0) {
        // Hashes the whole encoded certificate, signature included, so a newly made certificate
        // gets a new fingerprint.
        status = BCryptHash(sha256, nullptr, 0, certificate->pbCertEncoded, certificate->cbCertEncoded,
                            fingerprint.data(), fingerprint.size());
        BCryptCloseAlgorithmProvider(sha256, 0);
    }
    if (status < 0) throw std::runtime_error("SHA-256 failed (BCrypt status " + std::to_string(status) + ")");
    return fingerprint;
}

PanelCertificate::PanelCertificate()
    : container_(L"kestrova-panel-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()))
{
    HCRYPTPROV provider_handle = 0;
    // CRYPT_NEWKEYSET fails when the container already exists, so a key left by another run is
    // never taken over.
    if (!CryptAcquireContextW(&provider_handle, container_.c_str(), PROVIDER, PROVIDER_TYPE, CRYPT_NEWKEYSET)) {
        fail("CryptAcquireContext");
    }
    std::vector<BYTE> certificate;
    {
        unique_provider provider(reinterpret_cast<void *>(provider_handle));
        HCRYPTKEY key = 0;
        // The upper 16 bits of the flags hold the key length: 2048 << 16 is 0x08000000. The lower
        // bits stay zero, without CRYPT_EXPORTABLE, so the private key cannot be exported from the
        // container.
        if (!CryptGenKey(raw(provider), AT_KEYEXCHANGE, KEY_BITS << 16, &key)) fail("CryptGenKey");
        // Drops only the handle; the key itself stays in the container.
        CryptDestroyKey(key);
        certificate = signed_certificate(raw(provider));
        // Released before Schannel opens the container by name: the key
        // set is written out then, and Schannel cannot use it before.
    }
    // The context keeps its own copy of the encoded bytes, so the vector may go when the
    // constructor returns.
    context_ =
        CertCreateCertificateContext(X509_ASN_ENCODING, certificate.data(), static_cast<DWORD>(certificate.size()));
    if (context_ == nullptr) fail("CertCreateCertificateContext");
    // AT_KEYEXCHANGE has to match the slot CryptGenKey filled, or the certificate would point at a
    // key that is not there.
    CRYPT_KEY_PROV_INFO key_place{const_cast<wchar_t *>(container_.c_str()),
                                  const_cast<wchar_t *>(PROVIDER),
                                  PROVIDER_TYPE,
                                  0,
                                  0,
                                  nullptr,
                                  AT_KEYEXCHANGE};
    if (!CertSetCertificateContextProperty(context_, CERT_KEY_PROV_INFO_PROP_ID, 0, &key_place)) {
        CertFreeCertificateContext(context_);
        fail("CertSetCertificateContextProperty");
    }
    fingerprint_ = certificate_fingerprint(context_);
}

PanelCertificate::~PanelCertificate()
{
    CertFreeCertificateContext(context_);
    HCRYPTPROV gone = 0;
    // With CRYPT_DELETEKEYSET the call removes the container and gives back no usable handle, so
    // there is nothing to release.
    CryptAcquireContextW(&gone, container_.c_str(), PROVIDER, PROVIDER_TYPE, CRYPT_DELETEKEYSET);
}

}  // namespace channel
