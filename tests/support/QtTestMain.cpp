#include "kit/DialogHook.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // No dialog may wait for a user in a test: one that no test answers fails the test at once
    // and is cancelled. Tests that expect dialogs install their own answerer over this one.
    kit::SetDialogAnswerer([](const kit::DialogCall &call) {
        ADD_FAILURE() << "unanswered " << call.Describe().toStdString();
        return kit::CancelReply(call);
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
