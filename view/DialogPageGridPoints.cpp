#include "view/DialogPageGridPoints.h"

#include "kit/FlatEdit.h"
#include "res/Resources.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace {

// Widths in pixels, and the widest texts the columns are made for: a hundred rows, axis values
// of a few digits, pixels of a large picture. Wider texts widen their column.
const std::vector<kit::GridColumn> kPointsColumns = {
    {QStringLiteral("No"), 32, QStringLiteral("99")},
    {QStringLiteral("X"), 60, QStringLiteral("-0.187500")},
    {QStringLiteral("Y"), 60, QStringLiteral("-0.187500")},
    {QStringLiteral("H"), 40, QStringLiteral("9999")},
    {QStringLiteral("V"), 40, QStringLiteral("9999")},
};

// The axis edits show whole the six-decimal texts, as the points file writes them, of values
// with up to five digits before the point (four with a minus sign).
const QStringList kAxisSamples = {QStringLiteral("-9999.999999"), QStringLiteral("99999.999999")};

} // namespace

CDialogPageGridPoints::CDialogPageGridPoints(QWidget *parent) : kit::DialogPage(parent)
{
    setObjectName(QStringLiteral("PointsPage"));
    setAccessibleName(QStringLiteral("Points"));
    OnInitDialog();
}

void CDialogPageGridPoints::OnInitDialog()
{
    // The template's places in dialog units; the layout lets a control grow to its text and
    // the anchors below keep the places relative to the page as it is resized.
    SetTemplateSize(316, 205);

    // Created in the template's (tab) order.
    m_wndGrid = new CPointsGridWnd(this);
    m_wndGrid->setObjectName(QStringLiteral("PointsGrid"));
    m_wndGrid->setAccessibleName(QStringLiteral("Points"));
    m_wndGrid->Table()->setAccessibleName(QStringLiteral("Points"));
    PlaceControl(m_wndGrid, 7, 7, 302, 133);

    auto makeEdit = [this](const char *name, const char *label, int x, int y) {
        auto *e = new CExtFlatEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setAccessibleName(QLatin1String(label));
        PlaceControl(e, x, y, 40, 14);
        SetLongestTexts(e, kAxisSamples);
        return e;
    };
    m_editXMin = makeEdit("XMinEdit", "X min", 7, 184);
    m_editYMin = makeEdit("YMinEdit", "Y min", 7, 155);
    m_editYMax = makeEdit("YMaxEdit", "Y max", 54, 155);
    m_editXMax = makeEdit("XMaxEdit", "X max", 54, 184);

    m_btnUpdate = new QPushButton(QStringLiteral("Update"), this);
    m_btnUpdate->setObjectName(QStringLiteral("UpdateButton"));
    m_btnUpdate->setAutoDefault(false);
    PlaceControl(m_btnUpdate, 132, 184, 40, 14);

    m_checkYLog = new QCheckBox(QStringLiteral("Y log"), this);
    m_checkYLog->setObjectName(QStringLiteral("YLogCheck"));
    PlaceControl(m_checkYLog, 99, 158, 31, 10);
    m_checkXLog = new QCheckBox(QStringLiteral("X log"), this);
    m_checkXLog->setObjectName(QStringLiteral("XLogCheck"));
    PlaceControl(m_checkXLog, 99, 187, 31, 10);

    auto makeLabel = [this](const char *text, const char *name, QWidget *buddy, int x, int y, int cx) {
        auto *l = new QLabel(QLatin1String(text), this);
        l->setObjectName(QLatin1String(name));
        l->setBuddy(buddy);
        PlaceControl(l, x, y, cx, 8);
        return l;
    };
    m_labelYMin = makeLabel("Y min", "YMinLabel", m_editYMin, 7, 144, 18);
    m_labelYMax = makeLabel("Y max", "YMaxLabel", m_editYMax, 54, 144, 20);
    m_labelXMin = makeLabel("X min", "XMinLabel", m_editXMin, 7, 173, 18);
    m_labelXMax = makeLabel("X max", "XMaxLabel", m_editXMax, 54, 173, 20);

    connect(m_btnUpdate, &QPushButton::clicked, this, &CDialogPageGridPoints::OnUpdateClicked);
    connect(m_wndGrid, &kit::GridWnd::rowSelected, this, &CDialogPageGridPoints::pointRowSelected);

    m_editXMin->setText(QStringLiteral("0.0"));
    m_editXMax->setText(QStringLiteral("1.0"));
    m_editYMin->setText(QStringLiteral("0.0"));
    m_editYMax->setText(QStringLiteral("1.0"));

    EnableScaleControls(false);

    m_wndGrid->SetUpColumns(kPointsColumns);
    ClearRows();
    LayOutTemplate();

    // The grid grows with the page; everything else keeps its distance from the bottom-left
    // corner and its size.
    AddAnchor(m_wndGrid, kit::ANCHOR_TOPLEFT, kit::ANCHOR_BOTTOMRIGHT);
    for (QWidget *w : {static_cast<QWidget *>(m_labelXMin), static_cast<QWidget *>(m_labelXMax),
                       static_cast<QWidget *>(m_labelYMin), static_cast<QWidget *>(m_labelYMax),
                       static_cast<QWidget *>(m_editXMin), static_cast<QWidget *>(m_editXMax),
                       static_cast<QWidget *>(m_editYMin), static_cast<QWidget *>(m_editYMax),
                       static_cast<QWidget *>(m_checkXLog), static_cast<QWidget *>(m_checkYLog),
                       static_cast<QWidget *>(m_btnUpdate)})
        AddAnchor(w, kit::ANCHOR_BOTTOMLEFT, kit::ANCHOR_BOTTOMLEFT);
}

void CDialogPageGridPoints::EnableScaleControls(bool bEnable)
{
    for (QWidget *w : {static_cast<QWidget *>(m_editXMin), static_cast<QWidget *>(m_editXMax),
                       static_cast<QWidget *>(m_editYMin), static_cast<QWidget *>(m_editYMax),
                       static_cast<QWidget *>(m_checkXLog), static_cast<QWidget *>(m_checkYLog),
                       static_cast<QWidget *>(m_btnUpdate)})
        w->setEnabled(bEnable);
}

void CDialogPageGridPoints::ClearRows()
{
    m_wndGrid->ClearRows();
}

void CDialogPageGridPoints::AddPointRow(const std::array<QString, POINTS_COL_COUNT> &texts)
{
    m_wndGrid->AddRow(QStringList(texts.begin(), texts.end()));
}

void CDialogPageGridPoints::ShowRows(const std::vector<PointsRow> &rows)
{
    ClearRows();
    for (const PointsRow &row : rows) {
        std::array<QString, POINTS_COL_COUNT> texts;
        for (int c = 0; c < POINTS_COL_COUNT; ++c)
            texts[c] = QString::fromStdString(row[c]);
        AddPointRow(texts);
    }
}

QString CDialogPageGridPoints::GetCellText(int row, int column) const
{
    return m_wndGrid->GetCellText(row, column);
}

void CDialogPageGridPoints::SelectRow(int row)
{
    m_wndGrid->SelectRow(row);
}

int CDialogPageGridPoints::GetRowCount() const
{
    return m_wndGrid->GetRowCount();
}

AxisSettings CDialogPageGridPoints::GetAxisSettings() const
{
    return ReadAxisSettings(
        m_editXMin->text().toLatin1().constData(), m_editXMax->text().toLatin1().constData(),
        m_editYMin->text().toLatin1().constData(), m_editYMax->text().toLatin1().constData(),
        m_checkXLog->isChecked(), m_checkYLog->isChecked());
}

void CDialogPageGridPoints::SetAxisTexts(const QString &xMin, const QString &xMax, const QString &yMin,
                                         const QString &yMax)
{
    m_editXMin->setText(xMin);
    m_editXMax->setText(xMax);
    m_editYMin->setText(yMin);
    m_editYMax->setText(yMax);
    // A text wider than its edit shows its start, as a text set into an edit does.
    for (CExtFlatEdit *e : {m_editXMin, m_editXMax, m_editYMin, m_editYMax})
        e->setCursorPosition(0);
}

void CDialogPageGridPoints::SetLogChecks(bool xLog, bool yLog)
{
    m_checkXLog->setChecked(xLog);
    m_checkYLog->setChecked(yLog);
}

void CDialogPageGridPoints::OnUpdateClicked()
{
    SendCommand(IDC_UPDATE);
}
