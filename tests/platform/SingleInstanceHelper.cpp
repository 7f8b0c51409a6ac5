// A stand-in for the application's launch: claims the one instance for $HOME/.velmora, prints
// "first" and then "shown" for every later launch that asks it to show its window, until stdin
// closes. A later launch prints "other" and exits with status 3, as the application does. With
// "--listen-after <ms>" the first listens for later launches only that long after claiming, as the
// application does once its window has painted.
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    velmora::SingleInstance instance(qEnvironmentVariable("HOME") + QStringLiteral("/.velmora"));
    const qsizetype delayAt = app.arguments().indexOf(QStringLiteral("--listen-after")) + 1;
    const bool later = delayAt > 0 && delayAt < app.arguments().size();
    if (!instance.claim(later ? velmora::SingleInstance::Listening::Later
                              : velmora::SingleInstance::Listening::Now)) {
        std::puts("other");
        return 3;
    }
    std::puts("first");
    std::fflush(stdout);
    if (later)
        QTimer::singleShot(app.arguments().at(delayAt).toInt(), &instance, &velmora::SingleInstance::listen);
    QObject::connect(&instance, &velmora::SingleInstance::activationRequested, [] {
        std::puts("shown");
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            app.quit();
    });
    return app.exec();
}
