#include "app/Pages.h"

CDialogPageGridPoints::CDialogPageGridPoints(QWidget *parent) : kit::DialogPage(parent)
{
    setObjectName(QStringLiteral("PointsPage"));
}

CDialogPageGridData::CDialogPageGridData(QWidget *parent) : kit::DialogPage(parent)
{
    setObjectName(QStringLiteral("DataPage"));
}
