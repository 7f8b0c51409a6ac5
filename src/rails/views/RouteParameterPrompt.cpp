/*
 * Asks for the values of a route's path parameters, previews the resulting URL and hands it over
 * through openRequested(). m_values is the one source for the preview, the URL and the Open
 * button: typing and the example buttons both go through setValue(), which stores the value,
 * brings the field in line, reports the whole set and calls refresh(). The site's domain, SSL
 * state and ports are copied at construction, so the dialog does not follow later changes to the
 * site.
 */
#include "rails/views/RouteParameterPrompt.h"

#include "models/ProjectSite.h"
#include "rails/RouteUrls.h"
#include "ui/Widgets.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora::rails::views {

RouteParameterPrompt::RouteParameterPrompt(const RailsRoute& route, const ProjectSite& site,
                                           QHash<QString, QString> values, QWidget* parent)
    : QDialog(parent)
    , m_route(route)
    , m_domain(site.domain())
    , m_hasSSL(site.hasSSL())
    , m_httpPort(site.httpPort())
    , m_httpsPort(site.httpsPort())
    , m_values(std::move(values)) {
    setWindowTitle(QStringLiteral("Route Parameters"));
    setMinimumSize(450, 350);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(ui::makeLabel(QStringLiteral("Route Parameters"), ui::TextStyle::Title2, this));
    auto* path =
        ui::makeLabel(QStringLiteral("Route: ") + route.path, ui::TextStyle::Subheadline, this, true);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    titles->addWidget(path);
    titles->addWidget(
        ui::makeLabel(QStringLiteral("Controller: ") + route.controller + QLatin1Char('#') + route.action,
                      ui::TextStyle::Caption, this, true));
    header->addLayout(titles);
    header->addStretch();
    auto* close = ui::makeButton(QStringLiteral("\u2715"), ui::ButtonKind::Plain, this);
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoDefault(false); // Return opens the URL, never closes the prompt
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addWidget(ui::makeDivider(this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Also creates the preview label and, for a site with SSL, the checkbox and port label, which
    // refresh() updates.
    scroll->setWidget(buildFields());
    layout->addWidget(scroll, 1);
    auto* footer = new QHBoxLayout;
    auto* cancel = ui::makeButton(QStringLiteral("Cancel"), ui::ButtonKind::Bordered, this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    footer->addStretch();
    m_open = ui::makeButton(QStringLiteral("Open in Browser"), ui::ButtonKind::Prominent, this);
    // The URL is built and sent before accept(), while the dialog is still open.
    connect(m_open, &QPushButton::clicked, this, [this] {
        emit openRequested(url());
        accept();
    });
    // Clearing auto-default on all the buttons of the header and footer keeps focus on one of them
    // from taking over the Return key from this one.
    m_open->setAutoDefault(false);
    m_open->setDefault(true); // Return opens the URL; Escape cancels
    footer->addWidget(m_open);
    layout->addLayout(footer);
    // Has to wait until both m_preview and m_open exist, as it uses them without a check.
    refresh();
    const QStringList names = routeParameters(m_route.path);
    // Typing can start at once in the field of the first parameter; a path without parameters
    // leaves the focus alone.
    if (QLineEdit* first = names.isEmpty() ? nullptr : m_fields.value(names.first()))
        first->setFocus();
}

QWidget* RouteParameterPrompt::buildFields() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(16);
    column->addWidget(
        ui::makeLabel(QStringLiteral("Please provide values for the following route parameters:"),
                      ui::TextStyle::Subheadline, page));
    for (const QString& name : routeParameters(m_route.path)) {
        if (m_fields.contains(name))
            continue; // a name the path holds twice gets one field
        // Compared without regard to case, so ":Format" gets the hint about leaving it empty as
        // well.
        const bool format = name.toLower() == QStringLiteral("format");
        auto* row = new QHBoxLayout;
        row->addWidget(ui::makeLabel(QLatin1Char(':') + name, ui::TextStyle::Caption, page, true));
        row->addStretch();
        if (const auto example = exampleValue(name)) {
            auto* use = ui::makeButton(QStringLiteral("Use ") + *example, ui::ButtonKind::Plain, page);
            // The name and the example are copied into the handler, since the loop variables are
            // gone when the button is clicked.
            connect(use, &QPushButton::clicked, this,
                    [this, name, value = *example] { setValue(name, value); });
            m_examples.insert(name, use);
            row->addWidget(use);
        }
        column->addLayout(row);
        // The starting text is passed to the constructor before textChanged is connected, so
        // filling in a remembered value does not call setValue() while the dialog is half built.
        auto* field = new QLineEdit(m_values.value(name), page);
        field->setPlaceholderText(format ? QStringLiteral("Enter format (leave empty for HTML)")
                                         : QStringLiteral("Enter value for ") + name);
        field->setAccessibleName(QLatin1Char(':') + name);
        // Every change counts, typed or set by assistive technology.
        connect(field, &QLineEdit::textChanged, this, [this, name](const QString& text) {
            // Stops the echo from setValue(). Clicking "Use 1" on an empty field stores "1" and
            // then sets the field's text; the signal that follows finds "1" already stored and
            // ends here, so valuesEdited goes out once.
            if (m_values.value(name) != text)
                setValue(name, text);
        });
        m_fields.insert(name, field);
        column->addWidget(field);
        if (format)
            column->addWidget(
                ui::makeLabel(QStringLiteral("Leave empty for HTML, or specify: json, xml, csv, etc."),
                              ui::TextStyle::Caption2, page, true));
    }
    // Without SSL neither the checkbox nor the port label is created, which is why useHttps() and
    // refresh() test those pointers.
    if (m_hasSSL) {
        auto* row = new QHBoxLayout;
        m_https = new QCheckBox(QStringLiteral("Use HTTPS"), page);
        connect(m_https, &QCheckBox::toggled, this, &RouteParameterPrompt::refresh);
        row->addWidget(m_https);
        row->addStretch();
        m_port = ui::makeLabel(QString(), ui::TextStyle::Caption, page, true);
        row->addWidget(m_port);
        column->addLayout(row);
    }
    column->addWidget(ui::makeLabel(QStringLiteral("Preview URL:"), ui::TextStyle::Caption, page, true));
    m_preview = ui::makeLabel(QString(), ui::TextStyle::Caption, page);
    m_preview->setObjectName(QStringLiteral("previewUrl"));
    m_preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_preview);
    column->addStretch();
    return page;
}

void RouteParameterPrompt::setValue(const QString& name, const QString& value) {
    // Stored before the field is touched, because the textChanged handler compares against
    // m_values.
    m_values.insert(name, value);
    // A typed change finds the field already equal and skips setText(), which would move the
    // cursor to the end. A name without a field is still stored.
    if (QLineEdit* field = m_fields.value(name); field && field->text() != value)
        field->setText(value);
    // Carries the complete set, including values given to the constructor for names this path does
    // not use.
    emit valuesEdited(m_values);
    refresh();
}

bool RouteParameterPrompt::useHttps() const {
    return m_hasSSL && m_https && m_https->isChecked();
}

QString RouteParameterPrompt::preview() const {
    // Takes the same four inputs as url(), so a change to what one of them passes belongs in the
    // other too.
    return previewUrl(m_route.path, m_values, m_domain, useHttps());
}

QUrl RouteParameterPrompt::url() const {
    return routeUrl(m_route.path, m_values, m_domain, useHttps());
}

void RouteParameterPrompt::refresh() {
    // Shows the HTTPS port while the box is ticked and the HTTP port otherwise.
    if (m_port)
        m_port->setText(QStringLiteral("Port: %1").arg(useHttps() ? m_httpsPort : m_httpPort));
    m_preview->setText(preview());
    // Checked after each change, so clearing a required field disables the button again. That also
    // stops Return, since a disabled default button is not clicked.
    m_open->setEnabled(allParametersFilled(requiredRouteParameters(m_route.path), m_values));
}

} // namespace velmora::rails::views
