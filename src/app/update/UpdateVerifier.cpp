#include "app/update/UpdateVerifier.h"

#include <openssl/evp.h>

#include <memory>

namespace velmora {

bool verifyEd25519(const QByteArray& data, const QByteArray& signatureBase64,
                   const QByteArray& publicKeyBase64) {
    const QByteArray key = QByteArray::fromBase64(publicKeyBase64, QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray signature =
        QByteArray::fromBase64(signatureBase64, QByteArray::AbortOnBase64DecodingErrors);
    if (key.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key.data()),
                                    static_cast<size_t>(key.size())),
        &EVP_PKEY_free);
    if (!pkey)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(data.data()),
                            static_cast<size_t>(data.size())) == 1;
}

Result<void, UpdateFailure> verifyDownload(const QByteArray& data, const AppcastItem& item,
                                           const QByteArray& publicKeyBase64) {
    using R = Result<void, UpdateFailure>;
    if (item.length >= 0 && data.size() != item.length)
        return R::failure({UpdateError::LengthMismatch,
                           QStringLiteral("The download has %1 bytes, the update feed announced %2.")
                               .arg(data.size())
                               .arg(item.length)});
    if (item.signature.isEmpty() || !verifyEd25519(data, item.signature, publicKeyBase64))
        return R::failure({UpdateError::BadSignature,
                           QStringLiteral("The download's signature does not match the release key.")});
    return R();
}

} // namespace velmora
