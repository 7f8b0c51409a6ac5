#pragma once

#include "app/update/Appcast.h"
#include "platform/Result.h"

#include <QByteArray>

namespace velmora {

enum class UpdateError {
    NotAvailable,    // no update to download
    InsecureAddress, // the feed or the download is not HTTPS
    Downgrade,       // the offered release is not newer than the running one
    FeedUnavailable,
    FeedUnreadable,
    DownloadFailed,
    LengthMismatch,
    BadSignature,
    WriteFailed,
};

struct UpdateFailure {
    UpdateError kind;
    QString message;
};

// True when the Ed25519 `signature` (base64) of `data` checks out against `publicKey` (base64 of
// the raw 32-byte key).
bool verifyEd25519(const QByteArray& data, const QByteArray& signatureBase64,
                   const QByteArray& publicKeyBase64);

// Checks a downloaded release against its feed item before anything opens it: the exact length
// the feed announced and a valid signature by the release key. A feed item without a signature
// is refused.
Result<void, UpdateFailure> verifyDownload(const QByteArray& data, const AppcastItem& item,
                                           const QByteArray& publicKeyBase64);

} // namespace velmora
