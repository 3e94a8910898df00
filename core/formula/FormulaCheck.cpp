/*
 * Compiles the six formula boxes without running them and turns the result into the two page
 * texts: the error messages on failure, or the code listing on success.
 */
#include "core/formula/FormulaCheck.h"

#include "core/formula/Formula.h"

FormulaCheckTexts FormulaCheck(bool bFormulaBasis, const std::string boxes[6])
{
    FormulaCheckTexts texts;
    if (!bFormulaBasis)
        return texts;
    const char *joined[6];
    for (int k = 0; k < 6; ++k)
        joined[k] = boxes[k].c_str();
    JoinFormulaText(joined);
    FormulaReset();
    FormulaCompile();
    // The outcome rests on the error count, and FormulaCompile's return value is not used.
    if (FormulaErrorCount != 0) {
        texts.strInfo = std::string("\r\n") + FormulaErrorText;
        texts.strModel = "\r\nPARSER ERROR";
        return texts;
    }
    FormulaListing();
    texts.strInfo = "PARSER NO-ERROR";
    texts.strModel = std::string("\r\n") + FormulaListingText;
    return texts;
}
