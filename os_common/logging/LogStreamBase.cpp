/*
 * Every write ends in output(), which formats the text and appends it to the in-memory history.
 * format works on LF line ends, puts the time prefix at line starts, then turns LF back into CR
 * LF. It reads the history's last character to decide whether the text begins a new line, so
 * output must format before it appends.
 */
#include "os_common/logging/LogStreamBase.h"

#include "os_common/generic/TextFunctions.h"
#include "os_common/timing/CommonTime.h"

int LogStreamBase::write(const char* data, int length)
{
    if (data == nullptr || length < 0) {
        return 0;
    }
    const std::string text(data, static_cast<std::size_t>(length));
    return output(text.c_str());
}

int LogStreamBase::write(const char* text)
{
    return WriteInterface::write(text);
}

void LogStreamBase::append(const std::string& text)
{
    history += text;
}

std::string LogStreamBase::getHistory() const
{
    return history;
}

int LogStreamBase::output(const char* text)
{
    if (text == nullptr) {
        return -1;
    }
    const std::string given(text);
    append(format(given));
    return static_cast<int>(given.size());
}

std::string LogStreamBase::format(const std::string& text) const
{
    std::string result = replaceAll(text, "\r\n", "\n");
    if (timestamps && !result.empty()) {
        const std::string prefix = "[ " + CommonTime().toString() + " ] ";
        if (result.back() != '\n') {
            replaceAll(&result, "\n", "\n" + prefix);
        } else if (result.size() > 1) {
            result.pop_back();
            replaceAll(&result, "\n", "\n" + prefix);
            result += '\n';
        }
        // The history ends in LF after a finished line, so text that continues a partial line gets
        // no second prefix.
        if (history.empty() || history.back() == '\n') {
            result.insert(0, prefix);
        }
    }
    replaceAll(&result, "\n", "\r\n");
    return result;
}
