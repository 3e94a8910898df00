// Scanning in the started program, through its own main frame: SANE's test backend as the
// scanner (slowed down where a scan must be watched or cancelled), the manager beside the
// program, real clicks in the manager's and the source's dialogs. The scanner library's entry
// points are wrapped in this program, so the tests see which thread calls them and when.
#include "tests/app/twain_scan_support.h"
#include "tests/core/twain_fake_manager.h"

#include "app/KurvexApp.h"
#include "app/MainFrame.h"
#include "kit/CommandManager.h"
#include "kit/DialogHook.h"
#include "kit/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "res/Resources.h"
#include "twain/TwainEventFilter.h"
#include "view/KurvexView.h"

#include <QComboBox>
#include <QCursor>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

using namespace twainscan;

namespace {

// What the program asked of the scanner library.
struct SaneCalls
{
    std::thread::id windowThread;
    std::atomic<int> inits{0}, exits{0}, listings{0}, opens{0}, closes{0}, starts{0}, cancels{0};
    std::atomic<int> readsOnWindowThread{0}, readsElsewhere{0};
    std::atomic<pid_t> readerTask{0};
    bool listingOnWindowThread = false;
    bool listingUnderWaitCursor = false;

    void Reset()
    {
        windowThread = std::this_thread::get_id();
        inits = exits = listings = opens = closes = starts = cancels = 0;
        readsOnWindowThread = readsElsewhere = 0;
        readerTask = 0;
        listingOnWindowThread = listingUnderWaitCursor = false;
    }
};
SaneCalls g_sane;

template <typename F> F Real(F, const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

// The wrappers: this program exports them, so the manager library's calls land here first.
extern "C" {

SANE_Status sane_init(SANE_Int *version, SANE_Auth_Callback authorize)
{
    static const auto real = Real(&sane_init, "sane_init");
    ++g_sane.inits;
    return real(version, authorize);
}

void sane_exit()
{
    static const auto real = Real(&sane_exit, "sane_exit");
    ++g_sane.exits;
    real();
}

SANE_Status sane_get_devices(const SANE_Device ***list, SANE_Bool localOnly)
{
    static const auto real = Real(&sane_get_devices, "sane_get_devices");
    ++g_sane.listings;
    g_sane.listingOnWindowThread = std::this_thread::get_id() == g_sane.windowThread;
    if (g_sane.listingOnWindowThread) {
        const QCursor *cursor = QApplication::overrideCursor();
        g_sane.listingUnderWaitCursor = cursor && cursor->shape() == Qt::WaitCursor;
    }
    return real(list, localOnly);
}

SANE_Status sane_open(SANE_String_Const name, SANE_Handle *handle)
{
    static const auto real = Real(&sane_open, "sane_open");
    ++g_sane.opens;
    return real(name, handle);
}

void sane_close(SANE_Handle handle)
{
    static const auto real = Real(&sane_close, "sane_close");
    ++g_sane.closes;
    real(handle);
}

SANE_Status sane_start(SANE_Handle handle)
{
    static const auto real = Real(&sane_start, "sane_start");
    ++g_sane.starts;
    return real(handle);
}

// The scanner library's test backend lets its reading thread be cancelled at any instruction
// (asynchronously). Cancelled inside the C library's allocator or the loader, that thread takes
// their locks with it, and the next allocation or library call of the process hangs for ever:
// now and then the scans cancelled here did. Here it is cancelled at its next write or sleep
// instead, which ends it just the same.
int pthread_setcanceltype(int type, int *old)
{
    static const auto real = Real(&pthread_setcanceltype, "pthread_setcanceltype");
    return real(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, old);
}

SANE_Status sane_read(SANE_Handle handle, SANE_Byte *data, SANE_Int max, SANE_Int *length)
{
    static const auto real = Real(&sane_read, "sane_read");
    if (std::this_thread::get_id() == g_sane.windowThread) {
        ++g_sane.readsOnWindowThread;
    } else {
        ++g_sane.readsElsewhere;
        g_sane.readerTask = gettid();
    }
    return real(handle, data, max, length);
}

void sane_cancel(SANE_Handle handle)
{
    static const auto real = Real(&sane_cancel, "sane_cancel");
    ++g_sane.cancels;
    real(handle);
}

} // extern "C"

namespace {

bool TaskAlive(pid_t task)
{
    struct stat st;
    return task > 0 && stat(("/proc/self/task/" + std::to_string(task)).c_str(), &st) == 0;
}

class ScannerInTheProgram : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SetProgramFolderForTesting(m_dir.path());
        SetSourceManagerFolder(KURVEX_DSM_DIR);
        m_previous = kit::SetDialogAnswerer([this](const kit::DialogCall &c) {
            // the manager's and the source's own dialogs pass none of the program's funnels
            if (c.kind == kit::DialogKind::Unannounced)
                return kit::DialogReply::Run();
            if (c.kind == kit::DialogKind::MessageBox) {
                m_boxes << c.messageBox.text;
                m_boxTypes.push_back(c.messageBox.type);
                return kit::DialogReply::Button(kit::IDOK);
            }
            ADD_FAILURE() << "unexpected " << c.Describe().toStdString();
            return kit::CancelReply(c);
        });
        // the scanner library reads its configuration folder once per process: one for all
        setenv("SANE_CONFIG_DIR", TestData("sane-slow").toLocal8Bit().constData(), 1);
        g_sane.Reset();
    }
    void TearDown() override
    {
        m_app.reset();
        kit::SetDialogAnswerer(std::move(m_previous));
        SetSourceManagerFolder("");
        SetProgramFolderForTesting(QString());
    }

    bool Start()
    {
        m_app = std::make_unique<CKurvexApp>();
        return m_app->InitInstance({});
    }
    CMainFrame *Frame() const { return m_app->GetMainWnd(); }
    CKurvexView *View() const { return Frame()->GetActiveView(); }
    kit::CommandManager *Commands() const { return Frame()->GetCommandManager(); }
    bool Enabled(int id) const
    {
        Commands()->RunUpdatePass();
        return Commands()->IsCommandEnabled(id);
    }
    // Chooses the command from its menu item, which the menu updates as it opens.
    void Choose(int id)
    {
        Commands()->RunUpdatePass();
        Commands()->Action(id)->trigger();
    }
    // Selects the row of the manager's dialog, then acquires: the source's dialog.
    QWidget *SelectAndAcquire(int row)
    {
        QStringList listed;
        AnswerSelection(row, &listed);
        Choose(ID_TWAIN_SELECT_SOURCE);
        EXPECT_EQ(listed.size(), 2);
        Choose(ID_TWAIN_ACQUIRE);
        return TopLevel("SourceDialog");
    }

    QTemporaryDir m_dir;
    kit::DialogAnswerer m_previous;
    QStringList m_boxes;
    std::vector<unsigned> m_boxTypes;
    std::unique_ptr<CKurvexApp> m_app;
};

// The widgets of the source's dialog.
struct SourceWidgets
{
    explicit SourceWidgets(QWidget *dialog)
        : resolution(Child<QComboBox>(dialog, "Resolution")), scan(Child<QPushButton>(dialog, "Scan")),
          cancel(Child<QPushButton>(dialog, "Cancel")), status(Child<QLabel>(dialog, "Status")),
          progress(Child<QProgressBar>(dialog, "Progress"))
    {
    }
    bool Complete() const { return resolution && scan && cancel && status && progress; }
    void ChooseResolution(const char *dpi) const { resolution->setCurrentIndex(resolution->findText(dpi)); }

    QComboBox *resolution;
    QPushButton *scan, *cancel;
    QLabel *status;
    QProgressBar *progress;
};

constexpr int kLongWait = 20000;

} // namespace

TEST_F(ScannerInTheProgram, NothingOfTheScannerLibraryRunsAtStartAndItsDevicesAreListedUnderAWaitCursor)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame()->IsSourceManagerOpen());
    EXPECT_TRUE(m_boxes.isEmpty());
    EXPECT_EQ(g_sane.inits, 0) << "the scanner library starts only when a scanner is wanted";
    EXPECT_EQ(g_sane.listings, 0);
    EXPECT_TRUE(Enabled(ID_TWAIN_SELECT_SOURCE));

    // The first "Select Source" lists the devices once, under the wait cursor; the dialog then
    // shows with the cursor back.
    bool waitCursorOverDialog = true;
    QStringList listed;
    AnswerSelection(1, &listed);
    QTimer::singleShot(0, [&] { waitCursorOverDialog = QApplication::overrideCursor() != nullptr; });
    Choose(ID_TWAIN_SELECT_SOURCE);
    EXPECT_EQ(listed, QStringList({"Noname frontend-tester (test:0)", "Noname frontend-tester (test:1)"}));
    EXPECT_EQ(g_sane.inits, 1);
    EXPECT_EQ(g_sane.listings, 1);
    EXPECT_TRUE(g_sane.listingOnWindowThread);
    EXPECT_TRUE(g_sane.listingUnderWaitCursor);
    EXPECT_FALSE(waitCursorOverDialog);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Enabled(ID_TWAIN_ACQUIRE));

    // Chosen again at once: the list is fresh, so nobody waits for it a second time.
    listed.clear();
    AnswerSelection(0, &listed);
    Choose(ID_TWAIN_SELECT_SOURCE);
    EXPECT_EQ(listed.size(), 2);
    EXPECT_EQ(g_sane.listings, 1);

    Frame()->close();
    EXPECT_EQ(g_sane.exits, 1) << "the library is let go with the manager";
    EXPECT_TRUE(m_boxes.isEmpty());
}

TEST_F(ScannerInTheProgram, AScanRunsBesideTheWindowWithProgressAndCanBeCancelled)
{
    const Reference at50 = ReferenceScan("test:0", 50);
    ASSERT_GT(at50.width, 10);
    ASSERT_TRUE(Start());
    g_sane.Reset();
    QPointer<QWidget> source = SelectAndAcquire(0);
    ASSERT_TRUE(source);
    SourceWidgets ui(source);
    ASSERT_TRUE(ui.Complete());
    EXPECT_FALSE(ui.progress->isVisible()) << "no progress before a scan";

    // A large picture: the click comes back at once, with the scan still running.
    ui.ChooseResolution("600");
    QTest::mouseClick(ui.scan, Qt::LeftButton);
    EXPECT_EQ(ui.status->text(), "Scanning...");
    EXPECT_FALSE(ui.scan->isEnabled());
    EXPECT_FALSE(ui.resolution->isEnabled());
    EXPECT_TRUE(ui.cancel->isEnabled()) << "a running scan can be cancelled";
    EXPECT_TRUE(ui.progress->isVisible());
    EXPECT_FALSE(View()->IsImageLoaded());

    // The bar follows the bytes read while the window goes on with its events.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.progress->value() > 0; }, kLongWait));
    const int first = ui.progress->value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.progress->value() > first; }, kLongWait))
        << ui.status->text().toStdString();
    EXPECT_LT(ui.progress->value(), ui.progress->maximum());
    EXPECT_GT(g_sane.readsElsewhere, 0);
    EXPECT_EQ(g_sane.readsOnWindowThread, 0) << "the window thread never waits for the scanner";

    // "Cancel" ends the scan; no picture comes, and the source stays up for another scan.
    QTest::mouseClick(ui.cancel, Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !source || ui.status->text() == "Scan cancelled."; }, kLongWait));
    ASSERT_TRUE(source) << "the dialog went instead";
    EXPECT_TRUE(ui.scan->isEnabled());
    EXPECT_TRUE(ui.resolution->isEnabled());
    EXPECT_FALSE(ui.progress->isVisible());
    EXPECT_GE(g_sane.cancels, 1);
    EXPECT_FALSE(TaskAlive(g_sane.readerTask)) << "the scanning thread is gone";
    EXPECT_TRUE(source->isVisible());
    EXPECT_TRUE(Frame()->IsSourceOpen());
    EXPECT_FALSE(View()->IsImageLoaded()) << "a cancelled scan transfers nothing";

    // The second scan comes through into the view.
    ui.ChooseResolution("50");
    QTest::mouseClick(ui.scan, Qt::LeftButton);
    EXPECT_FALSE(ui.scan->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return View()->IsImageLoaded(); }, kLongWait));
    EXPECT_EQ(Mismatches(View()->m_imgSource, at50), 0);
    EXPECT_EQ(Mismatches(View()->m_imgProcess, at50), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui.scan->isEnabled(); }, kLongWait));
    EXPECT_EQ(g_sane.readsOnWindowThread, 0);

    // With no scan running, "Cancel" closes the source as before.
    QTest::mouseClick(ui.cancel, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Frame()->IsSourceOpen(); }, kLongWait));
    EXPECT_TRUE(QTest::qWaitFor([&] { return source.isNull(); }, kLongWait));
    EXPECT_EQ(g_sane.opens, g_sane.closes);
    EXPECT_TRUE(m_boxes.isEmpty());
}

TEST_F(ScannerInTheProgram, EscapeInTheSourcesDialogStopsTheScanOnly)
{
    ASSERT_TRUE(Start());
    QPointer<QWidget> source = SelectAndAcquire(1);
    ASSERT_TRUE(source);
    SourceWidgets ui(source);
    ASSERT_TRUE(ui.Complete());
    ui.ChooseResolution("600");
    QTest::mouseClick(ui.scan, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.progress->value() > 0; }, kLongWait));
    QTest::keyClick(ui.resolution, Qt::Key_Escape);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !source || ui.status->text() == "Scan cancelled."; }, kLongWait));
    ASSERT_TRUE(source) << "the dialog went instead";
    EXPECT_TRUE(Frame()->IsSourceOpen());
    EXPECT_TRUE(source->isVisible());
    EXPECT_FALSE(View()->IsImageLoaded());

    // A second Escape, with nothing running, asks for the source to be closed.
    QTest::keyClick(ui.resolution, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Frame()->IsSourceOpen(); }, kLongWait));
}

TEST_F(ScannerInTheProgram, ClosingTheProgramDuringAScanStopsTheScanAndLetsEverythingGo)
{
    ASSERT_TRUE(Start());
    QPointer<QWidget> source = SelectAndAcquire(0);
    ASSERT_TRUE(source);
    SourceWidgets ui(source);
    ASSERT_TRUE(ui.Complete());
    ui.ChooseResolution("600");
    QTest::mouseClick(ui.scan, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.progress->value() > 0; }, kLongWait));
    const pid_t reader = g_sane.readerTask;
    ASSERT_TRUE(TaskAlive(reader));

    // What the window's close button does.
    Frame()->windowHandle()->close();
    EXPECT_FALSE(Frame()->isVisible());
    EXPECT_FALSE(Frame()->IsSourceManagerLoaded());
    EXPECT_FALSE(TaskAlive(reader)) << "the scanning thread ended before the manager went";
    EXPECT_EQ(g_sane.opens, 1);
    EXPECT_EQ(g_sane.closes, 1);
    EXPECT_EQ(g_sane.exits, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return source.isNull(); }, kLongWait));
    EXPECT_FALSE(View()->IsImageLoaded());
    m_app.reset();
    EXPECT_TRUE(m_boxes.isEmpty());
}

TEST_F(ScannerInTheProgram, ClosingTheProgramWhileTheEndOfAScanWaitsInTheQueueDropsIt)
{
    ASSERT_TRUE(Start());
    QPointer<QWidget> source = SelectAndAcquire(0);
    ASSERT_TRUE(source);
    SourceWidgets ui(source);
    ASSERT_TRUE(ui.Complete());
    QTest::mouseClick(ui.scan, Qt::LeftButton);

    // No event is taken until the scanning thread is gone: its end waits in the window's queue.
    QDeadlineTimer deadline(kLongWait);
    while (!g_sane.readerTask && !deadline.hasExpired())
        std::this_thread::yield();
    const pid_t reader = g_sane.readerTask;
    ASSERT_NE(reader, 0);
    while (TaskAlive(reader) && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_FALSE(TaskAlive(reader));
    EXPECT_FALSE(View()->IsImageLoaded());

    Frame()->windowHandle()->close();
    EXPECT_FALSE(Frame()->IsSourceManagerLoaded());
    EXPECT_TRUE(QTest::qWaitFor([&] { return source.isNull(); }, kLongWait));
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(View()->IsImageLoaded()) << "the source that scanned it is gone";
    EXPECT_EQ(g_sane.opens, g_sane.closes);
    m_app.reset();
    EXPECT_TRUE(m_boxes.isEmpty());
}

TEST_F(ScannerInTheProgram, WithoutTheManagerTheProgramSaysSoOnceAndScanningStaysOff)
{
    QTemporaryDir empty;
    SetSourceManagerFolder(empty.path().toStdString());
    ASSERT_TRUE(Start());
    ASSERT_EQ(m_boxes, QStringList({"Unable to load Twain Driver."}));
    EXPECT_EQ(m_boxTypes[0], unsigned(kit::MB_OK));
    EXPECT_FALSE(Enabled(ID_TWAIN_SELECT_SOURCE));
    EXPECT_FALSE(Enabled(ID_TWAIN_ACQUIRE));
    EXPECT_EQ(Commands()->Action(ID_TWAIN_SELECT_SOURCE)->text(), "(TWAIN) Select Souce...");
    EXPECT_EQ(Commands()->Action(ID_TWAIN_ACQUIRE)->text(), "(TWAIN) Acquire...");
    Frame()->close();
    EXPECT_EQ(m_boxes.size(), 1);
}

TEST_F(ScannerInTheProgram, AWidgetThatIsGoneIsNoWindowForTheManager)
{
    struct Client : CTwain
    {
        void OnImageAcquired(TW_HANDLE, TW_IMAGEINFO &) override {}
    };
    auto *widget = new QWidget;
    const CTwain::HWND handle = TwainWindowHandle(widget);
    {
        Client client;
        EXPECT_TRUE(client.LoadSourceManager(handle));
    }
    delete widget;
    Client client;
    EXPECT_FALSE(client.LoadSourceManager(handle));
    EXPECT_FALSE(client.IsSourceManagerLoaded());
}

// What the scanner library cannot produce, through the program's frame: a refused bitmap
// between two good ones.
TEST_F(ScannerInTheProgram, ARefusedBitmapShowsItsBoxAndTheNextPictureComes)
{
    twaintest::FakeManager fake;
    // the program goes before the scripted manager, also when the test stops early
    struct ProgramFirst
    {
        std::unique_ptr<CKurvexApp> &app;
        ~ProgramFirst() { app.reset(); }
    } programFirst{m_app};
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_boxes.isEmpty());
    Choose(ID_TWAIN_SELECT_SOURCE);
    ASSERT_TRUE(Enabled(ID_TWAIN_ACQUIRE));
    fake.eventReceiver = static_cast<QObject *>(Frame());
    fake.eventMessage = QEvent::User;
    fake.images = {twaintest::FakeImage{twaintest::SmallDib(40, 0x20)},
                   twaintest::FakeImage{twaintest::SmallDib(124, 0x40)},
                   twaintest::FakeImage{twaintest::SmallDib(40, 0x80)}};
    Choose(ID_TWAIN_ACQUIRE);
    fake.NextEvent(TWRC_DSEVENT, MSG_XFERREADY);
    QCoreApplication::postEvent(Frame(), new QEvent(QEvent::User));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.images.empty(); }, kLongWait));
    ASSERT_EQ(m_boxes, QStringList({"Attempted an unsupported operation."}));
    EXPECT_EQ(m_boxTypes[0] & kit::MB_ICONMASK, unsigned(kit::MB_ICONSTOP));
    ASSERT_TRUE(View()->IsImageLoaded());
    EXPECT_EQ(View()->m_imgSource.GetPixel(0, 0), COLORREF(0x808080));
    EXPECT_EQ(fake.endCounts, std::vector<TW_UINT16>({2, 1, 0}));
    Frame()->close();
    EXPECT_FALSE(Frame()->IsSourceManagerLoaded());
    m_app.reset();
    EXPECT_EQ(fake.Leaked(), 0);
    EXPECT_EQ(fake.BadFrees(), 0);
}
