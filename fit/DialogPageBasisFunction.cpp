/*
 * Builds the basis-function page: the constructor creates every control at its dialog-unit place,
 * and then OnInitDialog sets their start states, lays out the template and anchors the formula
 * edits. The page keeps no values of its own. Each getter reads the live state of a control, and
 * ReadSettings collects type, caption, degree, N and the six formulas into one FitRunSettings.
 * "Exec" only forwards a command to the page's owner through SendCommand.
 */
#include "fit/DialogPageBasisFunction.h"

#include "core/base/CFormat.h"
#include "core/fit/FitRun.h"
#include "res/Resources.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

// The starting formulas are the powers x^0 to x^5, one per box, indexed like m_editFormula.
const char *const CDialogPageBasisFunction::kDefaultFormula[6] = {"1",     "x",       "x*x",
                                                                  "x*x*x", "x*x*x*x", "x*x*x*x*x"};

namespace {

const QColor kPageColour(255, 200, 200);

// A control with a background colour of its own, whatever the theme's palette and style
// sheet say.
template <class Base> class OnPageColour : public Base
{
  public:
    OnPageColour(const QString &text, QWidget *parent) : Base(text, parent)
    {
        this->setProperty("kitNoInheritedBackground", true);
    }

  protected:
    // Fills the whole widget with the page colour first, then lets the base class draw its text
    // and indicator over it.
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner scope ends this painter before Base::paintEvent opens its own, because a
            // widget may have only one active QPainter at a time.
            QPainter p(this);
            p.fillRect(this->rect(), kPageColour);
        }
        Base::paintEvent(event);
    }
};

} // namespace

CDialogPageBasisFunction::CDialogPageBasisFunction(QWidget *parent) : kit::DialogPage(parent)
{
    setObjectName(QStringLiteral("BasisFunctionPage"));
    setAccessibleName(QStringLiteral("BasisFunction"));
    // The template's places in dialog units; a control grows to its text and the page with it.
    SetTemplateSize(312, 195);

    // Radio buttons get only click focus and a height of 10 dialog units; the caller passes a
    // width that fits each caption.
    auto radio = [this](const char *text, const char *name, int x, int y, int cx) {
        auto *b = new OnPageColour<QRadioButton>(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::ClickFocus);
        PlaceControl(b, x, y, cx, 10);
        return b;
    };
    auto label = [this](const char *text, const char *name, int x, int y, int cx) {
        auto *l = new OnPageColour<QLabel>(QString::fromLatin1(text), this);
        l->setObjectName(QString::fromLatin1(name));
        // Plain text, so a caption is never read as rich text.
        l->setTextFormat(Qt::PlainText);
        PlaceControl(l, x, y, cx, 8);
        return l;
    };
    auto edit = [this](const char *name, int x, int y, int cx) {
        auto *e = new CExtFlatEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setFocusPolicy(Qt::ClickFocus);
        PlaceControl(e, x, y, cx, 14);
        return e;
    };

    // The captions come from BasisCaption, so GetBasisText later returns these same texts.
    m_radioExpPoly = radio(BasisCaption(BASIS_EXP_POLY), "BasisExpPoly", 7, 7, 193);
    m_radioPoly = radio(BasisCaption(BASIS_POLY), "BasisPoly", 7, 21, 168);
    m_radioInvPoly = radio(BasisCaption(BASIS_INV_POLY), "BasisInvPoly", 7, 35, 164);

    m_comboDegree = new QComboBox(this);
    m_comboDegree->setObjectName(QStringLiteral("Degree"));
    m_comboDegree->setFocusPolicy(Qt::ClickFocus);
    // Item index equals degree: " n = 0" is index 0 and " n = 20" is index 20, which makes 21
    // items, all visible at once. GetDegree relies on this order.
    m_comboDegree->setMaxVisibleItems(21);
    for (int n = 0; n <= 20; ++n)
        m_comboDegree->addItem(QString::fromStdString(CFormat(" n = %d", n)));
    // the closed box's height; the template's 275 is the open list's
    PlaceControl(m_comboDegree, 99, 47, 36, 12);

    m_radioFormula = radio(BasisCaption(BASIS_FORMULA), "BasisFormula", 7, 63, 123);

    static const char *const kLabelNames[6] = {"LabelF0", "LabelF1", "LabelF2",
                                               "LabelF3", "LabelF4", "LabelF5"};
    static const char *const kEditNames[6] = {"FormulaF0", "FormulaF1", "FormulaF2",
                                              "FormulaF3", "FormulaF4", "FormulaF5"};
    // Each label's top is a few units below its edit's top, for example 76 against 74 in row 0, so
    // the label text lines up with the taller edit box.
    static const int kLabelTop[6] = {76, 93, 109, 124, 140, 157};
    static const int kEditTop[6] = {74, 90, 106, 122, 138, 154};
    // Row k gets the label "fk(x) :" and the edit named FormulaFk; its accessible name is "fk(x)",
    // for example "f2(x)" for k = 2.
    for (int k = 0; k < 6; ++k) {
        m_labelFormula[k] = label(CFormat("f%d(x) :", k).c_str(), kLabelNames[k], 7, kLabelTop[k], 22);
        m_editFormula[k] = edit(kEditNames[k], 32, kEditTop[k], 273);
        m_editFormula[k]->setAccessibleName(QStringLiteral("f%1(x)").arg(k));
    }

    m_labelDataN = label("Data N (2 ... 100)", "LabelDataN", 7, 176, 58);
    m_editDataN = edit("DataN", 70, 174, 24);
    m_editDataN->setAlignment(Qt::AlignRight);
    m_editDataN->setAccessibleName(QStringLiteral("Data N"));
    // the largest N the fit takes
    SetLongestTexts(m_editDataN, {QStringLiteral("100")});

    m_btnExec = new QPushButton(QStringLiteral("Exec"), this);
    m_btnExec->setObjectName(QStringLiteral("Exec"));
    m_btnExec->setFocusPolicy(Qt::StrongFocus);
    // With autoDefault off, the button does not become a dialog's default when it takes focus.
    m_btnExec->setAutoDefault(false);
    PlaceControl(m_btnExec, 105, 174, 50, 14);
    connect(m_btnExec, &QPushButton::clicked, this, &CDialogPageBasisFunction::OnExecClicked);

    // Runs last because it dereferences every control created above.
    OnInitDialog();
}

void CDialogPageBasisFunction::OnInitDialog()
{
    // The buttons and labels paint the page's colour behind them (OnPageColour).
    m_radioPoly->setChecked(true);
    // Index 3 selects degree n = 3.
    m_comboDegree->setCurrentIndex(3);
    m_editDataN->setText(QStringLiteral("20"));
    for (int k = 0; k < 6; ++k)
        m_editFormula[k]->setText(QString::fromLatin1(kDefaultFormula[k]));

    // The layout runs after the start texts are set; the formula edits then stretch with the page
    // from its left edge to its right edge.
    LayOutTemplate();
    for (CExtFlatEdit *e : m_editFormula)
        AddAnchor(e, kit::ANCHOR_TOPLEFT, kit::ANCHOR_TOPRIGHT);
}

// The radios share one parent and are auto-exclusive, so at most one is checked. The later checks
// win only in theory, and 0 stays when none is checked.
int CDialogPageBasisFunction::GetBasisType() const
{
    int type = 0;
    if (m_radioExpPoly->isChecked())
        type = BASIS_EXP_POLY;
    if (m_radioPoly->isChecked())
        type = BASIS_POLY;
    if (m_radioInvPoly->isChecked())
        type = BASIS_INV_POLY;
    if (m_radioFormula->isChecked())
        type = BASIS_FORMULA;
    return type;
}

QString CDialogPageBasisFunction::GetBasisText() const
{
    // An unknown type, including 0, falls through to an empty caption.
    switch (GetBasisType()) {
    case BASIS_EXP_POLY:
        return m_radioExpPoly->text();
    case BASIS_POLY:
        return m_radioPoly->text();
    case BASIS_INV_POLY:
        return m_radioInvPoly->text();
    case BASIS_FORMULA:
        return m_radioFormula->text();
    default:
        return QString();
    }
}

int CDialogPageBasisFunction::GetDegree() const
{
    // Returns the index, which equals the degree, or -1 when the box has no current item.
    return m_comboDegree->currentIndex();
}

QString CDialogPageBasisFunction::GetDataNText() const
{
    return m_editDataN->text();
}

int CDialogPageBasisFunction::GetDataN() const
{
    // Parses the Latin-1 form of the text with CAtoi; the result goes unchanged into nGraphPoints.
    return CAtoi(m_editDataN->text().toLatin1().constData());
}

QString CDialogPageBasisFunction::GetFormula(int k) const
{
    // An index outside 0 to 5 yields an empty string instead of reading past the array.
    return k >= 0 && k < 6 ? m_editFormula[k]->text() : QString();
}

bool CDialogPageBasisFunction::IsFormulaBasis() const
{
    return m_radioFormula->isChecked();
}

void CDialogPageBasisFunction::ReadFormulas(std::string formulas[6]) const
{
    // toLatin1 turns characters outside Latin-1 into '?', so the formula module sees only 8-bit
    // text.
    for (int k = 0; k < 6; ++k)
        formulas[k] = m_editFormula[k]->text().toLatin1().toStdString();
}

void CDialogPageBasisFunction::ReadSettings(FitRunSettings &settings) const
{
    // Every field is read from the controls at the moment of the call.
    settings.nBasisType = GetBasisType();
    settings.strBasisText = GetBasisText().toLatin1().toStdString();
    settings.nDegree = GetDegree();
    settings.nGraphPoints = GetDataN();
    ReadFormulas(settings.strFormula);
}

void CDialogPageBasisFunction::OnExecClicked()
{
    // The whole fit runs inside this call, on the frame's routing.
    SendCommand(IDC_EXEC);
}
