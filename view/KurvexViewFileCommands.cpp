// Pictures in and out: intake, the file commands, drops and printing.
#include "view/KurvexView.h"

#include "kit/Document.h"
#include "kit/Exceptions.h"
#include "kit/FileDialog.h"
#include "kit/MessageBox.h"
#include "platform/ImageFile.h"
#include "view/ImageFiles.h"
#include "view/WaitCursor.h"

#include <QDragEnterEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

// ---------------------------------------------------------------- printing

void CKurvexView::OnFilePrint()
{
    QPrintDialog dlg(&SharedPrinter(), this);
    if (kit::ExecDialog(dlg) == QDialog::Accepted)
        PrintTo(&SharedPrinter());
}

void CKurvexView::OnFilePrintPreview()
{
    QPrintPreviewDialog dlg(&SharedPrinter(), this);
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *printer) { PrintTo(printer); });
    kit::ExecDialog(dlg);
}

bool CKurvexView::PrintTo(QPrinter *printer)
{
    QPainter dc;
    if (!dc.begin(printer))
        return false;
    OnPrint(&dc, Rect(0, 0, printer->width(), printer->height()));
    return dc.end();
}

void CKurvexView::OnPrint(QPainter *pDC, const Rect &rectDraw)
{
    m_rcPrint = rectDraw;
    OnDraw(pDC, true);
}

// ---------------------------------------------------------------- image intake and files

void CKurvexView::SetDocumentTitle(const QString &title)
{
    // The frame's caption follows the document's title.
    if (m_pDocument)
        m_pDocument->SetTitle(title);
}

void CKurvexView::ResetViewAfterIntake()
{
    PictureChanged();
    const bool loaded = IsImageLoaded();
    const Size total = loaded ? Size(m_imgSource.GetWidth() - 1, m_imgSource.GetHeight() - 1) : Size(0, 0);
    SetScrollSizesClientPage(total, Size(1, 1));
    m_nMagX = m_nMagY = 1;
    m_nZoomIndex = ZOOM_100;
    m_nDisplayMode = DISPLAY_SOURCE;
    if (loaded) {
        SetDefaultHandlePositions();
        m_nGraphCount = 0;
    }
}

bool CKurvexView::LoadImageFile(const QString &path)
{
    Result<void> loaded;
    {
        CWaitCursor wait;
        // A picture too large for this machine is refused from its header, before it is decoded.
        loaded = CheckImageFile(path);
        if (loaded || !IsMemoryShortage(loaded.error()))
            loaded = ImageFiles::LoadPicturePair(path, m_imgSource, m_imgProcess);
        if (loaded) {
            SetDocumentTitle(ImageFiles::FileNameAndExtension(path));
            ResetViewAfterIntake();
            m_picture.ResetBuffer(ScreenSize());
            ShowWholeView();
        }
    }
    if (!loaded) {
        // Out of the wait, so that the box is answered with the ordinary pointer.
        kit::AfxMessageBox(ImageFiles::LoadFailedText(loaded.error()), kit::MB_OK);
        // A picture on show stays as the user left it, whatever kept the file out; without one
        // the view says there is none.
        if (!IsImageLoaded()) {
            m_imgProcess.Destroy();
            SetDocumentTitle(QString());
            ResetViewAfterIntake();
            ShowWholeView();
        }
    }
    // Brings the frame forward, also after a drop from another program.
    if (QWidget *top = window())
        top->activateWindow();
    return loaded.ok();
}

void CKurvexView::SetImageFromDib(const uint8_t *block, size_t length)
{
    // The class library's refusal, which the frame shows and the transfer goes on after.
    if (!ImageFiles::PicturePairFromPackedDib(block, length, m_imgSource, m_imgProcess))
        throw CNotSupportedException();
    ResetViewAfterIntake();
    SetDocumentTitle(QStringLiteral("Untitled"));
    ShowWholeView();
}

void CKurvexView::TakePictures(CDibImage source, CDibImage processing)
{
    m_imgSource = std::move(source);
    m_imgProcess = std::move(processing);
    ResetViewAfterIntake();
    ShowWholeView();
}

void CKurvexView::OnFileNew()
{
}

void CKurvexView::OnFileOpen()
{
    const Result<QString> filter = GetImporterFilterString();
    if (!filter) {
        kit::AfxMessageBox(ImageFiles::FilterFailedText(filter.error()), kit::MB_OK);
        return;
    }
    QString path;
    if (kit::RunFileDialog(kit::FileDialogKind::Open, QStringLiteral("Open Image File"), *filter, &path) &&
        !path.isEmpty())
        LoadImageFile(path);
}

void CKurvexView::OnFileSave()
{
    OnFileSaveAs();
}

void CKurvexView::OnFileSaveAs()
{
    if (m_nDisplayMode == DISPLAY_GRAPH) {
        SaveGraphImage();
        return;
    }
    QString path;
    if (!kit::RunFileDialog(kit::FileDialogKind::Save, QStringLiteral("Save Image File"),
                            ImageFiles::SaveFilter(), &path, QStringLiteral("untitled")))
        return;
    const CDibImage &img = m_nDisplayMode == DISPLAY_PROCESSING ? m_imgProcess : m_imgSource;
    if (const Result<void> saved = WriteImageFile(img, path); !saved)
        kit::AfxMessageBox(ImageFiles::SaveFailedText(saved.error()), kit::MB_OK);
}

void CKurvexView::OnUpdateFileCommands(kit::CmdUI &ui)
{
    ui.Enable(IsImageLoaded());
}

void CKurvexView::OnDropFiles(const QStringList &paths)
{
    // Only the first of several dropped files is taken.
    if (paths.isEmpty() || paths.first().isEmpty())
        return;
    LoadImageFile(paths.first());
}

void CKurvexView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!ImageFiles::LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CKurvexView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!ImageFiles::LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CKurvexView::dropEvent(QDropEvent *event)
{
    const QStringList files = ImageFiles::LocalFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    OnDropFiles(files);
}
