#include "mail/views/MailViewServices.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>

namespace velmora::mail {

MailViewServices MailViewServices::standard() {
    MailViewServices s;
    s.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    s.copyText = [](const QString& text) {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(text);
    };
    s.chooseSaveFile = [](QWidget* parent, const QString& suggested, const QString& filter,
                          SaveCallback done) {
        auto* dialog = new QFileDialog(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->selectFile(suggested);
        if (!filter.isEmpty())
            dialog->setNameFilter(filter);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [done](const QString& path) { done(path); });
        dialog->open();
    };
    return s;
}

} // namespace velmora::mail
