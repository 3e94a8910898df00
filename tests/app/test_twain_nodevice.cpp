// Scanning on a machine where the scanner library finds no device.
#include "tests/app/test_view_support.h"
#include "tests/app/twain_frame_standin.h"

#include "core/twain/TwainLibrary.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdlib.h>

// The configuration folder set here has no device in it, so the manager opens normally but finds
// nothing to list; the manager folder is set back to "" at the end so that later tests do not
// inherit it.
TEST(TwainNoDevice, SelectionSaysSoAndAcquireStaysSilent)
{
    ManagerDialogsRun managerDialogs;
    const QString config = QStringLiteral(KURVEX_TEST_DATA_DIR "/sane-none");
    setenv("SANE_CONFIG_DIR", config.toLocal8Bit().constData(), 1);
    SetSourceManagerFolder(KURVEX_DSM_DIR);
    viewtest::BoxRecorder boxes;
    ScanFrame frame;
    frame.show();
    frame.OnCreate();
    ASSERT_TRUE(frame.IsSourceManagerOpen());
    EXPECT_TRUE(boxes.calls.empty());

    QStringList listed;
    bool selectEnabled = true;
    bool itemEnabled = true;
    // Choose runs the modal selection dialog in its own loop, so this zero-delay timer fires
    // inside that loop: it waits up to 5000 ms for the dialog to show, records the list and the
    // button's state, and clicks Cancel so that Choose returns.
    QTimer::singleShot(0, [&] {
        QWidget *dialog = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w->objectName() == QLatin1String("SelectSourceDialog"))
                        dialog = w;
                return dialog != nullptr;
            },
            5000);
        ASSERT_TRUE(shown);
        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("SourceList"));
        for (int k = 0; k < list->count(); ++k)
            listed << list->item(k)->text();
        // This is false for an empty list as well as for a disabled first row; the check of listed
        // below pins down which case it is.
        itemEnabled = list->count() > 0 && (list->item(0)->flags() & Qt::ItemIsEnabled);
        selectEnabled = dialog->findChild<QPushButton *>(QStringLiteral("Select"))->isEnabled();
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("Cancel")), Qt::LeftButton);
    });
    frame.Choose(ID_TWAIN_SELECT_SOURCE);
    EXPECT_EQ(listed, QStringList({"No scanner or camera was found."}));
    EXPECT_FALSE(itemEnabled);
    EXPECT_FALSE(selectEnabled);
    EXPECT_FALSE(frame.m_bSourceSelected);
    EXPECT_FALSE(frame.Enabled(ID_TWAIN_ACQUIRE));

    // Asked anyway, Acquire finds nothing to open and shows nothing.
    EXPECT_FALSE(frame.Acquire());
    // Lets any window that Acquire posted come up before the loop checks that no top-level widget
    // other than the frame is visible.
    QCoreApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w != &frame) << w->objectName().toStdString();
    EXPECT_TRUE(boxes.calls.empty());
    frame.close();
    SetSourceManagerFolder("");
}
