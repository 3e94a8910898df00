// One fit run without any window: validate the settings, condition the fitting values,
// prepare the basis (compiling the user's formulas), fit, and build the report, the graph
// and the texts that the pages and the message box show. The view reads the pages into
// FitRunSettings, calls RunFit and shows the result.
#pragma once

#include "core/base/Result.h"
#include "core/fit/FitRunContext.h"
#include "core/fit/GraphData.h"

#include <array>
#include <string>
#include <vector>

// What the "BasisFunction" and "Points" pages hold when Exec is pressed.
struct FitRunSettings
{
    int nBasisType = BASIS_POLY;
    std::string strBasisText; // caption of the checked basis button
    int nDegree = 3;          // selection of the degree list, 0 .. 20
    int nGraphPoints = 20;    // the "Data N" text read with CAtoi
    std::string strFormula[kFormulaBoxes];
    AxisSettings axes; // from the "Points" page
};

struct FitRunResult
{
    // Why the run stopped, if it did; the error's text is the message box's. Invalid: the
    // settings or the fitting values (validation, the exponential-polynomial tests, values
    // that are not finite); CannotCompile: the formulas ("\r\nPARSER ERROR"); CannotCompute:
    // the fit log's lines, or coefficients that are not finite; Stopped: Esc or the formula
    // machine's step limit.
    Result<void> outcome;
    // The new text of the "SVDFIT Model" page: the report, "<STOP> \r\n" and the message,
    // or "\r\nPARSER ERROR".
    std::string strModelText;
    // The "Info." page is set to strInfoText only when bSetInfoText.
    bool bSetInfoText = false;
    std::string strInfoText;
    FitRunContext context;
    // Success only: the report, the graph and its rows for the "Data" page ("%d", "%f", "%f").
    std::string strReport;
    GraphData graph;
    std::vector<std::array<std::string, 3>> dataRows;
};

// The caption of a basis's radio button ("" for an unknown type); the page shows these texts
// and the run's messages and report quote them.
const char *BasisCaption(int nBasisType);

// The validation lines of the settings, in their fixed order, each ended by eight blanks and
// CR LF; empty when everything passes.
std::string ValidateFitSettings(const FitRunSettings &settings, int nFitCount);

// The exponential-polynomial tests on the fitting y (as read, before the logarithm): empty
// when they pass, else the stop text. *pnSign receives the sign of y[0].
std::string CheckExpPolyValues(const std::string &basisText, bool bXLog, bool bYLog, const double *y, int m,
                               int *pnSign);

// Stop text when a formula run was stopped by Esc or the step limit.
extern const char *const kFormulaAbortedText;
// Stop text when a basis function is not finite at a fitting point, or the fit gave
// coefficients that are not (a fitting value that is not a number).
extern const char *const kNotFiniteText;

// The whole run over fitCount (at most 100) fitting points, given as decimal logarithms on a
// logarithmic axis. Uses the formula module and the fit log (module state).
FitRunResult RunFit(const FitRunSettings &settings, const double *fitX, const double *fitY, int nFitCount,
                    const CalibrationBox &box);
