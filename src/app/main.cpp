#include "app/StoreBootstrap.h"
#include "models/AppState.h"
#include "platform/HomePaths.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>

using namespace velmora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setOrganizationDomain(QStringLiteral("velmora.app"));

    auto store = openApplicationStore(HomePaths::current());
    if (!store) {
        QMessageBox::critical(nullptr, QStringLiteral("Velmora"),
                              QStringLiteral("Could not create the data store:\n") + store.error());
        return 1;
    }
    AppState appState;

    // The window shell comes with the application shell; until then one window shows where the
    // application stands.
    const bool onboarding = !UserDefaults::standard().boolValue(QStringLiteral("onboardingCompleted"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velmora"));
    auto* label = new QLabel(&window);
    label->setAlignment(Qt::AlignCenter);
    label->setText(QStringLiteral("Velmora\n%1 sites, %2 runtime environments")
                       .arg(store.value()->mainContext().fetch<ProjectSite>().size())
                       .arg(store.value()->mainContext().fetch<RuntimeEnvironment>().size()));
    window.setCentralWidget(label);
    window.resize(onboarding ? QSize(600, 500) : QSize(1200, 800));
    window.show();
    return QApplication::exec();
}
