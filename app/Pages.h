// The "BasisFunction" page of the "List Bar". Its controls come with their own work; here
// it is the resizable kit dialog with its colour and title.
#pragma once

#include "kit/DialogPage.h"

class CDialogPageBasisFunction : public kit::DialogPage
{
    Q_OBJECT
  public:
    explicit CDialogPageBasisFunction(QWidget *parent = nullptr);
    static constexpr int IDD = 149;
};
