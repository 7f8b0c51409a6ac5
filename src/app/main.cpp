#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setOrganizationDomain(QStringLiteral("velmora.app"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velmora"));
    window.setCentralWidget(new QLabel(QStringLiteral("Velmora"), &window));
    window.resize(1200, 800);
    window.show();
    return QApplication::exec();
}
