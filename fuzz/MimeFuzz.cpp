#include "FuzzInput.h"
#include "mail/EmailParser.h"

#include <QDir>
#include <QTemporaryDir>

// One raw message as it arrives after DATA. Attachments are written into a folder of the run's own,
// emptied after each input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir folder;
    const QString attachments = folder.path() + QStringLiteral("/attachments");
    const velmora::mail::EmailParser parser(attachments);
    (void)parser.parseEmail(velmora::fuzz::textOf(data, size), QStringLiteral("app@shop.test"),
                            {QStringLiteral("user@example.test")});
    QDir(attachments).removeRecursively();
    return 0;
}
