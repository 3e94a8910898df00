// Dialog templates in pixels: controls grow to their texts and push what lay right of them,
// columns stay aligned, pages know their smallest whole size, and a docked bar grows to the
// room its content comes to need.
#include "kit/ControlBar.h"
#include "kit/DialogPage.h"
#include "kit/DialogUnits.h"
#include "kit/Theme.h"

#include "support/Wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStyleOption>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QRect Dlu(const QWidget &w, int x, int y, int cx, int cy)
{
    return kit::DialogUnitsToPixels(w.font(), x, y, cx, cy);
}

TEST(DialogUnits, BaseUnitsAreTheMeanLetterWidthAndTheFontHeight)
{
    QFont font = QApplication::font();
    const QFontMetrics fm(font);
    const int letters =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(kit::DialogBaseUnits(font), QSize((letters / 26 + 1) / 2, fm.height()));
    const QSize b = kit::DialogBaseUnits(font);
    EXPECT_EQ(kit::DialogUnitsToPixels(font, 8, 16, 40, 14),
              QRect((8 * b.width() + 2) / 4, (16 * b.height() + 4) / 8, (40 * b.width() + 2) / 4,
                    (14 * b.height() + 4) / 8));
}

// A label too long for its box grows; the edit right of it on the same rows moves right,
// keeping a gap; the button below the edit, in the same column of the template, moves with
// it; the check box right of the button follows; a control elsewhere keeps its place.
TEST(TemplateLayout, AGrownControlPushesWhatLiesRightOfItAndColumnsStayAligned)
{
    QWidget dialog;
    auto *label = new QLabel(QStringLiteral("A label far longer than its box"), &dialog);
    auto *edit = new QLineEdit(&dialog);
    auto *button = new QPushButton(QStringLiteral("Go"), &dialog);
    auto *check = new QCheckBox(QStringLiteral("Log"), &dialog);
    auto *below = new QLabel(QStringLiteral("Here"), &dialog);
    auto *wide = new QLabel(QStringLiteral("Fits"), &dialog);
    kit::TemplateLayout layout(&dialog);
    layout.SetTemplateSize(200, 80);
    layout.Place(label, 7, 9, 20, 8);
    layout.Place(edit, 30, 7, 40, 14);
    layout.Place(button, 30, 30, 40, 14);
    layout.Place(check, 74, 32, 30, 10);
    layout.Place(below, 7, 60, 20, 8);
    layout.Place(wide, 120, 9, 60, 8);
    layout.Arrange();

    const QRect l = layout.BaseRect(label), e = layout.BaseRect(edit), b = layout.BaseRect(button),
                c = layout.BaseRect(check);
    EXPECT_GE(l.width(), label->fontMetrics().horizontalAdvance(label->text()));
    EXPECT_EQ(l.topLeft(), Dlu(dialog, 7, 9, 20, 8).topLeft());
    // the gap of the template (3 dialog units), at most 4 dialog units
    const int gap = std::min(Dlu(dialog, 30, 0, 0, 0).x() - Dlu(dialog, 7, 0, 20, 0).right() - 1,
                             Dlu(dialog, 4, 0, 0, 0).x());
    EXPECT_EQ(e.left(), l.right() + 1 + gap);
    EXPECT_EQ(e.size(), Dlu(dialog, 30, 7, 40, 14).size());
    EXPECT_EQ(b.left(), e.left());
    EXPECT_EQ(b.top(), Dlu(dialog, 30, 30, 40, 14).top());
    EXPECT_GT(c.left(), b.right());
    EXPECT_EQ(layout.BaseRect(below), Dlu(dialog, 7, 60, 20, 8));
    // pushed by the edit on the same rows as far as it needed to be, no further
    EXPECT_GE(layout.BaseRect(wide).left(), Dlu(dialog, 120, 9, 60, 8).left());
    EXPECT_GT(layout.BaseRect(wide).left(), e.right());
    // the dialog grows so that the rightmost control keeps its margin
    EXPECT_GE(layout.BaseSize().width(), layout.BaseRect(wide).right() + 1);
    EXPECT_EQ(layout.BaseSize().height(), Dlu(dialog, 0, 0, 200, 80).height());

    // nothing too long: every control at its template place and size
    label->setText(QStringLiteral("A"));
    layout.Arrange();
    EXPECT_EQ(layout.BaseRect(label), Dlu(dialog, 7, 9, 20, 8));
    EXPECT_EQ(layout.BaseRect(edit), Dlu(dialog, 30, 7, 40, 14));
    EXPECT_EQ(layout.BaseRect(wide), Dlu(dialog, 120, 9, 60, 8));
    EXPECT_EQ(layout.BaseSize(), Dlu(dialog, 0, 0, 200, 80).size());
}

// An edit is as wide as the widest text it is made for; a combo box as its widest item, and
// its open list as its items need.
TEST(TemplateLayout, EditsAndComboBoxesFitTheirLongestTexts)
{
    for (const char *theme : {"CExtPaintManager", "CExtPaintManagerOffice2007_R2_LunaBlue"}) {
        SCOPED_TRACE(theme);
        ASSERT_TRUE(kit::InstallTheme(QLatin1String(theme)));
        QWidget dialog;
        auto *edit = new QLineEdit(&dialog);
        auto *combo = new QComboBox(&dialog);
        for (int n = 0; n <= 20; ++n)
            combo->addItem(QStringLiteral(" n = %1").arg(n));
        combo->setMaxVisibleItems(21);
        kit::TemplateLayout layout(&dialog);
        layout.SetTemplateSize(200, 80);
        layout.Place(edit, 7, 7, 10, 14);
        layout.SetLongestTexts(edit, {QStringLiteral("-9999.999999")});
        layout.Place(combo, 7, 30, 10, 12);
        layout.Arrange();
        layout.Apply();
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

        // the edit: its text with the style's contents margins, the edit's own and the cursor
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.rect = edit->rect();
        opt.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit);
        const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
        EXPECT_GE(contents.width() - 4,
                  edit->fontMetrics().horizontalAdvance(QStringLiteral("-9999.999999")) + 1 +
                      edit->style()->pixelMetric(QStyle::PM_TextCursorWidth));
        // an edit is not sized for what is typed into it
        edit->setText(QString(200, QLatin1Char('x')));
        EXPECT_EQ(kit::TextRoomNeeded(edit, {QStringLiteral("-9999.999999")}).width(),
                  layout.BaseRect(edit).width());

        QStyleOptionComboBox copt;
        copt.initFrom(combo);
        copt.currentText = QStringLiteral(" n = 20");
        const QFontMetrics fm = combo->fontMetrics();
        EXPECT_GE(combo->width(),
                  combo->style()
                      ->sizeFromContents(QStyle::CT_ComboBox, &copt,
                                         QSize(fm.horizontalAdvance(copt.currentText), fm.height()), combo)
                      .width());
        EXPECT_GE(combo->view()->minimumWidth(), kit::ComboPopupWidthNeeded(combo));
        combo->showPopup();
        KX_WAIT_TRUE(combo->view()->isVisible());
        EXPECT_GE(combo->view()->width(), kit::ComboPopupWidthNeeded(combo));
        combo->hidePopup();
    }
    ASSERT_TRUE(kit::InstallTheme(QStringLiteral("CExtPaintManagerOffice2007_R2_LunaBlue")));
}

// The page's smallest size keeps each control whole: a control kept at the bottom left stays
// inside with its margin, a stretching edit keeps the room of its longest text.
TEST(DialogPage, SmallestSizeKeepsEveryControlWholeAndInside)
{
    kit::DialogPage page;
    auto *label = new QLabel(QStringLiteral("A rather long caption here"), &page);
    auto *edit = new QLineEdit(&page);
    page.SetTemplateSize(300, 120);
    page.PlaceControl(label, 7, 100, 20, 8);
    page.PlaceControl(edit, 7, 7, 286, 14);
    page.SetLongestTexts(edit, {QStringLiteral("0123456789 0123456789 0123456789 0123456789")});
    page.LayOutTemplate();
    EXPECT_EQ(page.size(), page.sizeHint());
    page.AddAnchor(label, kit::ANCHOR_BOTTOMLEFT);
    page.AddAnchor(edit, kit::ANCHOR_TOPLEFT, kit::ANCHOR_TOPRIGHT);

    const QSize smallest = page.minimumSizeHint();
    const int margin = kit::DialogUnitsToPixels(page.font(), 7, 7, 0, 0).x();
    page.resize(smallest);
    page.ArrangeLayout();
    EXPECT_GE(
        edit->width(),
        kit::TextRoomNeeded(edit, {QStringLiteral("0123456789 0123456789 0123456789 0123456789")}).width());
    EXPECT_LE(label->geometry().right() + 1 + margin, page.width());
    EXPECT_GE(label->y(), 0);
    EXPECT_LE(label->geometry().bottom() + 1, page.height());
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    // a pixel narrower and the edit would lose room it needs, or the label its margin
    EXPECT_LT(smallest.width(), page.sizeHint().width());
    page.resize(smallest - QSize(1, 0));
    page.ArrangeLayout();
    EXPECT_TRUE(edit->width() <
                    kit::TextRoomNeeded(edit, {QStringLiteral("0123456789 0123456789 0123456789 0123456789")})
                        .width() ||
                label->geometry().right() + 1 + margin > page.width());
}

// A page laid out again for another style tells its bar, which grows to the new room; a bar
// wider than its content needs keeps its width.
TEST(ControlBar, GrowsToTheRoomItsContentComesToNeed)
{
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.resize(900, 500);
    auto *bar = new kit::ControlBar(1, QStringLiteral("Bar"), &window);
    bar->SetInitDesiredSizeVertical(QSize(150, 300));
    auto *page = new kit::DialogPage;
    auto *label = new QLabel(QStringLiteral("Short"), page);
    page->SetTemplateSize(60, 40);
    page->PlaceControl(label, 7, 7, 40, 8);
    page->LayOutTemplate();
    bar->setWidget(page);
    window.addDockWidget(Qt::RightDockWidgetArea, bar);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bar->ApplyDesiredSize();
    KX_WAIT_TRUE(std::abs(bar->width() - 150) <= 4);

    label->setText(QStringLiteral("A caption that needs far more room than the bar has"));
    page->LayOutTemplate();
    KX_WAIT_TRUE(bar->width() >= bar->sizeHint().width());
    EXPECT_GT(bar->width(), 150 + 4);
    KX_WAIT_TRUE(label->geometry().right() < page->width());

    const int grown = bar->width();
    label->setText(QStringLiteral("Short"));
    page->LayOutTemplate();
    QTest::qWait(20);
    EXPECT_EQ(bar->width(), grown);
}

} // namespace
