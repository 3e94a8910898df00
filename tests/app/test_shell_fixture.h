// A started program in a private program folder, for the shell's tests.
#pragma once

#include "app/KurvexApp.h"
#include "app/KurvexDoc.h"
#include "app/MainFrame.h"
#include "kit/CommandManager.h"
#include "kit/ControlBar.h"
#include "kit/DialogHook.h"
#include "kit/MessageBox.h"
#include "kit/StatusBar.h"
#include "kit/Theme.h"
#include "platform/ProgramFolder.h"
#include "res/Resources.h"
#include "test_models.h"
#include "view/KurvexView.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Records every message box and answers it without blocking; any other dialog fails the
// test at once and is cancelled.
struct BoxRecorder
{
    std::vector<kit::MessageBoxCall> calls;
    int answer = kit::IDOK;
    kit::DialogAnswerer previous;
    BoxRecorder()
    {
        previous = kit::SetDialogAnswerer([this](const kit::DialogCall &c) {
            if (c.kind != kit::DialogKind::MessageBox) {
                ADD_FAILURE() << "unexpected " << c.Describe().toStdString();
                return kit::CancelReply(c);
            }
            calls.push_back(c.messageBox);
            return kit::DialogReply::Button(answer);
        });
    }
    ~BoxRecorder() { kit::SetDialogAnswerer(std::move(previous)); }
};

inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class ShellTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SetProgramFolderForTesting(m_dir.path());
        m_boxes = std::make_unique<BoxRecorder>();
    }
    void TearDown() override
    {
        m_app.reset();
        m_boxes.reset();
        SetProgramFolderForTesting(QString());
    }
    // Starts the program with these arguments; the frame is shown.
    bool Start(const QStringList &args = {})
    {
        m_app = std::make_unique<CKurvexApp>();
        return m_app->InitInstance(args);
    }
    CMainFrame *Frame() const { return m_app ? m_app->GetMainWnd() : nullptr; }
    CKurvexView *View() const { return Frame()->GetActiveView(); }
    QWidget *Port() const { return View()->viewport(); }
    // The four scale markers (Xmin, Xmax, Ymin, Ymax) at these processing-image pixels, and
    // the handles and box made from them, as a drag of each would leave them.
    void PlaceScaleMarkers(Point xMin, Point xMax, Point yMin, Point yMax)
    {
        viewtest::ChangeCalibration(*View(), [&](CCalibration &cal) {
            cal.m_ptScaleMarker[0] = xMin;
            cal.m_ptScaleMarker[1] = xMax;
            cal.m_ptScaleMarker[2] = yMin;
            cal.m_ptScaleMarker[3] = yMax;
        });
        View()->UpdateHandleRects();
    }
    kit::CommandManager *Commands() const { return Frame()->GetCommandManager(); }
    // A command run as the menu runs it: after an update pass.
    bool Run(int id)
    {
        Commands()->RunUpdatePass();
        return Commands()->ExecuteCommand(id);
    }
    // No progress pane is left in the status bar.
    bool ProgressGone() const
    {
        return Frame()->m_pwndProgress == nullptr &&
               Frame()->m_wndStatusBar->CommandToIndex(ID_INDICATOR_PROGRESS) < 0;
    }
    // The view's client area as a whole paint draws it, over a colour no paint uses.
    QImage Render() const
    {
        QImage img(View()->viewport()->size(), QImage::Format_RGB32);
        img.fill(0xFF123456);
        View()->viewport()->render(&img);
        return img;
    }
    // A click inside the graph frame as painted selects it; the frame is stored again where it
    // was.
    void SelectGraphFrame()
    {
        Render();
        const Rect before = View()->m_graph.rcGraph;
        const Rect &s = View()->m_graphFrame.rcScreen;
        const Point sp = View()->GetScrollPosition();
        QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier,
                          QPoint((s.left + s.right) / 2 - sp.x, (s.top + s.bottom) / 2 - sp.y));
        ASSERT_TRUE(View()->m_graphFrame.bSelected);
        ASSERT_EQ(View()->m_graph.rcGraph, before);
    }
    QString Folder(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    std::unique_ptr<BoxRecorder> m_boxes;
    std::unique_ptr<CKurvexApp> m_app;
};
