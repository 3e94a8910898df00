// The one dialog hook: every funnel asks it, a dialog nobody expects fails the test at once
// instead of waiting for a user, and a dialog that bypasses the funnels is caught too.
#include "kit/DialogHook.h"
#include "kit/MessageBox.h"
#include "support/DialogScript.h"

#include <QDialog>
#include <QPushButton>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(DialogHook, TheCancellingAnswerOfEachKind)
{
    struct Case
    {
        unsigned type;
        int expected;
    };
    const Case boxes[] = {
        {kit::MB_OK, kit::IDOK},
        {kit::MB_OKCANCEL, kit::IDCANCEL},
        {kit::MB_ABORTRETRYIGNORE, kit::IDABORT},
        {kit::MB_YESNOCANCEL, kit::IDCANCEL},
        {kit::MB_YESNO, kit::IDNO},
        {kit::MB_RETRYCANCEL, kit::IDCANCEL},
    };
    for (const Case &c : boxes) {
        kit::DialogCall call;
        call.kind = kit::DialogKind::MessageBox;
        call.messageBox.type = c.type | kit::MB_ICONQUESTION | kit::MB_DEFBUTTON2;
        EXPECT_EQ(kit::CancelReply(call).result, c.expected) << c.type;
        EXPECT_FALSE(kit::CancelReply(call).run);
    }
    kit::DialogCall file;
    file.kind = kit::DialogKind::FileDialog;
    EXPECT_TRUE(kit::CancelReply(file).path.isEmpty());
    kit::DialogCall modal;
    modal.kind = kit::DialogKind::Modal;
    EXPECT_EQ(kit::CancelReply(modal).result, int(QDialog::Rejected));
}

TEST(DialogHook, AnUnexpectedDialogFailsAtOnceAndIsCancelled)
{
    int answer = -1;
    EXPECT_NONFATAL_FAILURE(
        {
            DialogScript script;
            answer = kit::AfxMessageBox(QStringLiteral("Save changes?"), kit::MB_YESNOCANCEL);
        },
        "unexpected message box \"Save changes?\"");
    EXPECT_EQ(answer, kit::IDCANCEL);

    // the wrong dialog where another was expected: named with what was expected
    EXPECT_NONFATAL_FAILURE(
        {
            DialogScript script;
            script.ExpectBox(QStringLiteral("Done."));
            kit::AfxMessageBox(QStringLiteral("Failed."));
            kit::AfxMessageBox(QStringLiteral("Done."));
        },
        "expected message box \"Done.\"");
}

TEST(DialogHook, AnExpectedDialogThatNeverComesFails)
{
    EXPECT_NONFATAL_FAILURE(
        {
            DialogScript script;
            script.ExpectFile(kit::FileDialogKind::Save, QStringLiteral("/tmp/x.csv"));
        },
        "expected dialog never came: file dialog answered with \"/tmp/x.csv\"");
    EXPECT_NONFATAL_FAILURE(
        {
            DialogScript script;
            script.ExpectBox(QStringLiteral("Later."));
            script.WaitUntilDone(50);
            kit::AfxMessageBox(QStringLiteral("Later.")); // too late, but the script ends done
        },
        "did not come in time: message box \"Later.\"");
}

TEST(DialogHook, AModalDialogAnsweredByValueNeverShows)
{
    DialogScript script;
    script.ExpectModal("QDialog", kit::DialogReply::Accept())
        .ExpectModal("QDialog", kit::DialogReply::Reject());
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Page Setup"));
    EXPECT_EQ(kit::ExecDialog(dialog), int(QDialog::Accepted));
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(kit::ExecDialog(dialog), int(QDialog::Rejected));
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[0].dialog, &dialog);
    EXPECT_EQ(script.Seen()[0].Describe(), QStringLiteral("modal dialog QDialog \"Page Setup\""));
}

TEST(DialogHook, ADialogLetRunIsTheRealOne)
{
    DialogScript script;
    script.ExpectModal("QDialog", kit::DialogReply::Run());
    QDialog dialog;
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    bool shown = false;
    // runs inside the dialog's own loop
    QMetaObject::invokeMethod(
        &dialog,
        [&] {
            shown = dialog.isVisible() && dialog.isModal();
            QTest::mouseClick(ok, Qt::LeftButton);
        },
        Qt::QueuedConnection);
    EXPECT_EQ(kit::ExecDialog(dialog), int(QDialog::Accepted));
    EXPECT_TRUE(shown);
}

// A dialog that shows without passing a funnel is reported to the answerer and closed, so an
// exec() that nobody answers ends at once.
TEST(DialogHook, ADialogThatBypassesTheFunnelsIsCaughtAndClosed)
{
    DialogScript script;
    script.Expect(kit::DialogKind::Unannounced, kit::DialogReply::Reject());
    QDialog stray;
    stray.setWindowTitle(QStringLiteral("Stray"));
    EXPECT_EQ(stray.exec(), int(QDialog::Rejected));
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].Describe(), QStringLiteral("unannounced dialog QDialog \"Stray\""));

    // without an answerer nothing watches
    const kit::DialogAnswerer previous = kit::SetDialogAnswerer({});
    QDialog free;
    free.show();
    EXPECT_TRUE(free.isVisible());
    free.hide();
    kit::SetDialogAnswerer(previous);
}

} // namespace
