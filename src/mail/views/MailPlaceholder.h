#pragma once

#include <QString>

class QWidget;

namespace velmora::mail {

// A content-unavailable placeholder: a symbol, a title and a description, centred.
QWidget* makePlaceholder(const QString& symbol, const QString& title, const QString& description,
                         QWidget* parent);
// A small rounded label with a tinted background (site and unread badges).
QWidget* makeBadge(const QString& text, const QString& color, bool bold, QWidget* parent);

} // namespace velmora::mail
