#pragma once

#include "models/DomainAlias.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmora {
class ProjectSite;
}

namespace velmora::sites::views {

class StatusLine;

// The text with spaces and tabs removed from both ends; line breaks stay.
QString trimSpacesAndTabs(const QString& text);

// What an alias sheet knows of its site, read when the sheet is built.
struct AliasSiteInfo {
    QString name;
    QString domain;
    QStringList aliases;

    static AliasSiteInfo of(const ProjectSite& site);
};

// The frame of both alias sheets: the title and "Cancel" above, the content, and the confirm
// button below, which is the default button (Return) and enabled only while the text may be
// handed back. The field is checked on every change and the verdict shown under it.
class AliasDialogFrame : public QDialog {
    Q_OBJECT
public:
    QLineEdit* field() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    StatusLine* validationLine() const { return m_line; }
    const std::optional<ValidationResult>& validationResult() const { return m_result; }

protected:
    AliasDialogFrame(const QString& title, const QString& confirmText, QWidget* parent);
    QVBoxLayout* content() const { return m_content; }
    // The label row (returned, for a trailing button), the field and the verdict line.
    QWidget* addInputBlock(const QString& label, const QString& placeholder, const QString& text);
    // Checks the field's current text now and then on every change.
    void startValidating();
    bool validAndPresent() const { return m_result && m_result->isValid; }
    QString trimmedText() const;
    // The row of a domain's symbol and the domain, on a rounded box, as both sheets show it.
    QWidget* domainBox(const QList<QWidget*>& parts);

    virtual std::optional<ValidationResult> check(const QString& text) const = 0;
    virtual bool canConfirm() const = 0;
    virtual void confirm() = 0;

private:
    void revalidate(const QString& text);

    QVBoxLayout* m_content;
    QLineEdit* m_field = nullptr;
    StatusLine* m_line = nullptr;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
    std::optional<ValidationResult> m_result;
};

// The sheet that adds one alias to a site. `onAdd` receives the text without surrounding spaces
// and tabs, letter case as typed; the sheet closes itself after it.
class AddAliasDialog : public AliasDialogFrame {
    Q_OBJECT
public:
    using OnAdd = std::function<void(const QString& alias)>;
    AddAliasDialog(const ProjectSite& site, OnAdd onAdd, QWidget* parent = nullptr);

    // None for an empty text (no verdict shown); otherwise the domain check, then the tests
    // against the site's domains (letter case ignored).
    static std::optional<ValidationResult> validateAlias(const AliasSiteInfo& site, const QString& text);
    bool showingHelp() const { return m_showingHelp; }
    void toggleHelp();
    void addAlias();

protected:
    std::optional<ValidationResult> check(const QString& text) const override;
    bool canConfirm() const override;
    void confirm() override { addAlias(); }

private:
    QWidget* buildSiteBlock();
    QWidget* buildHelpBox();
    QWidget* buildExistingAliases();

    AliasSiteInfo m_site;
    OnAdd m_onAdd;
    bool m_showingHelp = false;
    QWidget* m_help = nullptr;
};

// The sheet that replaces one alias. `onUpdate` receives the alias as stored and the new text
// (spaces and tabs trimmed, letter case as typed); confirming needs a change.
class EditAliasDialog : public AliasDialogFrame {
    Q_OBJECT
public:
    using OnUpdate = std::function<void(const QString& oldAlias, const QString& newAlias)>;
    EditAliasDialog(const ProjectSite& site, const QString& currentAlias, OnUpdate onUpdate,
                    QWidget* parent = nullptr);

    // The unchanged alias is valid; another of the site's domains (letter case ignored) is not.
    static ValidationResult validateAlias(const AliasSiteInfo& site, const QString& currentAlias,
                                          const QString& text);
    bool hasChanges() const;
    void updateAlias();
    QString currentAlias() const { return m_currentAlias; }

protected:
    std::optional<ValidationResult> check(const QString& text) const override;
    bool canConfirm() const override;
    void confirm() override { updateAlias(); }

private:
    AliasSiteInfo m_site;
    QString m_currentAlias;
    OnUpdate m_onUpdate;
};

// One example of the add sheet's help box: the domain on a field-coloured box, a dash, and what
// it is for.
class ExampleRow : public QWidget {
    Q_OBJECT
public:
    ExampleRow(const QString& domain, const QString& description, QWidget* parent = nullptr);
};

} // namespace velmora::sites::views
