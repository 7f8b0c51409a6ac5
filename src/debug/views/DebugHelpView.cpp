/*
 * Builds a fixed-size, scrollable help dialog from texts held in the code. The constructor fills
 * one page column from top to bottom, and each section helper starts with `addSection`, then adds
 * its rows to the column that returns. The widgets belong to the scrolled content widget, while
 * the layouts only arrange them. `present` is the way to open the dialog without blocking and have
 * it free itself on closing.
 */
#include "debug/views/DebugHelpView.h"

#include "ui/Widgets.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora::debug::views {

namespace {

// Points at string literals, so nothing is copied or freed.
struct Entry {
    const char* name;
    const char* detail;
};

// Appends a divider, a heading and an empty column to the page, and returns that column for the
// caller's rows. The page's layout owns it. Heading and rows are 12 apart, the rows 8.
QVBoxLayout* addSection(QVBoxLayout* page, QWidget* owner, const QString& heading) {
    page->addWidget(ui::makeDivider(owner));
    auto* section = new QVBoxLayout;
    section->setSpacing(12);
    section->addWidget(ui::makeLabel(heading, ui::TextStyle::Headline, owner));
    auto* entries = new QVBoxLayout;
    entries->setSpacing(8);
    section->addLayout(entries);
    page->addLayout(section);
    return entries;
}

void addDebuggers(QVBoxLayout* page, QWidget* owner) {
    // Each debugger takes two entries: the first holds its name and the call that starts it, the
    // second holds the description in `name`. The second `detail` is null and is not read.
    static const Entry debuggers[][2] = {
        {{"IRB", "binding.irb"}, {"Ruby's built-in interactive debugger", nullptr}},
        {{"Pry", "binding.pry"}, {"Popular Ruby debugger with enhanced features", nullptr}},
        {{"Byebug", "byebug"}, {"Ruby debugger with step-by-step execution", nullptr}},
        {{"Debug", "binding.break"}, {"Ruby 3.1+ built-in debugger", nullptr}},
    };
    QVBoxLayout* entries = addSection(page, owner, QStringLiteral("Supported Debuggers"));
    for (const auto& debugger : debuggers) {
        auto* line = new QHBoxLayout;
        QLabel* name = ui::makeLabel(QString::fromUtf8(debugger[0].name), ui::TextStyle::Body, owner);
        // Works on a copy of the label's font, so family and size stay and only the weight
        // changes.
        QFont medium = name->font();
        medium.setWeight(QFont::Medium);
        name->setFont(medium);
        line->addWidget(name);
        line->addStretch();
        QLabel* badge = ui::makeLabel(QString::fromUtf8(debugger[0].detail), ui::TextStyle::Caption, owner);
        badge->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // The alpha of 26 out of 255 gives a tint of about 10 percent, which lets the background
        // show through in light and dark themes.
        badge->setStyleSheet(QStringLiteral("background: rgba(128,128,128,26); border-radius: 4px; padding: 2px 6px;"));
        line->addWidget(badge);
        entries->addLayout(line);
        entries->addWidget(ui::makeLabel(QString::fromUtf8(debugger[1].name), ui::TextStyle::Caption, owner, true));
    }
}

// Reads the list only during the call, which matters because the braced entries at the call site
// live no longer than that statement.
void addCommands(QVBoxLayout* page, QWidget* owner, const QString& heading, std::initializer_list<Entry> commands) {
    QVBoxLayout* entries = addSection(page, owner, heading);
    for (const Entry& command : commands) {
        auto* line = new QHBoxLayout;
        QLabel* name = ui::makeLabel(QString::fromUtf8(command.name), ui::TextStyle::Body, owner);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setWeight(QFont::Medium);
        name->setFont(mono);
        // Measured after the font is set, since the hint depends on it. The minimum of 100 lines
        // up the details of short names: a hint of 60 becomes 100, while one of 140 stays 140 and
        // pushes only its own detail to the right.
        name->setFixedWidth(std::max(100, name->sizeHint().width()));
        line->addWidget(name);
        line->addWidget(ui::makeLabel(QString::fromUtf8(command.detail), ui::TextStyle::Body, owner, true), 1);
        entries->addLayout(line);
    }
}

void addTips(QVBoxLayout* page, QWidget* owner) {
    QVBoxLayout* entries = addSection(page, owner, QStringLiteral("Tips"));
    for (const char* tip : {"Use the Quick menu for common commands",
                            "Debug sessions persist until you end them or the process stops",
                            "You can have multiple debug sessions active simultaneously",
                            "The Console tab shows your command history and responses"}) {
        auto* line = new QHBoxLayout;
        QLabel* bullet = new QLabel(QStringLiteral("\u2022"), owner);
        bullet->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(ui::namedColor(ui::NamedColor::Blue).name()));
        // Top alignment keeps the bullet beside the first line when the tip wraps.
        line->addWidget(bullet, 0, Qt::AlignTop);
        QLabel* text = ui::makeLabel(QString::fromUtf8(tip), ui::TextStyle::Body, owner, true);
        text->setWordWrap(true);
        // The stretch gives the text all the width the bullet leaves, so it wraps only at the
        // page's edge.
        line->addWidget(text, 1);
        entries->addLayout(line);
    }
}

} // namespace

DebugHelpView::DebugHelpView(QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Debug Help"));
    setAccessibleName(QStringLiteral("Debug Help"));
    setFixedSize(600, 500);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(ui::makeLabel(QStringLiteral("Debug Help"), ui::TextStyle::Headline, this));
    bar->addStretch();
    QPushButton* done = ui::makeButton(QStringLiteral("Done"), ui::ButtonKind::Prominent, this);
    // Makes Enter close the dialog as a click on the button does.
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(done);
    layout->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    // Lets the content follow the viewport's width, so that the wrapping labels break there;
    // without it the content would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setAccessibleName(QStringLiteral("Debug Help Content"));
    auto* content = new QWidget(scroll);
    auto* page = new QVBoxLayout(content);
    // Spacing between the page's direct items: title, intro, dividers and sections.
    page->setSpacing(20);
    QLabel* title = ui::makeLabel(QStringLiteral("Interactive Ruby Debugging"), ui::TextStyle::Title2, content);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    page->addWidget(title);
    QLabel* intro = ui::makeLabel(
        QStringLiteral("Velmora provides seamless debugging integration for your Ruby and Rails applications. When "
                       "your code hits a debugging breakpoint, Velmora automatically detects it and provides an "
                       "interactive debugging interface."),
        ui::TextStyle::Body, content, true);
    intro->setWordWrap(true);
    page->addWidget(intro);
    addDebuggers(page, content);
    addCommands(page, content, QStringLiteral("Common Debug Commands"),
                {{"continue", "Resume execution"}, {"next", "Execute next line"}, {"step", "Step into method calls"},
                 {"list", "Show current code context"}, {"whereami", "Show current location"},
                 {"ls", "List available methods and variables"}, {"exit", "Exit the debugger"}});
    addCommands(page, content, QStringLiteral("Variable Inspection"),
                {{"variable_name", "Display variable value"}, {"local_variables", "List all local variables"},
                 {"instance_variables", "List instance variables"}, {"self", "Inspect current object"}});
    addTips(page, content);
    // Takes up spare height at the bottom, so the sections are not spread apart when the page is
    // shorter than the viewport.
    page->addStretch();
    // Set once the page is filled; the scroll area takes ownership of the content.
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
}

// Returns at once, with the dialog open and blocking only its parent's window. The dialog deletes
// itself when closed, so the returned pointer must not be used after that, and the caller must not
// delete it as a matter of course.
DebugHelpView* DebugHelpView::present(QWidget* parent) {
    auto* sheet = new DebugHelpView(parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return sheet;
}

} // namespace velmora::debug::views
