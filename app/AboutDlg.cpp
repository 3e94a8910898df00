#include "app/AboutDlg.h"

#include "kit/DialogUnits.h"
#include "res/Resources.h"

#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Kurvex"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    kit::TemplateLayout layout(this);
    layout.SetTemplateSize(235, 55);

    m_wndIcon = new QLabel(this);
    m_wndIcon->setPixmap(res::ProgramIcon().pixmap(32, 32));
    layout.Place(m_wndIcon, 11, 17, 20, 20);
    layout.SetFixedSize(m_wndIcon);

    m_wndVersion = new QLabel(QStringLiteral("Kurvex Version 1.0"), this);
    m_wndVersion->setTextFormat(Qt::PlainText);
    layout.Place(m_wndVersion, 40, 10, 119, 8);

    m_btnOk = new QPushButton(QStringLiteral("OK"), this);
    m_btnOk->setDefault(true);
    m_btnOk->setAutoDefault(true);
    layout.Place(m_btnOk, 178, 7, 50, 16);
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);

    layout.Arrange();
    layout.Apply();
    // the icon keeps its picture's size at its template place
    m_wndIcon->resize(32, 32);
    // a modal frame without a size grip: the box keeps its template size, grown for its texts
    setFixedSize(layout.BaseSize());
    setSizeGripEnabled(false);
    m_btnOk->setFocus();
}
