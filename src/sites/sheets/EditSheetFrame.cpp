/*
 * Builds the common shell of a dialog and the helpers that fill its body. buildEditSheetFrame()
 * stacks header, scrolling body and footer in one column without margins and returns pointers to
 * the parts a caller goes on with; the confirm button has no handler yet, so the caller connects
 * it. The helpers append to the body column and bring their own side margins, because the body has
 * none and its scroll area reaches the dialog's edges.
 */
#include "sites/sheets/EditSheetFrame.h"

#include "ui/Widgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QScrollArea>

namespace velmora::sites::sheets {

namespace {

constexpr int kMargin = 16;

// Returns the frame and sets the caller's layout pointer through the reference, so the caller can
// fill the bar. Header and footer share one object name, so a stylesheet rule for that name
// reaches both.
QFrame* bar(QWidget* parent, QHBoxLayout*& layout) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("HeaderBar"));
    layout = new QHBoxLayout(frame);
    layout->setContentsMargins(kMargin, 12, kMargin, 12);
    return frame;
}

} // namespace

EditSheetFrame buildEditSheetFrame(QDialog& dialog, const QString& title, const QString& confirmText,
                                   int width, int height) {
    EditSheetFrame frame;
    // Closing deletes the dialog, so it has to live on the heap, and the pointers in the returned
    // frame are dead afterwards.
    dialog.setAttribute(Qt::WA_DeleteOnClose);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setWindowTitle(title);
    dialog.setFixedSize(width, height);
    auto* root = new QVBoxLayout(&dialog);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    QHBoxLayout* header = nullptr;
    root->addWidget(bar(&dialog, header));
    header->addWidget(ui::makeLabel(title, ui::TextStyle::Title2, &dialog));
    header->addStretch();
    frame.cancel = ui::makeButton(QObject::tr("Cancel"), ui::ButtonKind::Bordered, &dialog);
    frame.cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    // Buttons in a QDialog are auto-default, so a focused "Cancel" would otherwise take the Return
    // key from the confirm button.
    frame.cancel->setAutoDefault(false);
    QObject::connect(frame.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    header->addWidget(frame.cancel);
    root->addWidget(ui::makeDivider(&dialog));

    auto* scroll = new QScrollArea(&dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the width left for the body does not depend on how tall the content is.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scroll);
    frame.body = new QVBoxLayout(content);
    frame.body->setContentsMargins(0, kMargin, 0, kMargin);
    frame.body->setSpacing(20);
    // The form keeps its full height and scrolls, rather than squeezing its rows into each other.
    frame.body->setSizeConstraint(QLayout::SetMinimumSize);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);
    frame.scroll = scroll;
    root->addWidget(ui::makeDivider(&dialog));

    QHBoxLayout* footer = nullptr;
    root->addWidget(bar(&dialog, footer));
    footer->addStretch();
    frame.confirm = ui::makeButton(confirmText, ui::ButtonKind::Prominent, &dialog);
    frame.confirm->setDefault(true);
    footer->addWidget(frame.confirm);
    return frame;
}

QVBoxLayout* addSection(QVBoxLayout* body, const QString& title, int spacing) {
    auto* section = new QVBoxLayout;
    section->setContentsMargins(kMargin, 0, kMargin, 0);
    section->setSpacing(spacing);
    // The body layout must already be installed on a widget: parentWidget() is that widget, and it
    // becomes the parent of what is added.
    section->addWidget(ui::makeLabel(title, ui::TextStyle::Headline, body->parentWidget()));
    body->addLayout(section);
    return section;
}

QWidget* addDivider(QVBoxLayout* body) {
    auto* holder = new QWidget(body->parentWidget());
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(kMargin, 0, kMargin, 0);
    row->addWidget(ui::makeDivider(holder));
    body->addWidget(holder);
    return holder;
}

QWidget* addRow(QVBoxLayout* body, QWidget* content) {
    auto* holder = new QWidget(body->parentWidget());
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(kMargin, 0, kMargin, 0);
    // The holder becomes the owner, so hiding or deleting it takes the content along.
    content->setParent(holder);
    row->addWidget(content, 1);
    body->addWidget(holder);
    return holder;
}

// alpha() is an integer from 0 to 255, which Qt stylesheets accept in rgba(). Half-transparent
// black gives "rgba(0, 0, 0, 128)".
QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace velmora::sites::sheets
