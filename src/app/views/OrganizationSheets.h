#pragma once

#include "platform/Result.h"

#include <QDialog>

#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace velmora {

class ModelContext;
class Organization;

// The organization palette, in order; the first entry is a new organization's colour.
const QStringList& organizationPalette();
// The name a palette colour is read out by ("Blue", "Purple"); any other text is returned as it is.
QString organizationColorName(const QString& color);

// The layout both organization sheets share: a header with the title and "Cancel", the name field,
// the colour swatches, and a footer each sheet fills. The confirm button is enabled while the
// name, trimmed of spaces and tabs, is not empty. Errors are shown above the footer and the sheet
// stays open.
class OrganizationSheet : public QDialog {
    Q_OBJECT
public:
    QString name() const;
    QString color() const { return m_color; }
    QLineEdit* nameField() const { return m_name; }
    QPushButton* confirmButton() const { return m_confirm; }
    QList<QToolButton*> swatches() const { return m_swatches; }
    QString errorText() const;

signals:
    void nameEdited(const QString& name);
    void colorChosen(const QString& color);

protected:
    OrganizationSheet(const QString& title, const QString& name, const QString& color, QWidget* parent);
    // Puts the confirm button into the footer (after what the sheet placed there before).
    void setConfirmButton(QPushButton* button);
    QHBoxLayout* footer() const { return m_footer; }
    void showError(const QString& message);

private:
    void chooseColor(const QString& color);
    void updateConfirm();

    QLineEdit* m_name;
    QString m_color;
    QList<QToolButton*> m_swatches;
    QLabel* m_error;
    QHBoxLayout* m_footer;
    QPushButton* m_confirm = nullptr;
};

// Collects a name and a colour for a new organization and hands them to `onSave`, which creates
// the record; the sheet closes when that succeeds.
class AddOrganizationSheet : public OrganizationSheet {
    Q_OBJECT
public:
    using OnSave = std::function<Result<void, QString>(const QString& name, const QString& color)>;
    AddOrganizationSheet(const QString& name, const QString& color, OnSave onSave, QWidget* parent);

private:
    OnSave m_onSave;
};

// Renames or recolours one organization, or deletes it after a confirmation (its sites become
// uncategorized).
class EditOrganizationSheet : public OrganizationSheet {
    Q_OBJECT
public:
    EditOrganizationSheet(Organization& organization, ModelContext& context, QWidget* parent);
    QPushButton* deleteButton() const { return m_delete; }

    void saveChanges();
    void deleteOrganization();

private:
    Organization& m_organization;
    ModelContext& m_context;
    QPushButton* m_delete;
};

// Clears the organizationId of every site of the organization and deletes it from the context.
void removeOrganization(ModelContext& context, Organization& organization);

} // namespace velmora
