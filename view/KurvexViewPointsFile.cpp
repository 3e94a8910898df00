// The raw points data file's two commands: the picked points with the transform, the axis
// values, the log flags and the calibration box written from the points table, and read
// back into the view and the "Points" page.
#include "view/KurvexView.h"

#include "core/base/FileIo.h"
#include "core/calibration/PointsFile.h"
#include "core/calibration/PointsTable.h"
#include "kit/FileDialog.h"
#include "kit/MessageBox.h"
#include "res/Resources.h"
#include "view/DialogPageGridPoints.h"
#include "view/ViewFrame.h"

#include <QFile>

#include <algorithm>
#include <iterator>

namespace {

const QString kSaveFilter = QStringLiteral("RawPointsData(csv)|*.csv|RawPointsData(txt)|*.txt||");
const QString kOpenFilter = QStringLiteral("FittingPointsData(csv)|*.csv|FittingPointsData(txt)|*.txt||");

std::string LocalPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

void CKurvexView::OnSavePointsData()
{
    CDialogPageGridPoints *page = m_pFrame ? m_pFrame->GetPointsPage() : nullptr;
    if (!page)
        return;
    RefreshPointsTable();
    const int n = page->GetRowCount();
    if (n == 0) {
        kit::AfxMessageBox(QString::fromLatin1(kMsgNoRawPointsData), kit::MB_OK);
        return;
    }

    PointsFileContent content;
    content.calibration = page->CalibrationCopy();
    content.transformType = m_nTransformType;
    std::copy(std::begin(m_calib.m_ptAffine), std::end(m_calib.m_ptAffine), content.affine);
    std::copy(std::begin(m_calib.m_ptCorner), std::end(m_calib.m_ptCorner), content.corner);
    content.rows.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < POINTS_COL_COUNT; ++c)
            content.rows[size_t(i)][size_t(c)] = page->GetCellText(i, c).toLatin1().toStdString();
    const std::string text = WritePointsFile(content);

    QString path;
    if (!kit::RunFileDialog(kit::FileDialogKind::Save, QStringLiteral("Save RawPointsData"), kSaveFilter,
                            &path) ||
        path.isEmpty())
        return;
    // Written as every save is (aside and renamed over the old file once complete, in place
    // where the folder takes no new file): a failed save leaves a file that was there as it was.
    const Result<void> written = WriteFileReplacing(LocalPath(path), text);
    if (!written)
        kit::AfxMessageBox(QString::fromLocal8Bit(FileErrorText(written.error())),
                           kit::MB_OK | kit::MB_ICONEXCLAMATION);
}

void CKurvexView::OnOpenPointsData()
{
    CDialogPageGridPoints *page = m_pFrame ? m_pFrame->GetPointsPage() : nullptr;
    if (!page)
        return;
    const int width = m_imgProcess.IsNull() ? 0 : m_imgProcess.GetWidth();
    const int height = m_imgProcess.IsNull() ? 0 : m_imgProcess.GetHeight();

    QString path;
    if (!kit::RunFileDialog(kit::FileDialogKind::Open, QStringLiteral("Open FittingPointsData"), kOpenFilter,
                            &path) ||
        path.isEmpty())
        return;
    const Result<PointsFileRead> read = LoadPointsFile(LocalPath(path), width, height);
    if (!read) {
        const unsigned icon = IsFileError(read.error()) ? unsigned(kit::MB_ICONEXCLAMATION) : 0u;
        kit::AfxMessageBox(QString::fromLocal8Bit(PointsFileErrorText(read.error())), kit::MB_OK | icon);
        return;
    }
    const PointsFileRead &r = *read;
    if (!r.sizeMatches)
        kit::AfxMessageBox(QString::fromLatin1(kMsgPointsImageSizeDiffers), kit::MB_OK);

    m_nTransformType = r.transformType;
    std::copy(std::begin(r.affine), std::end(r.affine), m_calib.m_ptAffine);
    std::copy(std::begin(r.corner), std::end(r.corner), m_calib.m_ptCorner);
    page->SetAxisTexts(QString::fromLatin1(r.axisText[0]), QString::fromLatin1(r.axisText[1]),
                       QString::fromLatin1(r.axisText[2]), QString::fromLatin1(r.axisText[3]));
    page->SetLogChecks(r.xLog, r.yLog);
    if (r.sizeMatches)
        m_calib.SetBoxAndMarkers(r.box);
    std::copy(r.pointSlots.begin(), r.pointSlots.end(), m_ptRaw);
    RefreshPointsTable();
    ShowWholeView();
}

void CKurvexView::OnUpdatePointsData(kit::CmdUI &ui)
{
    ui.Enable(!m_imgProcess.IsNull() && m_nDisplayMode == DISPLAY_PROCESSING);
}
