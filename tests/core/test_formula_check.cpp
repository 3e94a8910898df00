// The formula check: the texts of the "Info." and "SVDFIT Model" pages.
#include "core/formula/Formula.h"
#include "core/formula/FormulaCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The six boxes as the polynomial basis 1, x, x*x up to x to the fifth, given to FormulaCheck as
// an array of six strings.
const std::string kDefaults[6] = {"1", "x", "x*x", "x*x*x", "x*x*x*x", "x*x*x*x*x"};

// Counts CRLF pairs only, so a last line without a closing CRLF is not counted.
int CountLines(const std::string &text)
{
    int n = 0;
    // Stepping 2 past each match means "\r\n\r\n" counts as two lines.
    for (std::size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos; pos += 2)
        ++n;
    return n;
}

} // namespace

TEST(FormulaCheck, AnotherBasisEmptiesBothPages)
{
    const FormulaCheckTexts t = FormulaCheck(false, kDefaults);
    EXPECT_EQ(t.strInfo, "");
    EXPECT_EQ(t.strModel, "");
}

TEST(FormulaCheck, DefaultFormulasGiveTheListing)
{
    const FormulaCheckTexts t = FormulaCheck(true, kDefaults);
    EXPECT_EQ(t.strInfo, "PARSER NO-ERROR");
    // rfind starting at 0 can only match at the start, so this checks a prefix: an empty line,
    // then the listing heading.
    ASSERT_EQ(t.strModel.rfind("\r\nLINE  OP_CODE    SUB_CODE   REF\r\n", 0), 0u) << t.strModel;
    EXPECT_NE(t.strModel.find("   0  OP_PSHN    1\r\n   1  OP_POP     f0\r\n"), std::string::npos);
    EXPECT_NE(t.strModel.find("  31  OP_POP     f5\r\n"), std::string::npos);
    // The empty line, the heading and the 32 entries.
    EXPECT_EQ(CountLines(t.strModel), 34);
    // The model page is the global listing text with a CRLF in front, so FormulaCheck leaves
    // FormulaListingText filled.
    EXPECT_EQ(t.strModel, "\r\n" + std::string(FormulaListingText));
}

TEST(FormulaCheck, ErrorsGoToInfoAndTheModelPageSaysSo)
{
    // The second box holds two operands with no operator between them.
    std::string boxes[6] = {kDefaults[0], "x x", kDefaults[2], kDefaults[3], kDefaults[4], kDefaults[5]};
    const FormulaCheckTexts t = FormulaCheck(true, boxes);
    EXPECT_EQ(t.strModel, "\r\nPARSER ERROR");
    EXPECT_EQ(t.strInfo, "\r\n" + std::string(FormulaErrorText));
    EXPECT_EQ(t.strInfo.rfind("\r\n[syntax error]", 0), 0u) << t.strInfo;
    // Two CRLFs: the leading empty line plus one message line for the one bad box.
    EXPECT_EQ(CountLines(t.strInfo), 2);
}
