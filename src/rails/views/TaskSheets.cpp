/*
 * Builds two dialogs around a rake task: one that collects its argument values before a run and
 * one that shows the text a run left. The prompt copies the task and the value list, makes one
 * line edit per argument name and writes each edit straight into the list at the same index, so
 * values() is current without a commit step. Run, Cancel and the close button only emit signals
 * here, which leaves closing the prompt to whoever listens. The output sheet starts empty, is
 * filled by setOutput() and can be filled again while it is open.
 */
#include "rails/views/TaskSheets.h"

#include "ui/Widgets.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora::rails::views {

// Names and values are paired by index alone. The task is copied into m_task, so the prompt does
// not depend on the caller's object after construction.
TaskArgumentsPrompt::TaskArgumentsPrompt(const RakeTask& task, QStringList values, QWidget* parent)
    : QDialog(parent)
    , m_task(task)
    , m_values(std::move(values)) {
    setWindowTitle(QStringLiteral("Task Arguments"));
    setMinimumSize(400, 300);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(ui::makeLabel(QStringLiteral("Task Arguments"), ui::TextStyle::Title2, this));
    auto* name =
        ui::makeLabel(QStringLiteral("Task: ") + task.fullName, ui::TextStyle::Subheadline, this, true);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    titles->addWidget(name);
    if (!task.description.isEmpty())
        titles->addWidget(ui::makeLabel(task.description, ui::TextStyle::Caption, this, true));
    header->addLayout(titles);
    header->addStretch();
    auto* close = ui::makeButton(QStringLiteral("\u2715"), ui::ButtonKind::Plain, this);
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoDefault(false); // Return runs the task, never closes the prompt
    connect(close, &QPushButton::clicked, this, &TaskArgumentsPrompt::cancelRequested);
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addWidget(ui::makeDivider(this));
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(16);
    column->addWidget(ui::makeLabel(QStringLiteral("Please provide values for the following arguments:"),
                                    ui::TextStyle::Subheadline, page));
    for (int i = 0; i < task.argumentNames.size(); ++i) {
        const QString& argument = task.argumentNames[i];
        column->addWidget(ui::makeLabel(argument, ui::TextStyle::Caption, page, true));
        // The starting text goes in through the constructor, before textChanged is connected, so
        // filling the field does not run the handler below.
        auto* field = new QLineEdit(i < m_values.size() ? m_values[i] : QString(), page);
        field->setPlaceholderText(QStringLiteral("Enter value for ") + argument);
        // An argument without a name is announced by position, counted from one: index 0 becomes
        // "Argument 1".
        field->setAccessibleName(argument.isEmpty() ? QStringLiteral("Argument %1").arg(i + 1) : argument);
        // Every change counts, typed or set by assistive technology.
        connect(field, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            // With three argument names but two values, the third field starts empty and its edits
            // reach only the widget, so values() still has two entries.
            if (i < m_values.size())
                m_values[i] = text; // the list never grows here
        });
        m_fields.append(field);
        column->addWidget(field);
    }
    column->addStretch();
    // The fields scroll while the header and footer stay outside the scroll area, so the buttons
    // remain reachable however many arguments there are.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    layout->addWidget(scroll, 1);
    auto* footer = new QHBoxLayout;
    auto* cancel = ui::makeButton(QStringLiteral("Cancel"), ui::ButtonKind::Bordered, this);
    connect(cancel, &QPushButton::clicked, this, &TaskArgumentsPrompt::cancelRequested);
    footer->addWidget(cancel);
    footer->addStretch();
    auto* run = ui::makeButton(QStringLiteral("Run Task"), ui::ButtonKind::Prominent, this);
    run->setAutoDefault(false);
    run->setDefault(true); // Return runs; Escape cancels
    // In a dialog a focused auto-default button takes over Return, so without this Return on
    // Cancel would cancel instead of run.
    cancel->setAutoDefault(false);
    connect(run, &QPushButton::clicked, this, &TaskArgumentsPrompt::runRequested);
    footer->addWidget(run);
    layout->addLayout(footer);
    // A task without arguments has no field to focus.
    if (!m_fields.isEmpty())
        m_fields.first()->setFocus();
}

TaskOutputSheet::TaskOutputSheet(QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Task Output"));
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    m_title = ui::makeLabel(QString(), ui::TextStyle::Headline, this);
    layout->addWidget(m_title);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setAccessibleName(QStringLiteral("Output"));
    layout->addWidget(m_text, 1);
    auto* footer = new QHBoxLayout;
    footer->addStretch();
    auto* done = ui::makeButton(QStringLiteral("Done"), ui::ButtonKind::Prominent, this);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(done);
    layout->addLayout(footer);
}

void TaskOutputSheet::setOutput(const QString& taskName, const QString& output) {
    // The bare name is kept apart because the title label carries the "Task: " prefix.
    m_name = taskName;
    m_title->setText(QStringLiteral("Task: ") + taskName);
    // Replaces the whole text, so nothing from an earlier run remains in the sheet.
    m_text->setPlainText(output);
}

// Reads back what the widget holds; no second copy of the output is kept.
QString TaskOutputSheet::output() const {
    return m_text->toPlainText();
}

} // namespace velmora::rails::views
