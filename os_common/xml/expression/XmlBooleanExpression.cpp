/*
 * Evaluates an expression tree recursively. evaluate looks up a node handler by the element's
 * name, falls back to evaluateByOperator for an element named "expr", and passes the answer
 * through postProcess. The constructor fills nodeHandlers with the base operators, and derived
 * classes add or replace entries after it. Logical handlers recurse into their children through
 * evaluate, while comparison handlers go through compare, which calls validateNode and the virtual
 * resolveOperand before comparing texts or numbers.
 */
#include "os_common/xml/expression/XmlBooleanExpression.h"

#include <sstream>

#include "os_common/xml/expression/ExpressionVocabulary.h"

namespace Xml {

namespace {

constexpr const char* kSourceFile = "..\\os_common\\xml\\xmlBooleanExpression";

std::size_t childCount(const XmlHandlerElement& element)
{
    return element.getChildren().size();
}

bool isComparison(const std::string& op)
{
    return op == eqOperator || op == neOperator || op == ltOperator || op == leOperator || op == gtOperator ||
           op == geOperator;
}

} // namespace

XmlBooleanExpression::XmlBooleanExpression(const XmlHandlerElement* root)
    : root(root != nullptr ? root : XmlHandlerElement::NullElement::instance())
{
    // The receiver is the object being built; because the operations are virtual, calls through
    // these entries reach a derived override once construction is complete.
    registerHandler(andOperator, this, &XmlBooleanExpression::evaluateAnd);
    registerHandler(orOperator, this, &XmlBooleanExpression::evaluateOr);
    registerHandler(notOperator, this, &XmlBooleanExpression::evaluateNot);
    registerHandler(eqOperator, this, &XmlBooleanExpression::evaluateEq);
    registerHandler(neOperator, this, &XmlBooleanExpression::evaluateNe);
    registerHandler(ltOperator, this, &XmlBooleanExpression::evaluateLt);
    registerHandler(leOperator, this, &XmlBooleanExpression::evaluateLe);
    registerHandler(gtOperator, this, &XmlBooleanExpression::evaluateGt);
    registerHandler(geOperator, this, &XmlBooleanExpression::evaluateGe);
}

std::string XmlBooleanExpression::resolveOperand(const std::string& operand, const std::string&)
{
    return operand;
}

bool XmlBooleanExpression::evaluateAnd(const XmlHandlerElement& element)
{
    validateNode(element);
    // Every child runs, so the post handlers of all of them take effect.
    bool all = true;
    for (const XmlHandlerElement* child : element.getChildren()) {
        // evaluate stands before && so it is never skipped; children giving true, false, true
        // leave all as true, then false, then false.
        all = evaluate(*child) && all;
    }
    return all;
}

bool XmlBooleanExpression::evaluateOr(const XmlHandlerElement& element)
{
    validateNode(element);
    bool any = false;
    for (const XmlHandlerElement* child : element.getChildren()) {
        // As in AND, the child is evaluated first, so a true child does not stop the remaining
        // children from running.
        any = evaluate(*child) || any;
    }
    return any;
}

bool XmlBooleanExpression::evaluateNot(const XmlHandlerElement& element)
{
    validateNode(element);
    // An element named "NOT" may carry another operator and pass its checks
    // without any child.
    if (childCount(element) == 0) {
        throw MalformedExpressionException(kSourceFile, __LINE__)
            << "Unexpected/missing expression operand at " << element.toString();
    }
    // Only the first child counts; validateNode already demands exactly one when the operator
    // attribute is NOT.
    return !evaluate(*element.getChildren().front());
}

// All six share compare, which takes the relation from the operator attribute, not from the
// handler that ran: an element named "eq" with operator "lt" compares numerically.
bool XmlBooleanExpression::evaluateEq(const XmlHandlerElement& element) { return compare(element); }
bool XmlBooleanExpression::evaluateNe(const XmlHandlerElement& element) { return compare(element); }
bool XmlBooleanExpression::evaluateLt(const XmlHandlerElement& element) { return compare(element); }
bool XmlBooleanExpression::evaluateLe(const XmlHandlerElement& element) { return compare(element); }
bool XmlBooleanExpression::evaluateGt(const XmlHandlerElement& element) { return compare(element); }
bool XmlBooleanExpression::evaluateGe(const XmlHandlerElement& element) { return compare(element); }

bool XmlBooleanExpression::postProcess(const XmlHandlerElement& element, bool result)
{
    // The name is tried first; only an "expr" element with no post handler under its name falls
    // back to its operator, matching the lookup order in evaluate.
    auto handler = postHandlers.find(element.getName());
    if (handler == postHandlers.end() && element.getName() == expressionName) {
        handler = postHandlers.find(element.getAttributeValue(operatorAttribute));
    }
    if (handler == postHandlers.end()) {
        return result;
    }
    // Calls through the member pointer on the registered receiver, which need not be this object.
    return (handler->second.receiver->*handler->second.operation)(element, result);
}

bool XmlBooleanExpression::evaluateByOperator(const XmlHandlerElement& element)
{
    const std::string op = element.getAttributeValue(operatorAttribute);
    const auto handler = nodeHandlers.find(op);
    if (handler == nodeHandlers.end()) {
        // An operator without a registered node handler throws rather than evaluating to false.
        throw MalformedExpressionException(kSourceFile, __LINE__)
            << "Unexpected operator < " << op << " > in tag <" << element.getName() << "> in expression";
    }
    return (handler->second.receiver->*handler->second.operation)(element);
}

bool XmlBooleanExpression::evaluate(const XmlHandlerElement& element)
{
    const std::string name = element.getName();
    bool result = false;
    // The name lookup runs before the "expr" fallback, so a handler registered under "expr" itself
    // would take over every such element.
    const auto handler = nodeHandlers.find(name);
    if (handler != nodeHandlers.end()) {
        result = (handler->second.receiver->*handler->second.operation)(element);
    } else if (name == expressionName) {
        result = evaluateByOperator(element);
    } else {
        throw MalformedExpressionException(kSourceFile, __LINE__) << "Unexpected node <" << name << "> in expression";
    }
    // Every element's answer, leaf or not, goes through postProcess, so post handlers also see the
    // results of nested elements.
    return postProcess(element, result);
}

double XmlBooleanExpression::textToNumber(const std::string& text)
{
    std::istringstream stream(text);
    double value = 0;
    stream >> value;
    // Extraction stops at the first character that cannot continue the number: "12abc" gives 12,
    // while "abc" and "" both give 0.
    return stream.fail() ? 0 : value;
}

void XmlBooleanExpression::validateNode(const XmlHandlerElement& element) const
{
    // The operator attribute decides, also for an element dispatched by its name.
    const std::string op = element.getAttributeValue(operatorAttribute);
    bool wellFormed = true;
    // NOT needs exactly one child and AND and OR at least two, so an AND with a single child is
    // rejected.
    if (op == notOperator) {
        wellFormed = childCount(element) == 1;
    } else if (op == andOperator || op == orOperator) {
        wellFormed = childCount(element) >= 2;
    } else if (!isComparison(op)) {
        throw MalformedExpressionException(kSourceFile, __LINE__)
            << "Unexpected/missing expression operator at " << element.toString();
    } else {
        // Comparisons require only that both attributes are present, not what they contain; the
        // texts are resolved later in compare.
        wellFormed = element.hasAttribute(lhsAttribute) && element.hasAttribute(rhsAttribute);
    }
    if (!wellFormed) {
        throw MalformedExpressionException(kSourceFile, __LINE__)
            << "Unexpected/missing expression operand at " << element.toString();
    }
}

bool XmlBooleanExpression::compare(const XmlHandlerElement& element)
{
    validateNode(element);
    const std::string op = element.getAttributeValue(operatorAttribute);
    const std::string lhs = resolveOperand(element.getAttributeValue(lhsAttribute), op);
    const std::string rhs = resolveOperand(element.getAttributeValue(rhsAttribute), op);
    // eq and ne compare the resolved texts exactly, so "1.0" and "1" differ; only the ordering
    // operators convert to numbers.
    if (op == eqOperator) {
        return lhs == rhs;
    }
    if (op == neOperator) {
        return lhs != rhs;
    }
    // Non-numeric operands become 0, so "abc" lt "1" is true.
    const double left = textToNumber(lhs);
    const double right = textToNumber(rhs);
    if (op == ltOperator) {
        return left < right;
    }
    if (op == leOperator) {
        return left <= right;
    }
    if (op == gtOperator) {
        return left > right;
    }
    // After validateNode, ge is the only comparison left.
    return left >= right;
}

} // namespace Xml
