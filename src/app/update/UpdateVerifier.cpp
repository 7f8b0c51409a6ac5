/*
 * Decides whether a downloaded release may be used. verifyDownload() compares the size with the
 * feed's figure, makes sure the crypto functions are there, and then has verifyEd25519() check the
 * signature over the whole download. Each way to fail ends in a refusal, including a missing
 * library or a key that cannot be decoded. The OpenSSL functions are reached through one table of
 * pointers, which crypto() supplies.
 */
#include "app/update/UpdateVerifier.h"

#include "platform/LibraryOnDemand.h"

#include <openssl/evp.h>

#include <memory>

namespace velmora {

namespace {

// libcrypto is opened when the first signature is checked, not when the application starts: it is
// a large library with many relocations, and only a downloaded update needs it.
struct Crypto {
    // decltype takes only the function types from the OpenSSL header. Nothing here calls the
    // functions by name, which would tie the program to libcrypto at link time.
    decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
    decltype(&EVP_PKEY_free) freeKey = nullptr;
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_DigestVerify) verify = nullptr;
};

constexpr const char* kCryptoLibrary = libraryFileName("libcrypto.so.3", "libcrypto.3.dylib");

// The functions, or null when the library or one of them cannot be found.
const Crypto* crypto() {
    return libraryOnDemand<Crypto>(kCryptoLibrary, [](void* library, Crypto& functions) {
        return resolveSymbol(library, "EVP_PKEY_new_raw_public_key", functions.newRawPublicKey) &&
               resolveSymbol(library, "EVP_PKEY_free", functions.freeKey) &&
               resolveSymbol(library, "EVP_MD_CTX_new", functions.newContext) &&
               resolveSymbol(library, "EVP_MD_CTX_free", functions.freeContext) &&
               resolveSymbol(library, "EVP_DigestVerifyInit", functions.verifyInit) &&
               resolveSymbol(library, "EVP_DigestVerify", functions.verify);
    });
}

} // namespace

bool verifyEd25519(const QByteArray& data, const QByteArray& signatureBase64,
                   const QByteArray& publicKeyBase64) {
    // Invalid base64 decodes to an empty array with this option, which the size test below
    // refuses. The 32 key bytes take 44 base64 characters, the 64 signature bytes 88.
    const QByteArray key = QByteArray::fromBase64(publicKeyBase64, QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray signature =
        QByteArray::fromBase64(signatureBase64, QByteArray::AbortOnBase64DecodingErrors);
    const Crypto* c = crypto();
    if (!c || key.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(c->freeKey)> pkey(
        c->newRawPublicKey(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           static_cast<size_t>(key.size())),
        c->freeKey);
    if (!pkey)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(c->freeContext)> ctx(c->newContext(), c->freeContext);
    // Ed25519 does its own hashing, so the digest argument has to be null; naming a digest makes
    // this step fail.
    if (!ctx || c->verifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // Only 1 means a match. 0 is a mismatch, and a negative value is an error that a plain truth
    // test would take for success.
    return c->verify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                     static_cast<size_t>(signature.size()), reinterpret_cast<const unsigned char*>(data.data()),
                     static_cast<size_t>(data.size())) == 1;
}

Result<void, UpdateFailure> verifyDownload(const QByteArray& data, const AppcastItem& item,
                                           const QByteArray& publicKeyBase64) {
    using R = Result<void, UpdateFailure>;
    // A length of -1 means the feed gave none, and the test is skipped. With 1000 announced, a
    // download of 999 or 1001 bytes is refused before the signature is looked at.
    if (item.length >= 0 && data.size() != item.length)
        return R::failure({UpdateError::LengthMismatch,
                           QStringLiteral("The download has %1 bytes, the update feed announced %2.")
                               .arg(data.size())
                               .arg(item.length)});
    // Asked here as well as in verifyEd25519(), whose plain false would otherwise blame the
    // signature for a library that could not be loaded.
    if (!crypto())
        return R::failure({UpdateError::BadSignature,
                           QStringLiteral("The download's signature cannot be checked: ") +
                               QString::fromLatin1(kCryptoLibrary) + QStringLiteral(" could not be loaded.")});
    if (item.signature.isEmpty() || !verifyEd25519(data, item.signature, publicKeyBase64))
        return R::failure({UpdateError::BadSignature,
                           QStringLiteral("The download's signature does not match the release key.")});
    return R();
}

} // namespace velmora
