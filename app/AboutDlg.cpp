#include "app/AboutDlg.h"

#include "res/Resources.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Kurvex"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    m_wndIcon = new QLabel(this);
    const QRect iconRect = DluRect(11, 17, 20, 20);
    m_wndIcon->setPixmap(res::ProgramIcon().pixmap(32, 32));
    m_wndIcon->setGeometry(iconRect.x(), iconRect.y(), 32, 32);

    m_wndVersion = new QLabel(QStringLiteral("Kurvex Version 1.0"), this);
    m_wndVersion->setTextFormat(Qt::PlainText);
    QRect text = DluRect(40, 10, 119, 8);
    text.setHeight(qMax(text.height(), QFontMetrics(font()).height()));
    m_wndVersion->setGeometry(text);

    m_btnOk = new QPushButton(QStringLiteral("OK"), this);
    m_btnOk->setDefault(true);
    m_btnOk->setAutoDefault(true);
    m_btnOk->setGeometry(DluRect(178, 7, 50, 16));
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);

    // a modal frame without a size grip: the box keeps its template size
    const QRect all = DluRect(0, 0, 235, 55);
    setFixedSize(all.size());
    setSizeGripEnabled(false);
    m_btnOk->setFocus();
}

QRect CAboutDlg::DluRect(int x, int y, int cx, int cy) const
{
    const QFontMetrics fm(font());
    // the dialog base units: average character width and the font's height
    const int baseX = qMax(1, fm.averageCharWidth());
    const int baseY = qMax(1, fm.height());
    auto mx = [baseX](int v) { return (v * baseX + 2) / 4; };
    auto my = [baseY](int v) { return (v * baseY + 4) / 8; };
    return QRect(mx(x), my(y), mx(cx), my(cy));
}
