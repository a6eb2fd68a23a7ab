/*
 * Keeps a table of registered options, each with a code, an optional long name, an argument kind
 * and help text, and after parsing whether it was given and its value. parse builds the scanner's
 * short-letter string and its null-ended long-option array from that table, runs the command line
 * through GetOptLong, and records each option found under its code; the arguments left after the
 * options are kept for arguments(). Long-only options get generated codes that never equal a
 * letter or a scanner marker, so a single code lookup serves both kinds. usage lays the same table
 * out as aligned help lines.
 */
#include "os_common/ui/OptionParser.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr const char* kSourceFile = "..\\os_common\\ui\\optionParser";

bool isLetter(int32_t c)
{
    // ASCII letters only, whatever the locale.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}


std::string character(int32_t c)
{
    return std::string(1, static_cast<char>(c));
}

} // namespace

std::string OptionParser::OptionRecord::usageLine() const
{
    std::string line;
    // When the long name starts with the short letter the two are merged: code 'v' with "verbose"
    // gives "  /v[erbose]", while "quiet" under 'v' gives "  /v, /quiet".
    if ((isLetter(shortCode) || shortCode == '?') && !longName.empty()) {
        if (longName[0] == static_cast<char>(shortCode)) {
            line = "  /" + character(shortCode) + "[" + longName.substr(1) + "]";
        } else {
            line = "  /" + character(shortCode) + ", /" + longName;
        }
    } else if (isLetter(shortCode) || shortCode == '?') {
        line = "  /" + character(shortCode);
    } else if (!longName.empty()) {
        // Six spaces line the long name up with the "/" that follows "  /x, " on lines with a
        // short letter.
        line = "      /" + longName;
    }
    if (argumentKind == requiredArgument) {
        line += " <ARG>";
    } else if (argumentKind == optionalArgument) {
        line += " [ARG]";
    }
    return line;
}

std::string OptionParser::usage() const
{
    std::string text;
    if (!heading_.empty()) {
        text += heading_ + "\n";
    }
    // The width counts every record, even those without help, and adds a gap of two: if the
    // longest line is "  /v[erbose] <ARG>" (18 characters), every help text starts after 20
    // columns.
    size_t width = 0;
    for (const OptionRecord& record : records_) {
        width = std::max(width, record.usageLine().size());
    }
    width += 2;
    for (const OptionRecord& record : records_) {
        // An option with empty help is left out of the usage text but still parses.
        if (record.help.empty()) {
            continue;
        }
        std::string line = record.usageLine();
        line.resize(width, ' ');
        text += line + record.help + "\n";
    }
    return text;
}

void OptionParser::clear()
{
    records_.clear();
    remaining_.clear();
    // Generated codes restart, so the same registrations after a clear receive the same codes
    // again.
    nextLongOnlyCode_ = 0;
}

void OptionParser::checkShortOption(int32_t shortCode) const
{
    if (!isLetter(shortCode) && shortCode != '?') {
        throw InvalidOptionException(kSourceFile, 47) << "Option: " << character(shortCode) << "\n";
    }
    if (findCode(shortCode) >= 0) {
        throw DuplicateOptionException(kSourceFile, 50) << "Option: " << character(shortCode) << "\n";
    }
}

void OptionParser::checkLongOption(const std::string& longName) const
{
    if (longName.empty()) {
        throw InvalidOptionException(kSourceFile, 56) << "Empty Option: " << longName << "\n";
    }
    // A long name is a letter followed by letters, "-" or "_"; digits are refused.
    if (!isLetter(static_cast<unsigned char>(longName[0]))) {
        throw InvalidOptionException(kSourceFile, 59) << "Option: " << longName << "\n";
    }
    for (size_t i = 1; i < longName.size(); ++i) {
        const char c = longName[i];
        if (!isLetter(static_cast<unsigned char>(c)) && c != '-' && c != '_') {
            throw InvalidOptionException(kSourceFile, 63) << "Option: " << longName << "\n";
        }
    }
    if (findOption(longName) >= 0) {
        throw DuplicateOptionException(kSourceFile, 66) << "Option: " << longName << "\n";
    }
}

int32_t OptionParser::nextLongOnlyCode()
{
    // Skips zero, letters and the characters ":?W_-". Starting from 0, the codes run 1 to 44, skip
    // 45 ("-"), run 46 to 57, skip 58 (":") and 63 ("?"), give 64, skip 65 to 90 and 95, and so
    // on.
    do {
        ++nextLongOnlyCode_;
    } while (nextLongOnlyCode_ <= 0 || isLetter(nextLongOnlyCode_) ||
             (nextLongOnlyCode_ < 256 && std::strchr(":?W_-", nextLongOnlyCode_) != nullptr));
    return nextLongOnlyCode_;
}

void OptionParser::addOption(int32_t shortCode, const std::string& longName, int32_t argumentKind,
                             const std::string& help)
{
    // A short code must be a letter or '?', so an option with only a long name has to be added
    // through addLongOption.
    checkShortOption(shortCode);
    if (!longName.empty()) {
        checkLongOption(longName);
    }
    // The value stays empty and given stays 0 until a parse sets them.
    records_.push_back(OptionRecord{shortCode, longName, help, argumentKind, std::string(), 0});
}

void OptionParser::addLongOption(const std::string& longName, int32_t argumentKind, const std::string& help)
{
    checkLongOption(longName);
    const int32_t code = nextLongOnlyCode();
    records_.push_back(OptionRecord{code, longName, help, argumentKind, std::string(), 0});
}

int32_t OptionParser::findOption(const std::string& longName) const
{
    for (size_t i = 0; i < records_.size(); ++i) {
        if (records_[i].longName == longName) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t OptionParser::findOption(char shortCode) const
{
    // Casting to unsigned char makes characters above 127 compare as the positive codes the
    // scanner returns.
    return findCode(static_cast<unsigned char>(shortCode));
}

int32_t OptionParser::findCode(int32_t code) const
{
    for (size_t i = 0; i < records_.size(); ++i) {
        if (records_[i].shortCode == code) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

bool OptionParser::isSet(const std::string& longName) const
{
    // An empty name would match the first record without a long name, so it is refused here;
    // getValue refuses it the same way.
    if (longName.empty()) {
        return false;
    }
    const int32_t index = findOption(longName);
    return index >= 0 && records_[static_cast<size_t>(index)].given != 0;
}

bool OptionParser::isSet(char shortCode) const
{
    const int32_t index = findOption(shortCode);
    return index >= 0 && records_[static_cast<size_t>(index)].given != 0;
}

std::string OptionParser::getValue(const std::string& longName) const
{
    const int32_t index = longName.empty() ? -1 : findOption(longName);
    if (index < 0) {
        throw InvalidOptionException(kSourceFile, 115) << "Unknown/unregistered option <" << longName << ">";
    }
    // An option that was not given, or given without an optional argument, yields an empty string;
    // isSet tells these cases apart.
    return records_[static_cast<size_t>(index)].value;
}

std::string OptionParser::getShortValue(char shortCode) const
{
    const int32_t index = findOption(shortCode);
    if (index < 0) {
        throw InvalidOptionException(kSourceFile, 106)
            << "Unknown/unregistered short option " << character(static_cast<unsigned char>(shortCode)) << ">";
    }
    return records_[static_cast<size_t>(index)].value;
}

std::vector<std::string> OptionParser::arguments() const
{
    return remaining_;
}

void OptionParser::buildScannerTables(std::vector<GetOptLong::LongOption>& longOptions, std::string& shortOptions)
{
    shortOptions.clear();
    for (OptionRecord& record : records_) {
        record.given = 0;
        if (!record.longName.empty()) {
            // The names point into the records' own strings, so this table is valid only while
            // records_ stays unchanged, which holds for the length of parse.
            longOptions.push_back(GetOptLong::LongOption{record.longName.c_str(), record.argumentKind, nullptr,
                                                         record.shortCode});
        }
        // '?' is never added, because the scanner already returns '?' for anything unknown.
        if (isLetter(record.shortCode)) {
            shortOptions += character(record.shortCode);
            if (record.argumentKind == requiredArgument) {
                shortOptions += ":";
            } else if (record.argumentKind == optionalArgument) {
                shortOptions += "::";
            }
        }
    }
    // The null-named entry ends the array for the scanner's search.
    longOptions.push_back(GetOptLong::LongOption{nullptr, 0, nullptr, 0});
}

void OptionParser::parse(int argc, char** argv)
{
    // Reset first, so that a second parse shows nothing left over from an earlier one.
    for (OptionRecord& record : records_) {
        record.value.clear();
        record.given = 0;
    }
    remaining_.clear();

    std::vector<GetOptLong::LongOption> longOptions;
    std::string shortOptions;
    try {
        // Allocation failures while building the tables are turned into FailedParseException.
        longOptions.reserve(records_.size() + 1);
        buildScannerTables(longOptions, shortOptions);
    } catch (const std::bad_alloc&) {
        throw FailedParseException(kSourceFile, 307) << "Failed to allocate memory for longopts\n";
    }

    GetOptLong scanner;
    // The argument just scanned, empty when the scanner stands past the end.
    auto scanned = [&]() -> std::string {
        // The scanner has already stepped past what it read, so after an option that took the next
        // argument this names that argument.
        const int32_t at = scanner.index() - 1;
        if (argv == nullptr || at < 0 || at >= argc || argv[at] == nullptr) {
            return std::string();
        }
        return argv[at];
    };

    for (;;) {
        int32_t code = scanner.next(argc, argv, shortOptions.c_str(), longOptions.data());
        if (code == -1) {
            // index() now stands at the first argument after the options (past a "--"); a null
            // argument is kept as an empty string.
            for (int32_t i = scanner.index(); argv != nullptr && i < argc; ++i) {
                remaining_.push_back(argv[i] != nullptr ? argv[i] : "");
            }
            return;
        }
        const std::string text = scanned();
        // "/?" comes back from the scanner as '?', and because the text ends in '?' it is looked
        // up as the code of a registered '?' option rather than treated as an error.
        if (code == '?' && !text.empty() && text.back() == '?') {
            code = '?';
        } else if (code == '?' || code == ':') {
            throw FailedParseException(kSourceFile, 322) << "Unknown/Unexpected Option(s) at: " << text;
        }
        const int32_t index = findCode(code);
        if (index < 0) {
            throw FailedParseException(kSourceFile, 331) << "Unknown/Unexpected Option(s) at: " << text;
        }
        OptionRecord& record = records_[static_cast<size_t>(index)];
        // When an option is repeated, each occurrence overwrites the value, so the last one wins.
        record.given = 1;
        if (record.argumentKind == requiredArgument) {
            // For example, a short option needing an argument that ends the command line arrives
            // with a null argument and stops the parse here.
            if (scanner.optionArgument() == nullptr) {
                throw FailedParseException(kSourceFile, 343) << "Missing option argument at: " << text;
            }
            record.value = scanner.optionArgument();
        } else if (record.argumentKind == optionalArgument && scanner.optionArgument() != nullptr) {
            record.value = scanner.optionArgument();
        }
    }
}
