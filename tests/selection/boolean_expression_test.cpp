/*
 * Table-driven tests for XmlBooleanExpression. Each case parses an XML snippet into a Document,
 * builds the expression over the root element and evaluates that same root. It then compares the
 * "true"/"false" answer, or the details of the thrown exception, with the expected text. The first
 * table covers logical operators, text and numeric comparisons, element names that act as
 * operators, and malformed nodes. A separate test checks the malformed-node exception's message. A
 * subclass registers extra handlers and post handlers to show that every node's handlers run, that
 * nothing short-circuits, and that effects from nodes evaluated before a throw are kept.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "expression_test_helpers.h"
#include "os_common/xml/expression/XmlBooleanExpression.h"

using selectiontest::Document;
using selectiontest::outcomeOf;
using Xml::XmlBooleanExpression;
using Xml::XmlHandlerElement;

namespace {

// One row of the expression table, named in failure output by its XML through the PrintTo overload
// below.
struct ExpressionCase {
    const char* xml;
    // "true", "false", the detail of the exception, or "operand" / "operator"
    // for the shape errors that quote the root element.
    std::string expected;
};

// gtest finds this overload by argument-dependent lookup and uses it to print the parameter of a
// failing row instead of dumping the struct's bytes.
void PrintTo(const ExpressionCase& c, std::ostream* os) { *os << c.xml; }

class Expressions : public testing::TestWithParam<ExpressionCase> {};

TEST_P(Expressions, Evaluate)
{
    // The expression is built from the parsed root and, below, evaluated against that same root,
    // so each row tests a whole tree.
    Document document(GetParam().xml);
    XmlBooleanExpression expression(document.root());
    std::string expected = GetParam().expected;
    // Shape errors quote the root element's text, which exists only after parsing, so the full
    // detail is built here; for example "operand" becomes "Unexpected/missing expression operand
    // at " followed by the root's toString().
    if (expected == "operand" || expected == "operator") {
        expected = "Unexpected/missing expression " + expected + " at " + document.root()->toString();
    }
    // outcomeOf turns a thrown framework exception into its details text, so answers and errors
    // are compared as the same kind of string.
    EXPECT_EQ(expected, outcomeOf([&] { return expression.evaluate(*document.root()); }));
}

// Eq and ne compare text while the ordering operators compare numbers: "10" eq "10.0" is false,
// yet "10" le "10.0" is true. "12abc" reads as 12, so gt 11 holds, and "abc" or "" read as 0, so
// "abc" lt 1 and "-1" lt "" hold.
INSTANTIATE_TEST_SUITE_P(
    Table, Expressions,
    testing::Values(
        // Logical operators.
        ExpressionCase{R"(<expr operator="AND"><expr operator="eq" lhs="a" rhs="a"/><expr operator="ne" lhs="a" rhs="b"/></expr>)", "true"},
        ExpressionCase{R"(<expr operator="AND"><expr operator="eq" lhs="a" rhs="b"/><expr operator="eq" lhs="a" rhs="a"/><expr operator="eq" lhs="b" rhs="b"/></expr>)", "false"},
        ExpressionCase{R"(<expr operator="OR"><expr operator="eq" lhs="a" rhs="b"/><expr operator="eq" lhs="a" rhs="a"/></expr>)", "true"},
        ExpressionCase{R"(<expr operator="OR"><expr operator="eq" lhs="a" rhs="b"/><expr operator="ne" lhs="a" rhs="a"/></expr>)", "false"},
        ExpressionCase{R"(<expr operator="NOT"><expr operator="eq" lhs="a" rhs="b"/></expr>)", "true"},
        ExpressionCase{R"(<expr operator="AND"><expr operator="OR"><expr operator="eq" lhs="a" rhs="b"/><expr operator="eq" lhs="c" rhs="c"/></expr><expr operator="NOT"><expr operator="gt" lhs="1" rhs="2"/></expr></expr>)", "true"},
        // Text comparisons are byte for byte.
        ExpressionCase{R"(<expr operator="eq" lhs="10" rhs="10.0"/>)", "false"},
        ExpressionCase{R"(<expr operator="ne" lhs="10" rhs="10.0"/>)", "true"},
        ExpressionCase{R"(<expr operator="eq" lhs="SATA" rhs="sata"/>)", "false"},
        ExpressionCase{R"(<expr operator="eq" lhs="" rhs=""/>)", "true"},
        // Numeric comparisons read the leading number, or 0.
        ExpressionCase{R"(<expr operator="lt" lhs="9" rhs="10"/>)", "true"},
        ExpressionCase{R"(<expr operator="lt" lhs="10" rhs="9"/>)", "false"},
        ExpressionCase{R"(<expr operator="lt" lhs="10" rhs="10.0"/>)", "false"},
        ExpressionCase{R"(<expr operator="le" lhs="10" rhs="10.0"/>)", "true"},
        ExpressionCase{R"(<expr operator="gt" lhs="10" rhs="10"/>)", "false"},
        ExpressionCase{R"(<expr operator="gt" lhs="2.5" rhs="2.25"/>)", "true"},
        ExpressionCase{R"(<expr operator="ge" lhs="9" rhs="10"/>)", "false"},
        ExpressionCase{R"(<expr operator="lt" lhs="abc" rhs="1"/>)", "true"},
        ExpressionCase{R"(<expr operator="ge" lhs="abc" rhs="0"/>)", "true"},
        ExpressionCase{R"(<expr operator="gt" lhs="12abc" rhs="11"/>)", "true"},
        ExpressionCase{R"(<expr operator="lt" lhs=" 5" rhs="6"/>)", "true"},
        ExpressionCase{R"(<expr operator="lt" lhs="-1" rhs=""/>)", "true"},
        // A key names the element as well as the operator; the operator
        // attribute still decides the check and the comparison.
        ExpressionCase{R"(<eq operator="eq" lhs="x" rhs="x"/>)", "true"},
        ExpressionCase{R"(<lt operator="gt" lhs="2" rhs="1"/>)", "true"},
        ExpressionCase{R"(<AND><expr operator="eq" lhs="a" rhs="a"/><expr operator="eq" lhs="b" rhs="b"/></AND>)", "operator"},
        // Malformed nodes.
        ExpressionCase{R"(<expr operator="AND"><expr operator="eq" lhs="a" rhs="a"/></expr>)", "operand"},
        ExpressionCase{R"(<expr operator="OR" />)", "operand"},
        ExpressionCase{R"(<expr operator="NOT"><expr operator="eq" lhs="a" rhs="a"/><expr operator="eq" lhs="b" rhs="b"/></expr>)", "operand"},
        ExpressionCase{R"(<expr operator="lt" lhs="1"/>)", "operand"},
        ExpressionCase{R"(<expr operator="eq" rhs="1"/>)", "operand"},
        ExpressionCase{R"(<NOT operator="eq" lhs="1" rhs="1"/>)", "operand"},
        ExpressionCase{R"(<expr operator="xor" lhs="1" rhs="1"/>)", "Unexpected operator < xor > in tag <expr> in expression"},
        ExpressionCase{R"(<expr lhs="1" rhs="1"/>)", "Unexpected operator <  > in tag <expr> in expression"},
        ExpressionCase{R"(<or><expr operator="eq" lhs="a" rhs="a"/><expr operator="eq" lhs="b" rhs="b"/></or>)", "Unexpected node <or> in expression"},
        ExpressionCase{R"(<expr operator="AND"><expr operator="eq" lhs="a" rhs="a"/><foo/></expr>)", "Unexpected node <foo> in expression"}));

// The table only sees details(); this test checks message() of MalformedExpressionException,
// raised for an element with no handler such as <foo/>.
TEST(Expression, MalformedNodeMessage)
{
    Document document("<foo/>");
    XmlBooleanExpression expression(document.root());
    try {
        expression.evaluate(*document.root());
        // FAIL() returns from the test, so reaching it means evaluate returned instead of
        // throwing.
        FAIL() << "no exception";
    } catch (const XmlBooleanExpression::MalformedExpressionException& e) {
        EXPECT_EQ("malformed XML expression tag detected", e.message());
    }
}

// Records the "lhs" of every comparison evaluated through its own node, adds
// a key "always" whose answer true its post handler turns to false, and an
// element "any" evaluated by its operator.
class RecordingExpression : public XmlBooleanExpression {
public:
    // "eq" gets only a post handler, so the base class still computes its answer and record
    // receives it. "always" gets both a handler and a post handler. "any" reuses the base class's
    // operator-driven evaluation as its handler.
    explicit RecordingExpression(const XmlHandlerElement* root) : XmlBooleanExpression(root)
    {
        registerPostHandler("eq", this, &RecordingExpression::record);
        registerHandler("always", this, &RecordingExpression::always);
        registerPostHandler("always", this, &RecordingExpression::invert);
        registerHandler("any", this, &XmlBooleanExpression::evaluateByOperator);
    }

    // Appends lhs and hands the answer back unchanged, so seen shows which comparisons ran, and in
    // what order, without changing any result.
    bool record(const XmlHandlerElement& element, bool result)
    {
        seen += element.getAttributeValue("lhs");
        return result;
    }
    bool always(const XmlHandlerElement&) { return true; }
    // Turns always's true into false; the table shows <expr operator="NOT"><always/></expr> then
    // evaluating to true.
    bool invert(const XmlHandlerElement&, bool result) { return !result; }

    // Starts empty because each test builds a fresh RecordingExpression, and it grows across one
    // evaluate call.
    std::string seen;
};

// expected is written out in full here, including any shape-error text; seen is the concatenation
// of recorded lhs values.
struct HandlerCase {
    const char* xml;
    std::string expected;
    std::string seen;
};

void PrintTo(const HandlerCase& c, std::ostream* os) { *os << c.xml; }

class Handlers : public testing::TestWithParam<HandlerCase> {};

// Checking seen as well as the answer makes the order and completeness of child evaluation
// visible.
TEST_P(Handlers, RunForEveryNode)
{
    Document document(GetParam().xml);
    RecordingExpression expression(document.root());
    EXPECT_EQ(GetParam().expected, outcomeOf([&] { return expression.evaluate(*document.root()); }));
    EXPECT_EQ(GetParam().seen, expression.seen);
}

// The first row settles AND as false at "a" against "x", yet "b" and "c" are still recorded,
// giving "abc"; the <eq> child is matched by its element name. Rows on <any> show that the
// operator's post handlers do not run there: eq records nothing and always stays true.
INSTANTIATE_TEST_SUITE_P(
    Table, Handlers,
    testing::Values(
        // No short-circuit: the later children run after the answer is settled.
        HandlerCase{R"(<expr operator="AND"><expr operator="eq" lhs="a" rhs="x"/><expr operator="eq" lhs="b" rhs="b"/><eq operator="eq" lhs="c" rhs="c"/></expr>)", "false", "abc"},
        HandlerCase{R"(<expr operator="OR"><expr operator="eq" lhs="a" rhs="a"/><expr operator="eq" lhs="b" rhs="x"/></expr>)", "true", "ab"},
        // Post handlers are found by element name and by the operator of "expr".
        HandlerCase{R"(<always/>)", "false", ""},
        HandlerCase{R"(<expr operator="always"/>)", "false", ""},
        HandlerCase{R"(<expr operator="NOT"><always/></expr>)", "true", ""},
        HandlerCase{R"(<any operator="eq" lhs="d" rhs="d"/>)", "true", ""},
        HandlerCase{R"(<any operator="always"/>)", "true", ""},
        // Nodes evaluated before a failure keep their effects.
        HandlerCase{R"(<expr operator="AND"><expr operator="eq" lhs="a" rhs="a"/><expr operator="lt" lhs="1"/></expr>)",
                    "Unexpected/missing expression operand at <expr operator=\"lt\" lhs=\"1\" />\n", "a"}));

} // namespace
