// The panel's own DTLS certificate, made at start: a self-signed RSA
// certificate whose key lives in a key container of this run, removed again
// when the certificate goes. Its SHA-256 fingerprint goes into each answer.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include <string>

#include "sdp_offer.h"

namespace channel {

class PanelCertificate {
public:
    // Makes the key and the certificate; throws std::runtime_error on failure.
    PanelCertificate();
    ~PanelCertificate();
    PanelCertificate(const PanelCertificate &) = delete;
    PanelCertificate &operator=(const PanelCertificate &) = delete;

    PCCERT_CONTEXT context() const { return context_; }
    const sdp::Fingerprint &fingerprint() const { return fingerprint_; }

private:
    std::wstring container_;
    PCCERT_CONTEXT context_ = nullptr;
    sdp::Fingerprint fingerprint_{};
};

// SHA-256 of a certificate's DER bytes, as SDP's a=fingerprint names it.
sdp::Fingerprint certificate_fingerprint(PCCERT_CONTEXT certificate);

}  // namespace channel
