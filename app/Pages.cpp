#include "app/Pages.h"

CDialogPageGridPoints::CDialogPageGridPoints(QWidget *parent) : kit::DialogPage(parent)
{
    setObjectName(QStringLiteral("PointsPage"));
}

CDialogPageBasisFunction::CDialogPageBasisFunction(QWidget *parent) : kit::DialogPage(parent)
{
    setObjectName(QStringLiteral("BasisFunctionPage"));
}

CDialogPageGridData::CDialogPageGridData(QWidget *parent) : kit::DialogPage(parent)
{
    setObjectName(QStringLiteral("DataPage"));
}
