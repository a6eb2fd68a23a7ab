#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os_common/exception_handling/PrintableInterface.h"
#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/ui/GetOptLong.h"

// The component's command-line options: one record per registered option,
// with the value and given flag of the last parse. Options are written with a
// leading "/" (/s, /silent, clusters such as /sf); "--" ends them. Its text
// form is the usage text.
class OptionParser : public PrintableInterface {
public:
    class InvalidOptionException : public RuntimeExceptionBase {
    public:
        InvalidOptionException(std::string file, int32_t line)
            : RuntimeExceptionBase("Error while parsing an option/argument", std::move(file), line)
        {
        }
    };

    class DuplicateOptionException : public RuntimeExceptionBase {
    public:
        DuplicateOptionException(std::string file, int32_t line)
            : RuntimeExceptionBase("Option specified twice", std::move(file), line)
        {
        }
    };

    class FailedParseException : public RuntimeExceptionBase {
    public:
        FailedParseException(std::string file, int32_t line)
            : RuntimeExceptionBase("Error while parsing arguments", std::move(file), line)
        {
        }
    };

    static constexpr int32_t noArgument = 0;
    static constexpr int32_t requiredArgument = 1;
    static constexpr int32_t optionalArgument = 2;

    struct OptionRecord {
        int32_t shortCode;
        std::string longName;
        std::string help;
        int32_t argumentKind;  // 0 none, 1 required, 2 optional
        std::string value;
        int32_t given;

        // The left column of the option's usage line.
        std::string usageLine() const;
    };

    OptionParser() = default;
    ~OptionParser() override = default;

    // The usage text.
    std::string toString() const override { return usage(); }
    virtual std::string usage() const;
    // Removes every record and remaining argument; long-only codes restart.
    virtual void clear();
    // Registers an option with a short letter (or '?') and an optional long
    // name. Throws InvalidOptionException or DuplicateOptionException.
    virtual void addOption(int32_t shortCode, const std::string& longName, int32_t argumentKind,
                           const std::string& help);
    // Registers an option with only a long name; its code is generated.
    virtual void addLongOption(const std::string& longName, int32_t argumentKind, const std::string& help);
    virtual bool isSet(const std::string& longName) const;
    virtual bool isSet(char shortCode) const;
    // The option's value; InvalidOptionException when it is not registered.
    virtual std::string getValue(const std::string& longName) const;
    virtual std::string getShortValue(char shortCode) const;
    // The arguments left after the options, in order.
    virtual std::vector<std::string> arguments() const;

    // Scans argv[1..argc-1] and stores each given option's value; throws
    // FailedParseException for an unknown option or a missing argument.
    void parse(int argc, char** argv);

    int32_t findOption(const std::string& longName) const;
    int32_t findOption(char shortCode) const;

    const std::vector<OptionRecord>& records() const { return records_; }
    void setHeading(const std::string& heading) { heading_ = heading; }

protected:
    void checkShortOption(int32_t shortCode) const;
    void checkLongOption(const std::string& longName) const;
    int32_t nextLongOnlyCode();
    // Clears every given flag and fills the scanner's long-option array (one
    // entry per record with a long name, then an empty entry) and its short
    // string.
    void buildScannerTables(std::vector<GetOptLong::LongOption>& longOptions, std::string& shortOptions);

private:
    int32_t findCode(int32_t code) const;

    std::vector<OptionRecord> records_;
    std::vector<std::string> remaining_;
    int32_t nextLongOnlyCode_ = 0;
    std::string heading_;
};
