// Scanning as the user does it: the real manager library beside the program, SANE's test
// backend as the scanner, a frame wired as the program's, and the view receiving the picture.
// A scripted manager covers what the scanner library cannot produce.
#include "tests/app/test_view_support.h"
#include "tests/app/twain_frame_standin.h"
#include "tests/app/twain_scan_support.h"
#include "tests/core/twain_fake_manager.h"

#include "kit/Theme.h"
#include "support/TextRoom.h"

#include "core/twain/TwainLibrary.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cstring>
#include <vector>

using namespace twainscan;

TEST(TwainScan, SelectAcquireTransferAndCloseWithTheTestScanner)
{
    ScannerSetup setup;
    // Reference scans made apart from the program, at the two resolutions the source's dialog will
    // use. The widths must differ so that the wait after the second scan can tell the two pictures
    // apart.
    const Reference at50 = ReferenceScan("test:1", 50);
    const Reference at75 = ReferenceScan("test:1", 75);
    ASSERT_GT(at50.width, 10);
    // With more than three colours, a blank or flat picture cannot pass the pixel comparisons
    // below by chance.
    ASSERT_GT(Colours(at50), 3) << "a picture worth comparing";
    ASSERT_NE(at75.width, at50.width);

    // A shortcut of the application that no key typed into the source may trigger.
    QWidget elsewhere;
    elsewhere.resize(40, 40);
    elsewhere.show();
    int shortcuts = 0;
    // An application-context shortcut on a separate window fires whatever window has focus, so its
    // counter shows whether a key typed into the source escaped to the program.
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), &elsewhere);
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcuts; });

    ManagerDialogsRun managerDialogs;
    viewtest::BoxRecorder boxes;
    ScanFrame frame;
    frame.show();
    frame.activateWindow();
    // Key clicks go to the active window, so the frame must be active before the first Ctrl+K.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.OnCreate();
    EXPECT_TRUE(boxes.calls.empty()) << "the manager is found beside the program";
    ASSERT_TRUE(frame.IsSourceManagerLoaded());
    ASSERT_TRUE(frame.IsSourceManagerOpen());
    EXPECT_TRUE(frame.Enabled(ID_TWAIN_SELECT_SOURCE));
    EXPECT_FALSE(frame.Enabled(ID_TWAIN_ACQUIRE));
    EXPECT_EQ(frame.Action(ID_TWAIN_SELECT_SOURCE)->text(), "(TWAIN) Select Souce...");
    EXPECT_EQ(frame.Action(ID_TWAIN_ACQUIRE)->text(), "(TWAIN) Acquire...");

    QTest::keyClick(frame.View(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(shortcuts, 1) << "the shortcut works while no source is enabled";

    // Select: the manager lists both devices; the second is chosen.
    QStringList listed;
    // Arranges for the manager's selection dialog, once it shows, to pick row 1 and record every
    // row it lists; it must come before Choose, which blocks in that dialog.
    AnswerSelection(1, &listed);
    frame.Choose(ID_TWAIN_SELECT_SOURCE);
    EXPECT_EQ(listed, QStringList({"Noname frontend-tester (test:0)", "Noname frontend-tester (test:1)"}));
    EXPECT_TRUE(frame.m_bSourceSelected);
    // The chosen row's name, less its vendor prefix, is what the manager hands back as the
    // source's identity.
    EXPECT_STREQ(frame.m_SrcId.ProductName, "frontend-tester (test:1)");
    EXPECT_TRUE(frame.Enabled(ID_TWAIN_ACQUIRE));

    // Acquire: the source's dialog, in the program's own loop.
    frame.Choose(ID_TWAIN_ACQUIRE);
    QPointer<QWidget> source = TopLevel("SourceDialog");
    ASSERT_TRUE(source);
    EXPECT_TRUE(frame.m_bSourceEnabled);
    EXPECT_TRUE(source->windowTitle().contains("test:1"));
    auto *resolution = Child<QComboBox>(source, "Resolution");
    auto *mode = Child<QComboBox>(source, "Mode");
    auto *scan = Child<QPushButton>(source, "Scan");
    ASSERT_TRUE(resolution && mode && scan);
    // The dialog opens at 50 dpi in Color, the settings of the at50 reference, so the first scan
    // compares with it unchanged.
    EXPECT_EQ(resolution->currentText(), "50");
    EXPECT_EQ(mode->currentText(), "Color");
    EXPECT_GE(mode->count(), 2);

    // Keys typed into the source are the source's: they reach its widgets and nothing else.
    ASSERT_TRUE(QTest::qWaitForWindowActive(source));
    // With the source's dialog active, Ctrl+K reaches its combo box only, so the count stays at 1.
    QTest::keyClick(resolution, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(shortcuts, 1);
    // Down and then Up move the resolution from 50 to 75 and back, which proves the combo box got
    // the keys and leaves it at the reference's setting.
    QTest::keyClick(resolution, Qt::Key_Down);
    EXPECT_EQ(resolution->currentText(), "75");
    QTest::keyClick(resolution, Qt::Key_Up);
    EXPECT_EQ(resolution->currentText(), "50");

    // Scan: the picture comes through the next event into both images of the view.
    CKurvexView *view = frame.View();
    QTest::mouseClick(scan, Qt::LeftButton);
    // The scan is delivered while this wait processes events. Up to 10 s are allowed for the test
    // backend to produce the picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->IsImageLoaded(); }, 10000));
    EXPECT_EQ(Mismatches(view->m_imgSource, at50), 0);
    EXPECT_EQ(Mismatches(view->m_imgProcess, at50), 0);
    // Checks that the source image and the processed image do not share pixels, so editing one
    // cannot change the other.
    EXPECT_TRUE(viewtest::WritingOneLeavesTheOther(view->m_imgProcess, view->m_imgSource));
    EXPECT_EQ(frame.View()->GetDocument()->GetTitle(), "Untitled");
    EXPECT_TRUE(boxes.calls.empty());

    // The source stays up for another scan, which replaces the picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scan->isEnabled(); }, 5000));
    EXPECT_TRUE(frame.m_bSourceEnabled);
    resolution->setCurrentIndex(resolution->findText("75"));
    QTest::mouseClick(scan, Qt::LeftButton);
    // IsImageLoaded is already true from the first picture, so the wait is on the new width
    // instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->m_imgSource.GetWidth() == at75.width; }, 10000));
    EXPECT_EQ(Mismatches(view->m_imgSource, at75), 0);
    EXPECT_EQ(Mismatches(view->m_imgProcess, at75), 0);

    // "Cancel" asks to be closed: the source is disabled and closed, the dialog goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scan->isEnabled(); }, 5000));
    // The scan button is enabled again, so no scan is running and Cancel asks for the source to be
    // closed rather than stopping a scan.
    QTest::mouseClick(Child<QPushButton>(source, "Cancel"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.IsSourceOpen(); }, 5000));
    EXPECT_FALSE(frame.m_bSourceEnabled);
    // The selection survives closing the source, so Acquire can open the same device again without
    // a new selection.
    EXPECT_TRUE(frame.m_bSourceSelected);
    EXPECT_TRUE(QTest::qWaitFor([&] { return source.isNull(); }, 5000));
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // The source's dialog is gone and the frame is active again, so Ctrl+K reaches the application
    // shortcut once more.
    QTest::keyClick(frame.View(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(shortcuts, 2) << "the program's shortcuts are back";

    // Closing the dialog's window does the same; the next Acquire opens it again.
    frame.Choose(ID_TWAIN_ACQUIRE);
    source = TopLevel("SourceDialog");
    ASSERT_TRUE(source);
    // Closing the window directly has to disable and close the source just as the Cancel button
    // did.
    source->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.IsSourceOpen(); }, 5000));

    // Closing the frame with the source up unloads everything.
    frame.Choose(ID_TWAIN_ACQUIRE);
    source = TopLevel("SourceDialog");
    ASSERT_TRUE(source);
    // Closes the frame while the source is enabled: the source, the manager and the dialog all
    // have to go without a box.
    frame.close();
    EXPECT_FALSE(frame.IsSourceManagerLoaded());
    // With the manager unloaded, Select Source is disabled as well.
    EXPECT_FALSE(frame.Enabled(ID_TWAIN_SELECT_SOURCE));
    EXPECT_TRUE(QTest::qWaitFor([&] { return source.isNull(); }, 5000));
    EXPECT_TRUE(boxes.calls.empty());
}

// The manager's two dialogs as the program shows them: every text whole in every theme.
TEST(TwainScan, ManagerDialogsShowTheirTextsWholeInEveryTheme)
{
    ScannerSetup setup;
    ManagerDialogsRun managerDialogs;
    viewtest::BoxRecorder boxes;
    ScanFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.OnCreate();
    ASSERT_TRUE(frame.IsSourceManagerLoaded());
    // Every theme is installed before the dialogs are shown, so their layout is measured with that
    // theme's fonts and margins.
    for (const QString &theme : kit::ThemeClassNames()) {
        SCOPED_TRACE(theme.toStdString());
        ASSERT_TRUE(kit::InstallTheme(theme));
        // The timer fires inside the selection dialog's own loop: it walks the dialog's texts and
        // then clicks Select, so that Choose returns with a source selected.
        QTimer::singleShot(0, [&] {
            QWidget *dialog = nullptr;
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return (dialog = TopLevel("SelectSourceDialog")) != nullptr; }, 5000));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            textroom::Walker w;
            w.Walk(dialog);
            w.Report("select source " + theme.toStdString());
            QTest::mouseClick(Child<QPushButton>(dialog, "Select"), Qt::LeftButton);
        });
        frame.Choose(ID_TWAIN_SELECT_SOURCE);
        ASSERT_TRUE(frame.m_bSourceSelected);
        frame.Choose(ID_TWAIN_ACQUIRE);
        QPointer<QWidget> source = TopLevel("SourceDialog");
        ASSERT_TRUE(source);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(source));
        textroom::Walker w;
        w.Walk(source);
        w.Report("source " + theme.toStdString());
        QTest::mouseClick(Child<QPushButton>(source, "Cancel"), Qt::LeftButton);
        // Waiting until the source is closed lets the next theme start again from the selection,
        // with nothing left open.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.IsSourceOpen(); }, 5000));
    }
    EXPECT_TRUE(boxes.calls.empty());
    // Leaves this named theme installed rather than the last one of the list, for the tests that
    // run after this one in the process.
    ASSERT_TRUE(kit::InstallTheme(QStringLiteral("CExtPaintManagerOffice2007_R2_LunaBlue")));
}

TEST(TwainScan, WithoutTheManagerTheBoxShowsAndTheCommandsStayDisabled)
{
    // mkdtemp makes a new, empty folder, so looking for the manager there is bound to fail and
    // OnCreate shows its box.
    char folder[] = "/tmp/kurvex-nodsm-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    SetSourceManagerFolder(folder);
    viewtest::BoxRecorder boxes;
    {
        ScanFrame frame;
        frame.show();
        frame.OnCreate();
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].text, "Unable to load Twain Driver.");
        EXPECT_EQ(boxes.calls[0].type, unsigned(kit::MB_OK));
        EXPECT_FALSE(frame.Enabled(ID_TWAIN_SELECT_SOURCE));
        EXPECT_FALSE(frame.Enabled(ID_TWAIN_ACQUIRE));
        frame.close();
    }
    // Closing the frame without a manager adds no second box.
    EXPECT_EQ(boxes.calls.size(), 1u);
    SetSourceManagerFolder("");
    // rmdir succeeds only because nothing was written into the folder.
    rmdir(folder);
}

// The manager answers calls out of order and wrong data with the protocol's conditions.
TEST(TwainScan, ManagerLibraryKeepsTheProtocolsStates)
{
    ScannerSetup setup;
    // Loads the manager library directly and drives DSM_Entry by hand, with no frame in between,
    // to test its state checks.
    void *lib = dlopen(SourceManagerPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto entry = reinterpret_cast<DSMENTRYPROC>(dlsym(lib, "DSM_Entry"));
    ASSERT_NE(entry, nullptr);
    QWidget parent;
    // The parent is passed as the address of this pointer variable; the pointer itself has to
    // point to a live QWidget.
    void *hwnd = &parent;
    TW_IDENTITY app{};
    std::strcpy(app.ProductName, "Test");
    TW_STATUS status{};
    // Sets a code the manager never uses before each read, so a DAT_STATUS call that writes
    // nothing shows up as 999 rather than an old code.
    auto condition = [&](TW_IDENTITY *dest) {
        status.ConditionCode = 999;
        entry(&app, dest, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return status.ConditionCode;
    };

    TW_IDENTITY src{};
    EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &src), TWRC_FAILURE);
    EXPECT_EQ(condition(nullptr), TWCC_SEQERROR) << "the manager is not open yet";
    int notAWidget = 0;
    void *bad = &notAWidget;
    // A pointer to an int is no widget, so the manager refuses it as a bad value and stays closed
    // for the valid call that follows.
    EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &bad), TWRC_FAILURE);
    EXPECT_EQ(condition(nullptr), TWCC_BADVALUE);
    ASSERT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &hwnd), TWRC_SUCCESS);
    EXPECT_NE(app.Id, 0u);
    // A second MSG_OPENDSM on a manager that is already open fails.
    EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &hwnd), TWRC_FAILURE);

    // Both devices, in order, then the end of the list.
    std::vector<std::string> names;
    TW_IDENTITY id{};
    // MSG_GETFIRST begins the walk and MSG_GETNEXT continues it until a call fails; with the two
    // test devices the loop runs twice.
    for (TW_UINT16 msg = MSG_GETFIRST;
         entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, msg, &id) == TWRC_SUCCESS; msg = MSG_GETNEXT)
        names.emplace_back(id.ProductName);
    EXPECT_EQ(names, std::vector<std::string>({"frontend-tester (test:0)", "frontend-tester (test:1)"}));
    ASSERT_EQ(names.size(), 2u);

    // The source chosen in the selection dialog becomes the default.
    ManagerDialogsRun managerDialogs;
    // Row 1 and then row 0: the last choice leaves test:0 as the default, which the empty identity
    // below opens.
    for (int row : {1, 0}) {
        SCOPED_TRACE(row);
        QStringList listed;
        AnswerSelection(row, &listed);
        TW_IDENTITY chosen{};
        ASSERT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &chosen), TWRC_SUCCESS);
        EXPECT_EQ(std::string(chosen.ProductName), names[size_t(row)]);
        ASSERT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &id), TWRC_SUCCESS);
        EXPECT_EQ(std::string(id.ProductName), names[size_t(row)]);
    }

    // An empty identity opens the default; the same source cannot be opened twice.
    src = TW_IDENTITY{};
    ASSERT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &src), TWRC_SUCCESS);
    EXPECT_STREQ(src.ProductName, "frontend-tester (test:0)");
    TW_IDENTITY again = src;
    // The copy carries the Id just assigned, so it names the source that is already open and fails
    // with TWCC_MAXCONNECTIONS.
    EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &again), TWRC_FAILURE);
    EXPECT_EQ(condition(nullptr), TWCC_MAXCONNECTIONS);

    struct Case
    {
        const char *what;
        TW_UINT32 dg;
        TW_UINT16 dat, msg;
        TW_UINT16 cc;
    };
    TW_EVENT event{};
    TW_IMAGEINFO info{};
    TW_HANDLE handle = nullptr;
    TW_PENDINGXFERS pending{};
    TW_USERINTERFACE ui{};
    // Each entry is paired with cases[k] by index, so both arrays must stay in the same order.
    void *data[] = {&event, &info, &handle, &pending, &ui};
    const Case cases[] = {
        {"events before enabling", DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, TWCC_SEQERROR},
        {"image information without an image", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, TWCC_SEQERROR},
        {"a transfer without an image", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, TWCC_SEQERROR},
        {"ending a transfer that never began", DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, TWCC_SEQERROR},
        {"disabling before enabling", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, TWCC_SEQERROR},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].what);
        // The source is open but not enabled, so each of these calls comes too early in the
        // protocol.
        EXPECT_EQ(entry(&app, &src, cases[k].dg, cases[k].dat, cases[k].msg, data[k]), TWRC_FAILURE);
        EXPECT_EQ(condition(&src), cases[k].cc);
        // The condition is cleared by the first read, so a second read right after it reports
        // success.
        EXPECT_EQ(condition(&src), TWCC_SUCCESS) << "read once, then cleared";
    }

    // The transfer count: one value, -1 or a positive count.
    auto setCount = [&](TW_UINT16 type, TW_UINT32 value, TW_UINT16 conType = TWON_ONEVALUE) {
        TW_CAPABILITY cap{CAP_XFERCOUNT, conType, TwGlobalAlloc(sizeof(TW_ONEVALUE))};
        {
            TwGlobalLockGuard lock(cap.hContainer);
            TW_ONEVALUE one{type, value};
            std::memcpy(lock.data(), &one, sizeof one);
        }
        const TW_UINT16 rc = entry(&app, &src, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
        TwGlobalFree(cap.hContainer);
        return rc;
    };
    // A count of 0 is refused. An enumeration container and a string type are refused as well; 3
    // is accepted, and 0xFFFF read as INT16 is -1, which is also accepted.
    EXPECT_EQ(setCount(TWTY_INT16, 0), TWRC_FAILURE);
    EXPECT_EQ(condition(&src), TWCC_BADVALUE);
    EXPECT_EQ(setCount(TWTY_INT16, 0xFFFF, TWON_ENUMERATION), TWRC_FAILURE);
    EXPECT_EQ(setCount(TWTY_STR32, 1), TWRC_FAILURE);
    EXPECT_EQ(setCount(TWTY_UINT16, 3), TWRC_SUCCESS);
    EXPECT_EQ(setCount(TWTY_INT16, 0xFFFF), TWRC_SUCCESS);
    // A null container asks the manager to allocate one, which holds the value last set: -1 as
    // INT16.
    TW_CAPABILITY get{CAP_XFERCOUNT, TWON_DONTCARE16, nullptr};
    ASSERT_EQ(entry(&app, &src, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &get), TWRC_SUCCESS);
    {
        TwGlobalLockGuard lock(get.hContainer);
        ASSERT_EQ(lock.size(), sizeof(TW_ONEVALUE));
        TW_ONEVALUE one{};
        std::memcpy(&one, lock.data(), sizeof one);
        EXPECT_EQ(one.ItemType, TWTY_INT16);
        EXPECT_EQ(TW_UINT16(one.Item), 0xFFFF);
    }
    // The library's block is freed here: one heap for both sides.
    EXPECT_EQ(TwGlobalFree(get.hContainer), nullptr);
    TW_CAPABILITY other{ICAP_XRESOLUTION, TWON_DONTCARE16, nullptr};
    // XRESOLUTION is not among the capabilities this manager answers for the source.
    EXPECT_EQ(entry(&app, &src, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &other), TWRC_FAILURE);
    EXPECT_EQ(condition(&src), TWCC_CAPUNSUPPORTED);

    // A source that is not open.
    TW_IDENTITY stranger{};
    stranger.Id = 4242;
    // An identity that was never opened is refused as a bad destination before its state is looked
    // at.
    EXPECT_EQ(entry(&app, &stranger, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_FAILURE);
    EXPECT_EQ(condition(&stranger), TWCC_BADDEST);

    // Each close succeeds once; the second close finds nothing open and fails, first for the
    // source and then for the manager.
    EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &src), TWRC_SUCCESS);
    EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &src), TWRC_FAILURE);
    EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &hwnd), TWRC_SUCCESS);
    EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &hwnd), TWRC_FAILURE);
    dlclose(lib);
}

// What the scanner library cannot produce: a refused bitmap between two good ones.
TEST(TwainScan, RefusedBitmapShowsItsBoxAndTheTransferGoesOn)
{
    // The scripted manager is declared outside the frame's block so that it outlives the frame;
    // its leak and free counts are read only after the frame is destroyed.
    twaintest::FakeManager fake;
    viewtest::BoxRecorder boxes;
    {
        ScanFrame frame;
        frame.show();
        frame.OnCreate();
        ASSERT_TRUE(boxes.calls.empty());
        fake.eventReceiver = static_cast<QObject *>(&frame);
        fake.eventMessage = QEvent::User;
        // Acquire goes to the scripted manager, which shows no dialog.
        ASSERT_TRUE(frame.Acquire());
        twaintest::FakeImage first{twaintest::SmallDib(40, 0x20)};
        twaintest::FakeImage refused{twaintest::SmallDib(124, 0x40)};
        twaintest::FakeImage last{twaintest::SmallDib(40, 0x80)};
        // The middle picture is the one the program refuses; the transfer has to go on to the
        // third picture.
        fake.images = {first, refused, last};
        fake.NextEvent(TWRC_DSEVENT, MSG_XFERREADY);

        // The frame hands this event to the source; the scripted manager answers it with the
        // XFERREADY queued above, which starts all three transfers.
        QCoreApplication::postEvent(&frame, new QEvent(QEvent::User));
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.images.empty(); }, 5000));
        // The source consumed the event, so the frame's own handler never counted it.
        EXPECT_EQ(frame.UserEvents(), 0) << "the event the source took went nowhere else";
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].text, "Attempted an unsupported operation.");
        EXPECT_EQ(boxes.calls[0].type & kit::MB_ICONMASK, unsigned(kit::MB_ICONSTOP));
        // the last picture is on show, in both images
        CKurvexView *view = frame.View();
        ASSERT_TRUE(view->IsImageLoaded());
        // The pixel shown matches the last picture, so the refused picture did not replace it and
        // the first was overwritten.
        EXPECT_EQ(view->m_imgSource.GetPixel(0, 0), COLORREF(0x808080));
        EXPECT_EQ(view->m_imgProcess.GetPixel(1, 1), COLORREF(0x808080));
        // The pending counts reported after each MSG_ENDXFER: three transfers ended, the refused
        // one among them.
        EXPECT_EQ(fake.endCounts, std::vector<TW_UINT16>({2, 1, 0}));

        // Events the source does not take reach the frame.
        QCoreApplication::postEvent(&frame, new QEvent(QEvent::User));
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame.UserEvents() == 1; }, 5000));
        frame.close();
        EXPECT_FALSE(frame.IsSourceManagerLoaded());
    }
    // The frame's block has ended, so every block the scripted manager handed out must have been
    // freed once, through the right call.
    EXPECT_EQ(fake.Leaked(), 0);
    EXPECT_EQ(fake.BadFrees(), 0);
}
