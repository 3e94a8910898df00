// The dialogs a test expects, answered in order through the one dialog hook. A dialog the
// script does not expect fails the test at once and is cancelled, so nothing waits on a
// window nobody closes; an expected dialog that never came fails the test when the script
// ends (or when WaitUntilDone gives up).
#pragma once

#include "kit/DialogHook.h"

#include <QDialog>
#include <QString>
#include <QTest>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

class DialogScript
{
  public:
    using Match = std::function<bool(const kit::DialogCall &)>;

    DialogScript()
    {
        m_previous = kit::SetDialogAnswerer([this](const kit::DialogCall &call) { return Answer(call); });
    }
    ~DialogScript()
    {
        kit::SetDialogAnswerer(std::move(m_previous));
        for (const Step &s : m_steps)
            ADD_FAILURE() << "expected dialog never came: " << s.what.toStdString();
    }
    DialogScript(const DialogScript &) = delete;
    DialogScript &operator=(const DialogScript &) = delete;

    // The next dialog must be of this kind (and pass match); it gets reply.
    DialogScript &Expect(kit::DialogKind kind, kit::DialogReply reply, Match match = {}, QString what = {})
    {
        if (what.isEmpty())
            what = QStringLiteral("a dialog of kind %1").arg(int(kind));
        m_steps.push_back({kind, std::move(reply), std::move(match), std::move(what)});
        return *this;
    }
    // A message box with exactly this text.
    DialogScript &ExpectBox(const QString &text, int button = 1 /* IDOK */)
    {
        return Expect(
            kit::DialogKind::MessageBox, kit::DialogReply::Button(button),
            [text](const kit::DialogCall &c) { return c.messageBox.text == text; },
            QStringLiteral("message box \"%1\"").arg(text));
    }
    // A file dialog of this kind; path empty means cancel.
    DialogScript &ExpectFile(kit::FileDialogKind kind, const QString &path)
    {
        return Expect(
            kit::DialogKind::FileDialog, kit::DialogReply::Path(path),
            [kind](const kit::DialogCall &c) { return c.fileDialog.kind == kind; },
            QStringLiteral("file dialog answered with \"%1\"").arg(path));
    }
    // A modal dialog of this class.
    DialogScript &ExpectModal(const char *className, kit::DialogReply reply)
    {
        const QString name = QString::fromLatin1(className);
        return Expect(
            kit::DialogKind::Modal, std::move(reply),
            [name](const kit::DialogCall &c) {
                return c.dialog && QString::fromLatin1(c.dialog->metaObject()->className()) == name;
            },
            QStringLiteral("modal dialog %1").arg(name));
    }

    // Waits until every expected dialog came (for dialogs that come from the event loop).
    bool WaitUntilDone(int timeoutMs = 5000)
    {
        const bool done = QTest::qWaitFor([this] { return m_steps.empty(); }, timeoutMs);
        if (!done)
            ADD_FAILURE() << "expected dialog did not come in time: " << m_steps.front().what.toStdString();
        return done;
    }
    bool Done() const { return m_steps.empty(); }

    // Every dialog seen, expected or not, in order.
    const std::vector<kit::DialogCall> &Seen() const { return m_seen; }
    int Unexpected() const { return m_nUnexpected; }

  private:
    struct Step
    {
        kit::DialogKind kind;
        kit::DialogReply reply;
        Match match;
        QString what;
    };

    kit::DialogReply Answer(const kit::DialogCall &call)
    {
        m_seen.push_back(call);
        if (!m_steps.empty() && m_steps.front().kind == call.kind &&
            (!m_steps.front().match || m_steps.front().match(call))) {
            const kit::DialogReply reply = m_steps.front().reply;
            m_steps.pop_front();
            return reply;
        }
        ++m_nUnexpected;
        ADD_FAILURE() << "unexpected " << call.Describe().toStdString()
                      << (m_steps.empty() ? std::string()
                                          : ", expected " + m_steps.front().what.toStdString());
        return kit::CancelReply(call);
    }

    std::deque<Step> m_steps;
    std::vector<kit::DialogCall> m_seen;
    int m_nUnexpected = 0;
    kit::DialogAnswerer m_previous;
};
