/*
 * Checks that the store failure prompt shows both the path and the reason, and turns Close into
 * Quit and Yes into UseFallback; each answer is queued before the call that takes it, so nobody
 * has to click.
 */
#include "app/views/StoreFailureDialog.h"
#include "ui/Dialogs.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(StoreFailureDialog, NamesTheFileAndTheReasonAndMapsTheAnswer) {
    StoreFailureDialog dialog;
    const QString path = QStringLiteral("/home/me/.velmora/data/velmora.store");
    const QString reason = QStringLiteral("The store at /home/me/.velmora/data/velmora.store is read-only");
    ui::MessageBox::setNextAnswer(QMessageBox::Close);
    EXPECT_EQ(dialog.storeUnavailable(path, reason), StoreChoice::Quit);
    EXPECT_TRUE(ui::MessageBox::lastText().contains(path));
    EXPECT_TRUE(ui::MessageBox::lastText().contains(reason));
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    EXPECT_EQ(dialog.storeUnavailable(path, reason), StoreChoice::UseFallback);
}
