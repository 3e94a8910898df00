#include "app/Startup.h"

#include <QLocale>
#include <clocale>

void ForceCNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}
