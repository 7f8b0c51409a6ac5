#include "app/views/StoreFailureDialog.h"
#include "app/views/MessageBox.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(StoreFailureDialog, NamesTheFileAndTheReasonAndMapsTheAnswer) {
    StoreFailureDialog dialog;
    const QString path = QStringLiteral("/home/me/.velmora/data/velmora.store");
    const QString reason = QStringLiteral("The store at /home/me/.velmora/data/velmora.store is read-only");
    MessageBox::setNextAnswer(QMessageBox::Close);
    EXPECT_EQ(dialog.storeUnavailable(path, reason), StoreChoice::Quit);
    EXPECT_TRUE(MessageBox::lastText().contains(path));
    EXPECT_TRUE(MessageBox::lastText().contains(reason));
    MessageBox::setNextAnswer(QMessageBox::Yes);
    EXPECT_EQ(dialog.storeUnavailable(path, reason), StoreChoice::UseFallback);
}
