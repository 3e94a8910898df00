/*
 * Gives the BasisFunction page a fixed object name so it can be found by name.
 */
#include "app/Pages.h"

CDialogPageBasisFunction::CDialogPageBasisFunction(QWidget *parent) : kit::DialogPage(parent)
{
    setObjectName(QStringLiteral("BasisFunctionPage"));
}
