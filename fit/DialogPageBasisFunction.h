// The "BasisFunction" page: the basis of the fit, the degree of the polynomial bases, the
// number N of graph points, the six user formulas and "Exec". It holds the settings as
// control states and computes nothing; "Exec" goes to the frame as command 1004.
#pragma once

#include "kit/DialogPage.h"
#include "kit/FlatEdit.h"

#include <QString>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
struct FitRunSettings;

class CDialogPageBasisFunction : public kit::DialogPage
{
    Q_OBJECT
  public:
    static constexpr int IDD = 149;
    // Control ids; "Exec" is IDC_EXEC (1004) of the resources.
    enum {
        IDC_BASIS_EXP_POLY = 1022,
        IDC_BASIS_POLY = 1023,
        IDC_BASIS_INV_POLY = 1024,
        IDC_DEGREE = 1025,
        IDC_DATA_N = 1026,
        IDC_BASIS_FORMULA = 1028,
        IDC_F0 = 1030,
        IDC_F1 = 1031,
        IDC_F2 = 1032,
        IDC_F3 = 1033,
        IDC_F4 = 1034,
        IDC_F5 = 1041
    };

    explicit CDialogPageBasisFunction(QWidget *parent = nullptr);

    // ---- what the fit run and the formula check read ----
    // BasisType of the checked button (the last checked in the order exp, poly, inv, formula),
    // 0 when none is checked.
    int GetBasisType() const;
    // Caption of the checked basis button; empty when none is.
    QString GetBasisText() const;
    // Selected index of the degree list: the degree n, -1 when nothing is selected.
    int GetDegree() const;
    // The "Data N" text, and its value read as atoi does.
    QString GetDataNText() const;
    int GetDataN() const;
    // Text of formula box k (0 .. 5).
    QString GetFormula(int k) const;
    bool IsFormulaBasis() const;
    // The basis part of a fit run's settings: type, caption, degree, N and the six formulas.
    void ReadSettings(FitRunSettings &settings) const;
    // The six formula texts as 8-bit text for the formula module.
    void ReadFormulas(std::string formulas[6]) const;

    // "Exec": hands the command to the page's owner.
    void OnExecClicked();

    // The controls, in the order of their declaration.
    QRadioButton *m_radioExpPoly = nullptr;
    QRadioButton *m_radioPoly = nullptr;
    QRadioButton *m_radioInvPoly = nullptr;
    QRadioButton *m_radioFormula = nullptr;
    QComboBox *m_comboDegree = nullptr;
    CExtFlatEdit *m_editDataN = nullptr;
    QPushButton *m_btnExec = nullptr;
    QLabel *m_labelDataN = nullptr;
    QLabel *m_labelFormula[6] = {};
    CExtFlatEdit *m_editFormula[6] = {};

    // The formulas the page starts with.
    static const char *const kDefaultFormula[6];

  protected:
    // OnInitDialog: the start-up states of the controls.
    void OnInitDialog();
};
