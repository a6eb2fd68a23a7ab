/*
 * Parses INF text into sections of split lines and answers the Setup API's INF queries from that
 * parsed form. SetupOpenInfFileW reads the file and runs parse. Parse strips comments, joins
 * continued lines, merges repeated section names and splits each line with splitLine, then
 * replaces %name% tokens from the [Strings] section. The returned handle is the heap InfFile
 * itself and must be freed with SetupCloseInfFile. The find functions fill an INFCONTEXT with a
 * section index and a line index, and every getter maps that pair back to a line through lineOf.
 */
#include "platform/setup_inf.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "scheduler.h"
#include "text.h"
#include "text_file.h"

using plat::detail::copyOut;
using plat::detail::equalsIgnoringCase;
using plat::detail::noteCall;

namespace {

// One logical line. fields[0] holds the key, or an empty string when the line has no key, so value
// fields always start at index 1.
struct InfLine {
    bool hasKey = false;
    std::vector<std::u16string> fields;  // field 0 is the key
};

// A named section. Parse appends lines to it in file order, and a repeated header, in any case,
// adds to the first section of that name.
struct InfSection {
    std::u16string name;
    std::vector<InfLine> lines;
};

struct InfFile {
    std::vector<InfSection> sections;
};

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Only spaces and tabs are dropped from the ends. Other characters, such as a carriage return, are
// kept.
std::u16string trimmed(std::u16string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return std::u16string(text.substr(begin, end - begin));
}

// Splits a logical line into its key (when it has an "=" outside quotes)
// and fields; quotes are removed, text outside them trimmed.
InfLine splitLine(std::u16string_view line) {
    InfLine result;
    std::vector<std::u16string> parts;
    std::u16string current;
    // Blanks seen after a field has started are held here and added only when more text follows.
    // Inner blanks survive, while blanks before a comma, an equals sign or the line end are
    // dropped.
    std::u16string pendingBlanks;
    bool inQuotes = false;
    bool started = false;
    bool keyDone = false;
    // Finish closes the current field. It runs on the first unquoted =, on every comma and once at
    // the end, so 'a,' yields two fields, the second one empty.
    auto finish = [&]() {
        parts.push_back(current);
        current.clear();
        pendingBlanks.clear();
        started = false;
    };
    for (size_t i = 0; i < line.size(); ++i) {
        const char16_t c = line[i];
        if (inQuotes) {
            if (c == u'"') {
                // Inside quotes a doubled quote stands for one literal quote, so "say ""hi"""
                // becomes say "hi".
                if (i + 1 < line.size() && line[i + 1] == u'"') {
                    current += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                current += c;
            }
            continue;
        }
        if (c == u'"') {
            current += pendingBlanks;
            pendingBlanks.clear();
            inQuotes = true;
            started = true;
        } else if (c == u'=' && !keyDone) {
            keyDone = true;
            result.hasKey = true;
            finish();
        } else if (c == u',') {
            finish();
        } else if (isBlank(c)) {
            if (started) {
                pendingBlanks += c;
            }
        } else {
            current += pendingBlanks;
            pendingBlanks.clear();
            current += c;
            started = true;
        }
    }
    finish();
    // Keyless lines get an empty key slot so their field numbering matches keyed lines. 'a, b'
    // gives ["", a, b] and 'k = a, b' gives [k, a, b].
    if (!result.hasKey) {
        result.fields.emplace_back();
    }
    for (auto& part : parts) {
        result.fields.push_back(std::move(part));
    }
    // A line with a key and nothing after "=" has no fields.
    if (result.hasKey && result.fields.size() == 2 && result.fields[1].empty() &&
        trimmed(line.substr(line.find(u'=') + 1)).empty()) {
        // The trim check keeps an explicit empty value: 'k =' ends as [k], while 'k = ""' keeps
        // [k, ""].
        result.fields.pop_back();
    }
    return result;
}

// Strips the comment of a physical line (outside quotes); true when the
// line ends in a backslash that joins the next one.
std::u16string stripComment(std::u16string_view line, bool* continues) {
    // Each quote toggles the state. A doubled quote inside a quoted field toggles twice and leaves
    // the scan still inside the quotes, so a ; there is not a comment.
    bool inQuotes = false;
    size_t end = line.size();
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == u'"') {
            inQuotes = !inQuotes;
        } else if (line[i] == u';' && !inQuotes) {
            end = i;
            break;
        }
    }
    std::u16string text = trimmed(line.substr(0, end));
    *continues = !text.empty() && text.back() == u'\\' && !inQuotes;
    // A backslash continues the line only when it is the last character after the comment is cut
    // and trimming, and no quote is left open. It is removed before the lines are joined.
    if (*continues) {
        text.pop_back();
    }
    return text;
}

// Returns the first section whose name matches, ignoring case. Parse merges repeated headers with
// this same lookup, so there is at most one match.
InfSection* findSection(InfFile& inf, std::u16string_view name) {
    for (auto& section : inf.sections) {
        if (equalsIgnoringCase(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

// This const overload reuses the mutable lookup.
const InfSection* findSection(const InfFile& inf, std::u16string_view name) {
    return findSection(const_cast<InfFile&>(inf), name);
}

// Replaces %name% with field 1 of the [Strings] line keyed name, ignoring case, and %% with one
// percent. Unknown names and an unpaired % are copied unchanged, and replaced text is not scanned
// again. For example, with the Strings line 'App = Tools', 'Dir\%app%\%x%' becomes
// 'Dir\Tools\%x%'.
std::u16string substitute(const InfFile& inf, const std::u16string& text) {
    if (text.find(u'%') == std::u16string::npos) {
        return text;
    }
    const InfSection* strings = findSection(inf, u"Strings");
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find(u'%', i);
        if (open == std::u16string::npos) {
            out += text.substr(i);
            break;
        }
        out += text.substr(i, open - i);
        const size_t close = text.find(u'%', open + 1);
        if (close == std::u16string::npos) {
            out += text.substr(open);
            break;
        }
        const std::u16string name = text.substr(open + 1, close - open - 1);
        bool found = false;
        if (name.empty()) {
            out += u'%';
            found = true;
        } else if (strings != nullptr) {
            for (const auto& line : strings->lines) {
                if (line.hasKey && equalsIgnoringCase(line.fields[0], name)) {
                    // A Strings line with a key but no value substitutes an empty string.
                    out += line.fields.size() > 1 ? line.fields[1] : std::u16string();
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            out += text.substr(open, close - open + 1);
        }
        i = close + 1;
    }
    return out;
}

// Fills inf from the whole text and stops at the first structural error, giving its 1-based
// physical line number and error code. Substitution runs only after every line is read, so
// [Strings] may come after the lines that use it. The [Strings] section itself is never
// substituted.
bool parse(const std::u16string& text, InfFile* inf, UINT* errorLine, DWORD* error) {
    // This is an index rather than a pointer because pushing a new section can move the vector's
    // storage.
    size_t current = 0;
    std::u16string logical;
    UINT number = 0;
    size_t position = 0;
    // Using <= lets a last line without a newline be read. Text that ends in a newline yields one
    // extra empty line, which is skipped as blank.
    while (position <= text.size()) {
        size_t end = text.find(u'\n', position);
        if (end == std::u16string::npos) {
            end = text.size();
        }
        std::u16string_view physical(text.data() + position, end - position);
        if (!physical.empty() && physical.back() == u'\r') {
            physical.remove_suffix(1);
        }
        // Number counts physical lines, so an error in a joined line reports the last physical
        // line of the join.
        ++number;
        position = end + 1;
        bool continues = false;
        logical += stripComment(physical, &continues);
        // At the end of the text a trailing backslash no longer continues, and the gathered text
        // is processed as it is.
        if (continues && position <= text.size()) {
            continue;
        }
        const std::u16string line = trimmed(logical);
        logical.clear();
        if (line.empty()) {
            continue;
        }
        if (line.front() == u'[') {
            // Anything after the closing bracket is ignored. A header without ']' is an error.
            const size_t close = line.find(u']');
            if (close == std::u16string::npos) {
                *errorLine = number;
                *error = ERROR_BAD_SECTION_NAME_LINE;
                return false;
            }
            const std::u16string name = trimmed(std::u16string_view(line).substr(1, close - 1));
            const InfSection* existing = findSection(*inf, name);
            if (existing == nullptr) {
                inf->sections.push_back(InfSection{name, {}});
                current = inf->sections.size() - 1;
            } else {
                // A repeated header resumes the earlier section instead of adding a second one.
                current = static_cast<size_t>(existing - inf->sections.data());
            }
            continue;
        }
        // Content before the first header has no section to go to.
        if (inf->sections.empty()) {
            *errorLine = number;
            *error = ERROR_EXPECTED_SECTION_NAME;
            return false;
        }
        inf->sections[current].lines.push_back(splitLine(line));
    }
    for (auto& section : inf->sections) {
        if (equalsIgnoringCase(section.name, u"Strings")) {
            continue;
        }
        for (auto& line : section.lines) {
            for (auto& field : line.fields) {
                field = substitute(*inf, field);
            }
        }
    }
    return true;
}

// Returns null for a null context, a null file or out-of-range indexes. Every getter relies on
// this to validate the context it is given.
const InfLine* lineOf(const INFCONTEXT* context) {
    if (context == nullptr || context->Inf == nullptr) {
        return nullptr;
    }
    const auto* inf = static_cast<const InfFile*>(context->Inf);
    if (context->Section >= inf->sections.size() || context->Line >= inf->sections[context->Section].lines.size()) {
        return nullptr;
    }
    return &inf->sections[context->Section].lines[context->Line];
}

// Scans from line index from for the first line whose key matches, or for any line, keyless ones
// included, when key is null. Section is not range-checked here: callers pass either a section
// found by name or one taken from a context that lineOf accepted. The output carries the handle as
// both Inf and CurrentInf.
bool matchFrom(HINF handle, UINT section, UINT from, PCWSTR key, PINFCONTEXT out) {
    const auto* inf = static_cast<const InfFile*>(handle);
    const auto& lines = inf->sections[section].lines;
    for (UINT i = from; i < lines.size(); ++i) {
        if (key == nullptr || (lines[i].hasKey && equalsIgnoringCase(lines[i].fields[0], key))) {
            *out = INFCONTEXT{handle, handle, section, i};
            return true;
        }
    }
    // Reaching the end, including in an empty section, reports ERROR_LINE_NOT_FOUND, which callers
    // use to tell an empty section from a missing one.
    SetLastError(ERROR_LINE_NOT_FOUND);
    return false;
}

// Follows the size-query convention, where required counts the terminating zero, so 'abc' needs 4.
// A null buffer only reports the size and succeeds, and a smaller buffer fails with
// ERROR_INSUFFICIENT_BUFFER.
BOOL giveText(const std::u16string& text, PWSTR buffer, DWORD size, PDWORD required) {
    const auto needed = static_cast<DWORD>(text.size() + 1);
    if (required != nullptr) {
        *required = needed;
    }
    if (buffer == nullptr) {
        return TRUE;
    }
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    copyOut(text, buffer, size);
    return TRUE;
}

} // namespace

// The class argument is ignored. On a parse error the failing line number goes to errorLine when
// one is given. Once the data is allocated, every failure leaves freeing to the unique_ptr, and on
// success ownership passes to the caller until SetupCloseInfFile.
HINF SetupOpenInfFileW(PCWSTR fileName, PCWSTR /*infClass*/, DWORD infStyle, PUINT errorLine) {
    noteCall(__func__);
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string text;
    if (!plat::detail::readTextFile(fileName, &text)) {
        return INVALID_HANDLE_VALUE;
    }
    auto inf = std::make_unique<InfFile>();
    UINT badLine = 0;
    DWORD error = ERROR_SUCCESS;
    if (!parse(text, inf.get(), &badLine, &error)) {
        if (errorLine != nullptr) {
            *errorLine = badLine;
        }
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    // With INF_STYLE_WIN4, the [Version] Signature value must be one of the three accepted
    // signatures, compared ignoring case. A missing line or missing value fails with
    // ERROR_WRONG_INF_STYLE.
    if ((infStyle & INF_STYLE_WIN4) != 0) {
        INFCONTEXT context{};
        bool win4 = false;
        if (SetupFindFirstLineW(inf.get(), u"Version", u"Signature", &context)) {
            const InfLine* line = lineOf(&context);
            win4 = line->fields.size() > 1 &&
                   (equalsIgnoringCase(line->fields[1], u"$Windows NT$") ||
                    equalsIgnoringCase(line->fields[1], u"$Windows 95$") ||
                    equalsIgnoringCase(line->fields[1], u"$Chicago$"));
        }
        if (!win4) {
            SetLastError(ERROR_WRONG_INF_STYLE);
            return INVALID_HANDLE_VALUE;
        }
    }
    SetLastError(ERROR_SUCCESS);
    return inf.release();
}

// Null and INVALID_HANDLE_VALUE are ignored, the latter being what SetupOpenInfFileW returns on
// failure.
void SetupCloseInfFile(HINF inf) {
    noteCall(__func__);
    if (inf != nullptr && inf != INVALID_HANDLE_VALUE) {
        delete static_cast<InfFile*>(inf);
    }
}

// Finds the section by name, ignoring case, and returns its first line with the given key, or its
// first line of any kind when key is null. A missing section gives ERROR_SECTION_NOT_FOUND.
BOOL SetupFindFirstLineW(HINF handle, PCWSTR section, PCWSTR key, PINFCONTEXT context) {
    noteCall(__func__);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || section == nullptr || context == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* inf = static_cast<const InfFile*>(handle);
    for (UINT i = 0; i < inf->sections.size(); ++i) {
        if (equalsIgnoringCase(inf->sections[i].name, section)) {
            return matchFrom(handle, i, 0, key, context) ? TRUE : FALSE;
        }
    }
    SetLastError(ERROR_SECTION_NOT_FOUND);
    return FALSE;
}

// Next may be the same struct as context, because the section and line are passed by value before
// matchFrom writes the result. The services loop relies on this.
BOOL SetupFindNextLine(const INFCONTEXT* context, PINFCONTEXT next) {
    noteCall(__func__);
    if (lineOf(context) == nullptr || next == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return matchFrom(context->Inf, context->Section, context->Line + 1, nullptr, next) ? TRUE : FALSE;
}

// Works like SetupFindNextLine but stops only on keyed lines whose key matches, ignoring case.
BOOL SetupFindNextMatchLineW(const INFCONTEXT* context, PCWSTR key, PINFCONTEXT next) {
    noteCall(__func__);
    if (lineOf(context) == nullptr || next == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return matchFrom(context->Inf, context->Section, context->Line + 1, key, next) ? TRUE : FALSE;
}

// With no context, the line is found by inf, section and key. Fields from 1 onward are joined with
// commas after their quotes were removed, so 'k = a, "b,c"' gives 'a,b,c', and the key itself is
// left out.
BOOL SetupGetLineTextW(const INFCONTEXT* context, HINF inf, PCWSTR section, PCWSTR key, PWSTR buffer, DWORD size,
                       PDWORD required) {
    noteCall(__func__);
    INFCONTEXT found{};
    if (context == nullptr) {
        if (!SetupFindFirstLineW(inf, section, key, &found)) {
            return FALSE;
        }
        context = &found;
    }
    const InfLine* line = lineOf(context);
    if (line == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string text;
    for (size_t i = 1; i < line->fields.size(); ++i) {
        if (i > 1) {
            text += u',';
        }
        text += line->fields[i];
    }
    return giveText(text, buffer, size, required);
}

// The count excludes the key slot, so keyless 'a, b' and keyed 'k = a, b' both count 2, and 'k ='
// counts 0. An invalid context also returns 0, with ERROR_INVALID_PARAMETER set.
DWORD SetupGetFieldCount(const INFCONTEXT* context) {
    noteCall(__func__);
    const InfLine* line = lineOf(context);
    if (line == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<DWORD>(line->fields.size() - 1);
}

// Field 0 returns the key, which is empty for a keyless line. Higher indexes return the values.
BOOL SetupGetStringFieldW(const INFCONTEXT* context, DWORD field, PWSTR buffer, DWORD size, PDWORD required) {
    noteCall(__func__);
    const InfLine* line = lineOf(context);
    if (line == nullptr || field >= line->fields.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return giveText(line->fields[field], buffer, size, required);
}

// Accepts an optional sign, then decimal or hex written with a 0x prefix or an h suffix, so '0x1F'
// gives 31 and '-10h' gives -16. Empty digits, any other character, or a magnitude above 32 bits
// fails with ERROR_INVALID_DATA.
BOOL SetupGetIntField(const INFCONTEXT* context, DWORD field, PINT value) {
    noteCall(__func__);
    const InfLine* line = lineOf(context);
    if (line == nullptr || field >= line->fields.size() || value == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string text = line->fields[field];
    int base = 10;
    bool negative = false;
    size_t i = 0;
    if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) {
        negative = text[0] == u'-';
        i = 1;
    }
    if (text.size() > i + 1 && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    } else if (!text.empty() && (text.back() == u'h' || text.back() == u'H')) {
        base = 16;
        text.pop_back();
    }
    if (i >= text.size()) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    uint64_t number = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        unsigned digit = 0;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (base == 16 && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (base == 16 && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
        number = number * base + digit;
        // The check runs after each digit, so an oversized number is rejected as soon as it passes
        // 32 bits.
        if (number > 0xFFFFFFFFull) {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
    }
    // The 32 bits are reinterpreted as a signed value, so '0xFFFFFFFF' yields -1.
    const auto bits = static_cast<uint32_t>(number);
    *value = negative ? -static_cast<INT>(bits) : static_cast<INT>(bits);
    return TRUE;
}
