// Graph mode of the view: the graph painter with the view's fields, and the two exports of
// the graph (the data as comma-separated text, the painted graph as an image file).
#include "view/KurvexView.h"

#include "core/base/FileIo.h"
#include "core/fit/GraphCsv.h"
#include "fit/GraphPainter.h"
#include "kit/Exceptions.h"
#include "kit/FileDialog.h"
#include "kit/MessageBox.h"
#include "platform/ImageFile.h"
#include "view/GraphExport.h"
#include "view/ImageFiles.h"

#include <QPainter>
#include <algorithm>

void CKurvexView::DrawGraph(QPainter *pDC, bool bPrinting)
{
    if (m_nDisplayMode != DISPLAY_GRAPH)
        return;
    GraphPaintInput in;
    in.graph = m_graph; // the painter takes at most its 100 points
    in.bGraphSelected = m_graphFrame.bSelected;
    in.nZoomIndex = m_nZoomIndex;
    in.client = GetClientRect().GetSize();
    in.sourceImageSize = PictureSize();
    in.bPrinting = bPrinting;
    in.rcPrint = m_rcPrint;
    const GraphPaintOutput out = PaintGraph(*pDC, in);
    m_graphFrame.rcScreen = out.rcGraphScreen;
    std::copy(std::begin(out.rcGraphHandle), std::end(out.rcGraphHandle), m_graphFrame.rcHandle);
}

void CKurvexView::OnUpdateGraphOutput(kit::CmdUI &ui)
{
    ui.Enable(IsImageLoaded() && m_nDisplayMode == DISPLAY_GRAPH);
}

void CKurvexView::OnExportGraphData()
{
    if (m_nGraphCount == 0)
        return;
    // The point lines come from the graph itself, so a later run that stopped and emptied
    // the "Data" page cannot leave them blank.
    const int count = std::clamp(m_nGraphCount, 0, MAX_GRAPH_POINTS);
    const std::string text = GraphCsvText(m_strReport, count, m_dGraphX, m_dGraphY);
    QString path;
    if (!kit::RunFileDialog(kit::FileDialogKind::Save, QString::fromLatin1(GraphExport::kDataCaption),
                            QString::fromLatin1(GraphExport::kDataFilter), &path))
        return;
    // The class library's file exception: it ends the command with its message.
    if (const Result<void> written = GraphExport::WriteDataFile(path, text); !written)
        throw CFileException(CFileException::genericException, path,
                             QString::fromLocal8Bit(FileErrorText(written.error())));
}

void CKurvexView::OnSaveGraphImage()
{
    SaveGraphImage();
}

void CKurvexView::SaveGraphImage()
{
    if (m_imgProcess.IsNull())
        return;
    const Point size = Zoom().ImageToScreen(Point(m_imgProcess.GetWidth(), m_imgProcess.GetHeight()));
    // The export shows no handles, and the frame stays let go afterwards.
    m_graphFrame.bSelected = false;
    const Result<CDibImage> bitmap =
        GraphExport::PaintBitmap(size.x, size.y, [this](QPainter &dc) { OnDraw(&dc, false); });
    ShowWholeView();

    QString path;
    if (!kit::RunFileDialog(kit::FileDialogKind::Save, QString::fromLatin1(GraphExport::kImageCaption),
                            QString::fromLatin1(GraphExport::kImageFilter), &path))
        return;
    const Result<void> saved = bitmap ? WriteImageFile(*bitmap, path) : Result<void>(bitmap.error());
    if (!saved)
        kit::AfxMessageBox(ImageFiles::SaveFailedText(saved.error()), kit::MB_OK);
}
