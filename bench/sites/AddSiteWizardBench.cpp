// The add-site wizard over a store of 1,000 sites: how long it takes to show its first step, and
// how long one keystroke in its name field takes, each beside a plain dialog or line edit doing
// the same.
#include "platform/SystemLog.h"
#include "sites/sheets/AddSiteSteps.h"
#include "sites/sheets/AddSiteTestSupport.h"
#include "sites/sheets/AddSiteWizard.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace velmora;
using namespace velmora::sites::sheets;

namespace {

// Points at an object local to main(), so it is valid only while the benchmarks run there and owns
// nothing.
test::WizardWorld* g_world = nullptr; // made in main(), before the clocks run

test::WizardWorld& world() {
    return *g_world;
}

// All 1,000 inserts go into a single save. If that save fails, qFatal ends the program, so no
// figure comes from a partly filled store.
void fillStore(test::WizardWorld& w) {
    for (int i = 0; i < 1000; ++i)
        w.context().insert(new ProjectSite(QStringLiteral("Site %1").arg(i),
                                           w.projects() + QStringLiteral("/site%1").arg(i)));
    if (!w.context().save())
        qFatal("the store could not be filled");
}

// Processing events delivers the pending show and layout work, and grab() then renders the widget
// into a pixmap, so a full paint is counted even with no screen.
void showAndSettle(QWidget* widget) {
    widget->show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(widget->grab()); // the first paint
}

// Construction, showing and deletion all fall inside the timed loop, as they do for the wizard, so
// the two figures compare directly.
void BM_FirstStep_EmptyDialog(benchmark::State& state) {
    for (auto _ : state) {
        auto* dialog = new QDialog;
        dialog->setFixedSize(800, 700);
        showAndSettle(dialog);
        delete dialog;
    }
}

void BM_FirstStep_AddSiteWizard(benchmark::State& state) {
    test::WizardWorld& w = world();
    for (auto _ : state) {
        auto* wizard = new AddSiteWizard(AddSiteServices{w.services()});
        showAndSettle(wizard);
        delete wizard;
    }
}

// Letter and backspace alternate, so the text stays bounded: from "blog", n = 0 gives "bloga" and
// n = 1 gives "blog" again.
void typeInto(benchmark::State& state, QLineEdit* field) {
    int n = 0;
    for (auto _ : state) {
        QTest::keyClick(field, (n++ % 2) ? Qt::Key_Backspace : Qt::Key_A);
        QCoreApplication::processEvents();
    }
}

void BM_Keystroke_PlainLineEdit(benchmark::State& state) {
    QDialog dialog;
    auto* field = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(field);
    showAndSettle(&dialog);
    field->setText(QStringLiteral("blog"));
    typeInto(state, field);
}

void BM_Keystroke_WizardNameField(benchmark::State& state) {
    test::WizardWorld& w = world();
    AddSiteWizard wizard(AddSiteServices{w.services()});
    // The wizard lives on the stack here, so a close must not delete it.
    wizard.setAttribute(Qt::WA_DeleteOnClose, false);
    wizard.model().goToNextStep();
    wizard.model().goToNextStep();
    showAndSettle(&wizard);
    QLineEdit* field = wizard.configurationStep()->nameField();
    // Key events, unlike setText(), also make the field emit textEdited, as real typing does.
    QTest::keyClicks(field, QStringLiteral("blog"));
    typeInto(state, field);
}

BENCHMARK(BM_FirstStep_EmptyDialog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstStep_AddSiteWizard)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Keystroke_PlainLineEdit)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Keystroke_WizardNameField)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SystemLog::setEcho(false);
    {
        // The inner block destroys the world while the application object still exists.
        test::WizardWorld w;
        fillStore(w);
        g_world = &w;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_world = nullptr;
    }
    return 0;
}
