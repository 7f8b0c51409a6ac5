// The yardstick for the start-up benchmark: a minimal Qt program that paints the same kinds of
// widgets as the main window (menu bar, toolbar button, a splitter with a tree of the same rows
// and 1,000 site rows, open and closed as the sidebar shows them, a detail pane) and quits after
// its first paint. It reads no store.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <cstdio>

namespace {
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
    for (const char* menu : {"Velmora", "File", "View", "Help"})
        window.menuBar()->addMenu(QString::fromLatin1(menu))->addAction(QStringLiteral("Item"));
    window.addToolBar(QStringLiteral("Toolbar"))->addWidget(new QToolButton);
    auto* splitter = new QSplitter(&window);
    auto* model = new QStandardItemModel(&window);
    for (int i = 0; i < 12; ++i)
        model->appendRow(new QStandardItem(QStringLiteral("Item %1").arg(i)));
    // The benchmark's store: sites in three organizations, which the sidebar shows open, and one
    // in four in "Uncategorized", which it shows closed.
    const char* const names[] = {"Personal", "Work", "Clients", "Uncategorized"};
    QStandardItem* groups[4];
    for (int g = 0; g < 4; ++g) {
        groups[g] = new QStandardItem(QString::fromLatin1(names[g]));
        model->appendRow(groups[g]);
    }
    for (int i = 0; i < 1000; ++i)
        groups[i % 4]->appendRow(new QStandardItem(QStringLiteral("Site %1").arg(i)));
    auto* tree = new QTreeView(splitter);
    tree->setModel(model);
    for (int g = 0; g < 3; ++g)
        tree->setExpanded(groups[g]->index(), true);
    splitter->addWidget(tree);
    splitter->addWidget(new QLabel(QStringLiteral("Detail"), splitter));
    window.setCentralWidget(splitter);
    window.resize(1200, 800);
    FirstPaintQuit quitter;
    window.installEventFilter(&quitter);
    window.show();
    return QApplication::exec();
}
