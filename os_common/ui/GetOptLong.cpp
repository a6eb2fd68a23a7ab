/*
 * Scans a command line one option per call, keeping its place between calls in the argument index
 * and in the position inside a cluster of short letters. Each call first tries the whole argument
 * as a long option, then the letter at the cluster position. A letter that takes an argument ends
 * its cluster, taking either the rest of that argument or the next argument. Anything else returns
 * '?' with the offending character noted, and the scan moves on to the next argument.
 */
#include "os_common/ui/GetOptLong.h"

#include <cstring>

namespace {

// Where the character sits in the short string, or null; the ":" markers and
// the terminating zero are never options.
const char* findShort(const char* shortOptions, char c)
{
    // strchr would match the terminating zero, and ":" marks an argument, so neither may be looked
    // up as an option.
    if (c == '\0' || c == ':') {
        return nullptr;
    }
    return std::strchr(shortOptions, c);
}

const GetOptLong::LongOption* findLong(const char* argument, const GetOptLong::LongOption* longOptions)
{
    // At least three characters are needed, so a long name of one letter can never match; names
    // compare exactly and case-sensitively after the "/".
    if (argument == nullptr || std::strlen(argument) <= 2 || argument[0] != '/') {
        return nullptr;
    }
    for (const GetOptLong::LongOption* entry = longOptions; entry->name != nullptr; ++entry) {
        if (std::strcmp(argument + 1, entry->name) == 0) {
            return entry;
        }
    }
    return nullptr;
}

// An argument that the scanner would read as an option of its own: "/" and a
// listed short letter, or a whole long option.
bool looksLikeOption(const char* argument, const char* shortOptions, const GetOptLong::LongOption* longOptions)
{
    // argument[0] is '/', so argument[1] exists, even if it is the terminating zero that findShort
    // rejects.
    if (argument[0] == '/' && findShort(shortOptions, argument[1]) != nullptr) {
        return true;
    }
    return findLong(argument, longOptions) != nullptr;
}

} // namespace

int32_t GetOptLong::next(int argc, char** argv, const char* shortOptions, const LongOption* longOptions)
{
    optionArgument_ = nullptr;
    unrecognised_ = 0;
    // Index 0 means scanning has not begun; the scan starts at 1 so that the program name is
    // skipped.
    if (index_ == 0) {
        index_ = 1;
    }
    if (index_ >= argc || argv == nullptr || shortOptions == nullptr || longOptions == nullptr ||
        argv[index_] == nullptr) {
        clusterPosition_ = 1;
        return -1;
    }

    const char* argument = argv[index_];
    // The "--" itself is consumed, so index() then points at the first argument after it.
    if (std::strcmp(argument, "--") == 0) {
        ++index_;
        clusterPosition_ = 1;
        return -1;
    }
    const bool hasNext = index_ + 1 < argc && argv[index_ + 1] != nullptr;

    if (const LongOption* entry = findLong(argument, longOptions)) {
        clusterPosition_ = 1;
        // An optional argument is taken from the next argument only when that argument does not
        // look like an option; a required one takes the next argument whatever it is. Either way
        // the index steps past the taken argument.
        if (entry->argumentKind == 2 && hasNext && !looksLikeOption(argv[index_ + 1], shortOptions, longOptions)) {
            optionArgument_ = argv[++index_];
        } else if (entry->argumentKind == 1 && hasNext) {
            optionArgument_ = argv[++index_];
        }
        ++index_;
        return entry->code;
    }

    const int32_t length = static_cast<int32_t>(std::strlen(argument));
    const int32_t position = clusterPosition_;
    const char* entry = nullptr;
    // Position 1 is the first letter after "/"; the bounds keep argument[position] inside the
    // string.
    if (length >= 2 && argument[0] == '/' && position > 0 && position < length) {
        entry = findShort(shortOptions, argument[position]);
    }
    if (entry != nullptr) {
        const char letter = argument[position];
        const bool takesArgument = entry[1] == ':';
        const bool optional = takesArgument && entry[2] == ':';
        if (!takesArgument) {
            // For "/sf" with neither letter taking an argument, the first call returns 's' and
            // moves to position 2; the second returns 'f' and, since it is the last letter, moves
            // on to the next argument.
            if (position + 1 < length) {
                clusterPosition_ = position + 1;
                return static_cast<unsigned char>(letter);
            }
        } else if (position + 1 < length) {
            // The rest of the cluster is the argument, so "/ovalue" gives "value" for o.
            optionArgument_ = argument + position + 1;
        } else if (hasNext) {
            // With no next argument, optionArgument stays null and the caller must detect the
            // missing value.
            if (!optional || !looksLikeOption(argv[index_ + 1], shortOptions, longOptions)) {
                optionArgument_ = argv[++index_];
            }
        }
        clusterPosition_ = 1;
        ++index_;
        return static_cast<unsigned char>(letter);
    }

    // Not an option: note the character the scanner stood on. The prefix
    // skipped for this is "/" and also "-", so that -s names s.
    int32_t first = 0;
    while (first < length && (argument[first] == '/' || argument[first] == '-')) {
        ++first;
    }
    if (first < length) {
        // For "/sx" with x unknown, position 2: first is 1 and at is 2, giving 'x'; for "-s",
        // first is 1 and at is 1, giving 's'. An argument made only of prefix characters, such as
        // "//", notes its first character.
        const int32_t at = first + (position - 1);
        unrecognised_ = static_cast<unsigned char>(at >= first && at < length ? argument[at] : argument[first]);
    } else {
        unrecognised_ = static_cast<unsigned char>(argument[0]);
    }
    clusterPosition_ = 1;
    ++index_;
    return '?';
}
