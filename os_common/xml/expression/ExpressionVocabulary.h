#pragma once

#include <string>

// The words of the XML boolean expressions that restrict which devices a
// package may flash.
namespace Xml {

// An element with this name is evaluated by its operator attribute.
extern const std::string expressionName;
extern const std::string operatorAttribute;
extern const std::string lhsAttribute;
extern const std::string rhsAttribute;

extern const std::string andOperator;
extern const std::string orOperator;
extern const std::string notOperator;

extern const std::string eqOperator;
extern const std::string neOperator;
extern const std::string ltOperator;
extern const std::string leOperator;
extern const std::string gtOperator;
extern const std::string geOperator;

// Operand prefixes: a symbol of the storage interface, and the device's
// value of the attribute a symbol names.
extern const std::string attrPrefix;
extern const std::string devicePrefix;

extern const std::string firmwareEqName;
extern const std::string firmwareNeName;
extern const std::string firmwareLtName;
extern const std::string firmwareLeName;
extern const std::string firmwareGtName;
extern const std::string firmwareGeName;

// The restriction elements "expr-recursive" (refuse the whole subtree) and
// "expr-defer" (flash deferred instead of refusing), joined from the
// expression name and the suffixes of the task file.
const std::string& recursiveExpressionName();
const std::string& deferExpressionName();

} // namespace Xml
