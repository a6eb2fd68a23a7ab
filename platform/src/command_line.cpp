/*
 * Provides the Windows command line and the text conversion calls. The command line is built once,
 * lazily, from the host process arguments. The program name is replaced by its Windows path when
 * it has one, and each later argument is quoted so the Windows splitting rules give it back; tests
 * can set the line directly instead. CommandLineToArgvW splits a line by those same rules into one
 * malloc'd block that LocalFree releases. The conversion calls treat every ANSI code page as 1252
 * and share one routine for size queries and copies.
 */
#include "platform/command_line.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "path_mapping.h"
#include "platform/error.h"
#include "platform/module.h"
#include "platform/testing.h"
#include "text.h"

namespace {

// Quotes one argument so that the Windows rules split it back unchanged.
std::u16string quoteArgument(const std::u16string& arg) {
    // Arguments with no blank, tab or quote pass unchanged; an empty argument must be quoted to
    // survive as a pair of quotes.
    if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string::npos) {
        return arg;
    }
    std::u16string out = u"\"";
    size_t backslashes = 0;
    // Backslashes are held back until the next character shows whether a quote follows. Before a
    // quote each is doubled and one more escapes the quote; elsewhere they stay as written.
    // Example: a, one backslash, quote, b is wrapped in quotes with three backslashes before the
    // inner quote.
    for (char16_t c : arg) {
        if (c == u'\\') {
            ++backslashes;
        } else if (c == u'"') {
            out.append(backslashes * 2 + 1, u'\\');
            backslashes = 0;
        } else {
            out.append(backslashes, u'\\');
            backslashes = 0;
        }
        if (c != u'\\') {
            out.push_back(c);
        }
    }
    // Trailing backslashes are doubled so the closing quote is not escaped.
    out.append(backslashes * 2, u'\\');
    out.push_back(u'"');
    return out;
}

// The command line the process was started with, as Windows would show it.
std::u16string processCommandLine() {
    // Linux separates the arguments with NUL bytes; a final NUL adds no empty trailing argument
    // because the loop stops at the end.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    while (start < raw.size()) {
        const size_t end = raw.find('\0', start);
        args.push_back(raw.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    std::u16string line;
    for (size_t i = 0; i < args.size(); ++i) {
        std::u16string arg = plat::detail::utf8ToUtf16(args[i]);
        if (i == 0) {
            // The program as a Windows path when it lies on a drive.
            std::u16string windows = plat::detail::hostToWindows(plat::detail::executableHostPath());
            if (!windows.empty()) {
                arg = windows;
            }
            // The program name is only wrapped in quotes, never escaped, because split reads it up
            // to the next quote with no escapes.
            line += arg.find_first_of(u" \t") != std::u16string::npos ? u"\"" + arg + u"\"" : arg;
            continue;
        }
        line += u" " + quoteArgument(arg);
    }
    return line;
}

struct CommandLineState {
    std::mutex mutex;
    bool loaded = false;
    std::u16string wide;
    std::string ansi;
};

CommandLineState& commandLineState() {
    static auto* state = new CommandLineState;
    return *state;
}

CommandLineState& loadedState() {
    CommandLineState& state = commandLineState();
    std::lock_guard<std::mutex> guard(state.mutex);
    // Built once under the lock. A test that set the line first has already marked it loaded, so
    // the host arguments never replace it.
    if (!state.loaded) {
        state.loaded = true;
        state.wide = processCommandLine();
        state.ansi = plat::detail::utf16ToAnsi(state.wide);
    }
    return state;
}

std::vector<std::u16string> split(std::u16string_view s) {
    std::vector<std::u16string> args;
    size_t i = 0;
    const size_t n = s.size();
    // The program name: up to the next quote when it starts with one, else
    // up to the first blank; no escapes.
    std::u16string program;
    // Text right after the closing quote is not skipped: for "a"b c the program is a, and b
    // becomes the first argument.
    if (n > 0 && s[0] == u'"') {
        i = 1;
        while (i < n && s[i] != u'"') {
            program.push_back(s[i++]);
        }
        if (i < n) {
            ++i;
        }
    } else {
        while (i < n && s[i] != u' ' && s[i] != u'\t') {
            program.push_back(s[i++]);
        }
    }
    args.push_back(program);
    while (i < n && (s[i] == u' ' || s[i] == u'\t')) {
        ++i;
    }
    // A line holding only the program name, or the name followed by blanks, gives just that one
    // entry.
    if (i >= n) {
        return args;
    }
    std::u16string current;
    // Opening and closing quotes both increment this; the 2 reached on a close is folded back to 0
    // below.
    int quotes = 0;       // 1 inside a quoted part
    size_t backslashes = 0;
    while (i < n) {
        const char16_t c = s[i];
        if ((c == u' ' || c == u'\t') && quotes == 0) {
            args.push_back(current);
            current.clear();
            backslashes = 0;
            while (i < n && (s[i] == u' ' || s[i] == u'\t')) {
                ++i;
            }
            if (i >= n) {
                return args;
            }
            continue;
        }
        if (c == u'\\') {
            // Backslashes are copied as they come and trimmed only if a quote follows, so
            // backslashes before anything else stay literal.
            current.push_back(c);
            ++backslashes;
            ++i;
            continue;
        }
        if (c == u'"') {
            // Example: a, two backslashes, quote keeps one backslash and opens a quoted part. A,
            // one backslash, quote gives a followed by a literal quote.
            if (backslashes % 2 == 0) {
                // 2n backslashes and a quote: n backslashes, the quote toggles.
                current.resize(current.size() - backslashes / 2);
                ++quotes;
            } else {
                // 2n+1 backslashes and a quote: n backslashes and a literal quote.
                current.resize(current.size() - backslashes / 2 - 1);
                current.push_back(u'"');
            }
            backslashes = 0;
            ++i;
            // Runs of quotes: every third one is a literal quote.
            while (i < n && s[i] == u'"') {
                if (++quotes == 3) {
                    current.push_back(u'"');
                    quotes = 0;
                }
                ++i;
            }
            if (quotes == 2) {
                quotes = 0;
            }
            continue;
        }
        current.push_back(c);
        backslashes = 0;
        ++i;
    }
    // The last argument is added even when empty, as after a trailing pair of quotes.
    args.push_back(current);
    return args;
}

bool isAnsiCodePage(UINT codePage) {
    // Every ANSI and OEM selector maps to code page 1252, the only one GetACP and GetOEMCP report.
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP || codePage == CP_1252;
}

bool validUtf16(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs a low one right after it; a low surrogate on its own is
            // invalid.
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return false;
            }
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// A conversion's result: its length when destinationSize is 0, else copied
// into destination when it fits (ERROR_INSUFFICIENT_BUFFER otherwise).
template <class Char>
int deliver(const std::basic_string<Char>& out, Char* destination, int destinationSize) {
    // A destination size of zero is the size query: it returns the length without touching
    // destination.
    if (destinationSize == 0) {
        return static_cast<int>(out.size());
    }
    if (out.size() > static_cast<size_t>(destinationSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(destination, out.data(), out.size() * sizeof(Char));
    return static_cast<int>(out.size());
}

} // namespace

LPWSTR GetCommandLineW() { return loadedState().wide.data(); }

LPSTR GetCommandLineA() { return loadedState().ansi.data(); }

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count) {
    if (count == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::u16string> args;
    if (commandLine == nullptr || *commandLine == 0) {
        // An empty command line gives the program's own path.
        WCHAR path[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        // A length of MAX_PATH or more gives an empty entry instead of the path.
        args.emplace_back(path, n < MAX_PATH ? n : 0);
    } else {
        args = split(commandLine);
    }
    // One allocation holds the pointer array, its null terminator and then every string with its
    // NUL, so a single LocalFree, which calls free, releases it all. Example: two arguments of 3
    // and 5 characters take 3 pointers plus 10 characters.
    size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
    for (const auto& arg : args) {
        bytes += (arg.size() + 1) * sizeof(WCHAR);
    }
    auto* block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto** argv = reinterpret_cast<LPWSTR*>(block);
    auto* text = reinterpret_cast<WCHAR*>(block + (args.size() + 1) * sizeof(LPWSTR));
    for (size_t k = 0; k < args.size(); ++k) {
        argv[k] = text;
        std::memcpy(text, args[k].data(), args[k].size() * sizeof(WCHAR));
        text[args[k].size()] = 0;
        text += args[k].size() + 1;
    }
    argv[args.size()] = nullptr;
    *count = static_cast<int>(args.size());
    return argv;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    constexpr UINT kZeroInit = 0x40;
    // A zero-byte request still allocates one byte.
    void* memory = (flags & kZeroInit) != 0 ? std::calloc(1, bytes == 0 ? 1 : bytes) : std::malloc(bytes == 0 ? 1 : bytes);
    if (memory == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return memory;
}

HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}

UINT GetACP() { return CP_1252; }

UINT GetOEMCP() { return CP_1252; }

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR destination,
                        int destinationSize, LPCSTR defaultChar, BOOL* usedDefaultChar) {
    if (source == nullptr || sourceLength == 0 || sourceLength < -1 || destinationSize < 0 ||
        (destination == nullptr && destinationSize > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminating NUL is part of the input, so the output and the returned count
    // include it.
    const size_t length = sourceLength == -1 ? plat::detail::wideLength(source) + 1 : static_cast<size_t>(sourceLength);
    const std::u16string_view text(source, length);
    std::string out;
    if (codePage == CP_UTF8) {
        // The UTF-8 path takes no default character, so passing either default argument fails.
        if (defaultChar != nullptr || usedDefaultChar != nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if ((flags & WC_ERR_INVALID_CHARS) != 0 && !validUtf16(text)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
        out = plat::detail::utf16ToUtf8(text);
    } else if (isAnsiCodePage(codePage)) {
        bool used = false;
        // The converter gets defaultChar, or '?' when none is given, and usedDefaultChar reports
        // whether it was used.
        out = plat::detail::utf16ToAnsi(text, &used, defaultChar != nullptr ? *defaultChar : '?');
        if (usedDefaultChar != nullptr) {
            *usedDefaultChar = used ? TRUE : FALSE;
        }
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return deliver(out, destination, destinationSize);
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR destination,
                        int destinationSize) {
    if (source == nullptr || sourceLength == 0 || sourceLength < -1 || destinationSize < 0 ||
        (destination == nullptr && destinationSize > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t length = sourceLength == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceLength);
    const std::string_view text(source, length);
    std::u16string out;
    if (codePage == CP_UTF8) {
        out = plat::detail::utf8ToUtf16(text);
        // Invalid input is found by converting back: any bytes that do not come back unchanged
        // fail the call.
        if ((flags & MB_ERR_INVALID_CHARS) != 0 && plat::detail::utf16ToUtf8(out) != text) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else if (isAnsiCodePage(codePage)) {
        out = plat::detail::ansiToUtf16(text);
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return deliver(out, destination, destinationSize);
}

namespace plat::test {

void setCommandLine(const std::u16string& commandLine) {
    CommandLineState& state = commandLineState();
    std::lock_guard<std::mutex> guard(state.mutex);
    // Marks the state loaded so the lazy read of the host arguments never overwrites this line.
    state.loaded = true;
    state.wide = commandLine;
    state.ansi = detail::utf16ToAnsi(commandLine);
}

} // namespace plat::test
