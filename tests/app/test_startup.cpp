// Start-up: the order of the steps, the command-line picture, failures, title, size, locale.
#include "core/base/ProcessMemory.h"
#include "core/formula/Formula.h"
#include "platform/EscPoll.h"
#include "support/HandMadePng.h"
#include "test_shell_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLocale>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Shared between the fixture and the trace classes, which cannot reach the fixture. It points at
// the same m_trace the app's trace hook appends to, so document, view and app entries land in one
// list in the order they happened.
std::vector<QString> *g_trace = nullptr;

class TraceDoc : public CKurvexDoc
{
  public:
    bool openResult = true;
    bool OnNewDocument() override
    {
        g_trace->push_back("doc:OnNewDocument");
        return CKurvexDoc::OnNewDocument();
    }
    // Records whether a frame and a view exist and whether the frame is visible, then decides
    // without reading the file. With openResult true, success means only that the path exists, so
    // a file holding "x" is enough.
    bool OnOpenDocument(const QString &path) override
    {
        // the frame and the view exist, the frame is not shown yet
        g_trace->push_back(QStringLiteral("doc:OnOpenDocument frame=%1 view=%2 visible=%3")
                               .arg(GetFrame() != nullptr)
                               .arg(GetFirstView() != nullptr)
                               .arg(GetFrame() && GetFrame()->isVisible()));
        // A false openResult fails the open even for an existing file, so the failure path can be
        // driven on demand.
        if (!openResult)
            return false;
        return QFile::exists(path);
    }
};

class TraceView : public CKurvexView
{
  public:
    using CKurvexView::CKurvexView;
    // Records before calling the base, so its entry comes ahead of anything the base's initial
    // update traces.
    void OnInitialUpdate() override
    {
        g_trace->push_back("view:OnInitialUpdate");
        CKurvexView::OnInitialUpdate();
    }
};

} // namespace

class StartupTest : public ShellTest
{
  protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        g_trace = &m_trace;
    }
    // The base destroys the app first, and g_trace is cleared only afterwards, so a document or
    // view still alive during that teardown never writes through a null pointer.
    void TearDown() override
    {
        ShellTest::TearDown();
        g_trace = nullptr;
    }
    // Builds the app by hand instead of through Start: it installs the trace hook and a template
    // of three factories (document, frame, view) so the traced subclasses are used. openResult is
    // captured by value because the factory runs later, inside InitInstance.
    bool StartTraced(const QStringList &args, bool openResult = true)
    {
        m_app = std::make_unique<CKurvexApp>();
        m_app->SetTraceHook([this](const QString &s) { m_trace.push_back(s); });
        m_app->SetDocTemplate(
            {[openResult] {
                 auto *d = new TraceDoc;
                 d->openResult = openResult;
                 // The cast makes the lambda's return type CKurvexDoc* rather than TraceDoc*.
                 return static_cast<CKurvexDoc *>(d);
             },
             [] { return new CMainFrame; },
             [](QWidget *parent) { return static_cast<CKurvexView *>(new TraceView(parent)); }});
        return m_app->InitInstance(args);
    }
    std::vector<QString> m_trace;
};

TEST_F(StartupTest, NewDocumentOrder)
{
    // With no arguments, the document's OnNewDocument entry falls between the app's "Frame" and
    // "NewDocument" entries, and the view's entry precedes "InitialUpdate". So each app entry is
    // written after the step it names has run.
    ASSERT_TRUE(StartTraced({}));
    const std::vector<QString> expected = {
        "InitInstance", "SetupUiKit",           "Profile",       "Document", "Frame", "doc:OnNewDocument",
        "NewDocument",  "view:OnInitialUpdate", "InitialUpdate", "Show"};
    EXPECT_EQ(m_trace, expected);
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_EQ(Frame()->windowTitle(), "Untitled - Kurvex");
    EXPECT_EQ(m_app->GetDocument()->GetTitle(), "Untitled");
    // The profile path lies in the temporary program folder set by the fixture's SetUp.
    EXPECT_EQ(m_app->GetProfileName(), Folder("Kurvex.ini"));
}

TEST_F(StartupTest, EscStopsAFormulaRunOnceStarted)
{
    ASSERT_TRUE(StartTraced({}));
    // Six formula texts joined into one run, which the loop comment below counts as six entries;
    // FormulaCompile must return 0 here.
    const char *const boxes[6] = {"x", "x*x", "", "", "", ""};
    FormulaReset();
    JoinFormulaText(boxes);
    ASSERT_EQ(FormulaCompile(), 0);
    double out[2] = {};
    // A first run before any key press must not abort, so a later abort can only come from the
    // Escape.
    FormulaBasis(2.0, out, 2);
    ASSERT_FALSE(FormulaRunAborted);
    SetEscPollInterval(0); // every poll takes input in, so the press is seen at once
    QCoreApplication::postEvent(Frame(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    // The poll is asked every kFormulaPollEntries entries over runs (of 6 entries here).
    for (int run = 0; run <= kFormulaPollEntries / 6 && !FormulaRunAborted; ++run)
        FormulaBasis(2.0, out, 2);
    EXPECT_TRUE(FormulaRunAborted);
    // Puts back an interval of 20 and resets the formula state so later tests start from the usual
    // polling.
    SetEscPollInterval(20);
    FormulaReset();
}

TEST_F(StartupTest, CommandLinePathIsOpenedAfterTheFrameAndBeforeTheInitialUpdate)
{
    const QString path = Folder("picture.png");
    WriteFile(path, "x");
    ASSERT_TRUE(StartTraced({path}));
    // With a path, "OpenDocument" takes the place of the new-document steps. The document sees the
    // frame and view already made but the frame still hidden, and the view's initial update
    // follows the open.
    const std::vector<QString> expected = {"InitInstance",
                                           "SetupUiKit",
                                           "Profile",
                                           "Document",
                                           "Frame",
                                           "OpenDocument",
                                           "doc:OnOpenDocument frame=1 view=1 visible=0",
                                           "view:OnInitialUpdate",
                                           "InitialUpdate",
                                           "Show"};
    EXPECT_EQ(m_trace, expected);
    EXPECT_EQ(m_app->GetDocument()->GetPathName(), path);
    EXPECT_EQ(Frame()->windowTitle(), "picture.png - Kurvex");
}

TEST_F(StartupTest, FailedOpenEndsTheProgramWithoutAnInitialUpdate)
{
    const QString path = Folder("picture.png");
    WriteFile(path, "x");
    // The file exists, so the failure comes only from openResult. The start must leave neither a
    // frame nor a document behind.
    EXPECT_FALSE(StartTraced({path}, false));
    EXPECT_EQ(m_app->GetMainWnd(), nullptr);
    EXPECT_EQ(m_app->GetDocument(), nullptr);
    EXPECT_EQ(std::count(m_trace.begin(), m_trace.end(), QString("view:OnInitialUpdate")), 0);
    EXPECT_EQ(std::count(m_trace.begin(), m_trace.end(), QString("Show")), 0);
}

TEST_F(StartupTest, RealPictureOnTheCommandLine)
{
    const QString path = Folder("graph.png");
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::white);
    ASSERT_TRUE(img.save(path));
    ASSERT_TRUE(Start({path}));
    EXPECT_TRUE(m_boxes->calls.empty());
    EXPECT_EQ(Frame()->windowTitle(), "graph.png - Kurvex");
    EXPECT_EQ(m_app->GetDocument()->GetPathName(), path);
    EXPECT_TRUE(Frame()->GetActiveView()->IsImageLoaded());
}

// Three files that cannot be decoded: plain text, the first half of a valid PNG, and an empty
// file. Each must yield exactly one box with the same text and caption.
TEST_F(StartupTest, NotAPictureEndsTheProgramAfterTheViewsMessage)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        QImage img(60, 40, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        ASSERT_TRUE(img.save(&buffer, "png"));
    }
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"text.png", "this is text, not a picture\r\n"},
        {"cut.png", png.left(png.size() / 2)},
        {"empty.png", QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder lives for the whole test, so the calls of the previous case are cleared
        // first.
        m_boxes->calls.clear();
        const QString path = Folder(QString::fromLatin1(c.name));
        WriteFile(path, c.bytes);
        EXPECT_FALSE(Start({path}));
        EXPECT_EQ(m_app->GetMainWnd(), nullptr);
        EXPECT_EQ(m_app->GetDocument(), nullptr);
        ASSERT_EQ(m_boxes->calls.size(), 1u);
        EXPECT_EQ(m_boxes->calls[0].text, "Load image failed:\n80004005");
        EXPECT_EQ(m_boxes->calls[0].caption, "Kurvex");
        // Destroys the failed app before the next Start, which would otherwise build the new app
        // while the old one still exists.
        m_app.reset();
    }
}

TEST_F(StartupTest, MissingFileEndsTheProgramWithTheLibrarysMessage)
{
    EXPECT_FALSE(Start({Folder("nothing.png")}));
    EXPECT_EQ(m_app->GetMainWnd(), nullptr);
    ASSERT_EQ(m_boxes->calls.size(), 1u);
    // A missing file gets a different box from an undecodable one: the bare file name, then "File
    // not found.", with the exclamation icon.
    EXPECT_EQ(m_boxes->calls[0].text, "nothing.png\nFile not found.");
    EXPECT_EQ(m_boxes->calls[0].type, unsigned(kit::MB_ICONEXCLAMATION));
}

TEST_F(StartupTest, FrameThatCannotBeCreated)
{
    m_app = std::make_unique<CKurvexApp>();
    // A view factory returning null makes creation fail. The resulting box has no owner window, as
    // no frame is left to own it.
    m_app->SetDocTemplate({[] { return new CKurvexDoc; }, [] { return new CMainFrame; },
                           [](QWidget *) -> CKurvexView * { return nullptr; }});
    EXPECT_FALSE(m_app->InitInstance({}));
    EXPECT_EQ(m_app->GetMainWnd(), nullptr);
    ASSERT_EQ(m_boxes->calls.size(), 1u);
    EXPECT_EQ(m_boxes->calls[0].text, "Failed to create empty document.");
    EXPECT_EQ(m_boxes->calls[0].owner, nullptr);
    EXPECT_EQ(m_boxes->calls[0].caption, "Kurvex");
}

TEST_F(StartupTest, WindowSizeAndStartTheme)
{
    ASSERT_TRUE(Start());
    // In a fresh folder there is no settings file, so the start-up size and theme are not
    // overridden.
    EXPECT_EQ(Frame()->size(), QSize(800, 640));
    // no settings file: the start-up theme stays
    EXPECT_EQ(kit::CurrentThemeName(), "CExtPaintManagerOffice2007_R2_LunaBlue");
    EXPECT_EQ(Frame()->m_nInitialTheme, 10);
    EXPECT_TRUE(m_boxes->calls.empty());
}

// Loads a theme from the profile, switches theme both by command and directly, and exits. Once the
// frame has hidden and the app is destroyed, the folder must hold no file at all, hidden ones
// included.
TEST_F(StartupTest, SettingsFileIsNeverCreated)
{
    ASSERT_TRUE(Start());
    Frame()->ApplyThemeFromProfile();
    Commands()->ExecuteCommand(ID_VIEW_THEME_SWITCHER);
    kit::InstallTheme("CExtPaintManagerStudio2005");
    Commands()->ExecuteCommand(ID_APP_EXIT);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Frame()->isVisible(); }));
    m_app.reset();
    EXPECT_FALSE(QFile::exists(Folder("Kurvex.ini")));
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(StartupTest, SettingsNameThatIsNoPlainFileDoesNotBlockTheStart)
{
    // a pipe nobody writes to would make opening it wait for ever
    ASSERT_EQ(mkfifo(QFile::encodeName(Folder("Kurvex.ini")).constData(), 0600), 0);
    // A FIFO named like the settings file: the start must complete with the default theme and no
    // box.
    ASSERT_TRUE(Start());
    EXPECT_EQ(kit::CurrentThemeName(), "CExtPaintManagerOffice2007_R2_LunaBlue");
    EXPECT_EQ(Frame()->m_nInitialTheme, 10);
    EXPECT_TRUE(m_boxes->calls.empty());
}

TEST_F(StartupTest, ExitClosesTheFrameWithoutAsking)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_TRUE(Commands()->ExecuteCommand(ID_APP_EXIT));
    // Checked straight after the command, without waiting: exit hides the frame at once and asks
    // nothing.
    EXPECT_FALSE(Frame()->isVisible());
    EXPECT_TRUE(m_boxes->calls.empty());
}

TEST(CommandLine, PathAndSwitches)
{
    struct Case
    {
        QStringList args;
        QString path;
    };
    // From the table: of two plain paths the first wins; "/tmp/a.png" is a path although "/p" and
    // "/Embedding" are switches; "-style" takes no value, so "x.png" after it is the path; no path
    // gives an empty string.
    const Case cases[] = {
        {{}, ""},
        {{"/tmp/a.png"}, "/tmp/a.png"},
        {{"a.png", "b.png"}, "a.png"},
        {{"/p", "a.png"}, "a.png"},
        {{"/Embedding"}, ""},
        {{"-style", "x.png"}, "x.png"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CKurvexApp::ParseCommandLine(c.args), c.path) << c.args.join(' ').toStdString();
}

// The start-up itself forces C numbers: under a user locale with a decimal comma, numbers
// are written and read with a point once the program has started.
TEST_F(StartupTest, StartUpForcesCNumbersUnderADecimalCommaLocale)
{
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
        << "the locale de_DE.UTF-8 is missing: scripts/setup generates it";
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", 1.5);
    // The snprintf result and the strtod call prove the comma locale is active before Start, so
    // the later point results come from the start-up.
    ASSERT_STREQ(buf, "1,50"); // the user's locale is in force before the start
    EXPECT_DOUBLE_EQ(std::strtod("2,25", nullptr), 2.25);

    ASSERT_TRUE(Start());
    std::snprintf(buf, sizeof buf, "%.2f %E", 1.5, 2.5);
    EXPECT_STREQ(buf, "1.50 2.500000E+00");
    EXPECT_DOUBLE_EQ(std::strtod("2.25", nullptr), 2.25);
    EXPECT_DOUBLE_EQ(std::atof("1.5e3"), 1500.0);
    EXPECT_EQ(QLocale().toString(1.5), "1.5");
    EXPECT_EQ(QLocale().decimalPoint(), ".");
    EXPECT_EQ(QLocale().toDouble("0.75"), 0.75);
}

// Under an address-space limit (ulimit -v 1250000) a picture that would leave no room for the
// drawing threads is refused with the out-of-memory message, as on a machine without the
// memory; let in, it kept Qt from starting its drawing threads and the window from ever being
// drawn.
TEST_F(StartupTest, HugePictureUnderAnAddressSpaceLimitGetsTheOutOfMemoryMessage)
{
    const QString path = Folder("huge.png");
    {
        // The picture is never fully decoded here: QImageReader takes its size from the header.
        // The 37x5 picture from the same generator does decode.
        const QByteArray png = BlackGreyPng(30000, 30000);
        WriteFile(path, png);
        // The file is a whole picture: its header says so, and a small one made the same way
        // decodes.
        QImageReader reader(path);
        ASSERT_EQ(reader.size(), QSize(30000, 30000));
        WriteFile(Folder("small.png"), BlackGreyPng(37, 5));
        const QImage small(Folder("small.png"));
        ASSERT_EQ(small.size(), QSize(37, 5));
        // OR-ing in a full alpha byte leaves 0xFF000000 only if red, green and blue are all zero,
        // so the last pixel is black.
        EXPECT_EQ(small.pixel(36, 4) | 0xFF000000u, 0xFF000000u);
    }
    // The limit is given in KiB as for ulimit -v: 1,250,000 × 1024 = 1,280,000,000 bytes. The test
    // skips when the process already uses more than half of that, 640,000,000 bytes.
    constexpr uint64_t kLimit = uint64_t(1250000) * 1024;
    if (ReadProcessMemory().addressUsed > kLimit / 2)
        GTEST_SKIP() << "this test program maps too much already (a sanitizer's shadow memory)";
    // In a child process: the limit, then the start with the picture; the exit code tells
    // what came of it (0 the message alone, 1 a started program, 2 other messages).
    const auto startUnderTheLimit = [&] {
        // getrlimit first keeps the hard limit as it is; only the soft limit is lowered. A failing
        // setrlimit exits with 3, which the expectation rejects.
        struct rlimit rl = {};
        ::getrlimit(RLIMIT_AS, &rl);
        rl.rlim_cur = rlim_t(kLimit);
        if (::setrlimit(RLIMIT_AS, &rl) != 0)
            std::_Exit(3);
        const bool started = Start({path});
        // The boxes are printed to stderr so a failing child shows what it was told.
        for (const kit::MessageBoxCall &call : m_boxes->calls)
            std::fprintf(stderr, "message box: %s\n", qPrintable(call.text));
        const bool told =
            m_boxes->calls.size() == 1 && m_boxes->calls[0].text == "Load image failed:\n8007000e";
        // std::_Exit ends the child at once, without destructors or atexit handlers.
        std::_Exit(started ? 1 : told ? 0 : 2);
    };
    // The "threadsafe" style runs the child as a fresh run of the test program up to this
    // statement, not as a plain fork of the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any stderr output; only the exit code decides.
    EXPECT_EXIT(startUnderTheLimit(), testing::ExitedWithCode(0), "");
}
