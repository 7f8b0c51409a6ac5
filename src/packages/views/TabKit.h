#pragma once

#include <QFont>
#include <QStackedWidget>
#include <QString>

#include <functional>

class QPainter;
class QPushButton;

namespace velmora::packages::views {

// The application font scaled, in a weight, optionally monospaced.
QFont scaledFont(double factor, QFont::Weight weight = QFont::Normal, bool monospaced = false);

// A capsule of white text on a colour, drawn at `left` vertically centred on `centerY`; returns
// its width.
int paintCapsule(QPainter& painter, int left, int centerY, const QString& text, const QColor& background,
                 const QFont& font);

// Whether a link from an outside service may be opened: an http or https address with a host.
bool isWebLink(const QString& url);

// A tab's main area: exactly one of its pages. The error page is made anew for each message, with
// a "Retry" button.
class TabContent : public QStackedWidget {
    Q_OBJECT
public:
    TabContent(const QString& loadingText, const QString& errorTitle, std::function<void()> retry,
               QWidget* parent = nullptr);

    void showLoading();
    void showError(const QString& message);
    // Adds a page (an empty state or the list) and returns its index for show().
    int addPage(QWidget* page);
    void show(int page);
    QString errorText() const { return m_errorText; }
    QPushButton* retryButton() const { return m_retry; }

private:
    QString m_errorTitle;
    std::function<void()> m_retryAction;
    QWidget* m_loading;
    QWidget* m_errorPage = nullptr;
    QPushButton* m_retry = nullptr;
    QString m_errorText;
};

} // namespace velmora::packages::views
