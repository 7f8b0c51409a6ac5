/*
 * Shows one of three stacked pages: an empty state, an error message or a result with its summary
 * and grid. The three show methods are the way to switch, and each one updates the model before it
 * changes the page, so the grid does not hold on to rows of an earlier query. The pages are built
 * once in the constructor and then reused. Export is only announced by a signal; the pane writes
 * no file itself.
 */
#include "database/views/sql/ResultsPane.h"

#include "database/views/sql/ResultTableModel.h"
#include "platform/views/SymbolIcons.h"
#include "ui/Widgets.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace velmora::database::views {

namespace {

// Shared by the header's size hint and the grid's default section size, so the two agree.
constexpr int kCellWidth = 120 + 16;

// The grid's header cell: the column name in semibold monospace above its type word, smaller and
// secondary, on the header colour with a faint outline.
class ResultHeaderView : public QHeaderView {
public:
    explicit ResultHeaderView(QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent) {}

protected:
    // Paints the whole section without the base class. The name is measured with its own font so
    // that the type word can start directly below it.
    void paintSection(QPainter* painter, const QRect& rect, int section) const override {
        const ui::ThemeColors colors = ui::currentColors();
        painter->save();
        painter->fillRect(rect, colors.controlBackground);
        painter->setPen(ui::withOpacity(colors.secondaryText, 0.3));
        // An outline drawn with a one pixel pen reaches one pixel past the rectangle's size, so it
        // is shrunk to stay inside the section.
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        const QRect text = rect.adjusted(8, 6, -8, -6);
        painter->setFont(nameFont());
        painter->setPen(colors.text);
        const QFontMetrics nameMetrics(painter->font());
        painter->drawText(QRect(text.left(), text.top(), text.width(), nameMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(columnText(section, ResultTableModel::ColumnNameRole), Qt::ElideRight,
                                                 text.width()));
        painter->setFont(typeFont());
        painter->setPen(colors.secondaryText);
        painter->drawText(QRect(text.left(), text.top() + nameMetrics.height(), text.width(),
                                QFontMetrics(typeFont()).height()),
                          Qt::AlignLeft | Qt::AlignVCenter, columnText(section, ResultTableModel::ColumnTypeRole));
        painter->restore();
    }

    QSize sectionSizeFromContents(int) const override {
        // The 12 is the 6 pixels above and below the text in paintSection. The section number is
        // ignored, so all columns get the same size.
        return {kCellWidth, 12 + QFontMetrics(nameFont()).height() + QFontMetrics(typeFont()).height()};
    }

private:
    QString columnText(int section, int role) const {
        // The name and type are read through separate roles, because the display role joins them
        // with a newline.
        return model() ? model()->headerData(section, Qt::Horizontal, role).toString() : QString();
    }
    static QFont nameFont() {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    // Not static like nameFont, since it is derived from this widget's own font, at 0.8 of its
    // size.
    QFont typeFont() const {
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 0.8);
        return f;
    }
};

} // namespace

QString resultSummary(size_t rowCount, double executionTimeSeconds) {
    // Seconds become milliseconds with two decimals: 0.0123 gives "12.30 ms".
    return QString::number(rowCount) + QStringLiteral(" rows \u2022 ") +
           QString::asprintf("%.2f ms", executionTimeSeconds * 1000.0);
}

ResultsPane::ResultsPane(QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedWidget(this))
    , m_empty(new ui::EmptyState(QStringLiteral("doc.text"), QStringLiteral("No Results"),
                                 QStringLiteral("Execute a query to see results here"), this))
    , m_model(new ResultTableModel(this)) {
    setAccessibleName(QStringLiteral("Results"));
    setMinimumWidth(400);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(ui::makeLabel(QStringLiteral("Results"), ui::TextStyle::Headline, this));
    // The first page added becomes the current one, so the pane opens on the empty state.
    m_stack->addWidget(m_empty);
    m_stack->addWidget(makeErrorBox());
    m_stack->addWidget(makeResultPage());
    layout->addWidget(m_stack, 1);
}

QWidget* ResultsPane::makeErrorBox() {
    auto* page = new QWidget(this);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QFrame(page);
    // The stack needs its own page here, not the coloured frame inside it; setCurrentWidget in
    // showError would not find the frame.
    m_errorBox = page;
    box->setObjectName(QStringLiteral("QueryErrorBox"));
    box->setAccessibleName(QStringLiteral("Query Error"));
    const QColor red = ui::namedColor(ui::NamedColor::Red);
    // The selector names the frame, so its background is not inherited by the labels inside.
    box->setStyleSheet(QStringLiteral("QFrame#QueryErrorBox { background: rgba(%1,%2,%3,0.1); border-radius: 8px; }")
                           .arg(red.red())
                           .arg(red.green())
                           .arg(red.blue()));
    auto* column = new QVBoxLayout(box);
    column->setSpacing(8);
    auto* title = new QHBoxLayout;
    auto* icon = new QLabel(box);
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("exclamationmark.triangle.fill"), red).pixmap(18, 18));
    title->addWidget(icon);
    auto* heading = ui::makeLabel(QStringLiteral("Query Error"), ui::TextStyle::Headline, box);
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(red.name()));
    title->addWidget(heading);
    title->addStretch();
    column->addLayout(title);
    m_errorText = ui::makeLabel(QString(), ui::TextStyle::Body, box, true);
    m_errorText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_errorText->setWordWrap(true);
    // Lets the user select and copy the message by mouse or keyboard; the strong focus policy lets
    // Tab reach it.
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_errorText->setFocusPolicy(Qt::StrongFocus);
    m_errorText->setAccessibleName(QStringLiteral("Error Message"));
    column->addWidget(m_errorText);
    outer->addWidget(box);
    // Takes up the spare height, so the red box is only as tall as its message.
    outer->addStretch();
    return page;
}

QWidget* ResultsPane::makeResultPage() {
    m_resultPage = new QWidget(this);
    auto* column = new QVBoxLayout(m_resultPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    m_summary = ui::makeLabel(QString(), ui::TextStyle::Caption, m_resultPage, true);
    m_summary->setAccessibleName(QStringLiteral("Result Summary"));
    row->addWidget(m_summary);
    row->addStretch();
    m_export = ui::makeButton(QStringLiteral("Export"), ui::ButtonKind::Bordered, m_resultPage);
    ui::setSmallControl(m_export);
    m_export->setToolTip(QStringLiteral("Saves the result as a CSV file"));
    connect(m_export, &QPushButton::clicked, this, &ResultsPane::exportRequested);
    row->addWidget(m_export);
    column->addLayout(row);

    m_grid = new QTableView(m_resultPage);
    m_grid->setAccessibleName(QStringLiteral("Result Grid"));
    // Has to come before the horizontalHeader() calls below, which would otherwise configure the
    // default header that this one replaces.
    m_grid->setHorizontalHeader(new ResultHeaderView(m_grid));
    m_grid->setModel(m_model);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setSortingEnabled(false);
    m_grid->setWordWrap(false);
    m_grid->setTextElideMode(Qt::ElideRight);
    m_grid->verticalHeader()->hide();
    // With a fixed height for all rows the grid need not measure cell contents, which matters for
    // large results.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One line of the cells' monospaced font, the same one the model returns for its font role,
    // plus 8 pixels of room.
    m_grid->verticalHeader()->setDefaultSectionSize(
        QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).height() + 8);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->horizontalHeader()->setDefaultSectionSize(kCellWidth);
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_grid->horizontalHeader()->setSectionsClickable(false);
    m_grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    column->addWidget(m_grid, 1);
    return m_resultPage;
}

QWidget* ResultsPane::currentPage() const {
    return m_stack->currentWidget();
}

void ResultsPane::showNothing() {
    m_model->clear();
    m_stack->setCurrentWidget(m_empty);
}

void ResultsPane::showError(const QString& message) {
    // Also drops the model's share in the previous result, so its memory can be released while the
    // error is shown.
    m_model->clear();
    m_errorText->setText(message);
    m_stack->setCurrentWidget(m_errorBox);
}

// The result must not be null, as it is dereferenced at once; showNothing is the call for having
// none.
void ResultsPane::showResult(std::shared_ptr<const CompactResult> result) {
    // Read before the move below, which leaves the pointer empty.
    m_summary->setText(resultSummary(result->rowCount(), result->executionTime));
    m_model->setResult(std::move(result));
    m_stack->setCurrentWidget(m_resultPage);
}

} // namespace velmora::database::views
