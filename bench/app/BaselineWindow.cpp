// The yardstick for the start-up benchmark: a plain Qt program that paints what the main window
// shows at its first paint, with the same texts in the same font sizes and weights and the same
// symbol icons (read from the same compiled-in resources and tinted as the application tints them):
// the menu bar, the toolbar's button, the sidebar's navigation rows and its 1,000 site rows, open
// and closed as the sidebar shows them, and the empty Environments screen with its detail pane. It
// quits after its first paint. It reads no store and starts no services.
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// A symbol drawn at its size, in the given colour, as the application's icons are.
QPixmap symbol(const char* name, const char* colour, int size) {
    QFile file(QStringLiteral(":/symbols/%1.svg").arg(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the baseline's symbol %s is missing", name);
    QByteArray text = file.readAll();
    text.replace("#232629", colour);
    QSvgRenderer renderer(text);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return QPixmap::fromImage(image);
}

QFont font(int pixels, int weight = 400) {
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QLabel* label(const QString& text, int pixels, int weight, QWidget* parent, bool wrapped = false) {
    auto* l = new QLabel(text, parent);
    l->setFont(font(pixels, weight));
    l->setWordWrap(wrapped);
    if (wrapped)
        l->setAlignment(Qt::AlignCenter);
    return l;
}

QToolButton* button(const QString& text, QWidget* parent, const QPixmap& icon = {}) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    if (!icon.isNull()) {
        b->setIcon(icon);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    return b;
}

// A picture over a title and a centred line of text, as an empty screen shows them.
void addPlaceholder(QVBoxLayout* column, QWidget* parent, const QPixmap& picture, const QString& title,
                    const QString& text) {
    auto* icon = new QLabel(parent);
    icon->setPixmap(picture);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addWidget(label(title, 18, 600, parent));
    column->addWidget(label(text, 12, 400, parent, true));
}

class FirstPaintQuit : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    for (const char* menu : {"Velmora", "View", "Help"})
        window.menuBar()->addMenu(QString::fromLatin1(menu))->addAction(QStringLiteral("Item"));
    window.addToolBar(QStringLiteral("Toolbar"))
        ->addWidget(button(QStringLiteral("Refresh"), nullptr, symbol("arrow.clockwise", "#1d1d1f", 16)));
    auto* splitter = new QSplitter(&window);

    // The sidebar: its navigation rows, then the sites in three organizations, which it shows
    // open, and one in four in "Uncategorized", which it shows closed.
    auto* model = new QStandardItemModel(&window);
    const auto item = [](const QString& text, int pixels, int weight, const QPixmap& icon = {}) {
        auto* row = new QStandardItem(text);
        row->setFont(font(pixels, weight));
        if (!icon.isNull())
            row->setIcon(icon);
        return row;
    };
    model->appendRow(item(QStringLiteral("RUNTIME MANAGEMENT"), 10, 700));
    model->appendRow(item(QStringLiteral("Environments"), 13, 400, symbol("cube.box", "#007aff", 16)));
    model->appendRow(item(QStringLiteral("Control Center"), 13, 400, symbol("control", "#5856d6", 16)));
    model->appendRow(item(QStringLiteral("SITE MANAGEMENT"), 10, 700));
    model->appendRow(item(QStringLiteral("Manage Sites"), 13, 400, symbol("globe", "#34c759", 16)));
    model->appendRow(item(QStringLiteral("Organizations"), 13, 400, symbol("folder", "#ff9500", 16)));
    const QPixmap rack = symbol("server.rack", "#6e6e73", 16);
    const char* const names[] = {"Clients", "Personal", "Work", "Uncategorized"};
    QStandardItem* groups[4];
    for (int g = 0; g < 4; ++g) {
        groups[g] = item(QString::fromLatin1(names[g]), 13, 700);
        model->appendRow({groups[g], item(QStringLiteral("250"), 11, 400)});
    }
    for (int i = 0; i < 1000; ++i)
        groups[i % 4]->appendRow(item(QStringLiteral("Site %1").arg(i), 13, 400, rack));
    auto* tree = new QTreeView(splitter);
    tree->setModel(model);
    tree->setHeaderHidden(true);
    for (int g = 0; g < 3; ++g)
        tree->setExpanded(groups[g]->index(), true);
    splitter->addWidget(tree);

    // The Environments screen with no environment yet, and its detail pane.
    auto* screen = new QWidget(splitter);
    auto* columns = new QHBoxLayout(screen);
    auto* side = new QWidget(screen);
    auto* column = new QVBoxLayout(side);
    auto* title = new QHBoxLayout;
    title->addWidget(label(QStringLiteral("Runtime Environments"), 15, 400, side));
    auto* add = new QPushButton(QStringLiteral("Add Environment"), side);
    add->setFont(font(12, 600));
    title->addWidget(add);
    column->addLayout(title);
    column->addWidget(label(QStringLiteral("Runtime"), 11, 400, side));
    auto* segments = new QHBoxLayout;
    segments->addWidget(button(QStringLiteral("All Runtimes"), side));
    segments->addWidget(button(QStringLiteral("Ruby"), side, symbol("diamond.fill", "#ff3b30", 16)));
    segments->addWidget(button(QStringLiteral("Node.js"), side, symbol("gear.circle.fill", "#34c759", 16)));
    column->addLayout(segments);
    auto* search = new QLineEdit(side);
    search->setPlaceholderText(QStringLiteral("Search environments..."));
    search->addAction(QIcon(symbol("magnifyingglass", "#6e6e73", 16)), QLineEdit::LeadingPosition);
    column->addWidget(search);
    addPlaceholder(column, side, symbol("cube.box", "#5856d6", 80), QStringLiteral("No Runtime Environments"),
                   QStringLiteral("Create your first runtime environment to start managing Ruby, "
                                  "Node.js, and other development environments."));
    auto* create = new QPushButton(QStringLiteral("Create Environment"), side);
    create->setFont(font(12, 600));
    column->addWidget(create);
    column->addWidget(label(QStringLiteral("Supported Runtimes:"), 13, 600, side));
    const struct {
        const char* symbol;
        const char* colour;
        const char* text;
    } runtimes[] = {{"diamond.fill", "#ff3b30", "Ruby - For Rails and Ruby applications"},
                    {"leaf.fill", "#34c759", "Node.js - For JavaScript tooling and apps"},
                    {"plus.circle.fill", "#007aff", "Multi-runtime support for modern projects"}};
    for (const auto& runtime : runtimes) {
        auto* line = new QHBoxLayout;
        auto* icon = new QLabel(side);
        icon->setPixmap(symbol(runtime.symbol, runtime.colour, 16));
        line->addWidget(icon);
        line->addWidget(label(QString::fromLatin1(runtime.text), 12, 400, side));
        column->addLayout(line);
    }
    columns->addWidget(side);
    auto* detail = new QWidget(screen);
    auto* detailColumn = new QVBoxLayout(detail);
    addPlaceholder(detailColumn, detail, symbol("cube.box", "#6e6e73", 34), QStringLiteral("Select an Environment"),
                   QStringLiteral("Choose a runtime environment from the sidebar to view its "
                                  "details and configuration."));
    columns->addWidget(detail, 1);
    splitter->addWidget(screen);

    window.setCentralWidget(splitter);
    window.resize(1200, 800);
    FirstPaintQuit quitter;
    window.installEventFilter(&quitter);
    window.show();
    return QApplication::exec();
}
