#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/xml/XmlHandlerElement.h"

namespace Xml {

// A boolean expression written as a tree of XML elements. Each element is
// evaluated by the node handler registered under its name or, for an element
// named "expr", under its "operator" attribute: "AND" and "OR" over two or
// more child expressions, "NOT" over exactly one, and the comparisons "eq",
// "ne" (texts) and "lt", "le", "gt", "ge" (numbers) of the attributes "lhs"
// and "rhs". The answer then passes through the post handler registered
// under the same key, if any.
//
// The elements belong to a document owned elsewhere, which must outlive the
// expression. The object keeps no state between evaluations; derived
// matchers may, so one instance serves one evaluation at a time.
class XmlBooleanExpression {
public:
    class MalformedExpressionException : public RuntimeExceptionBase {
    public:
        MalformedExpressionException(std::string file, int32_t line)
            : RuntimeExceptionBase("malformed XML expression tag detected", std::move(file), line)
        {
        }
    };

    using NodeOperation = bool (XmlBooleanExpression::*)(const XmlHandlerElement& element);
    using PostOperation = bool (XmlBooleanExpression::*)(const XmlHandlerElement& element, bool result);

    // A null root stands for an absent expression: the shared null element.
    explicit XmlBooleanExpression(const XmlHandlerElement* root);
    XmlBooleanExpression(const XmlBooleanExpression&) = delete;
    XmlBooleanExpression& operator=(const XmlBooleanExpression&) = delete;

    // The value an operand text of a comparison stands for; here the text itself.
    virtual std::string resolveOperand(const std::string& operand, const std::string& op);
    virtual bool evaluateAnd(const XmlHandlerElement& element);
    virtual bool evaluateOr(const XmlHandlerElement& element);
    virtual bool evaluateNot(const XmlHandlerElement& element);
    virtual bool evaluateEq(const XmlHandlerElement& element);
    virtual bool evaluateNe(const XmlHandlerElement& element);
    virtual bool evaluateLt(const XmlHandlerElement& element);
    virtual bool evaluateLe(const XmlHandlerElement& element);
    virtual bool evaluateGt(const XmlHandlerElement& element);
    virtual bool evaluateGe(const XmlHandlerElement& element);
    // The post handler's answer for the element's name (or, for "expr", its
    // operator); the result itself when neither has one.
    virtual bool postProcess(const XmlHandlerElement& element, bool result);
    // Runs the node handler of the element's "operator" attribute.
    virtual bool evaluateByOperator(const XmlHandlerElement& element);
    // Evaluates one element and its subtree.
    virtual bool evaluate(const XmlHandlerElement& element);
    virtual ~XmlBooleanExpression() = default;

    // Adds or replaces the node (post) handler of a key: an operation of the
    // receiver's class or of one of its bases. Virtual operations run as the
    // receiver's class overrides them.
    template <typename Receiver, typename Owner>
    void registerHandler(const std::string& key, Receiver* receiver,
                         bool (Owner::*operation)(const XmlHandlerElement&))
    {
        static_assert(std::is_base_of_v<Owner, Receiver>);
        nodeHandlers[key] = NodeHandler{receiver, static_cast<NodeOperation>(operation)};
    }
    template <typename Receiver, typename Owner>
    void registerPostHandler(const std::string& key, Receiver* receiver,
                             bool (Owner::*operation)(const XmlHandlerElement&, bool))
    {
        static_assert(std::is_base_of_v<Owner, Receiver>);
        postHandlers[key] = PostHandler{receiver, static_cast<PostOperation>(operation)};
    }

    // The text read as a decimal number by stream extraction (the longest
    // leading number); 0 when it does not begin with one.
    static double textToNumber(const std::string& text);

protected:
    // Checks the shape that the element's "operator" attribute asks for;
    // throws MalformedExpressionException.
    void validateNode(const XmlHandlerElement& element) const;
    // Validates, resolves "lhs" and "rhs" and compares them by the operator.
    bool compare(const XmlHandlerElement& element);

    const XmlHandlerElement* root;

private:
    struct NodeHandler {
        XmlBooleanExpression* receiver;
        NodeOperation operation;
    };
    struct PostHandler {
        XmlBooleanExpression* receiver;
        PostOperation operation;
    };

    std::map<std::string, NodeHandler> nodeHandlers;
    std::map<std::string, PostHandler> postHandlers;
};

} // namespace Xml
