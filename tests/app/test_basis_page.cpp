// The "BasisFunction" page: its start-up state, the basis buttons, the degree list, anchors,
// what the fit run reads from it, and "Exec" reaching the view.
#include "core/fit/FitRun.h"
#include "fit/DialogPageBasisFunction.h"
#include "test_shell_fixture.h"

#include "support/Wait.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Shows the page and waits until it is exposed, so each test works on a page that has been laid
// out and can take mouse clicks.
struct Page
{
    CDialogPageBasisFunction page;
    Page()
    {
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    // Looks a child up by object name; gives null when no child of type T has that name.
    template <class T> T *Find(const char *name) { return page.findChild<T *>(QString::fromLatin1(name)); }
};

} // namespace

// Start-up state: only the polynomial basis is checked, degree 3, 20 data points right-aligned,
// formulas f0 to f5 are 1 up to x*x*x*x*x with each edit below the previous one, and among the
// controls checked only Exec takes Tab focus.
TEST(BasisPage, StartsWithThePolynomialOfDegreeThreeAndTheDefaultFormulas)
{
    Page p;
    struct Radio
    {
        const char *name, *text;
        bool checked;
    } radios[] = {
        {"BasisExpPoly", "y = A0*exp(A1*x)*exp(A2*x*x)* ... *exp(Bn*(x**n))", false},
        {"BasisPoly", "y = A0 + A1*x + A2*(x**2) + ... + An*(x**n)", true},
        {"BasisInvPoly", "y = A0 + A1/x + A2/(x**2) + ... + An/(x**n)", false},
        {"BasisFormula", "y = A0*f0 + A1*f1 + ... + A5*f5", false},
    };
    for (const Radio &r : radios) {
        auto *b = p.Find<QRadioButton>(r.name);
        ASSERT_NE(b, nullptr) << r.name;
        EXPECT_EQ(b->text(), r.text);
        EXPECT_EQ(b->isChecked(), r.checked) << r.name;
    }
    // The degree items carry a leading space.
    EXPECT_EQ(p.page.m_comboDegree->currentText(), " n = 3");
    EXPECT_EQ(p.page.m_editDataN->text(), "20");
    EXPECT_TRUE(p.page.m_editDataN->alignment() & Qt::AlignRight);
    const char *formulas[6] = {"1", "x", "x*x", "x*x*x", "x*x*x*x", "x*x*x*x*x"};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(p.page.m_editFormula[k]->text(), formulas[k]);
        EXPECT_EQ(p.page.m_labelFormula[k]->text(), QStringLiteral("f%1(x) :").arg(k));
        if (k > 0) {
            EXPECT_GT(p.page.m_editFormula[k]->y(), p.page.m_editFormula[k - 1]->y());
        }
    }
    // The edits are the pages' flat edits.
    for (const char *name :
         {"FormulaF0", "FormulaF1", "FormulaF2", "FormulaF3", "FormulaF4", "FormulaF5", "DataN"})
        EXPECT_NE(qobject_cast<CExtFlatEdit *>(p.Find<QLineEdit>(name)), nullptr) << name;
    EXPECT_EQ(p.Find<QLabel>("LabelDataN")->text(), "Data N (2 ... 100)");
    EXPECT_EQ(p.Find<QPushButton>("Exec")->text(), "Exec");
    // Only "Exec" is reached with Tab.
    EXPECT_EQ(p.page.m_btnExec->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    EXPECT_EQ(p.page.m_editFormula[0]->focusPolicy() & Qt::TabFocus, 0);
    EXPECT_EQ(p.page.m_radioPoly->focusPolicy() & Qt::TabFocus, 0);
}

// Item index equals degree, 0 to 20, so index 20 reads back as degree 20.
TEST(BasisPage, DegreeListHoldsTwentyOneItemsInNumericOrder)
{
    Page p;
    QComboBox *c = p.page.m_comboDegree;
    ASSERT_EQ(c->count(), 21);
    for (int n = 0; n <= 20; ++n)
        EXPECT_EQ(c->itemText(n), QStringLiteral(" n = %1").arg(n));
    c->setCurrentIndex(20);
    EXPECT_EQ(p.page.GetDegree(), 20);
}

TEST(BasisPage, ClickingABasisClearsTheOthers)
{
    Page p;
    QRadioButton *all[4] = {p.page.m_radioExpPoly, p.page.m_radioPoly, p.page.m_radioInvPoly,
                            p.page.m_radioFormula};
    const int types[4] = {BASIS_EXP_POLY, BASIS_POLY, BASIS_INV_POLY, BASIS_FORMULA};
    // The order 3, 0, 2, 1, 3 leaves the formula basis and comes back to it, so every switch is
    // checked; the click at x=6 lands near the left edge, where a radio's indicator is.
    for (int i : {3, 0, 2, 1, 3}) {
        QTest::mouseClick(all[i], Qt::LeftButton, {}, QPoint(6, all[i]->height() / 2));
        KX_WAIT_TRUE(all[i]->isChecked());
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(all[j]->isChecked(), i == j) << i << j;
        EXPECT_EQ(p.page.GetBasisType(), types[i]);
        EXPECT_EQ(p.page.GetBasisText(), all[i]->text());
        EXPECT_EQ(p.page.IsFormulaBasis(), i == 3);
    }
}

// Growing the page by 120 x 40 must widen the six formula edits by exactly 120, keep their left,
// top and height, and leave every other listed control's geometry unchanged.
TEST(BasisPage, WideningThePageWidensOnlyTheFormulaBoxes)
{
    Page p;
    QWidget *fixed[] = {p.page.m_radioExpPoly, p.page.m_radioFormula, p.page.m_comboDegree,
                        p.page.m_editDataN, p.page.m_btnExec};
    QRect before[5];
    for (int i = 0; i < 5; ++i)
        before[i] = fixed[i]->geometry();
    QRect edits[6];
    for (int k = 0; k < 6; ++k)
        edits[k] = p.page.m_editFormula[k]->geometry();
    p.page.resize(p.page.width() + 120, p.page.height() + 40);
    // Waits for the layout to apply the new width before comparing.
    KX_WAIT_EQ(p.page.m_editFormula[5]->width(), edits[5].width() + 120);
    for (int k = 0; k < 6; ++k) {
        const QRect g = p.page.m_editFormula[k]->geometry();
        EXPECT_EQ(g.left(), edits[k].left());
        EXPECT_EQ(g.top(), edits[k].top());
        EXPECT_EQ(g.height(), edits[k].height());
        EXPECT_EQ(g.width(), edits[k].width() + 120);
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fixed[i]->geometry(), before[i]) << i;
}

// The read takes the edit text as typed: leading digits count, so " 12x" gives 12, text without
// digits gives 0, and 500 comes through although the label says 2 ... 100. The basis, degree and
// formulas set above must read the same on every pass.
TEST(BasisPage, SettingsForTheFitRunAsTyped)
{
    Page p;
    p.page.m_radioFormula->setChecked(true);
    p.page.m_comboDegree->setCurrentIndex(7);
    p.page.m_editFormula[2]->setText(QStringLiteral("sin(x)"));
    struct Case
    {
        const char *text;
        int n;
    } cases[] = {{"20", 20}, {"0", 0}, {"abc", 0}, {"500", 500}, {" 12x", 12}};
    for (const Case &c : cases) {
        // Cleared first so each case types into an empty edit.
        p.page.m_editDataN->clear();
        QTest::keyClicks(p.page.m_editDataN, QString::fromLatin1(c.text));
        FitRunSettings s;
        p.page.ReadSettings(s);
        EXPECT_EQ(s.nGraphPoints, c.n) << c.text;
        EXPECT_EQ(s.nBasisType, BASIS_FORMULA);
        EXPECT_EQ(s.strBasisText, "y = A0*f0 + A1*f1 + ... + A5*f5");
        EXPECT_EQ(s.nDegree, 7);
        EXPECT_EQ(s.strFormula[2], "sin(x)");
        EXPECT_EQ(s.strFormula[5], "x*x*x*x*x");
    }
}

// The page only emits commandSent with 1004, the value of IDC_EXEC; routing through the frame is
// checked in the shell test below.
TEST(BasisPage, ExecSendsCommand1004)
{
    Page p;
    QSignalSpy spy(&p.page, &kit::DialogPage::commandSent);
    QTest::mouseClick(p.page.m_btnExec, Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1004);
}

// In the program the click reaches the view's handler of command 1004 through the frame.
TEST_F(ShellTest, ExecOnTheBasisPageReachesTheView)
{
    ASSERT_TRUE(Start());
    QSignalSpy routed(Commands(), &kit::CommandManager::commandRouted);
    // Tab 1 holds the basis page; its Exec button becomes visible only after this selection.
    Frame()->m_wndListTabs->PageSelectionSet(1);
    CDialogPageBasisFunction *page = Frame()->m_wndBasisPage;
    KX_WAIT_TRUE(page->m_btnExec->isVisible());
    QTest::mouseClick(page->m_btnExec, Qt::LeftButton);
    // The view's fit handler took it; without a picture it does nothing and says nothing.
    ASSERT_EQ(routed.count(), 1);
    EXPECT_EQ(routed.at(0).at(0).toInt(), IDC_EXEC);
    EXPECT_TRUE(Frame()->GetActiveView()->HasCommandHandler(IDC_EXEC));
    // No message box was shown.
    EXPECT_TRUE(m_boxes->calls.empty());
}

// The buttons and labels stand on the page's colour under every theme, not on the theme's
// button or window colour.
TEST_F(ShellTest, BasisButtonsAndLabelsShowThePageColour)
{
    ASSERT_TRUE(Start());
    CDialogPageBasisFunction *page = Frame()->m_wndBasisPage;
    Frame()->m_wndListTabs->PageSelectionSet(1);
    // Two themes so that the result does not depend on the theme in use; the bottom-right pixel of
    // each grab is taken as the control's background and must be the page colour 255, 200, 200.
    for (const QString &theme :
         {QStringLiteral("CExtPaintManagerOffice2007_R2_LunaBlue"), QStringLiteral("CExtPaintManager")}) {
        SCOPED_TRACE(theme.toStdString());
        ASSERT_TRUE(kit::InstallTheme(theme));
        QApplication::processEvents();
        QWidget *controls[] = {page->m_radioExpPoly, page->m_radioPoly,       page->m_radioInvPoly,
                               page->m_radioFormula, page->m_labelFormula[0], page->m_labelDataN};
        for (QWidget *w : controls) {
            const QImage img = w->grab().toImage();
            EXPECT_EQ(img.pixelColor(img.width() - 1, img.height() - 1), QColor(255, 200, 200))
                << w->objectName().toStdString();
        }
    }
}
