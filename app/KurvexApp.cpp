/*
 * Starts and runs the single-document application. The constructor fills the document template,
 * maps the application commands and routes every kit message box to DoMessageBox. InitInstance
 * sets the locale, signals and theme, then hands the first command-line path to
 * ProcessShellCommand. That function makes one document and one frame through the template, loads
 * the frame with its view, and either starts an untitled document or opens the file; any failure
 * deletes both through DestroyMainWindow. Later, File New and File Open reuse that same document
 * and frame, and the trace hook reports each start-up step by name, in order.
 */
#include "app/KurvexApp.h"

#include "app/AboutDlg.h"
#include "app/KurvexDoc.h"
#include "app/MainFrame.h"
#include "app/Startup.h"
#include "kit/DialogHook.h"
#include "kit/FileDialog.h"
#include "kit/MessageBox.h"
#include "kit/Theme.h"
#include "platform/ProgramFolder.h"
#include "res/Resources.h"
#include "view/KurvexView.h"

#include <QApplication>

CKurvexApp::CKurvexApp()
{
    m_template.makeDocument = [] { return new CKurvexDoc; };
    m_template.makeFrame = [] { return new CMainFrame; };
    m_template.makeView = [](QWidget *parent) { return new CKurvexView(parent); };

    // the message map, in its order; Exit and the recent files are the class library's
    MapCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    MapCommand(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
    MapCommand(ID_APP_EXIT, [this] { OnAppExit(); });

    // While this object lives, every kit message box goes through DoMessageBox; the destructor
    // clears the handler again.
    kit::SetMessageBoxHandler([this](const QString &text, unsigned type, unsigned helpId) {
        return DoMessageBox(text, type, helpId);
    });
}

CKurvexApp::~CKurvexApp()
{
    DestroyMainWindow();
    kit::SetMessageBoxHandler({});
}

void CKurvexApp::SetupUiKit()
{
    Trace(QStringLiteral("SetupUiKit"));
    // every window of the program, message boxes included, shows the program icon
    QApplication::setWindowIcon(res::ProgramIcon());
    // the command profile itself is made by the frame, which fills it from the menu
    kit::InstallTheme(IsWindowsXPOrLater() ? QStringLiteral("CExtPaintManagerOffice2007_R2_LunaBlue")
                                           : QStringLiteral("CExtPaintManager"));
    // menus open at once, without animation or fading, and show no tips
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, false);
    QApplication::setEffectEnabled(Qt::UI_FadeMenu, false);
}

bool CKurvexApp::InitInstance(const QStringList &arguments)
{
    Trace(QStringLiteral("InitInstance"));
    // the application object comes after QApplication, which takes the user's locale
    ForceCNumericLocale();
    // Esc stops a formula run as it stops the deskew
    InstallFormulaEscPoll();
    IgnoreFileSizeLimitSignal();
    SetupUiKit();
    m_strProfileName = ProgramFolderFile(QStringLiteral("Kurvex.ini"));
    Trace(QStringLiteral("Profile"));
    // A template with any factory left empty, for example after SetDocTemplate, ends the start-up
    // before anything is made.
    if (!m_template.makeDocument || !m_template.makeFrame || !m_template.makeView)
        return false;
    if (!ProcessShellCommand(ParseCommandLine(arguments)))
        return false;
    m_pMainWnd->show();
    m_pMainWnd->activateWindow();
    Trace(QStringLiteral("Show"));
    return true;
}

QString CKurvexApp::ParseCommandLine(const QStringList &arguments)
{
    // Arguments are compared in lower case, so /Automation is passed over too; arguments starting
    // with '-' are skipped alone, without any value after them.
    static const QStringList switches = {"/p",          "/pt",         "/dde",
                                         "/automation", "/embedding",  "/register",
                                         "/regserver",  "/unregister", "/unregserver"};
    for (const QString &arg : arguments) {
        if (arg.isEmpty() || arg.startsWith(QLatin1Char('-')) || switches.contains(arg.toLower()))
            continue;
        // Only the first remaining argument counts: for {"/dde", "a.kvx", "b.kvx"} the result is
        // "a.kvx".
        return arg;
    }
    return QString();
}

bool CKurvexApp::ProcessShellCommand(const QString &path)
{
    m_pDocument = m_template.makeDocument();
    Trace(QStringLiteral("Document"));
    m_pMainWnd = m_template.makeFrame();
    // The frame is set here before LoadFrame, which sets it again together with the view.
    m_pDocument->SetFrame(m_pMainWnd);
    if (!m_pMainWnd->LoadFrame(m_pDocument, m_template.makeView)) {
        DestroyMainWindow();
        kit::AfxMessageBox(QStringLiteral("Failed to create empty document."));
        return false;
    }
    Trace(QStringLiteral("Frame"));
    if (path.isEmpty()) {
        m_pDocument->SetTitle(res::LoadStringRes(AFX_IDS_UNTITLED));
        if (!m_pDocument->OnNewDocument()) {
            DestroyMainWindow();
            return false;
        }
        Trace(QStringLiteral("NewDocument"));
    } else {
        Trace(QStringLiteral("OpenDocument"));
        // On failure the document has already shown its own message box if the file would not
        // open.
        if (!m_pDocument->OnOpenDocument(path)) {
            DestroyMainWindow();
            return false;
        }
        // The path is stored only after a successful open, so a failed open leaves no path on the
        // document.
        m_pDocument->SetPathName(path);
    }
    m_pMainWnd->InitialUpdateFrame();
    Trace(QStringLiteral("InitialUpdate"));
    return true;
}

void CKurvexApp::DestroyMainWindow()
{
    // The frame is deleted before the document because the frame's destructor reads the document
    // to clear its back pointer.
    delete m_pMainWnd;
    m_pMainWnd = nullptr;
    delete m_pDocument;
    m_pDocument = nullptr;
}

int CKurvexApp::Run()
{
    return QApplication::exec();
}

int CKurvexApp::ExitInstance(int code)
{
    // nothing is written to the settings file
    return code;
}

int CKurvexApp::DoMessageBox(const QString &prompt, unsigned type, unsigned helpId)
{
    // The owner is the active window if there is one. Failing that, with a main frame present, it
    // is the active modal widget and then the frame. With no frame and no active window, the box
    // has no owner.
    QWidget *owner = QApplication::activeWindow();
    if (!owner && m_pMainWnd) {
        owner = QApplication::activeModalWidget();
        if (!owner)
            owner = m_pMainWnd;
    }
    return kit::ShowMessageBox(owner, prompt, QString(), type, helpId);
}

void CKurvexApp::OnAppAbout()
{
    CAboutDlg dlg(m_pMainWnd);
    kit::ExecDialog(dlg);
}

void CKurvexApp::OnFileNew()
{
    // Before the frame exists, File New runs the whole shell start-up again.
    if (!m_pMainWnd) {
        ProcessShellCommand(QString());
        return;
    }
    // the single document is reused; it is never modified, so nothing asks to save
    m_pDocument->SetTitle(res::LoadStringRes(AFX_IDS_UNTITLED));
    // If OnNewDocument fails, the frame is left without an initial update, although the untitled
    // title is already set.
    if (m_pDocument->OnNewDocument())
        m_pMainWnd->InitialUpdateFrame();
}

void CKurvexApp::OnFileOpen()
{
    QString path;
    if (!kit::RunFileDialog(kit::FileDialogKind::Open, QStringLiteral("Open"),
                            QStringLiteral("Kurvex Files (*.kvx)|*.kvx|All Files (*.*)|*.*||"), &path))
        return;
    // The result is not used here.
    OpenDocumentFile(path);
}

bool CKurvexApp::OpenDocumentFile(const QString &path)
{
    if (!m_pDocument || !m_pMainWnd)
        return false;
    if (!m_pDocument->OnOpenDocument(path))
        return false;
    m_pDocument->SetPathName(path);
    m_pMainWnd->InitialUpdateFrame();
    return true;
}

void CKurvexApp::OnFilePrintSetup()
{
    // the print commands of the view use the same printer settings
    CKurvexView::DoPrintSetup(m_pMainWnd);
}

void CKurvexApp::OnAppExit()
{
    // The close goes through CMainFrame::closeEvent, so while a print preview shows, Exit only
    // ends the preview.
    if (m_pMainWnd)
        m_pMainWnd->close();
}
