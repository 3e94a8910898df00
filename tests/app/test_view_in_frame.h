// The view inside the started program, for tests that drive it with real mouse and wheel
// events: pictures put straight into both images, wheel messages, the status panes' texts.
#pragma once

#include "test_shell_fixture.h"

#include "core/pictures/DibImage.h"
#include "support/Wait.h"

#include <QScrollBar>
#include <QWheelEvent>

class ViewInFrameTest : public ShellTest
{
  protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(Start({}));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
    }

    // An intake without a file: both images from one picture, sharing its pixels as every
    // intake's do, then the common reset.
    void SetPicture(CDibImage pic)
    {
        CDibImage shared = pic.Share();
        View()->TakePictures(std::move(pic), std::move(shared));
    }
    static CDibImage Picture(int w, int h, int bpp = 24)
    {
        CDibImage img;
        EXPECT_TRUE(img.Create(w, h, bpp));
        return img;
    }

    // One wheel message at a client point of w (angle deltas in eighths of a degree).
    static void Wheel(QWidget *w, QPoint at, int dy, Qt::KeyboardModifiers mods = Qt::NoModifier, int dx = 0)
    {
        QWheelEvent ev(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(dx, dy), Qt::NoButton, mods,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &ev);
    }

    QString Pane(int id) const
    {
        auto *bar = Frame()->findChild<kit::StatusBar *>();
        return bar ? bar->GetPaneText(bar->CommandToIndex(id)) : QStringLiteral("<no status bar>");
    }

    Point Scroll() const { return View()->GetScrollPosition(); }
};
