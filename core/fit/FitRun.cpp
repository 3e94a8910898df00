#include "core/fit/FitRun.h"

#include "core/fit/FitReport.h"
#include "core/fit/LogNotation.h"
#include "core/formula/Formula.h"

#include <algorithm>
#include <cmath>

const char *const kFormulaAbortedText =
    "Formula run aborted (ESC key or step limit): nothing fitted        \r\n";
const char *const kNotFiniteText =
    "Not a finite number in the basis functions or the Fitting Points        \r\n";

namespace {

const char *const kStopPrefix = "<STOP> \r\n";
const char *const kParserError = "\r\nPARSER ERROR";

bool Finite(double v)
{
    return std::isfinite(v);
}

FitRunResult Stop(FitRunResult &r, ErrorKind kind, const std::string &text)
{
    r.outcome = Error{kind, text, {}};
    r.strModelText = kStopPrefix + text;
    return r;
}

} // namespace

const char *BasisCaption(int nBasisType)
{
    switch (nBasisType) {
    case BASIS_EXP_POLY:
        return "y = A0*exp(A1*x)*exp(A2*x*x)* ... *exp(Bn*(x**n))";
    case BASIS_POLY:
        return "y = A0 + A1*x + A2*(x**2) + ... + An*(x**n)";
    case BASIS_INV_POLY:
        return "y = A0 + A1/x + A2/(x**2) + ... + An/(x**n)";
    case BASIS_FORMULA:
        return "y = A0*f0 + A1*f1 + ... + A5*f5";
    default:
        return "";
    }
}

std::string ValidateFitSettings(const FitRunSettings &s, int nFitCount)
{
    std::string text;
    if (nFitCount <= 0)
        text += "No Fitting Point        \r\n";
    if (s.nGraphPoints < 2 || s.nGraphPoints > kFitMaxPoints)
        text += "Data N = 2 ... 100        \r\n";
    const AxisSettings &a = s.axes;
    if (!(a.dXMin < a.dXMax))
        text += "x min < x max        \r\n";
    if (!(a.dYMin < a.dYMax))
        text += "y min < y max        \r\n";
    if (a.bXLog && !(a.dXMin > 0.0))
        text += "x:Log ,  x min > 0.0        \r\n";
    if (a.bYLog && !(a.dYMin > 0.0))
        text += "y:Log ,  y min > 0.0        \r\n";
    // A value such as 1e999 reads as infinity: the axis would have no place for any point.
    if (!Finite(a.dXMin) || !Finite(a.dXMax) || !Finite(a.dYMin) || !Finite(a.dYMax) ||
        !Finite(a.dXMax - a.dXMin) || !Finite(a.dYMax - a.dYMin))
        text += "x min, x max, y min, y max : finite        \r\n";
    return text;
}

std::string CheckExpPolyValues(const std::string &basisText, bool bXLog, bool bYLog, const double *y, int m,
                               int *pnSign)
{
    // ln|y| needs one sign throughout (0 counts as positive) and no zero.
    const int sign = m > 0 && y[0] < 0.0 ? -1 : 1;
    if (pnSign)
        *pnSign = sign;
    const std::string head =
        "Can not fit with  " + ApplyLogNotation(basisText, bXLog, bYLog) + "        \r\n";
    for (int i = 1; i < m; ++i)
        if ((y[i] < 0.0 ? -1 : 1) != sign)
            return head;
    for (int i = 0; i < m; ++i)
        if (y[i] == 0.0)
            return head + (bYLog ? "| log10(y of Fitting Point) | > 0             \r\n"
                                 : "| y of Fitting Point | > 0             \r\n");
    return std::string();
}

FitRunResult RunFit(const FitRunSettings &settings, const double *fitX, const double *fitY, int nFitCount,
                    const CalibrationBox &box)
{
    FitRunResult r;
    FitRunContext &ctx = r.context;
    ctx.nBasisType = settings.nBasisType >= BASIS_EXP_POLY && settings.nBasisType <= BASIS_FORMULA
                         ? settings.nBasisType
                         : BASIS_POLY;
    ctx.strBasisText = settings.strBasisText;
    ctx.Axes() = settings.axes;
    ctx.nGraphPoints = settings.nGraphPoints;

    const int m = std::clamp(nFitCount, 0, kFitMaxPoints);
    const std::string invalid = ValidateFitSettings(settings, m);
    if (!invalid.empty())
        return Stop(r, ErrorKind::Invalid, invalid);

    // The run works on a copy of the fitting values.
    double x[kFitMaxPoints], y[kFitMaxPoints], sig[kFitMaxPoints];
    for (int i = 0; i < m; ++i) {
        x[i] = fitX[i];
        y[i] = fitY[i];
        // A basis that does not use x (a constant) would let such a point pass unseen.
        if (!Finite(x[i]) || !Finite(y[i]))
            return Stop(r, ErrorKind::Invalid, kNotFiniteText);
    }
    const FitScaling scaling = ConditionFitData(ctx.nBasisType, ctx.bXLog, ctx.dXMin, x, y, m);
    ctx.dXShift = scaling.dXShift;
    ctx.dXScale = scaling.dXScale;
    ctx.dYScale = scaling.dYScale;

    const int degree = std::clamp(settings.nDegree, 0, kFitMaxDegree);
    ctx.nCoefCount = degree + 1;
    // Equal weights leave the coefficients alone; an axis span so small or large that the
    // weight is 0 or infinite would poison the fit, so it falls back to 1.
    double weight = std::fabs(ctx.dYMax - ctx.dYMin) / 500.0;
    if (!(weight > 0.0) || !Finite(weight) || !Finite(1.0 / weight))
        weight = 1.0;
    for (int i = 0; i < m; ++i)
        sig[i] = weight;

    ctx.nSign = 1;
    if (ctx.nBasisType == BASIS_EXP_POLY) {
        const std::string bad = CheckExpPolyValues(ctx.strBasisText, ctx.bXLog, ctx.bYLog, y, m, &ctx.nSign);
        if (!bad.empty())
            return Stop(r, ErrorKind::Invalid, bad);
        for (int i = 0; i < m; ++i)
            y[i] = std::log(std::fabs(y[i]));
    }

    switch (ctx.nBasisType) {
    case BASIS_INV_POLY:
        ctx.pfnBasis = InversePowerBasis;
        break;
    case BASIS_FORMULA: {
        const char *boxes[kFormulaBoxes];
        for (int k = 0; k < kFormulaBoxes; ++k) {
            ctx.strFormula[k] = settings.strFormula[k];
            boxes[k] = ctx.strFormula[k].c_str();
        }
        JoinFormulaText(boxes);
        FormulaReset();
        FormulaCompile();
        r.bSetInfoText = true;
        if (FormulaErrorCount != 0) {
            r.outcome = Error{ErrorKind::CannotCompile, kParserError, {}};
            r.strInfoText = std::string("\r\n") + FormulaErrorText;
            r.strModelText = kParserError;
            return r;
        }
        ctx.nCoefCount = kFormulaBoxes;
        ctx.pfnBasis = FormulaBasis;
        break;
    }
    default:
        ctx.pfnBasis = PowerBasis;
        break;
    }

    const int ma = ctx.nCoefCount;
    // A basis value that is not finite (log(0) in a formula, 1/x^20 near 0) would only end in
    // a failed or meaningless decomposition: say what is wrong instead.
    for (int i = 0; i < m; ++i) {
        double row[kFitMaxCoef > kFormulaBoxes ? kFitMaxCoef : kFormulaBoxes];
        ctx.pfnBasis(x[i], row, ma);
        for (int j = 0; j < ma; ++j)
            if (!Finite(row[j]))
                return Stop(r, ErrorKind::Invalid, kNotFiniteText);
    }
    double u[kFitMaxPoints * kFitMaxCoef], v[kFitMaxCoef * kFitMaxCoef], w[kFitMaxCoef];
    double chisq = 0.0;
    ClearFitLog();
    // Columns of very different sizes (x^5 of x near 1e-6, x^3 of x in the thousands for the
    // exponential polynomial) would lose the small ones under the relative singular-value
    // threshold, so the rank is judged on them scaled. Where the points leave coefficients open
    // (fewer different x than coefficients) the answer is still the minimum-norm one in the
    // conditioned x and y.
    svdfitMinimumNorm(x, y, sig, m, ctx.dCoef, ma, u, v, w, &chisq, ctx.pfnBasis);
    if (FitLogLineCount != 0)
        return Stop(r, ErrorKind::CannotCompute, FitLog);
    if (ctx.nBasisType == BASIS_FORMULA && FormulaRunAborted)
        return Stop(r, ErrorKind::Stopped, kFormulaAbortedText);
    for (int i = 0; i < ma; ++i)
        if (!Finite(ctx.dCoef[i]))
            return Stop(r, ErrorKind::CannotCompute, kNotFiniteText);

    std::string report = BuildFitReportText(ctx);
    r.graph = BuildGraphData(ctx, box);
    // Esc while the graph points were evaluated leaves them stale as well.
    if (ctx.nBasisType == BASIS_FORMULA && FormulaRunAborted) {
        r.graph = GraphData();
        return Stop(r, ErrorKind::Stopped, kFormulaAbortedText);
    }
    r.dataRows = GraphDataRows(r.graph);
    r.strReport = report;
    r.strModelText = std::move(report);
    return r;
}
