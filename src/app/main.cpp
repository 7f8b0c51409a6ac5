#include "app/AppServices.h"
#include "app/views/MessageBox.h"
#include "app/views/StoreFailureDialog.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

using namespace velmora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setOrganizationDomain(QStringLiteral("velmora.app"));

    StoreFailureDialog storePrompt;
    auto created = AppServices::create(AppServices::Options::standard(HomePaths::current()), storePrompt);
    if (!created) {
        if (created.error().kind == StoreOpenError::Kind::Quit)
            return 1;
        MessageBox::warning(nullptr, QStringLiteral("Velmora"),
                            QStringLiteral("Could not create the data store:\n") + created.error().message,
                            QMessageBox::Close, QMessageBox::Close);
        return 1;
    }
    AppServices& services = *created.value();

    // The window shell comes with the application shell; until then one window shows where the
    // application stands.
    const bool onboarding = !services.userDefaults().boolValue(QStringLiteral("onboardingCompleted"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velmora"));
    auto* label = new QLabel(&window);
    label->setAlignment(Qt::AlignCenter);
    label->setText(QStringLiteral("Velmora\n%1 sites, %2 runtime environments")
                       .arg(services.modelContext().fetch<ProjectSite>().size())
                       .arg(services.modelContext().fetch<RuntimeEnvironment>().size()));
    window.setCentralWidget(label);
    window.resize(onboarding ? QSize(600, 500) : QSize(1200, 800));
    window.show();
    return QApplication::exec();
}
