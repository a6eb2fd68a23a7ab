#pragma once

#include <string>

#include "os_common/logging/PrintInterface.h"

// Process-wide printer that copies text to a trace buffer, the standard error
// stream and one other printer (the tracer target). It writes nothing while
// the trace switch is off, which is how the component runs.
class DebugTracer : public PrintInterface {
public:
    using PrintInterface::write;

    // Traces the text with a line feed added when it has none: the number of
    // characters traced; 0 for a null text.
    int write(const char* text) override;

    static void trace(const std::string& text);
    static void trace(const char* text);

    // Exchanges the tracer target under the tracer lock; the previous target.
    static PrintInterface* setTracerTarget(PrintInterface* printer);

    // The trace switch, off at start.
    static void setTraceEnabled(bool enabled);
};
