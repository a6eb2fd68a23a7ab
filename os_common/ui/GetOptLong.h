#pragma once

#include <cstdint>

// The option scanner behind OptionParser: options are written with a leading
// "/" (short letters, alone or in clusters such as /sf, or whole long names),
// and a lone "--" ends the options.
class GetOptLong {
public:
    // One long option; a final entry with a null name ends the array.
    struct LongOption {
        const char* name;
        int32_t argumentKind;  // 0 none, 1 required, 2 optional
        int32_t* flag;         // unused, always null
        int32_t code;
    };

    GetOptLong() = default;
    virtual ~GetOptLong() = default;

    // The code of the next option, '?' for an argument that is not a known
    // option, -1 at the end. Afterwards optionArgument() holds the option's
    // argument (or null) and, after '?', unrecognised() the offending
    // character. The short string lists the short letters, each followed by
    // ":" (required argument) or "::" (optional argument) when it takes one.
    virtual int32_t next(int argc, char** argv, const char* shortOptions, const LongOption* longOptions);

    // The index of the next argument to scan (at least 1 once scanning began).
    int32_t index() const { return index_ < 1 ? 1 : index_; }
    const char* optionArgument() const { return optionArgument_; }
    int32_t unrecognised() const { return unrecognised_; }

private:
    int32_t clusterPosition_ = 1;
    int32_t index_ = 0;
    int32_t unrecognised_ = 0;
    const char* optionArgument_ = nullptr;
};
