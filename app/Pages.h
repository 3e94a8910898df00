// The three dialog pages of the "List Bar". Their controls come with their own work; here
// they are the resizable kit dialogs with their colours and titles.
#pragma once

#include "kit/DialogPage.h"

class CDialogPageGridPoints : public kit::DialogPage
{
    Q_OBJECT
  public:
    explicit CDialogPageGridPoints(QWidget *parent = nullptr);
    static constexpr int IDD = 145;
};

class CDialogPageGridData : public kit::DialogPage
{
    Q_OBJECT
  public:
    explicit CDialogPageGridData(QWidget *parent = nullptr);
    static constexpr int IDD = 148;
};
