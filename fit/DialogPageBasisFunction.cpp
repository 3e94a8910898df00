#include "fit/DialogPageBasisFunction.h"

#include "fit/core/FitRun.h"
#include "platform/core/CFormat.h"
#include "res/Resources.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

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
    void paintEvent(QPaintEvent *event) override
    {
        {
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
    // The template's size, so that the anchors measure the page's growth from it.
    resize(DluRect(0, 0, 312, 195).size());

    auto radio = [this](const char *text, const char *name, QRect r) {
        auto *b = new OnPageColour<QRadioButton>(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::ClickFocus);
        // Never narrower than its text: fonts here run wider than the template's.
        r.setWidth(std::max(r.width(), b->sizeHint().width()));
        b->setGeometry(r);
        return b;
    };
    auto label = [this](const char *text, const char *name, QRect r) {
        auto *l = new OnPageColour<QLabel>(QString::fromLatin1(text), this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        const QSize hint = l->sizeHint();
        r.setWidth(std::max(r.width(), hint.width()));
        r.setHeight(std::max(r.height(), hint.height()));
        l->setGeometry(r);
        return l;
    };
    auto edit = [this](const char *name, QRect r) {
        auto *e = new CExtFlatEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setFocusPolicy(Qt::ClickFocus);
        e->setGeometry(r);
        return e;
    };

    m_radioExpPoly = radio(BasisCaption(BASIS_EXP_POLY), "BasisExpPoly", DluRect(7, 7, 193, 10));
    m_radioPoly = radio(BasisCaption(BASIS_POLY), "BasisPoly", DluRect(7, 21, 168, 10));
    m_radioInvPoly = radio(BasisCaption(BASIS_INV_POLY), "BasisInvPoly", DluRect(7, 35, 164, 10));

    m_comboDegree = new QComboBox(this);
    m_comboDegree->setObjectName(QStringLiteral("Degree"));
    m_comboDegree->setFocusPolicy(Qt::ClickFocus);
    m_comboDegree->setMaxVisibleItems(21);
    for (int n = 0; n <= 20; ++n)
        m_comboDegree->addItem(QString::fromStdString(CFormat(" n = %d", n)));
    {
        QRect r = DluRect(99, 47, 36, 12);
        r.setHeight(std::max(r.height(), m_comboDegree->sizeHint().height()));
        m_comboDegree->setGeometry(r);
    }

    m_radioFormula = radio(BasisCaption(BASIS_FORMULA), "BasisFormula", DluRect(7, 63, 123, 10));

    static const char *const kLabelNames[6] = {"LabelF0", "LabelF1", "LabelF2",
                                               "LabelF3", "LabelF4", "LabelF5"};
    static const char *const kEditNames[6] = {"FormulaF0", "FormulaF1", "FormulaF2",
                                              "FormulaF3", "FormulaF4", "FormulaF5"};
    static const int kLabelTop[6] = {76, 93, 109, 124, 140, 157};
    static const int kEditTop[6] = {74, 90, 106, 122, 138, 154};
    for (int k = 0; k < 6; ++k) {
        m_labelFormula[k] =
            label(CFormat("f%d(x) :", k).c_str(), kLabelNames[k], DluRect(7, kLabelTop[k], 22, 8));
        m_editFormula[k] = edit(kEditNames[k], DluRect(32, kEditTop[k], 273, 14));
        m_editFormula[k]->setAccessibleName(QStringLiteral("f%1(x)").arg(k));
    }

    m_labelDataN = label("Data N (2 ... 100)", "LabelDataN", DluRect(7, 176, 58, 8));
    m_editDataN = edit("DataN", DluRect(70, 174, 24, 14));
    m_editDataN->setAlignment(Qt::AlignRight);
    m_editDataN->setAccessibleName(QStringLiteral("Data N"));

    m_btnExec = new QPushButton(QStringLiteral("Exec"), this);
    m_btnExec->setObjectName(QStringLiteral("Exec"));
    m_btnExec->setFocusPolicy(Qt::StrongFocus);
    m_btnExec->setAutoDefault(false);
    m_btnExec->setGeometry(DluRect(105, 174, 50, 14));
    connect(m_btnExec, &QPushButton::clicked, this, &CDialogPageBasisFunction::OnExecClicked);

    OnInitDialog();
}

void CDialogPageBasisFunction::OnInitDialog()
{
    for (CExtFlatEdit *e : m_editFormula)
        AddAnchor(e, kit::ANCHOR_TOPLEFT, kit::ANCHOR_TOPRIGHT);
    // The buttons and labels paint the page's colour behind them (OnPageColour).

    m_radioPoly->setChecked(true);
    m_comboDegree->setCurrentIndex(3);
    m_editDataN->setText(QStringLiteral("20"));
    for (int k = 0; k < 6; ++k)
        m_editFormula[k]->setText(QString::fromLatin1(kDefaultFormula[k]));
}

QRect CDialogPageBasisFunction::DluRect(int x, int y, int cx, int cy) const
{
    // Dialog units of the page's font: a quarter of the mean width of the Latin letters
    // (measured over all 52, as the dialog manager does), an eighth of the font's height.
    const QFontMetrics fm(font());
    const int letters =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int baseX = std::max(1, (letters / 26 + 1) / 2);
    const int baseY = std::max(1, fm.height());
    auto mx = [baseX](int v) { return (v * baseX + 2) / 4; };
    auto my = [baseY](int v) { return (v * baseY + 4) / 8; };
    return QRect(mx(x), my(y), mx(cx), my(cy));
}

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
    return m_comboDegree->currentIndex();
}

QString CDialogPageBasisFunction::GetDataNText() const
{
    return m_editDataN->text();
}

int CDialogPageBasisFunction::GetDataN() const
{
    return CAtoi(m_editDataN->text().toLatin1().constData());
}

QString CDialogPageBasisFunction::GetFormula(int k) const
{
    return k >= 0 && k < 6 ? m_editFormula[k]->text() : QString();
}

bool CDialogPageBasisFunction::IsFormulaBasis() const
{
    return m_radioFormula->isChecked();
}

void CDialogPageBasisFunction::ReadFormulas(std::string formulas[6]) const
{
    for (int k = 0; k < 6; ++k)
        formulas[k] = m_editFormula[k]->text().toLatin1().toStdString();
}

void CDialogPageBasisFunction::ReadSettings(FitRunSettings &settings) const
{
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
