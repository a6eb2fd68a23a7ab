/*
 * Defines the names, operator words and operand prefixes of the expression vocabulary as
 * namespace-scope strings, plus two functions that build the restriction element names on demand.
 */
#include "os_common/xml/expression/ExpressionVocabulary.h"

#include "os_common/xml/file/XmlFileConstants.h"

namespace Xml {

const std::string expressionName = "expr";
const std::string operatorAttribute = "operator";
const std::string lhsAttribute = "lhs";
const std::string rhsAttribute = "rhs";

const std::string andOperator = "AND";
const std::string orOperator = "OR";
const std::string notOperator = "NOT";

const std::string eqOperator = "eq";
const std::string neOperator = "ne";
const std::string ltOperator = "lt";
const std::string leOperator = "le";
const std::string gtOperator = "gt";
const std::string geOperator = "ge";

const std::string attrPrefix = "attr:";
const std::string devicePrefix = "device:";

const std::string firmwareEqName = "firmware_eq";
const std::string firmwareNeName = "firmware_ne";
const std::string firmwareLtName = "firmware_lt";
const std::string firmwareLeName = "firmware_le";
const std::string firmwareGtName = "firmware_gt";
const std::string firmwareGeName = "firmware_ge";

// Joined on first use: the suffixes are constants of another translation
// unit, which need not be initialised before this one.
const std::string& recursiveExpressionName()
{
    // expressionName is defined earlier in this unit, so it is ready by any call; the joined name
    // is built once on the first call and handed out by reference afterwards.
    static const std::string name = expressionName + "-" + Ostrel::recursiveSuffix;
    return name;
}

const std::string& deferExpressionName()
{
    static const std::string name = expressionName + "-" + Ostrel::deferSuffix;
    return name;
}

} // namespace Xml
