#include "core/fit/FitReport.h"

#include "core/base/CFormat.h"
#include "core/fit/LogNotation.h"

double ReportCoefficient(const FitRunContext &ctx, int i)
{
    const FitScaling scaling = {ctx.dXShift, ctx.dXScale, ctx.dYScale};
    return UnscaleCoefficient(ctx.nBasisType, scaling, ctx.nSign, ctx.dCoef, i);
}

std::string BuildFitReportText(const FitRunContext &ctx)
{
    // The shift belongs to the variable the coefficients were fitted on, so it is shown.
    const double shift = ctx.dXShift;
    std::string report = "\r\nBasis Function :  ";
    report += ApplyShiftedLogNotation(ctx.strBasisText, ctx.bXLog, ctx.bYLog, shift);
    report += "\r\n\r\n";
    if (ctx.nBasisType == BASIS_FORMULA) {
        for (int k = 0; k < kFormulaBoxes; ++k) {
            report += CFormat("        f%d = ", k);
            report += ApplyShiftedLogNotation(ctx.strFormula[k], ctx.bXLog, 0, shift);
            report += k < kFormulaBoxes - 1 ? "\r\n" : "\r\n\r\n";
        }
    } else {
        report += CFormat("        n = %-2d \r\n\r\n", ctx.nCoefCount - 1);
    }
    for (int i = 0; i < ctx.nCoefCount; ++i) {
        // A0 = s e^a0 of the exponential polynomial leaves the range of double with x in the
        // hundreds or thousands (years), while the curve itself does not.
        if (ctx.nBasisType == BASIS_EXP_POLY && i == 0)
            report += CFormat("        A%-2d = %s \r\n", i, CFormatExpE(ctx.nSign, ctx.dCoef[0]).c_str());
        else
            report += CFormat("        A%-2d = %E \r\n", i, ReportCoefficient(ctx, i));
    }
    return report;
}
