#pragma once

#include "ui/Widgets.h"

#include <QFont>
#include <QStackedWidget>
#include <QString>

#include <functional>

class QAbstractItemModel;
class QFrame;
class QHBoxLayout;
class QLabel;
class QListView;
class QPainter;
class QPushButton;
class QVBoxLayout;

namespace velmora::packages::views {

// The application font scaled, in a weight, optionally monospaced.
QFont scaledFont(double factor, QFont::Weight weight = QFont::Normal, bool monospaced = false);

// A capsule of white text on a colour, drawn at `left` vertically centred on `centerY`; returns
// its width.
int paintCapsule(QPainter& painter, int left, int centerY, const QString& text, const QColor& background,
                 const QFont& font);

// Whether a link from an outside service may be opened: an http or https address with a host.
bool isWebLink(const QString& url);

// The tab's column (no margins, no spacing); the title is the window title and accessible name.
QVBoxLayout* makeTabColumn(QWidget* tab, const QString& title);

// The header bar: a column of rows 8 apart whose first row holds the title and a stretch; the
// caller adds the controls to `top` and further rows to `column`.
struct HeaderBar {
    QFrame* frame;
    QVBoxLayout* column;
    QHBoxLayout* top;
};
HeaderBar makeHeaderBar(QWidget* parent, const QString& title);
// A caption the user can select and copy, such as a file's path.
QLabel* makeSelectableCaption(const QString& text, QWidget* parent);

// The orange warning banner: the symbol, a column for its texts, a stretch; the caller adds its
// texts to `texts` and its button to `row`.
struct WarningBanner {
    QFrame* frame;
    QVBoxLayout* texts;
    QHBoxLayout* row;
};
WarningBanner makeWarningBanner(QWidget* parent, bool bottomLine);

// A list page: the list over the model and, below it, a right-aligned row for the buttons that act
// on the current row (so the keyboard and assistive tools reach every row action).
struct ListPage {
    QWidget* page;
    QListView* list;
    QHBoxLayout* actions;
};
ListPage makeListPage(QWidget* parent, QAbstractItemModel* model, const QString& accessibleName);
QPushButton* makeSmallButton(const QString& text, ui::ButtonKind kind, QWidget* parent);

// A tab's main area: exactly one of its pages. The error page is made anew for each message, with
// a "Retry" button.
class TabContent : public QStackedWidget {
    Q_OBJECT
public:
    TabContent(const QString& loadingText, const QString& errorTitle, std::function<void()> retry,
               QWidget* parent = nullptr);

    void showLoading();
    void showError(const QString& message);
    // A further button of the error page beside Retry.
    void addErrorAction(const QString& title, std::function<void()> action);
    // Adds a page (an empty state or the list) and returns its index for show().
    int addPage(QWidget* page);
    void show(int page);
    QString errorText() const { return m_errorText; }
    QPushButton* retryButton() const { return m_retry; }

private:
    QString m_errorTitle;
    std::function<void()> m_retryAction;
    QList<std::pair<QString, std::function<void()>>> m_errorActions;
    QWidget* m_loading;
    QWidget* m_errorPage = nullptr;
    QPushButton* m_retry = nullptr;
    QString m_errorText;
};

} // namespace velmora::packages::views
