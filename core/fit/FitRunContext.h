// The values of one fit run: what the pages held, how the fitting values were conditioned
// and what the fit returned. The report and the graph data are built from it alone.
#pragma once

#include "core/calibration/AxisSettings.h"
#include "core/fit/FitConditioning.h"
#include "core/fit/SvdFit.h"

#include <string>

constexpr int kFitMaxPoints = 100; // fitting points and graph points
constexpr int kFitMaxDegree = 20;
constexpr int kFitMaxCoef = kFitMaxDegree + 1;
constexpr int kFormulaBoxes = 6;

// The run's axis settings are its base, so that dXMin .. bYLog name the one copy and Axes()
// hands it on whole.
struct FitRunContext : AxisSettings
{
    int nBasisType = BASIS_POLY;
    std::string strBasisText;              // caption of the checked basis button
    std::string strFormula[kFormulaBoxes]; // f0 .. f5, for BASIS_FORMULA
    int nGraphPoints = 0;                  // N
    int nCoefCount = 0;                    // ma
    double dXScale = 1.0;                  // xs
    double dYScale = 1.0;                  // ys
    double dXShift = 0.0;                  // L
    int nSign = 1;                         // s: sign of the fitting y for BASIS_EXP_POLY
    double dCoef[kFitMaxCoef] = {};        // a0 .. a(ma-1) as fitted
    BasisFunc pfnBasis = nullptr;

    const AxisSettings &Axes() const { return *this; }
    AxisSettings &Axes() { return *this; }
};
