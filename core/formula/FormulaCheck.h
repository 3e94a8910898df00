// The formula check: compile the six formula boxes without fitting and say what the
// compiler made of them, as the texts of the "Info." and "SVDFIT Model" pages.
#pragma once

#include <string>

struct FormulaCheckTexts
{
    std::string strInfo;  // "Info."
    std::string strModel; // "SVDFIT Model"
};

// With the user-formula basis not chosen both texts are empty. Otherwise the boxes are joined
// and compiled (replacing the module's texts and code): errors give "\r\n" and the messages on
// "Info." and "\r\nPARSER ERROR" on the model page; a clean compile gives "PARSER NO-ERROR"
// and "\r\n" followed by the code listing. The code is never run.
FormulaCheckTexts FormulaCheck(bool bFormulaBasis, const std::string boxes[6]);
