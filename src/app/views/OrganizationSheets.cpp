/*
 * Builds the two dialogs that create and edit an organization, on a shared base that owns the name
 * field, the colour swatches and the error line. The base constructor lays out everything but the
 * footer's content; a derived constructor adds its widgets there and hands over its confirm button
 * last. Confirming either closes the dialog or shows an error and leaves it open. The add sheet
 * leaves storing the record to its callback, while the edit sheet changes the record and saves the
 * context itself.
 */
#include "app/views/OrganizationSheets.h"

#include "ui/AccessibleRole.h"
#include "ui/Dialogs.h"
#include "ui/Widgets.h"
#include "app/views/SidebarModel.h"
#include "models/ModelContext.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

// Entry i here pairs with entry i of the names in organizationColorName, so a change to one list
// needs the same change in the other. Entries stay in upper case because that lookup upper-cases
// its argument before searching.
const QStringList& organizationPalette() {
    static const QStringList palette = {
        QStringLiteral("#007AFF"), QStringLiteral("#FF9500"), QStringLiteral("#34C759"),
        QStringLiteral("#FF3B30"), QStringLiteral("#AF52DE"), QStringLiteral("#FF2D92"),
        QStringLiteral("#5AC8FA"), QStringLiteral("#FFCC00"), QStringLiteral("#FF6B35"),
        QStringLiteral("#32D74B"), QStringLiteral("#BF5AF2"), QStringLiteral("#FF375F")};
    return palette;
}

QString organizationColorName(const QString& color) {
    static const QStringList names = {
        QStringLiteral("Blue"),        QStringLiteral("Orange"),     QStringLiteral("Green"),
        QStringLiteral("Red"),         QStringLiteral("Purple"),     QStringLiteral("Pink"),
        QStringLiteral("Light Blue"),  QStringLiteral("Yellow"),     QStringLiteral("Coral"),
        QStringLiteral("Light Green"), QStringLiteral("Lavender"),   QStringLiteral("Rose")};
    // "#ff9500" becomes "#FF9500", is found at index 1 and gives "Orange"; a colour outside the
    // palette gives -1 and comes back unchanged.
    const qsizetype i = organizationPalette().indexOf(color.toUpper());
    return i < 0 ? color : names.at(i);
}

namespace {

// A 30-point circle of the colour, outlined while it is the chosen one.
QIcon swatchIcon(const QString& color, bool chosen) {
    QPixmap pixmap(60, 60);
    // 60 pixels at a ratio of 2 make 30 points, so the painting below is in points. The circle
    // spans 1 to 29, and the 2-point outline reaches one point beyond it, just filling the pixmap
    // without being clipped.
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(ui::colorFromHex(color).value_or(QColor(Qt::gray)));
    painter.setPen(chosen ? QPen(ui::currentColors().text, 2) : Qt::NoPen);
    painter.drawEllipse(QRectF(1, 1, 28, 28));
    return QIcon(pixmap);
}

// An empty name never enters the loop and counts as blank. So does one made of spaces and tabs,
// while "a b" is settled as not blank at its first letter.
bool blankName(const QString& name) {
    for (const QChar ch : name)
        if (ch != u' ' && ch != u'\t')
            return false;
    return true;
}

// Makes the framed strip for both header and footer; its layout comes back through the reference
// for the caller to fill.
QFrame* bar(QWidget* parent, QHBoxLayout*& layout) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("HeaderBar"));
    layout = new QHBoxLayout(frame);
    layout->setContentsMargins(16, 12, 16, 12);
    return frame;
}

} // namespace

OrganizationSheet::OrganizationSheet(const QString& title, const QString& name, const QString& color,
                                     QWidget* parent)
    : QDialog(parent)
    , m_name(new QLineEdit(name, this))
    , m_color(color)
    , m_error(ui::makeLabel({}, ui::TextStyle::Caption, this)) {
    // Accepting and rejecting both end with the dialog deleting itself, so whoever opens it must
    // not delete it or keep a plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setFixedSize(400, 300);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    QHBoxLayout* header = nullptr;
    root->addWidget(bar(this, header));
    header->addWidget(ui::makeLabel(title, ui::TextStyle::Title2, this));
    header->addStretch();
    QPushButton* cancel = ui::makeButton(tr("Cancel"), ui::ButtonKind::Bordered, this);
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(cancel);
    root->addWidget(ui::makeDivider(this));

    auto* form = new QVBoxLayout;
    form->setContentsMargins(16, 12, 16, 12);
    form->setSpacing(12);
    form->addWidget(ui::makeLabel(tr("Name"), ui::TextStyle::Subheadline, this, true));
    m_name->setPlaceholderText(tr("Organization name"));
    m_name->setAccessibleName(tr("Name"));
    form->addWidget(m_name);
    form->addWidget(ui::makeLabel(tr("Color"), ui::TextStyle::Subheadline, this, true));
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(8);
    for (qsizetype i = 0; i < organizationPalette().size(); ++i) {
        const QString entry = organizationPalette().at(i);
        // Read out by its colour's name, as one choice of several; its action chooses the colour.
        auto* swatch = new ui::RoleToolButton(QAccessible::RadioButton, this);
        swatch->setObjectName(QStringLiteral("Swatch"));
        swatch->setProperty("color", entry);
        swatch->setAutoRaise(true);
        swatch->setIconSize(QSize(30, 30));
        swatch->setAccessibleName(organizationColorName(entry));
        swatch->setToolTip(organizationColorName(entry));
        swatch->setCheckable(true);
        connect(swatch, &QToolButton::clicked, this, [this, entry] { chooseColor(entry); });
        // Six to a row: the eighth swatch, i = 7, lands in row 1, column 1.
        grid->addWidget(swatch, static_cast<int>(i / 6), static_cast<int>(i % 6), Qt::AlignCenter);
        m_swatches.append(swatch);
    }
    form->addLayout(grid);
    root->addLayout(form, 1);
    m_error->setStyleSheet(
        QStringLiteral("color: %1; padding: 0 16px;").arg(ui::namedColor(ui::NamedColor::Red).name()));
    m_error->setWordWrap(true);
    m_error->hide();
    root->addWidget(m_error);
    root->addWidget(ui::makeDivider(this));
    QHBoxLayout* footerLayout = nullptr;
    root->addWidget(bar(this, footerLayout));
    m_footer = footerLayout;
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        updateConfirm();
        emit nameEdited(text);
    });
    // Runs once all swatches exist, to draw their icons and tick the initial one. The signal it
    // emits reaches no one yet, as others can connect only after this constructor.
    chooseColor(color);
}

QString OrganizationSheet::name() const {
    return m_name->text();
}

QString OrganizationSheet::errorText() const {
    // isHidden reflects the explicit hide and show calls on the label, so the text is reported
    // even when the sheet itself is not on screen.
    return m_error->isHidden() ? QString() : m_error->text();
}

void OrganizationSheet::setConfirmButton(QPushButton* button) {
    m_confirm = button;
    button->setDefault(true);
    m_footer->addWidget(button);
    updateConfirm();
}

void OrganizationSheet::showError(const QString& message) {
    m_error->setText(message);
    m_error->show();
}

void OrganizationSheet::chooseColor(const QString& color) {
    m_color = color;
    for (QToolButton* swatch : m_swatches) {
        const QString entry = swatch->property("color").toString();
        const bool chosen = entry == color;
        // A click toggles a checkable button by itself, so clicking the chosen swatch again would
        // untick it; setting the state from the comparison restores it. With a colour outside the
        // palette no swatch is ticked, but m_color still keeps that colour.
        swatch->setChecked(chosen);
        swatch->setIcon(swatchIcon(entry, chosen));
    }
    emit colorChosen(color);
}

void OrganizationSheet::updateConfirm() {
    if (m_confirm)
        m_confirm->setEnabled(!blankName(m_name->text()));
}

AddOrganizationSheet::AddOrganizationSheet(const QString& name, const QString& color, OnSave onSave,
                                           QWidget* parent)
    : OrganizationSheet(tr("Add Organization"), name, color, parent)
    , m_onSave(std::move(onSave)) {
    footer()->addStretch();
    QPushButton* add = ui::makeButton(tr("Add Organization"), ui::ButtonKind::Prominent, this);
    connect(add, &QPushButton::clicked, this, [this] {
        // The explicit this-> reaches the sheet's accessors, because the constructor's parameters
        // name and color hide them in here.
        if (auto saved = m_onSave(this->name(), this->color()); !saved)
            showError(saved.error());
        else
            accept();
    });
    setConfirmButton(add);
}

// Only changes the context; the caller must save afterwards, which lets several removals share one
// save. Sites are matched by looking their id text up in a list holding just this organization, so
// a null result leaves the site alone.
void removeOrganization(ModelContext& context, Organization& organization) {
    for (ProjectSite* site : context.fetch<ProjectSite>())
        if (organizationForIdText({&organization}, site->organizationId()))
            site->setOrganizationId(std::nullopt);
    context.remove(&organization);
}

EditOrganizationSheet::EditOrganizationSheet(Organization& organization, ModelContext& context,
                                             QWidget* parent)
    : OrganizationSheet(tr("Edit Organization"), organization.name(), organization.color(), parent)
    , m_organization(organization)
    , m_context(context)
    , m_delete(ui::makeButton(tr("Delete Organization"), ui::ButtonKind::Destructive, this)) {
    // Placed before the stretch, so Delete sits at the leading end and Save, appended by
    // setConfirmButton, at the trailing end.
    footer()->addWidget(m_delete);
    footer()->addStretch();
    connect(m_delete, &QPushButton::clicked, this, [this] {
        const QString message = tr("Are you sure you want to delete '") + m_organization.name() +
                                tr("'? Sites in this organization will be moved to uncategorized.");
        ui::MessageBox::confirm(this, tr("Delete Organization"), message, tr("Delete"), true,
                                [this](bool confirmed) {
                                    if (confirmed)
                                        deleteOrganization();
                                });
    });
    QPushButton* save = ui::makeButton(tr("Save Changes"), ui::ButtonKind::Prominent, this);
    connect(save, &QPushButton::clicked, this, &EditOrganizationSheet::saveChanges);
    setConfirmButton(save);
}

void EditOrganizationSheet::saveChanges() {
    m_organization.setName(name());
    m_organization.setColor(color());
    m_organization.setUpdatedAt(QDateTime::currentDateTimeUtc());
    if (auto saved = m_context.save(); !saved)
        return showError(tr("The changes could not be saved: ") + saved.error().message);
    accept();
}

void EditOrganizationSheet::deleteOrganization() {
    removeOrganization(m_context, m_organization);
    if (auto saved = m_context.save(); !saved)
        return showError(tr("The organization could not be deleted: ") + saved.error().message);
    accept();
}

} // namespace velmora
