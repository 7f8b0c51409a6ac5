/*
 * Builds the row widgets and the add-domain sheet that make up a Hatchbox target's screen. Rows
 * take their data once, in the constructor, and have no setters, so a change is shown by making a
 * new row. Clicks leave through the std::function handed in at construction; nothing here sends a
 * request or changes the data. The sheet works alike: edits go out through setDomainName, submit()
 * passes on the trimmed name, reject() passes on the wish to close, and dismiss() is the step that
 * really closes it.
 */
#include "deploy/views/HatchboxRows.h"

#include "deploy/views/DeployPresentation.h"
#include "ui/DisplayText.h"
#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::deploy::views {

namespace {

QString ago(const QDateTime& date) {
    return ui::relativeDate(date, QDateTime::currentDateTimeUtc());
}

} // namespace

QString secondsText(const DeploymentRecord& deployment) {
    if (!deployment.completedAt)
        return {};
    // A span of 42,900 ms gives 42.9, which the cast to qint64 cuts to "42s". A completion stamped
    // before the start gives a negative number and shows as "0s".
    const double seconds = double(deployment.startedAt.msecsTo(*deployment.completedAt)) / 1000.0;
    return QObject::tr("%1s").arg(seconds > 0 ? qint64(seconds) : 0);
}

HatchboxDeploymentRow::HatchboxDeploymentRow(const DeploymentRecord& deployment, QWidget* parent)
    : QWidget(parent) {
    const StatusLook look = statusLook(deployment.status);
    const QColor color = ui::namedColor(look.color);
    setAccessibleName(deployment.commit.shortHash() + u' ' + look.word);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    auto* symbol = makeSymbol(look.symbol, color, 14, this);
    symbol->setFixedWidth(16);
    row->addWidget(symbol);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    auto* hash = makeMonospaced(deployment.commit.shortHash(), 11, this);
    hash->setStyleSheet(QStringLiteral("font-weight: 500;"));
    left->addWidget(hash);
    left->addWidget(ui::makeLabel(ago(deployment.startedAt), ui::TextStyle::Caption2, this, true));
    row->addLayout(left);
    row->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    auto* word = ui::makeLabel(look.word, ui::TextStyle::Caption, this);
    setColor(word, color, true);
    right->addWidget(word, 0, Qt::AlignRight);
    if (deployment.completedAt)
        right->addWidget(ui::makeLabel(secondsText(deployment), ui::TextStyle::Caption2, this, true), 0,
                         Qt::AlignRight);
    row->addLayout(right);
}

HatchboxCommitRow::HatchboxCommitRow(const GitCommit& commit, bool isDeploying,
                                     std::function<void()> onDeploy, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("HatchboxCommitRow"));
    // A QWidget subclass paints no style sheet background unless this attribute is set. The rule
    // below selects by object name, so the background and radius don't reach the labels and the
    // button inside.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#HatchboxCommitRow { background: %1; border-radius: 8px; }")
            .arg(ui::withOpacity(ui::currentColors().controlBackground, 0.5).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* first = new QHBoxLayout;
    auto* hash = makeMonospaced(commit.shortHash(), 13, this);
    hash->setStyleSheet(QStringLiteral("font-weight: 500;"));
    first->addWidget(hash);
    first->addStretch(1);
    first->addWidget(ui::makeLabel(ago(commit.date()), ui::TextStyle::Caption, this, true));
    texts->addLayout(first);
    auto* message = ui::makeLabel(commit.message(), ui::TextStyle::Subheadline, this);
    message->setWordWrap(true);
    // Word wrap alone would let a long message grow the row. The cap is two line spacings plus 4
    // pixels: with a spacing of 16 that is 36, and text below it is cut off without an ellipsis.
    message->setMaximumHeight(message->fontMetrics().lineSpacing() * 2 + 4);
    texts->addWidget(message);
    if (!commit.author().isEmpty())
        texts->addWidget(ui::makeLabel(tr("by %1").arg(commit.author()), ui::TextStyle::Caption, this, true));
    row->addLayout(texts, 1);
    // The row doesn't follow the request itself: when one starts or ends, the screen has to make
    // the row anew to switch the text and the enabled flag.
    m_deploy =
        ui::makeButton(isDeploying ? tr("Deploying...") : tr("Deploy"), ui::ButtonKind::Prominent, this);
    ui::setSmallControl(m_deploy);
    m_deploy->setAccessibleName((isDeploying ? tr("Deploying...") : tr("Deploy")) + u' ' +
                                commit.shortHash());
    m_deploy->setEnabled(!isDeploying);
    // The callback is moved into the connection, which lives as long as the row. Calling an empty
    // std::function throws std::bad_function_call, hence the test.
    connect(m_deploy, &QPushButton::clicked, this, [onDeploy = std::move(onDeploy)] {
        if (onDeploy)
            onDeploy();
    });
    row->addWidget(m_deploy);
}

HatchboxDomainRow::HatchboxDomainRow(const HatchboxDomain& domain, std::function<void()> onRemove,
                                     QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    auto* globe = makeSymbol(QStringLiteral("globe"), ui::namedColor(ui::NamedColor::Blue), 14, this);
    globe->setFixedWidth(16);
    row->addWidget(globe);
    auto* name = ui::makeLabel(domain.name, ui::TextStyle::Subheadline, this);
    makeSelectable(name);
    row->addWidget(name);
    row->addStretch(1);
    auto* remove = ui::makeButton(tr("Remove"), ui::ButtonKind::Bordered, this);
    ui::setSmallControl(remove);
    remove->setAccessibleName(tr("Remove") + u' ' + domain.name);
    remove->setStyleSheet(QStringLiteral("color: %1;").arg(ui::namedColor(ui::NamedColor::Red).name()));
    connect(remove, &QPushButton::clicked, this, [onRemove = std::move(onRemove)] {
        if (onRemove)
            onRemove();
    });
    row->addWidget(remove);
}

HatchboxInfoRow::HatchboxInfoRow(const QString& label, const QString& value, bool isURL,
                                 std::function<void(const QString&)> open, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* name = ui::makeLabel(label, ui::TextStyle::Subheadline, this, true);
    name->setFixedWidth(100);
    row->addWidget(name);
    if (isURL) {
        auto* link = ui::makeButton(value, ui::ButtonKind::Plain, this);
        link->setAccessibleName(label);
        link->setAccessibleDescription(value);
        link->setStyleSheet(QStringLiteral("color: %1;").arg(ui::namedColor(ui::NamedColor::Blue).name()));
        // The lambda holds its own copy of the address, since the constructor's references may be
        // gone when the click comes.
        connect(link, &QPushButton::clicked, this, [open = std::move(open), value] {
            if (open)
                open(value);
        });
        row->addWidget(link);
    } else {
        auto* shown = ui::makeLabel(value, ui::TextStyle::Subheadline, this);
        ui::labelValue(name, shown);
        makeSelectable(shown);
        row->addWidget(shown);
    }
    row->addStretch(1);
}

HatchboxAddDomainSheet::HatchboxAddDomainSheet(const QString& domainName, Callbacks callbacks,
                                               QWidget* parent)
    : QDialog(parent)
    , m_callbacks(std::move(callbacks)) {
    // Closing deletes the sheet, so whoever keeps a pointer to it needs one that clears itself,
    // such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Add Domain"));
    setAccessibleName(tr("Add Domain"));
    setFixedWidth(300);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(20);
    column->addWidget(ui::makeLabel(tr("Add Domain"), ui::TextStyle::Title2, this), 0, Qt::AlignHCenter);
    auto* field = new QVBoxLayout;
    field->setSpacing(8);
    field->addWidget(ui::makeLabel(tr("Domain Name"), ui::TextStyle::Subheadline, this, true));
    m_field = new QLineEdit(domainName, this);
    m_field->setPlaceholderText(QStringLiteral("example.com"));
    m_field->setAccessibleName(tr("Domain Name"));
    field->addWidget(m_field);
    column->addLayout(field);
    auto* buttons = new QHBoxLayout;
    auto* cancel = ui::makeButton(tr("Cancel"), ui::ButtonKind::Bordered, this);
    // Push buttons in a dialog are auto-default, so a focused Cancel would otherwise take Return
    // away from the Add Domain button.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &HatchboxAddDomainSheet::reject);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    m_add = ui::makeButton(tr("Add Domain"), ui::ButtonKind::Prominent, this);
    m_add->setDefault(true);
    connect(m_add, &QPushButton::clicked, this, &HatchboxAddDomainSheet::submit);
    buttons->addWidget(m_add);
    column->addLayout(buttons);
    const auto follow = [this](const QString& text) {
        m_add->setEnabled(!trimmedName(text).isEmpty());
        if (m_callbacks.setDomainName)
            m_callbacks.setDomainName(text);
    };
    // The field got its first text before this connection, so opening the sheet doesn't echo
    // domainName back through setDomainName; that is why the button's state is also set once by
    // hand below. The callback gets the text as typed, blanks included.
    connect(m_field, &QLineEdit::textChanged, this, follow);
    // Return in the field reaches the default button, which is disabled while the name is empty.
    m_add->setEnabled(!trimmedName(domainName).isEmpty());
}

// Two indexes close in from both ends. For two spaces, "example.com" and a tab, 14 characters,
// first stops at 2 and last at 13, and mid(2, 11) gives "example.com". Text of blanks alone ends
// with first equal to last and an empty result. Separator_Space also covers the no-break space;
// line breaks are not stripped.
QString HatchboxAddDomainSheet::trimmedName(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    const auto blank = [](QChar c) {
        return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space;
    };
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

void HatchboxAddDomainSheet::submit() {
    const QString name = trimmedName(m_field->text());
    if (name.isEmpty() || !m_callbacks.onAdd)
        return;
    m_callbacks.onAdd(name);
}

// Calls done() on the base class because reject() is overridden here and would only ask onCancel
// again. done() also honours the delete-on-close attribute, so the sheet must not be used after
// this.
void HatchboxAddDomainSheet::dismiss() {
    QDialog::done(QDialog::Rejected);
}

// QDialog also routes the window's close button through reject(). As the base version isn't
// called, the sheet stays open unless onCancel leads to dismiss().
void HatchboxAddDomainSheet::reject() {
    // Escape and Cancel: the screen decides whether the sheet closes.
    if (m_callbacks.onCancel)
        m_callbacks.onCancel();
}

} // namespace velmora::deploy::views
