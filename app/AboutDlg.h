// The About box: the program icon, "Kurvex Version 1.0" and an OK button.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class CAboutDlg : public QDialog
{
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget *parent = nullptr);
    static constexpr int IDD = 100;

    QLabel *m_wndIcon = nullptr;
    QLabel *m_wndVersion = nullptr;
    QPushButton *m_btnOk = nullptr;
};
