/*
 * Builds the widget tree of the Environment tab and ties its controls to the view's reload, save,
 * add and row-editing methods. The constructor stacks the header, the unsaved-changes banner and a
 * content area holding the empty page and the list page; the build functions fill the member
 * pointers as they go, so their order matters. Clicks inside a row and clicks on the buttons of
 * the list page meet in rowAction(), which gets the variable's id and not its row. The notice
 * about lines that are not variables is worded here too.
 */
#include "packages/views/SiteEnvironmentView.h"

#include "models/ProjectSite.h"
#include "packages/views/AddVariableSheet.h"
#include "packages/views/EnvRows.h"
#include "packages/views/TabKit.h"
#include "platform/MainThread.h"
#include "platform/views/SymbolIcons.h"
#include "ui/RowButtons.h"
#include "ui/Widgets.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace velmora::packages::views {

// Names at most ten lines and counts the rest. One line, {4}, gives the singular sentence; twelve
// lines give the first ten numbers followed by "2 more". An empty list gives an empty string, so
// the caller has nothing to show.
QString unplacedNotice(const QList<qint64>& lines) {
    if (lines.isEmpty())
        return {};
    QStringList numbers;
    // mid() stops at the end of a shorter list, so fewer than ten lines need no case of their own.
    for (qint64 line : lines.mid(0, 10))
        numbers.append(QString::number(line));
    if (lines.size() > 10)
        numbers.append(QStringLiteral("%1 more").arg(lines.size() - 10));
    // With exactly one line there is exactly one number, which makes front() valid here.
    if (lines.size() == 1)
        return QStringLiteral("Line %1 is not a variable and is kept as it stands.").arg(numbers.front());
    return QStringLiteral("Lines %1 are not variables and are kept as they stand.").arg(numbers.join(QStringLiteral(", ")));
}

// The site is held through a QPointer, which turns null if the site is destroyed, while the
// project path is the view's own copy and stays readable after that. The model is created in the
// initializer list because buildListPage() needs it.
SiteEnvironmentView::SiteEnvironmentView(ProjectSite& site, QWidget* parent,
                                         std::function<void(const QString&)> openInEditor)
    : QWidget(parent)
    , m_site(&site)
    , m_projectPath(site.projectPath())
    , m_model(new EnvVariableModel(this)) {
    QVBoxLayout* layout = makeTabColumn(this, site.name() + QStringLiteral(" Environment"));
    layout->addWidget(buildHeader());
    layout->addWidget(buildBanner());
    // Must exist before the pages below: the empty state takes it as parent, and buildListPage()
    // passes it to makeListPage().
    m_content = new TabContent(QStringLiteral("Loading environment variables..."),
                               QStringLiteral("Error Loading Environment"), [this] { reloadEnvFile(); }, this);
    // Calling an empty std::function throws, so the action is offered only when a handler was
    // given. The handler moves into the lambda, and the path is asked for at the click.
    if (openInEditor)
        m_content->addErrorAction(QStringLiteral("Open in Editor"),
                                  [this, open = std::move(openInEditor)] { open(envFilePath()); });
    auto* empty = new ui::EmptyState(QStringLiteral("doc.text"), QStringLiteral("No Environment Variables"),
                                     QStringLiteral("Add environment variables to configure project."), m_content);
    connect(empty->addAction(QStringLiteral("Add First Variable")), &QPushButton::clicked, this,
            &SiteEnvironmentView::showAddSheet);
    // The page numbers are kept as addPage() returns them instead of being assumed from the order
    // of these calls.
    m_emptyPage = m_content->addPage(empty);
    m_listPage = m_content->addPage(buildListPage());
    // The stretch of 1 gives the spare height to the content; the header and the banner have none.
    layout->addWidget(m_content, 1);
    // Comes last, once the build functions have set the widget pointers.
    refresh();
}

QWidget* SiteEnvironmentView::buildHeader() {
    const HeaderBar bar = makeHeaderBar(this, QStringLiteral("Environment Variables"));
    QFrame* header = bar.frame;
    QHBoxLayout* top = bar.top;
    top->addStretch();
    m_showValues = new QCheckBox(QStringLiteral("Show Values"), header);
    m_showValues->setAccessibleName(QStringLiteral("Show Values"));
    // toggled also fires when code changes the check state, so setShowAllValues() hears of those
    // changes as well as of clicks.
    connect(m_showValues, &QCheckBox::toggled, this, &SiteEnvironmentView::setShowAllValues);
    top->addWidget(m_showValues);
    top->addSpacing(12);
    m_add = makeSmallButton(QStringLiteral("Add Variable"), ui::ButtonKind::Prominent, header);
    connect(m_add, &QPushButton::clicked, this, &SiteEnvironmentView::showAddSheet);
    top->addWidget(m_add);
    m_spinner = new QProgressBar(header);
    // An empty range of 0 to 0 makes the bar a busy indicator without a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setMaximumSize(40, 10);
    m_spinner->setAccessibleName(QStringLiteral("Loading"));
    top->addWidget(m_spinner);
    top->addSpacing(12);
    m_reload = ui::makeButton(QStringLiteral("Reload"), ui::ButtonKind::Bordered, header);
    connect(m_reload, &QPushButton::clicked, this, &SiteEnvironmentView::reloadEnvFile);
    m_saveAll = ui::makeButton(QStringLiteral("Save All"), ui::ButtonKind::Bordered, header);
    connect(m_saveAll, &QPushButton::clicked, this, &SiteEnvironmentView::saveEnvFile);
    top->addWidget(m_reload);
    top->addWidget(m_saveAll);
    // The path is written once, at construction; later refreshes need not touch this caption.
    bar.column->addWidget(makeSelectableCaption(QStringLiteral("File: ") + envFilePath(), header));
    return header;
}

QWidget* SiteEnvironmentView::buildBanner() {
    const WarningBanner banner = makeWarningBanner(this, true);
    m_banner = banner.frame;
    auto* title = ui::makeLabel(QStringLiteral("Unsaved Changes"), ui::TextStyle::Subheadline, m_banner);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    banner.texts->addWidget(title);
    banner.texts->addWidget(ui::makeLabel(QStringLiteral("You have unsaved changes that will be lost if you navigate away."),
                                          ui::TextStyle::Caption, m_banner, true));
    auto* saveNow = makeSmallButton(QStringLiteral("Save Now"), ui::ButtonKind::Prominent, m_banner);
    // Uses the same slot as the Save All button, so both buttons follow one path for saving.
    connect(saveNow, &QPushButton::clicked, this, &SiteEnvironmentView::saveEnvFile);
    banner.row->addWidget(saveNow);
    return m_banner;
}

// Extends the page from makeListPage() with the notice, the editor and the row buttons. It needs
// m_content and m_model to be set already.
QWidget* SiteEnvironmentView::buildListPage() {
    const ListPage page = makeListPage(m_content, m_model, QStringLiteral("Environment Variables"));
    m_list = page.list;
    auto* delegate = new EnvRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    // The index is turned into a variable straight away and the action goes on with its id; when
    // the lookup gives nothing, the click does nothing.
    connect(delegate, &EnvRowDelegate::actionClicked, this, [this](const QModelIndex& index, EnvRowAction action) {
        if (const EnvironmentVariable* variable = m_model->variableAt(index))
            rowAction(variable->id, action);
    });
    // The page must be laid out by a QVBoxLayout: for another kind of layout the cast gives null,
    // and the insertions below need a real one.
    auto* column = qobject_cast<QVBoxLayout*>(page.page->layout());
    column->insertWidget(1, buildEditor(page.page));
    m_unplaced = ui::makeLabel(QString(), ui::TextStyle::Caption, page.page, true);
    m_unplaced->setAccessibleName(QStringLiteral("Lines kept as they stand"));
    m_unplaced->setContentsMargins(12, 6, 12, 0);
    m_unplaced->hide();
    // Inserted at 0 after the editor went in at 1, which moves the editor down by one. A page that
    // held A, B becomes A, editor, B and then notice, A, editor, B.
    column->insertWidget(0, m_unplaced);
    for (EnvRowAction action : {EnvRowAction::ToggleValue, EnvRowAction::Edit, EnvRowAction::Delete}) {
        auto* button = makeSmallButton(envActionTitle(action, false),
                                       action == EnvRowAction::Delete ? ui::ButtonKind::Destructive
                                                                      : ui::ButtonKind::Bordered,
                                       page.page);
        // Stored as an int so that code walking m_rowButtons can tell which action a button stands
        // for.
        button->setProperty("envAction", int(action));
        // The current row is read at the click, not when the button is made, so one set of buttons
        // serves the whole list.
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (const EnvironmentVariable* variable = m_model->variableAt(m_list->currentIndex()))
                rowAction(variable->id, action);
        });
        page.actions->addWidget(button);
        m_rowButtons.append(button);
    }
    // setModel() gives a view a new selection model, so this connection relies on the list already
    // having its final model.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &SiteEnvironmentView::refresh);
    return page.page;
}

// One panel serves the whole list, so a single variable is edited at a time. Both buttons end in
// finishEditing(), with true to keep the input and false to drop it.
QWidget* SiteEnvironmentView::buildEditor(QWidget* parent) {
    m_editor = new QFrame(parent);
    m_editor->setObjectName(QStringLiteral("HeaderBar"));
    auto* layout = new QVBoxLayout(m_editor);
    m_editName = new QLineEdit(m_editor);
    m_editName->setPlaceholderText(QStringLiteral("Variable Name"));
    m_editName->setAccessibleName(QStringLiteral("Variable Name"));
    m_editValue = new QPlainTextEdit(m_editor);
    m_editValue->setPlaceholderText(QStringLiteral("Variable Value"));
    m_editValue->setAccessibleName(QStringLiteral("Variable Value"));
    // Tab moves on to the next control instead of putting a tab character into the value.
    m_editValue->setTabChangesFocus(true);
    // Room for three lines plus 12 pixels: a line spacing of 16 gives 60. Longer values scroll.
    m_editValue->setFixedHeight(QFontMetrics(m_editValue->font()).lineSpacing() * 3 + 12);
    m_editError = ui::makeLabel(QString(), ui::TextStyle::Caption, m_editor);
    m_editError->setStyleSheet(QStringLiteral("color: %1;").arg(ui::namedColor(ui::NamedColor::Red).name()));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_editError, 1);
    auto* save = ui::makeButton(QStringLiteral("Save"), ui::ButtonKind::Prominent, m_editor);
    auto* cancel = ui::makeButton(QStringLiteral("Cancel"), ui::ButtonKind::Bordered, m_editor);
    for (QPushButton* button : {save, cancel}) {
        ui::setSmallControl(button);
        buttons->addWidget(button);
    }
    connect(save, &QPushButton::clicked, this, [this] { finishEditing(true); });
    connect(cancel, &QPushButton::clicked, this, [this] { finishEditing(false); });
    layout->addWidget(m_editName);
    layout->addWidget(m_editValue);
    layout->addLayout(buttons);
    // Stays out of the layout's way until a variable is being edited.
    m_editor->hide();
    return m_editor;
}

} // namespace velmora::packages::views
