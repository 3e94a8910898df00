// The application object: starts the program (InitInstance), shows every message box and
// owns the About box and the application's commands.
#pragma once

#include "kit/WinApp.h"

#include <QString>
#include <QStringList>
#include <functional>

class CKurvexDoc;
class CKurvexView;
class CMainFrame;
class QPrinter;
class QWidget;

class CKurvexApp : public kit::WinApp
{
    Q_OBJECT
  public:
    // The document template: how the document, the frame and the view are made.
    struct DocTemplate
    {
        std::function<CKurvexDoc *()> makeDocument;
        std::function<CMainFrame *()> makeFrame;
        std::function<CKurvexView *(QWidget *parent)> makeView;
    };

    CKurvexApp();
    ~CKurvexApp() override;

    // The one application object, or nullptr.
    static CKurvexApp *Instance() { return static_cast<CKurvexApp *>(kit::WinApp::Instance()); }

    // Replaces the template before InitInstance (tests give their own classes).
    void SetDocTemplate(DocTemplate tmpl) { m_template = std::move(tmpl); }

    // The start-up: C numbers, kit set-up, profile path, template, command line (arguments
    // without the program name), show. False ends the program; nothing is left open then.
    bool InitInstance(const QStringList &arguments);
    // Runs the message loop (after a true InitInstance) and returns its exit code.
    int Run();
    int ExitInstance(int code = 0);

    int DoMessageBox(const QString &prompt, unsigned type, unsigned helpId);

    void SetupUiKit();

    CMainFrame *GetMainWnd() const { return m_pMainWnd; }
    CKurvexDoc *GetDocument() const { return m_pDocument; }

    // The picture path of the command line, or empty (standard switches are passed over).
    static QString ParseCommandLine(const QStringList &arguments);

    // Commands of the application's map.
    void OnAppAbout();
    void OnFileNew();
    void OnFileOpen();
    void OnFilePrintSetup();
    void OnAppExit();

    // Opens path as the document (File Open of the application); false when it fails.
    bool OpenDocumentFile(const QString &path);

    // Each step of the start-up, for tests that check their order.
    using TraceHook = std::function<void(const QString &step)>;
    void SetTraceHook(TraceHook hook) { m_trace = std::move(hook); }
    void Trace(const QString &step) const
    {
        if (m_trace)
            m_trace(step);
    }

  private:
    bool ProcessShellCommand(const QString &path);
    void DestroyMainWindow();

    DocTemplate m_template;
    CMainFrame *m_pMainWnd = nullptr;
    CKurvexDoc *m_pDocument = nullptr;
    TraceHook m_trace;
};
