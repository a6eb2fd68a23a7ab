#pragma once

// Five fixed texts describing the operating system; each holds at most 39
// characters and is zero-terminated in its last byte.
struct UnameRecord {
    static constexpr int fieldSize = 40;

    char sysname[fieldSize];
    char nodename[fieldSize];
    char release[fieldSize];
    char version[fieldSize];
    char machine[fieldSize];
};

// Source of an uname record.
class UnameInterface {
public:
    virtual ~UnameInterface() = default;

    // Fills the record; false when a text is missing or did not fit.
    virtual bool uname(UnameRecord* record) = 0;
};
