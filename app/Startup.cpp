/*
 * Each of the three process-wide settings is a single library call that keeps no state of its own.
 */
#include "app/Startup.h"

#include "core/formula/Formula.h"
#include "platform/EscPoll.h"

#include <QLocale>
#include <clocale>
#include <csignal>

void ForceCNumericLocale()
{
    // Sets both the C library's and Qt's default number locale, so that both read and write
    // numbers the same way.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

void InstallFormulaEscPoll()
{
    FormulaSetAbortPoll(PollEscKey);
}

void IgnoreFileSizeLimitSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
