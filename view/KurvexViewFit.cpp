// The fit run as the view drives it: read the pages, run the fit, show what came of it.
#include "view/KurvexView.h"

#include "core/fit/FitRun.h"
#include "core/formula/FormulaCheck.h"
#include "fit/DialogPageBasisFunction.h"
#include "fit/DialogPageGridData.h"
#include "kit/MessageBox.h"
#include "view/DialogPageGridPoints.h"
#include "view/ViewFrame.h"
#include "view/WaitCursor.h"

#include <algorithm>

namespace {

// Each byte of the string becomes one character by its Latin-1 value, so every byte of the core's
// text reaches the pages, whatever it holds.
QString Text8(const std::string &s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

} // namespace

void CKurvexView::OnExecFit()
{
    IViewFrame *frame = GetFrame();
    // Without a processing picture or a frame to read settings from and show results on, the
    // command does nothing.
    if (m_imgProcess.IsNull() || !frame)
        return;
    RefreshPointsTable();
    CWaitCursor wait;

    FitRunSettings settings;
    frame->GetBasisPage()->ReadSettings(settings);
    settings.axes = frame->GetPointsPage()->GetAxisSettings();

    // The Data page is emptied before the run and refilled only by BuildGraphData on success, so a
    // run that stops leaves it empty.
    frame->GetDataPage()->ClearRows();

    const FitRunResult result = RunFit(settings, m_dFitX, m_dFitY, m_nFitCount, m_calib.Box());

    // On success the info page changes only when the run asks for it; the report goes to the model
    // page and the graph follows.
    if (result.outcome) {
        if (result.bSetInfoText)
            frame->SetTextPageText(IViewFrame::TEXT_INFO, Text8(result.strInfoText));
        BuildFitReport(result);
        BuildGraphData(result);
        return;
    }
    const Error &stop = result.outcome.error();
    // When the formulas do not compile, both pages show what the run produced before the message
    // appears.
    if (stop.kind == ErrorKind::CannotCompile) {
        frame->SetTextPageText(IViewFrame::TEXT_INFO, Text8(result.strInfoText));
        frame->SetTextPageText(IViewFrame::TEXT_MODEL, Text8(result.strModelText));
        // The wait cursor is paused so the message box is answered with the ordinary pointer.
        wait.Pause();
        kit::AfxMessageBox(Text8(stop.why), kit::MB_OK);
        return;
    }
    if (result.bSetInfoText) {
        // The formulas compiled, so both pages were emptied before the fit began.
        frame->SetTextPageText(IViewFrame::TEXT_INFO, Text8(result.strInfoText));
        frame->SetTextPageText(IViewFrame::TEXT_MODEL, QString());
    }
    wait.Pause();
    kit::AfxMessageBox(Text8(stop.why), kit::MB_OK);
    // The model text replaces the emptied page only after the message box is closed.
    frame->SetTextPageText(IViewFrame::TEXT_MODEL, Text8(result.strModelText));
}

void CKurvexView::BuildFitReport(const FitRunResult &result)
{
    if (IViewFrame *frame = GetFrame())
        frame->SetTextPageText(IViewFrame::TEXT_MODEL, Text8(result.strReport));
    // The view keeps the report text as its fitted curve.
    m_fit = FittedCurve{result.strReport};
}

void CKurvexView::BuildGraphData(const FitRunResult &result)
{
    m_graph = result.graph;

    IViewFrame *frame = GetFrame();
    if (frame) {
        CDialogPageGridData *page = frame->GetDataPage();
        // Only the first three entries of each data row become the page's cells.
        for (const auto &row : result.dataRows)
            page->AddDataRow({Text8(row[0]), Text8(row[1]), Text8(row[2])});
    }
    // A frame the mouse had selected or was resizing is let go.
    m_graphFrame.bSelected = false;
    std::fill(std::begin(m_graphFrame.bCornerDrag), std::end(m_graphFrame.bCornerDrag), false);
    if (frame)
        frame->SelectListPage(IViewFrame::LIST_DATA);

    // The view switches to graph mode only after the rows are on the Data page.
    OnShowGraph();
}

void CKurvexView::OnFormulaCheck()
{
    IViewFrame *frame = GetFrame();
    if (!frame)
        return;
    const CDialogPageBasisFunction *page = frame->GetBasisPage();
    // Six formula boxes are read and checked without running the fit; the check's texts replace
    // both pages.
    std::string boxes[6];
    page->ReadFormulas(boxes);
    const FormulaCheckTexts texts = FormulaCheck(page->IsFormulaBasis(), boxes);
    frame->SetTextPageText(IViewFrame::TEXT_INFO, Text8(texts.strInfo));
    frame->SetTextPageText(IViewFrame::TEXT_MODEL, Text8(texts.strModel));
}
